// The program's own dialogs (the page's alerts, the lost-page message) are windows of the desktop,
// not of the page: WebDriver can read a page dialog's text but not answer one the program shows
// itself, so tests find and answer them as a user does, with real keys through the X server.
import { execFileSync } from "node:child_process";

const x = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

/** The window with the keyboard focus: its id, title and whether it is a dialog of another. */
export function focusedWindow() {
  const id = x("getwindowfocus");
  const title = x("getwindowname", id);
  const transient = /WM_TRANSIENT_FOR\(WINDOW\): window id # 0x[0-9a-f]+/.test(
    execFileSync("xprop", ["-id", id, "WM_TRANSIENT_FOR"], { encoding: "utf8" }),
  );
  return { id, title, transient };
}

/** Waits for a dialog window to have the focus and gives it (see focusedWindow). */
export async function focusedDialog(app, what) {
  return app.waitFor(
    () => {
      const window = focusedWindow();
      return window.transient && window.title ? window : false;
    },
    { what, timeout: 15000 },
  );
}

/** Presses a key (xdotool's name for it) in the window that has the focus. */
export function pressKey(key) {
  x("key", "--clearmodifiers", key);
}
