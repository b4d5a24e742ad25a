// hls.js and our loader over it are a large share of the page's script, and nothing before the
// first episode needs them: they are a chunk of their own, loaded when a player opens, so that
// the sign-in page paints without parsing them.
import { chunk_loader } from "../util/chunk_loader.js";

const engine_chunk = chunk_loader(() => import("./engine_module.js"));

// { Hls, engine_config } once loaded, else null.
export const engine_library = engine_chunk.loaded;

// Loads the chunk once; a failed load is tried again on the next call.
export const load_engine_library = engine_chunk.load;
