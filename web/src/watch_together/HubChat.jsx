import React from "react";
import { Icon } from "../components/Icon.jsx";

// The hub's messages, oldest first, with the input that sends a new one.
export function HubChat({ messages, list_ref, text, set_text, set_focus, send }) {
  return (
    <div className="wt_chat">
      <div className="wt_chat_list" ref={list_ref}>
        {messages.map((m) => (
          <div className="wt_chat_message" key={m.ID} data-id={m.ID}>
            <span className="wt_chat_author">{m.user_name}</span>
            <span className="wt_chat_text">{m.text}</span>
          </div>
        ))}
      </div>
      <div className="wt_chat_form">
        <input
          className="wt_chat_input"
          value={text}
          onChange={(e) => set_text(e.target.value)}
          onFocus={() => set_focus(true)}
          onBlur={() => set_focus(false)}
          onKeyUp={(e) => {
            if (String(e.key).toLowerCase() === "enter") send();
          }}
        />
        <button type="button" className="wt_chat_send" aria-label="Отправить" onClick={send}>
          <Icon name="arrow_forward" />
        </button>
      </div>
    </div>
  );
}
