// The desktop's proxy settings for the tests that fetch through a proxy the user set in the
// desktop rather than in the environment: before any test runs, a resolver of the tests' own is
// made GIO's default (the resolver is made once per process), and DesktopProxy sets what it
// answers. Left alone, it answers "direct://", a desktop without a proxy.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

class DesktopProxyResolver {
 public:
  static std::vector<std::string> answers() {
    std::lock_guard lock(state().mutex);
    return state().answers;
  }
  static void answer(std::vector<std::string> answers) {
    std::lock_guard lock(state().mutex);
    state().answers = std::move(answers);
  }

  // A GObject type implementing GProxyResolver, registered once.
  static GType type() {
    static const GType id = [] {
      const GType made = g_type_register_static_simple(G_TYPE_OBJECT, "VelmoraTestProxyResolver",
                                                       sizeof(GObjectClass), nullptr,
                                                       sizeof(GObject), nullptr, GTypeFlags(0));
      const GInterfaceInfo resolver{[](gpointer iface, gpointer) {
                                      auto* i = static_cast<GProxyResolverInterface*>(iface);
                                      i->is_supported = [](GProxyResolver*) -> gboolean {
                                        return TRUE;
                                      };
                                      i->lookup = &lookup;
                                      i->lookup_async = &lookup_async;
                                      i->lookup_finish = &lookup_finish;
                                    },
                                    nullptr, nullptr};
      g_type_add_interface_static(made, G_TYPE_PROXY_RESOLVER, &resolver);
      return made;
    }();
    return id;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> answers{"direct://"};
  };
  static State& state() {
    static State s;
    return s;
  }
  static gchar** lookup(GProxyResolver*, const gchar*, GCancellable*, GError**) {
    const auto list = answers();
    gchar** out = g_new0(gchar*, list.size() + 1);
    for (std::size_t i = 0; i < list.size(); ++i) out[i] = g_strdup(list[i].c_str());
    return out;
  }
  static void lookup_async(GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable,
                           GAsyncReadyCallback done, gpointer data) {
    GTask* task = g_task_new(resolver, cancellable, done, data);
    g_task_return_pointer(task, lookup(resolver, uri, cancellable, nullptr),
                          [](gpointer texts) { g_strfreev(static_cast<gchar**>(texts)); });
    g_object_unref(task);
  }
  static gchar** lookup_finish(GProxyResolver*, GAsyncResult* result, GError** error) {
    return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
  }
};

class DesktopProxyResolverAsDefault : public ::testing::Environment {
 public:
  void SetUp() override {
    // GIO registers the point again later and keeps this one, with this resolver in it, ahead of
    // the desktop's own.
    g_io_extension_point_register(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
    g_io_extension_point_implement(G_PROXY_RESOLVER_EXTENSION_POINT_NAME,
                                   DesktopProxyResolver::type(), "velmora-test", 1000);
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), "VelmoraTestProxyResolver");
  }
};

inline ::testing::Environment* const kDesktopProxyResolver =
    ::testing::AddGlobalTestEnvironment(new DesktopProxyResolverAsDefault);

// The desktop names `answers` (GIO's proxy URLs, in order; by default the one proxy given) for
// every address, for as long as it lives; then no proxy again.
class DesktopProxy {
 public:
  explicit DesktopProxy(const std::string& proxy_url) : DesktopProxy(std::vector{proxy_url}) {}
  explicit DesktopProxy(std::vector<std::string> answers) {
    DesktopProxyResolver::answer(std::move(answers));
  }
  ~DesktopProxy() { DesktopProxyResolver::answer({"direct://"}); }
  DesktopProxy(const DesktopProxy&) = delete;
  DesktopProxy& operator=(const DesktopProxy&) = delete;
};

}  // namespace velmora::testing
