// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus_client.h"

#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <utility>

namespace tavrik::cli {

namespace {

constexpr const char* kAppName = TAVRIK_APP_ID;
constexpr const char* kObjectPath = "/io/github/tavrik/Tavrik";
constexpr const char* kInterface = "io.github.tavrik.Tavrik1";
constexpr const char* kFailedError = "io.github.tavrik.Tavrik1.Error.Failed";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// The properties are answered from what the app knows, at once.
constexpr int kPropertiesTimeoutMs = 5000;
// A command waits behind the page's on the app's worker, and a transfer may take seconds;
// the self-test runs every read (and, with --write, every write) in one call.
constexpr int kCallTimeoutMs = 120'000;
constexpr int kSelfTestTimeoutMs = 30 * 60'000;

// The session bus's address, when one runs: DBUS_SESSION_BUS_ADDRESS, else the socket
// systemd's user session keeps at $XDG_RUNTIME_DIR/bus. Never "autolaunch:", which would
// start a bus (and an X11 client) for a question whose answer is then "no".
std::optional<std::string> session_bus_address() {
  const char* variable = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (variable && *variable) {
    if (std::strstr(variable, "autolaunch:")) return std::nullopt;
    return std::string(variable);
  }
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  g_autofree gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  return "unix:path=" + std::string(escaped);
}

// The value of property `key` in `properties`, when it is there with `type`.
struct Property {
  Property(GVariant* properties, const char* key, const char* type)
      : value(g_variant_lookup_value(properties, key, G_VARIANT_TYPE(type))) {}
  ~Property() {
    if (value) g_variant_unref(value);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  explicit operator bool() const { return value != nullptr; }
  GVariant* value;
};

std::array<uint16_t, 2> dpi_of(GVariant* pair) {
  std::array<uint16_t, 2> dpi{};
  g_variant_get(pair, "(qq)", &dpi[0], &dpi[1]);
  return dpi;
}

MouseStatus status_of(GVariant* properties) {
  MouseStatus s;
  if (Property p(properties, "Connected", "b"); p) s.connected = g_variant_get_boolean(p.value);
  if (Property p(properties, "Model", "s"); p) s.model = g_variant_get_string(p.value, nullptr);
  if (Property p(properties, "ProductId", "q"); p) s.product_id = g_variant_get_uint16(p.value);
  if (Property p(properties, "DevicePath", "s"); p) {
    s.device_path = g_variant_get_string(p.value, nullptr);
  }
  if (Property p(properties, "Serial", "s"); p) s.serial = g_variant_get_string(p.value, nullptr);
  if (Property p(properties, "BatteryPercent", "i"); p) {
    const int32_t percent = g_variant_get_int32(p.value);
    if (percent >= 0 && percent <= 100 && model_has_battery(s.product_id)) {
      s.battery_percent = percent;
    }
  }
  if (Property p(properties, "Charging", "b"); p) s.charging = g_variant_get_boolean(p.value);
  if (Property p(properties, "Dpi", "(qq)"); p) s.dpi = dpi_of(p.value);
  if (Property p(properties, "ActiveDpiStage", "y"); p) {
    s.active_dpi_stage = g_variant_get_byte(p.value);
  }
  if (Property p(properties, "DpiStages", "a(qq)"); p) {
    const size_t count = g_variant_n_children(p.value);
    for (size_t i = 0; i < count; ++i) {
      GVariant* stage = g_variant_get_child_value(p.value, i);
      s.dpi_stages.push_back(dpi_of(stage));
      g_variant_unref(stage);
    }
  }
  if (!s.connected) s = MouseStatus{};
  return s;
}

}  // namespace

std::unique_ptr<BusClient> BusClient::connect() {
  const auto address = session_bus_address();
  if (!address) return nullptr;
  // GDBus starts its worker thread with the first connection, and a thread inherits the
  // signals its creator blocks: blocked there, SIGINT, SIGTERM and SIGHUP keep reaching the
  // threads that wait for them (the self-test's, which puts back what it changed), instead
  // of ending the process on a thread that does not.
  sigset_t signals;
  sigset_t previous;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!connection) return nullptr;
  return std::unique_ptr<BusClient>(new BusClient(connection));
}

BusClient::~BusClient() {
  if (signal_) g_dbus_connection_signal_unsubscribe(connection_, signal_);
  if (name_watch_) g_bus_unwatch_name(name_watch_);
  g_object_unref(connection_);
}

std::optional<MouseStatus> BusClient::mouse() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, kAppName, kObjectPath, kPropertiesInterface, "GetAll",
      g_variant_new("(s)", kInterface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kPropertiesTimeoutMs, nullptr, &error);
  if (!reply) return std::nullopt;
  g_autoptr(GVariant) properties = g_variant_get_child_value(reply, 0);
  return status_of(properties);
}

std::optional<Result<Json>> BusClient::call(std::string_view command, const Json& args) {
  // The bus carries text as UTF-8; arguments that are not (bytes from a file) are left to
  // the direct path, which takes them as they are.
  std::string text;
  try {
    text = args.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  const std::string name(command);
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return std::nullopt;
  const bool long_call = name == "run_self_test" || name == "restore_self_test_backup";
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(connection_, kAppName, kObjectPath, kInterface, "Call",
                                  g_variant_new("(ss)", name.c_str(), text.c_str()),
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                  long_call ? kSelfTestTimeoutMs : kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
    const std::string_view remote_name = remote ? remote : "";
    // Nobody owns the name (any more): nothing ran.
    if (remote_name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        remote_name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      return std::nullopt;
    }
    // The command's own error, or the app's refusal of the call: the text as it is.
    if (remote_name == kFailedError || remote_name == "org.freedesktop.DBus.Error.InvalidArgs") {
      g_dbus_error_strip_remote_error(error);
      return Result<Json>(fail(error->message));
    }
    return Result<Json>(fail(std::string("The running tavrik did not answer: ") + error->message));
  }
  const gchar* answer = nullptr;
  g_variant_get(reply, "(&s)", &answer);
  auto parsed = parse_json_input(answer);
  if (!parsed) return Result<Json>(fail("The running tavrik's answer " + parsed.error()));
  return parsed;
}

void BusClient::watch(std::function<void()> changed, std::function<void(bool owned)> owner) {
  changed_ = std::move(changed);
  owner_ = std::move(owner);
  signal_ = g_dbus_connection_signal_subscribe(
      connection_, kAppName, kPropertiesInterface, "PropertiesChanged", kObjectPath, kInterface,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer data) { static_cast<BusClient*>(data)->changed_(); },
      this, nullptr);
  name_watch_ = g_bus_watch_name_on_connection(
      connection_, kAppName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<BusClient*>(data)->owner_(true);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<BusClient*>(data)->owner_(false);
      },
      this, nullptr);
}

}  // namespace tavrik::cli
