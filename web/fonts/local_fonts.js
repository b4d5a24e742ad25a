// Vite plugin: builds the local copies of the web fonts (make_local_fonts.py, fontTools) into a
// folder of this build's own and lets the sources import its style sheet as
// "@velmora/local-fonts/fonts.css". Tests never load that sheet, so they do not build it.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");

// fontTools comes from the system's packages, so the system's interpreter runs the script.
const python = () => process.env.VELMORA_PYTHON || (existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3");

export function local_fonts() {
  let folder = null;
  const remove = () => {
    if (folder) rmSync(folder, { recursive: true, force: true });
    folder = null;
  };
  return {
    name: "velmora-local-fonts",
    config() {
      if (process.env.VITEST) return {};
      folder = mkdtempSync(join(tmpdir(), "velmora-fonts-"));
      try {
        execFileSync(python(), [join(web, "fonts", "make_local_fonts.py"), web, folder], { stdio: "inherit" });
      } catch (error) {
        remove();
        throw new Error(`the local fonts could not be made: ${error.message}`, { cause: error });
      }
      return { resolve: { alias: { "@velmora/local-fonts": folder } } };
    },
    closeBundle: remove,
    buildEnd(error) {
      if (error) remove();
    },
  };
}
