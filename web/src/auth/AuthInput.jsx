import React from "react";

export function AuthInput({ title, value, setValue, type }) {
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
      />
    </div>
  );
}
