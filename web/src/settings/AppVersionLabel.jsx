import React, { useEffect, useState } from "react";
import { invoke, os_type } from "../bridge/ipc.js";

export function AppVersionLabel() {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let alive = true;
    invoke("plugin:app|version", {}).then(
      (value) => alive && setVersion(String(value)),
      () => alive && setVersion("error"),
    );
    return () => {
      alive = false;
    };
  }, []);
  return <span className="app-version-label">{`${version} (${os_type()})`}</span>;
}
