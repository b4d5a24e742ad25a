import React, { useState } from "react";
import { pressable } from "../components/pressable.js";
import { web_origin } from "../config/hosts.js";
import { invoke, os_type } from "../bridge/ipc.js";
import { Spinner } from "../components/Spinner.jsx";
import { logo_data_url } from "../components/logo.js";
import { AuthInput } from "./AuthInput.jsx";
import { request_email_code, sign_in_with_email_code, sign_in_with_password } from "./sign_in.js";

const ERROR_TEXT = "Ошибка авторизации. Проверьте данные";

function ErrorLine({ shown }) {
  return shown ? <div className="auth_error">{ERROR_TEXT}</div> : null;
}

export function AuthPage({ getUserInfo }) {
  const [mode, setMode] = useState(() => (os_type() === "windows" ? "browser" : "passwd"));
  const [login, setLogin] = useState("");
  const [secret, setSecret] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [error, setError] = useState(false);
  const [busy, setBusy] = useState(false);

  const open_browser = () => {
    invoke("plugin:opener|open_path", { path: `${web_origin}/auth/goapp`, with: undefined }).catch(
      (failure) => console.log("Ошибка открытия браузера:", failure),
    );
  };

  const password_sign_in = async () => {
    setBusy(true);
    const outcome = await sign_in_with_password(login, secret, getUserInfo);
    setBusy(false);
    if (outcome === "failed") {
      setError(true);
      setLogin("");
      setSecret("");
    }
  };

  const send_code = async () => {
    setBusy(true);
    const outcome = await request_email_code(login);
    if (outcome === "ok") {
      setCodeSent(true);
      setError(false);
      setSecret("");
    } else {
      setError(true);
      if (outcome === "failed") {
        setLogin("");
        setSecret("");
      }
    }
    setBusy(false);
  };

  const code_sign_in = async () => {
    setBusy(true);
    const outcome = await sign_in_with_email_code(secret, getUserInfo);
    if (outcome === "failed") setError(true);
    setBusy(false);
  };

  // Enter in a field does what the form's "Продолжить" does, and nothing while it is disabled.
  const enter_runs = (action) => (busy ? undefined : action);
  const email_continue = codeSent ? code_sign_in : send_code;

  let content;
  if (mode === "browser") {
    content = (
      <>
        <button type="button" className="auth_button" onClick={open_browser}>
          Авторизоваться через браузер
        </button>
        <div className="auth_text_2">
          Вы будете перенаправленны на сайт. Авторизируйтесь на сайте, а после вернитесь в
          приложение.
        </div>
      </>
    );
  } else if (mode === "passwd") {
    content = (
      <>
        <ErrorLine shown={error} />
        <AuthInput
          title="Имя пользователя"
          value={login}
          setValue={setLogin}
          onEnter={enter_runs(password_sign_in)}
        />
        <AuthInput
          title="Пароль"
          value={secret}
          setValue={setSecret}
          type="password"
          onEnter={enter_runs(password_sign_in)}
        />
        <div className="auth-choose-buttons">
          <button type="button" className="auth-button" onClick={() => setMode("menu")}>
            Назад
          </button>
          <button type="button" className="auth-button" onClick={password_sign_in} disabled={busy}>
            Продолжить
          </button>
        </div>
      </>
    );
  } else if (mode === "email") {
    content = (
      <>
        <ErrorLine shown={error} />
        <AuthInput title="Email" value={login} setValue={setLogin} onEnter={enter_runs(email_continue)} />
        {codeSent && (
          <AuthInput
            title="Код с почты"
            value={secret}
            setValue={setSecret}
            onEnter={enter_runs(email_continue)}
          />
        )}
        <div className="auth-choose-buttons">
          <button type="button" className="auth-button" onClick={email_continue} disabled={busy}>
            Продолжить
          </button>
        </div>
      </>
    );
  } else {
    content = (
      <div className="auth-choose-menu">
        <button type="button" className="auth-choose-menu-button" onClick={() => setMode("browser")}>
          через браузер
        </button>
        <button type="button" className="auth-choose-menu-button" onClick={() => setMode("passwd")}>
          с помощью пароля
        </button>
        <button type="button" className="auth-choose-menu-button" onClick={() => setMode("email")}>
          с Email
        </button>
      </div>
    );
  }

  return (
    <div className="auth_container" data-auth-mode={mode}>
      <img className="logo" src={logo_data_url} alt="logo" />
      <div className="auth_container_2">
        <div className="auth_text">Смотри 100+ аниме в 4К качестве вместе с друзьями</div>
        {busy && <Spinner />}
        {content}
        {mode !== "menu" && (
          <div className="text_button" {...pressable(() => setMode("menu"))}>
            Вы также можете использовать другие методы авторизации
          </div>
        )}
      </div>
    </div>
  );
}
