import React, { useState } from "react";
import { update_password } from "../api/endpoints.js";
import { SettingEntry } from "./SettingEntry.jsx";
import { SettingInput } from "./SettingInput.jsx";
import { PASSWORD_CHANGED, PASSWORD_FAILED, password_problem } from "./settings_rules.js";

export function PasswordSetting({ query }) {
  const [password, setPassword] = useState("");
  const [repeated, setRepeated] = useState("");
  const [result, setResult] = useState("");
  const [sending, setSending] = useState(false);

  const change = async () => {
    const problem = password_problem(password, repeated);
    if (problem) {
      setResult(problem);
      return;
    }
    setSending(true);
    try {
      await update_password(password);
      setResult(PASSWORD_CHANGED);
      setPassword("");
      setRepeated("");
    } catch (error) {
      console.log("Ошибка смены пароля:", error?.message ?? error);
      setResult(PASSWORD_FAILED);
    } finally {
      setSending(false);
    }
  };

  return (
    <SettingEntry id="password" query={query}>
      <SettingInput
        type="password"
        placeholder="Введите новый пароль"
        value={password}
        onText={setPassword}
      />
      <SettingInput
        type="password"
        placeholder="Введите новый пароль еще раз"
        value={repeated}
        onText={setRepeated}
      />
      <button type="button" className="settings-value-button" disabled={sending} onClick={change}>
        Сменить
      </button>
      {result !== "" && <div className="settings-result-text">{result}</div>}
    </SettingEntry>
  );
}
