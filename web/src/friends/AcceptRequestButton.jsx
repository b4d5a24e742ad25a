import React, { useState } from "react";
import { send_friend_request } from "../api/endpoints.js";
import { Spinner } from "../components/Spinner.jsx";
import { use_mounted } from "../components/use_mounted.js";

const READY = "Принять";

// Accepts one received request. Only the first label acts; the list is not reloaded.
export function AcceptRequestButton({ request }) {
  const mounted = use_mounted();
  const [label, setLabel] = useState(READY);
  const [busy, setBusy] = useState(false);

  const click = () => {
    if (label !== READY || busy) return;
    setBusy(true);
    send_friend_request(request?.sender?.username)
      .then(
        () => mounted.current && setLabel("Заявка принята"),
        () => mounted.current && setLabel("Ошибка"),
      )
      .finally(() => mounted.current && setBusy(false));
  };

  // Clicks here, on the button or its spinner, never open the sender's profile.
  return (
    <div className="friend-requests-buttons" onClick={(event) => event.stopPropagation()}>
      {busy ? (
        <Spinner size={24} />
      ) : (
        <button type="button" className="friend-requests-accept" onClick={click}>
          {label}
        </button>
      )}
    </div>
  );
}
