// Banned titles are not shown in these countries, nor when the country is unknown.
export const restricted_country_codes = ["AZ", "AM", "BY", "KZ", "KG", "MD", "RU", "UA", "TJ", "UZ"];

export function is_restricted_country(code) {
  if (code === undefined || code === null || code === "") return true;
  return restricted_country_codes.includes(String(code).toUpperCase());
}

// Without any connection information nothing is blocked.
export function is_blocked_for_user(info, anime) {
  if (!info) return false;
  return anime?.banned === true && is_restricted_country(info.country ?? "");
}
