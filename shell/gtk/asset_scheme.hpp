// The asset scheme: serves the embedded asset table and the waiting byte results of our origin,
// and nothing else.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/assets/asset_prefetch.hpp"
#include "shell/assets/assets.hpp"
#include "shell/gtk/byte_results.hpp"

namespace shell {

class AssetScheme {
 public:
  // Registers the scheme on `context` as secure and CORS-enabled. Must outlive the context's use.
  // Bodies `prefetch` holds are served before the table is asked.
  AssetScheme(WebKitWebContext* context, const AssetTable* assets, AssetPrefetch& prefetch,
              ByteResults& bytes);
  AssetScheme(const AssetScheme&) = delete;
  AssetScheme& operator=(const AssetScheme&) = delete;

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request);

  const AssetTable* assets_;
  AssetPrefetch& prefetch_;
  ByteResults& bytes_;
};

}  // namespace shell
