import React from "react";

// `onEnter`, when given, runs on the Enter key, as the form's "Продолжить" would; a key that
// ends an input method's composition is not the user's Enter.
export function AuthInput({ title, value, setValue, type, onEnter }) {
  const on_key_down = (event) => {
    if (!onEnter || event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onEnter();
  };
  return (
    <div className="auth-input">
      <label className={`auth-input-label${value ? " active" : ""}`}>{title}</label>
      <input
        className="search_input auth-input-input"
        type={type ?? "text"}
        name="username"
        placeholder={title}
        value={value}
        onChange={(event) => setValue(event.target.value)}
        onKeyDown={on_key_down}
      />
    </div>
  );
}
