// @vitest-environment jsdom
import React from "react";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { api_client } from "../api/api_client.js";
import { click, create_harness, harness_per_test, held, ok, settle, type_into } from "../test_support/page_harness.jsx";
import { AuthPage } from "./AuthPage.jsx";

const h = create_harness();
harness_per_test(h);

const press = (input, key, init = {}) =>
  act(async () => input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init })));

const tokens = ok({ accessToken: "a-1", refreshToken: "r-1" });

function mount_auth_page() {
  const getUserInfo = vi.fn();
  const page = h.mount(<AuthPage getUserInfo={getUserInfo} />, { user: null });
  const field = (placeholder) => page.$(`input[placeholder="${placeholder}"]`);
  const button = (text) => page.$$("button").find((b) => b.textContent === text);
  return { page, getUserInfo, field, button };
}

async function open_email_mode({ page, button }) {
  await click(page.$(".text_button"));
  await click(button("с Email"));
}

describe("Enter on the sign-in form", () => {
  it.each(["Имя пользователя", "Пароль"])(
    "Enter in %s signs in with the password, showing the spinner until the reply",
    async (placeholder) => {
      const reply = held(tokens);
      h.set_routes({ "POST app2/auth/login": reply.route });
      const auth = mount_auth_page();
      await type_into(auth.field("Имя пользователя"), "demo");
      await type_into(auth.field("Пароль"), "demo12345");
      await press(auth.field(placeholder), "Enter");
      expect(h.sent()).toEqual(["POST app2/auth/login"]);
      expect(last_body()).toEqual({ username: "demo", password: "demo12345" });
      expect(auth.page.$(".loader")).not.toBeNull();
      expect(auth.button("Продолжить").disabled).toBe(true);
      // A second Enter while the first is under way sends nothing, as the disabled button would.
      await press(auth.field(placeholder), "Enter");
      expect(h.sent()).toHaveLength(1);
      await reply.release();
      await settle();
      expect(auth.getUserInfo).toHaveBeenCalledOnce();
      expect(auth.page.$(".loader")).toBeNull();
    },
  );

  it("a refused password sign-in by Enter shows the error line and clears both fields", async () => {
    h.set_routes({ "POST app2/auth/login": { status: 401, data: {} } });
    const auth = mount_auth_page();
    await type_into(auth.field("Имя пользователя"), "demo");
    await type_into(auth.field("Пароль"), "wrong");
    await press(auth.field("Пароль"), "Enter");
    await settle();
    expect(auth.page.$(".auth_error")?.textContent).toBe("Ошибка авторизации. Проверьте данные");
    expect([auth.field("Имя пользователя").value, auth.field("Пароль").value]).toEqual(["", ""]);
    expect(auth.getUserInfo).not.toHaveBeenCalled();
  });

  it.each([
    ["another key", "a", {}],
    ["Enter that ends an input method's composition", "Enter", { isComposing: true }],
  ])("%s in the password field sends nothing", async (_, key, init) => {
    h.set_routes({ "POST app2/auth/login": tokens });
    const auth = mount_auth_page();
    await type_into(auth.field("Пароль"), "demo12345");
    await press(auth.field("Пароль"), key, init);
    await settle();
    expect(h.sent()).toEqual([]);
  });

  it("in the e-mail form, Enter sends the code from the address field, then signs in from the code field", async () => {
    h.set_routes({ "POST app2/auth/email/send": ok(""), "POST app2/auth/email/login": tokens });
    const auth = mount_auth_page();
    await open_email_mode(auth);
    await type_into(auth.field("Email"), "demo@example.net");
    await press(auth.field("Email"), "Enter");
    await settle();
    expect(h.sent()).toEqual(["POST app2/auth/email/send"]);
    await type_into(auth.field("Код с почты"), "Lcode-1");
    await press(auth.field("Код с почты"), "Enter");
    await settle();
    expect(h.sent()).toEqual(["POST app2/auth/email/send", "POST app2/auth/email/login"]);
    expect(last_body()).toEqual({ code: "code-1" });
    expect(auth.getUserInfo).toHaveBeenCalledOnce();
  });

  it("Enter on an address without @ shows the error line and sends nothing", async () => {
    const auth = mount_auth_page();
    await open_email_mode(auth);
    await type_into(auth.field("Email"), "demo.example.net");
    await press(auth.field("Email"), "Enter");
    await settle();
    expect(auth.page.$(".auth_error")).not.toBeNull();
    expect(h.sent()).toEqual([]);
    expect(auth.page.$(".loader")).toBeNull();
  });
});

const last_body = () => api_client.defaults.adapter.sent.at(-1).data;
