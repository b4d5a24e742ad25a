// hls.js and our loader over it are a large share of the page's script, and nothing before the
// first episode needs them: they are a chunk of their own, loaded when a player opens, so that
// the sign-in page paints without parsing them.
let library = null;
let loading = null;

// { Hls, engine_config } once loaded, else null.
export const engine_library = () => library;

// Loads the chunk once; a failed load is tried again on the next call.
export function load_engine_library() {
  loading ??= import("./engine_module.js").then(
    (module) => (library = module),
    (error) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}
