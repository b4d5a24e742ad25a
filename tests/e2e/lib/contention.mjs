// Busy processes on every core this run may use, so that a test can show that something works on
// a loaded machine. Returns the function that ends them.
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";
import { endWithFile } from "./app.mjs";

export function contendCpu(count = availableParallelism()) {
  const children = Array.from({ length: count }, () =>
    endWithFile(spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" })),
  );
  return async () => {
    await Promise.all(
      children.map(
        (child) =>
          new Promise((resolve) => {
            if (child.exitCode !== null || child.signalCode !== null) return resolve();
            child.once("exit", resolve);
            child.kill("SIGKILL");
          }),
      ),
    );
  };
}
