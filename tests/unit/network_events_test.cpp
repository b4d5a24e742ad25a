#include "shell/platform/network_events.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "shell/base/glib_ref.hpp"
#include "unit/main_loop.hpp"

namespace {

using test_support::spin_main_loop;

using shell::GRef;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The system bus is the test's own: a private bus on which the test plays logind.
class NetworkEvents : public testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    had_address_ = before != nullptr;
    if (before) saved_address_ = before;
  }
  void TearDown() override {
    if (bus_) {
      g_dbus_connection_close_sync(logind_.get(), nullptr, nullptr);
      logind_.reset();
      g_test_dbus_down(bus_.get());
    }
    if (had_address_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_address_.c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

  void start_system_bus() {
    bus_.reset(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus_.get());
    const char* address = g_test_dbus_get_bus_address(bus_.get());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
    logind_.reset(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    ASSERT_TRUE(logind_);
    Variant owned(g_dbus_connection_call_sync(
        logind_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    ASSERT_TRUE(owned);
    std::string error;
    match_rules(&error);
    ASSERT_EQ(error, "") << "the test's bus does not list its match rules";
  }

  void prepare_for_sleep(GVariant* parameters) {
    g_dbus_connection_emit_signal(logind_.get(), nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep", parameters,
                                  nullptr);
    g_dbus_connection_flush_sync(logind_.get(), nullptr, nullptr);
  }

  // The connection the bus sends logind's PrepareForSleep to, empty while there is none: a
  // watcher hears every one sent from the moment the bus holds its rule. (Its owner of
  // org.freedesktop.login1 is known to it by then too: GDBus asks for it before adding the rule.)
  std::string sleep_listener() {
    std::string listener;
    Variant rules = match_rules(nullptr);
    if (!rules) return listener;
    GVariantIter* connections = nullptr;
    g_variant_get(rules.get(), "(a{sas})", &connections);
    const gchar* name = nullptr;
    GVariantIter* of_name = nullptr;
    while (g_variant_iter_loop(connections, "{&sas}", &name, &of_name)) {
      const gchar* rule = nullptr;
      while (g_variant_iter_loop(of_name, "&s", &rule)) {
        if (std::string_view(rule).find("member='PrepareForSleep'") != std::string_view::npos) {
          listener = name;
        }
      }
    }
    g_variant_iter_free(connections);
    return listener;
  }

  // Returns once `listener` has run its callbacks for every signal sent to it before: the bus
  // passes a sender's messages on in their order, GDBus queues a signal's callbacks on the main
  // context as it reads the signal and answers a Peer.Ping itself as it reads that, so after
  // the answer only the main context's queue remains.
  void handled_everything_sent(const std::string& listener) {
    Variant pong(g_dbus_connection_call_sync(logind_.get(), listener.c_str(), "/",
                                             "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                             G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    ASSERT_TRUE(pong) << listener << " did not answer";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  GRef<GTestDBus> bus_;
  GRef<GDBusConnection> logind_;
  bool had_address_ = false;
  std::string saved_address_;

 private:
  // dbus-daemon's statistics interface lists every connection's match rules.
  Variant match_rules(std::string* error_text) {
    GError* error = nullptr;
    Variant rules(g_dbus_connection_call_sync(
        logind_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules", nullptr, G_VARIANT_TYPE("(a{sas})"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error));
    if (error) {
      if (error_text) *error_text = error->message;
      g_error_free(error);
    }
    return rules;
  }
};

TEST_F(NetworkEvents, AResumeFromSleepIsReportedAndGoingToSleepIsNot) {
  start_system_bus();
  int changes = 0;
  auto events = shell::platform::watch_network_events([&] { ++changes; });
  std::string watcher;
  ASSERT_TRUE(spin_main_loop([&] {
    watcher = sleep_listener();
    return !watcher.empty();
  })) << "the watcher never subscribed to logind's PrepareForSleep";
  prepare_for_sleep(g_variant_new("(b)", TRUE));
  prepare_for_sleep(g_variant_new("(s)", "no"));
  prepare_for_sleep(g_variant_new("(b)", FALSE));
  handled_everything_sent(watcher);
  EXPECT_EQ(changes, 1);
  prepare_for_sleep(g_variant_new("(b)", FALSE));
  handled_everything_sent(watcher);
  EXPECT_EQ(changes, 2) << "each resume is a change of its own";
  const int before_the_end = changes;
  events.reset();
  ASSERT_TRUE(spin_main_loop([&] { return sleep_listener().empty(); }))
      << "the watcher that ended is still subscribed";
  prepare_for_sleep(g_variant_new("(b)", FALSE));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(changes, before_the_end) << "a watcher that ended still reported";
}

TEST_F(NetworkEvents, ANetworkChangeIsReportedWithOrWithoutASystemBus) {
  for (bool with_bus : {false, true}) {
    SCOPED_TRACE(with_bus ? "with a system bus" : "with an unreachable system bus");
    if (with_bus) {
      start_system_bus();
    } else {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
    }
    int changes = 0;
    auto events = shell::platform::watch_network_events([&] { ++changes; });
    // With a bus, the change comes once the watcher is connected to it.
    if (with_bus) {
      ASSERT_TRUE(spin_main_loop([&] { return !sleep_listener().empty(); }))
          << "the watcher never reached the bus";
    }
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    ASSERT_TRUE(spin_main_loop([&] {
      if (changes > 0) return true;
      g_signal_emit_by_name(monitor, "network-changed", TRUE);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return false;
    })) << "the network change was not reported";
    events.reset();
    changes = 0;
    g_signal_emit_by_name(monitor, "network-changed", FALSE);
    EXPECT_EQ(changes, 0);
  }
}

}  // namespace
