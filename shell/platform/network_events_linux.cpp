#include <gio/gio.h>

#include <iostream>

#include "shell/base/glib_ref.hpp"
#include "shell/platform/network_events.hpp"

namespace shell::platform {

namespace {

class LinuxNetworkEvents;

// What an asynchronous start-up step answers to: the watcher, unless it ended meanwhile.
struct Pending {
  LinuxNetworkEvents* events;
  GRef<GCancellable> ended;
};

class LinuxNetworkEvents final : public NetworkEvents {
 public:
  explicit LinuxNetworkEvents(std::function<void()> changed)
      : changed_(std::move(changed)), ended_(g_cancellable_new()) {
    // The first use of the default monitor may ask NetworkManager or the portal over D-Bus and
    // wait for the answer, so it is made on a worker; the monitor still reports to the main
    // context, the default one of a thread that pushed none.
    GTask* task = g_task_new(nullptr, nullptr, &LinuxNetworkEvents::on_monitor, pending());
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer, GCancellable*) {
      g_task_return_pointer(task, g_object_ref(g_network_monitor_get_default()), g_object_unref);
    });
    g_object_unref(task);
    // logind says PrepareForSleep(false) on the system bus once the machine is awake again.
    // A connection of our own rather than the shared one, whose loss would end the process.
    GError* error = nullptr;
    GText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (!address) {
      no_bus(error);
      return;
    }
    g_dbus_connection_new_for_address(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, ended_.get(), &LinuxNetworkEvents::on_bus, pending());
  }

  ~LinuxNetworkEvents() override {
    g_cancellable_cancel(ended_.get());
    if (monitor_ && changed_handler_) g_signal_handler_disconnect(monitor_.get(), changed_handler_);
    if (bus_ && sleep_subscription_) {
      g_dbus_connection_signal_unsubscribe(bus_.get(), sleep_subscription_);
    }
    if (bus_) g_dbus_connection_close(bus_.get(), nullptr, nullptr, nullptr);
  }

 private:
  Pending* pending() {
    return new Pending{this, GRef<GCancellable>(G_CANCELLABLE(g_object_ref(ended_.get())))};
  }

  static void no_bus(GError* error) {
    std::cerr << "network events: no system bus, so a resume from sleep goes unseen: "
              << error->message << std::endl;
    g_error_free(error);
  }

  static void on_monitor(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GRef<GNetworkMonitor> monitor(
        static_cast<GNetworkMonitor*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    if (g_cancellable_is_cancelled(pending->ended.get()) || !monitor) return;
    LinuxNetworkEvents& self = *pending->events;
    self.monitor_ = std::move(monitor);
    self.changed_handler_ =
        g_signal_connect(self.monitor_.get(), "network-changed",
                         G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer data) {
                           static_cast<LinuxNetworkEvents*>(data)->changed_();
                         }),
                         &self);
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    GRef<GDBusConnection> bus(g_dbus_connection_new_for_address_finish(result, &error));
    if (g_cancellable_is_cancelled(pending->ended.get())) {
      g_clear_error(&error);
      return;
    }
    if (!bus) {
      no_bus(error);
      return;
    }
    LinuxNetworkEvents& self = *pending->events;
    self.bus_ = std::move(bus);
    self.sleep_subscription_ = g_dbus_connection_signal_subscribe(
        self.bus_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager",
        "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &LinuxNetworkEvents::on_sleep_signal, &self, nullptr);
  }

  static void on_sleep_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant* parameters, gpointer data) {
    // Bus messages are outside input: anything but a single flag is dropped.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<LinuxNetworkEvents*>(data)->changed_();
  }

  std::function<void()> changed_;
  GRef<GCancellable> ended_;
  GRef<GNetworkMonitor> monitor_;
  gulong changed_handler_ = 0;
  GRef<GDBusConnection> bus_;
  guint sleep_subscription_ = 0;
};

}  // namespace

std::unique_ptr<NetworkEvents> watch_network_events(std::function<void()> changed) {
  return std::make_unique<LinuxNetworkEvents>(std::move(changed));
}

}  // namespace shell::platform
