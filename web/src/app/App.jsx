import React, { useEffect, useState } from "react";

// Placeholder frame until the real pages land: a title bar with a drag region and the window
// buttons, and the application's version as the shell reports it.
export function App() {
  const [version, setVersion] = useState("");
  useEffect(() => {
    window.ipc_bridge
      ?.invoke("plugin:app|version", {})
      .then(setVersion)
      .catch(() => setVersion(""));
  }, []);
  const label = window.ipc_bridge?.metadata.currentWindow.label ?? "main";
  const windowCall = (command) => window.ipc_bridge?.invoke(`plugin:window|${command}`, { label });
  return (
    <div className="frame">
      <header className="title-bar" data-velmora-drag-region="">
        <span className="title-bar-name">velmora</span>
        <span className="title-bar-buttons">
          <button onClick={() => windowCall("minimize")} aria-label="Свернуть">—</button>
          <button onClick={() => windowCall("toggle_maximize")} aria-label="Развернуть">□</button>
          <button onClick={() => windowCall("close")} aria-label="Закрыть">✕</button>
        </span>
      </header>
      <main className="placeholder" id="app-ready">
        <h1>Velmora</h1>
        <p>Версия {version}</p>
      </main>
    </div>
  );
}
