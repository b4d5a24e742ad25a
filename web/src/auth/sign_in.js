import { login_with_email_code, login_with_password, send_email_code } from "../api/endpoints.js";
import { store_signed_in_tokens } from "../storage/tokens.js";

// The e-mail code as the user may have copied it: the first "L", "l", "R" and "r" (one of each)
// are not part of it.
export function clean_email_code(code) {
  let text = code;
  for (const letter of ["L", "l", "R", "r"]) text = text.replace(letter, "");
  return text;
}

export const is_email_address = (text) => text !== "" && text.includes("@");

// A sign-in reply counts only with both tokens; then the user is loaded. Tokens that cannot be
// stored as a new sign-in throw, and the sign-in counts as failed.
function accept_tokens(reply, getUserInfo) {
  const data = reply?.data;
  if (data && data.accessToken && data.refreshToken) {
    store_signed_in_tokens(data.accessToken, data.refreshToken);
    getUserInfo();
    return true;
  }
  return false;
}

// Each returns "ok" when the server answered, "failed" otherwise; the page sets its flags.
export async function sign_in_with_password(username, password, getUserInfo) {
  try {
    accept_tokens(await login_with_password(username, password), getUserInfo);
    return "ok";
  } catch {
    return "failed";
  }
}

export async function request_email_code(email) {
  if (!is_email_address(email)) return "invalid";
  try {
    await send_email_code(email);
    return "ok";
  } catch {
    return "failed";
  }
}

export async function sign_in_with_email_code(code, getUserInfo) {
  try {
    accept_tokens(await login_with_email_code(clean_email_code(code)), getUserInfo);
    return "ok";
  } catch {
    return "failed";
  }
}
