#include "shell/platform/network_events.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "shell/base/glib_ref.hpp"
#include "unit/main_loop.hpp"

namespace {

using test_support::spin_main_loop;

using shell::GRef;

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
    GVariant* owned = g_dbus_connection_call_sync(
        logind_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
  }

  void prepare_for_sleep(GVariant* parameters) {
    g_dbus_connection_emit_signal(logind_.get(), nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep", parameters,
                                  nullptr);
    g_dbus_connection_flush_sync(logind_.get(), nullptr, nullptr);
  }

  GRef<GTestDBus> bus_;
  GRef<GDBusConnection> logind_;
  bool had_address_ = false;
  std::string saved_address_;
};

TEST_F(NetworkEvents, AResumeFromSleepIsReportedAndGoingToSleepIsNot) {
  start_system_bus();
  int changes = 0;
  auto events = shell::platform::watch_network_events([&] { ++changes; });
  // The subscription is made asynchronously: a resume is announced until it is heard.
  ASSERT_TRUE(spin_main_loop([&] {
    if (changes > 0) return true;
    prepare_for_sleep(g_variant_new("(b)", FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
  }));
  spin_main_loop([] { return false; }, 200);  // what was still under way
  changes = 0;
  prepare_for_sleep(g_variant_new("(b)", TRUE));
  prepare_for_sleep(g_variant_new("(s)", "no"));
  prepare_for_sleep(g_variant_new("(b)", FALSE));
  // Signals arrive in order: once the resume is heard, the two before it have been dropped.
  ASSERT_TRUE(spin_main_loop([&] { return changes > 0; }));
  EXPECT_EQ(changes, 1);
  events.reset();
  prepare_for_sleep(g_variant_new("(b)", FALSE));
  spin_main_loop([] { return false; }, 200);
  EXPECT_EQ(changes, 1) << "a watcher that ended still reported";
}

TEST_F(NetworkEvents, ANetworkChangeIsReportedWithOrWithoutASystemBus) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
  int changes = 0;
  auto events = shell::platform::watch_network_events([&] { ++changes; });
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  ASSERT_TRUE(spin_main_loop([&] {
    if (changes > 0) return true;
    g_signal_emit_by_name(monitor, "network-changed", TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
  }));
  events.reset();
  changes = 0;
  g_signal_emit_by_name(monitor, "network-changed", FALSE);
  EXPECT_EQ(changes, 0);
}

}  // namespace
