// The desktop's proxy settings as GNOME keeps them, for the tests that fetch through a proxy the
// user set in the desktop rather than in the environment. Before any test runs, GNOME's resolver
// is made this program's default with settings kept in memory, so a test can set them without a
// desktop session and a test that leaves them alone gets "no proxy". The resolver is made once
// per process and reads its settings on each lookup.
#pragma once

// Only to tell which settings store the process uses.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::testing {

class GnomeProxySettingsInMemory : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::optional<std::string> desktop = value_of("XDG_CURRENT_DESKTOP");
    const std::optional<std::string> backend = value_of("GSETTINGS_BACKEND");
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    const char* resolver = G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default());
    const char* store = G_OBJECT_TYPE_NAME(g_settings_backend_get_default());
    put_back("XDG_CURRENT_DESKTOP", desktop);
    put_back("GSETTINGS_BACKEND", backend);
    ASSERT_STREQ(resolver, "GProxyResolverGnome") << "glib-networking's GNOME proxy module";
    ASSERT_STREQ(store, "GMemorySettingsBackend");
  }

 private:
  static std::optional<std::string> value_of(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void put_back(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
};

inline ::testing::Environment* const kGnomeProxySettings =
    ::testing::AddGlobalTestEnvironment(new GnomeProxySettingsInMemory);

// The desktop's settings name `proxy_url` ("http://127.0.0.1:port") for web addresses, with no
// host exempt (GNOME exempts loopback by default), for as long as it lives; then no proxy again.
class DesktopProxy {
 public:
  explicit DesktopProxy(const std::string& proxy_url) {
    const std::string host_port = proxy_url.substr(proxy_url.find("://") + 3);
    const std::string host = host_port.substr(0, host_port.rfind(':'));
    const int port = std::stoi(host_port.substr(host_port.rfind(':') + 1));
    const char* none[] = {nullptr};
    g_settings_set_strv(proxy_, "ignore-hosts", none);
    for (GSettings* scheme : {http_, https_}) {
      g_settings_set_string(scheme, "host", host.c_str());
      g_settings_set_int(scheme, "port", port);
    }
    g_settings_set_string(proxy_, "mode", "manual");
  }
  ~DesktopProxy() {
    for (GSettings* settings : {proxy_, http_, https_}) {
      GSettingsSchema* schema = nullptr;
      g_object_get(settings, "settings-schema", &schema, nullptr);
      gchar** keys = g_settings_schema_list_keys(schema);
      for (gchar** key = keys; *key; ++key) g_settings_reset(settings, *key);
      g_strfreev(keys);
      g_settings_schema_unref(schema);
      g_object_unref(settings);
    }
  }
  DesktopProxy(const DesktopProxy&) = delete;
  DesktopProxy& operator=(const DesktopProxy&) = delete;

 private:
  GSettings* proxy_ = g_settings_new("org.gnome.system.proxy");
  GSettings* http_ = g_settings_new("org.gnome.system.proxy.http");
  GSettings* https_ = g_settings_new("org.gnome.system.proxy.https");
};

}  // namespace velmora::testing
