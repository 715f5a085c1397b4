// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bus_service.h"

#include <string_view>
#include <utility>

#include "app/bus_interface_xml.h"
#include "commands/arg_values.h"
#include "commands/command_table.h"

namespace tavrik::app {

namespace {

// Exports one object on the bus, whose method calls run commands and whose properties mirror the
// last known mouse state. GDBus enters through the function table in export_on, which passes
// methods to Access and property reads to property_value. A call is looked up, decoded and checked
// before it reaches submit_, and the reply callback answers the caller later. update() is the one
// writer of the stored properties and announces the differences.
GVariant* dpi_variant(const std::array<uint16_t, 2>& pair) {
  return g_variant_new("(qq)", pair[0], pair[1]);
}

// One property's value; floating, for the caller to sink.
GVariant* property_value(const DeviceProperties& p, std::string_view name) {
  if (name == "Connected") return g_variant_new_boolean(p.connected ? TRUE : FALSE);
  if (name == "Model") return g_variant_new_string(p.model.c_str());
  if (name == "ProductId") return g_variant_new_uint16(p.product_id);
  if (name == "DevicePath") return g_variant_new_string(p.device_path.c_str());
  if (name == "Serial") return g_variant_new_string(p.serial.c_str());
  if (name == "BatteryPercent") return g_variant_new_int32(p.battery_percent);
  if (name == "Charging") return g_variant_new_boolean(p.charging ? TRUE : FALSE);
  if (name == "Dpi") return dpi_variant(p.dpi);
  if (name == "ActiveDpiStage") return g_variant_new_byte(p.active_dpi_stage);
  // An array of (width, height)-style pairs with a fixed element type, so an empty stage list
  // still gives a valid a(qq). Each floating pair is taken over by the builder.
  if (name == "DpiStages") {
    GVariantBuilder stages;
    g_variant_builder_init(&stages, G_VARIANT_TYPE("a(qq)"));
    for (const auto& stage : p.dpi_stages) g_variant_builder_add_value(&stages, dpi_variant(stage));
    return g_variant_builder_end(&stages);
  }
  // An unknown name gives null, which the property getter in export_on turns into a D-Bus error.
  return nullptr;
}

GDBusNodeInfo* interface_info() {
  // Parsed on first use and kept for the life of the process. g_error aborts, so callers never see
  // a null description.
  static GDBusNodeInfo* info = [] {
    g_autoptr(GError) error = nullptr;
    GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(kBusInterfaceXml, &error);
    if (!parsed) g_error("the bus interface's XML does not parse: %s", error->message);
    return parsed;
  }();
  return info;
}

}  // namespace

// Nested in BusService so that these handlers can use its private members. Each path must answer
// its invocation exactly once, because the return functions take over the reference to it.
struct BusService::Access {
  static void activated(BusService& service, GVariant* parameters,
                        GDBusMethodInvocation* invocation) {
    const gchar* id = nullptr;
    const gchar* name = nullptr;
    // The & in the format borrows both strings from parameters instead of copying them, so they
    // must not be freed or kept beyond it.
    g_variant_get(parameters, "(&s&s)", &id, &name);
    if (service.activated_) service.activated_(id, name);
    // A null value answers with the empty tuple. The caller gets it even when no handler is set.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void call(BusService& service, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar* command = nullptr;
    const gchar* arguments = nullptr;
    g_variant_get(parameters, "(&s&s)", &command, &arguments);
    // Only the command line's table: the page's own additions (the demo switch) are not
    // reachable from the bus.
    const CommandEntry* entry = command_table().find(command);
    // The shared table wins: an app command of the same name is used only when the lookup above
    // found nothing.
    for (const auto& own : service.app_commands_) {
      if (!entry && own.name == command) entry = &own;
    }
    if (!entry) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "Unknown command '%s'", command);
      return;
    }
    auto args = bus_call_arguments(arguments);
    if (!args) {
      g_dbus_method_invocation_return_error_literal(
          invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, args.error().c_str());
      return;
    }
    // The values the command line checks before it runs a command, with its words.
    if (auto checked = check_arg_values(*entry, *args); !checked) {
      g_dbus_method_invocation_return_dbus_error(invocation, kBusFailedError,
                                                 checked.error().c_str());
      return;
    }
    // The call may finish after this function returns, so the callback holds the invocation itself
    // and nothing borrowed from parameters. The command name becomes a std::string of its own on
    // the way into submit_. The args are moved only now, after the check has read them.
    service.submit_(command, std::move(args).value(), [invocation](const Result<Json>& result) {
      if (!result) {
        g_dbus_method_invocation_return_dbus_error(invocation, kBusFailedError,
                                                   result.error().c_str());
        return;
      }
      const std::string text = dump_json_for_terminal(*result);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text.c_str()));
    });
  }
};

// Replaces the earlier list rather than adding to it.
void BusService::add_commands(std::vector<CommandEntry> entries) {
  app_commands_ = std::move(entries);
}

BusService::BusService(GDBusConnection* connection, Submit submit)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), submit_(std::move(submit)) {}

BusService::~BusService() {
  // GDBus holds a raw pointer to this object, so the registration must end before the members go.
  // The id is 0 when exporting failed, and then there is nothing to undo.
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

Result<std::unique_ptr<BusService>> BusService::export_on(GDBusConnection* connection,
                                                          Submit submit) {
  static const GDBusInterfaceVTable kVTable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        if (std::string_view(method) == "Call") {
          Access::call(*static_cast<BusService*>(data), parameters, invocation);
          return;
        }
        if (std::string_view(method) == "ActivateApplication") {
          Access::activated(*static_cast<BusService*>(data), parameters, invocation);
          return;
        }
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "No method %s", method);
      },
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
         GError** error, gpointer data) -> GVariant* {
        GVariant* value = property_value(static_cast<BusService*>(data)->properties_, property);
        if (!value) {
          // GDBus needs an error set whenever a getter returns null.
          g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s",
                      property);
        }
        return value;
      },
      nullptr,
      {}};
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<BusService> service(new BusService(connection, std::move(submit)));
  g_autoptr(GError) error = nullptr;
  service->registration_ =
      g_dbus_connection_register_object(connection, kBusObjectPath, interface_info()->interfaces[0],
                                        &kVTable, service.get(), nullptr, &error);
  if (!service->registration_) {
    return fail(std::string("Could not export the bus interface: ") + error->message);
  }
  return service;
}

void BusService::update(const DeviceProperties& properties) {
  // Compared before the new state is stored, since afterwards both sides would be equal.
  const auto changed = changed_properties(properties_, properties);
  properties_ = properties;
  if (changed.empty()) return;
  GVariantBuilder values;
  g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
  for (auto name : changed) {
    // The view need not end in a null byte, but the format below reads a C string. Each name must
    // be one that property_value knows, as a null value cannot be put in the dictionary.
    const std::string key(name);
    g_variant_builder_add(&values, "{sv}", key.c_str(), property_value(properties_, name));
  }
  // The null destination broadcasts the signal. g_variant_new uses up the builder, and the null
  // for "as" becomes an empty list of invalidated properties, because the new values travel in the
  // signal.
  g_dbus_connection_emit_signal(
      connection_, nullptr, kBusObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      g_variant_new("(sa{sv}as)", kBusInterface, &values, nullptr), nullptr);
}

}  // namespace tavrik::app
