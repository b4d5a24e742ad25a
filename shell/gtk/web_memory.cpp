#include "shell/gtk/web_memory.hpp"

#include <memory>

namespace shell {

namespace {

struct PressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};

}  // namespace

WebKitWebContext* new_memory_bounded_web_context(WebKitWebsiteDataManager* data) {
  std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree> pressure(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMib);
  // Strict first: the conservative level must stay below it.
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(),
                                                       kWebProcessReleaseUrgentlyFrom);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(),
                                                             kWebProcessReleaseFrom);
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kWebProcessMemoryPollSeconds);
  // The settings are read when the context is made (a construct-only property).
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure.get(), nullptr));
  // One page that never navigates away: no back-forward cache of whole pages, and a memory cache
  // of resources no longer shown (posters of pages left) a fraction of the browser's.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  return context;
}

}  // namespace shell
