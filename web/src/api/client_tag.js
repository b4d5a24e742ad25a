import { invoke } from "../bridge/ipc.js";

let client_tag_promise;

// "desktop/win/" and the application's version, asked once per run.
export function get_client_tag() {
  client_tag_promise ??= invoke("plugin:app|version", {})
    .then((version) => `desktop/win/${version}`)
    .catch(() => "desktop/win/0.1");
  return client_tag_promise;
}
