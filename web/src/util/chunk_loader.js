// A chunk of the page's script that is fetched only when first asked for. load() imports it once
// (callers that ask meanwhile share the one import); a failed import is tried again on the next
// call. loaded() gives the module once it is in, else null, for callers that must not wait.
export function chunk_loader(import_chunk) {
  let module = null;
  let loading = null;
  return {
    loaded: () => module,
    load() {
      loading ??= import_chunk().then(
        (loaded) => (module = loaded),
        (error) => {
          loading = null;
          throw error;
        },
      );
      return loading;
    },
  };
}
