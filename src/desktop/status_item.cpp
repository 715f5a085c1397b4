// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/status_item.h"

#include "desktop/status_icon.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrik::desktop {

namespace {

// Puts one tray item and its menu on a D-Bus connection and answers the host from the last view
// handed to show(). A watcher appearing leads to publish(), which exports the item and menu
// objects and asks for the bus name; once the name is acquired, the item registers with the
// watcher. A hidden view or a vanished watcher undoes this through withdraw(), while the view is
// kept for the next time. Signals only tell the host that something changed: it then reads
// properties or the layout, which are built from `view_` at that moment.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// GDBus checks incoming calls against these signatures before it runs a handler, so the handlers
// unpack their arguments without testing types. A new method or property needs an entry here as
// well as a branch in its handler.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// The element type is spelled out because an empty array has no child to infer it from. The result
// is a floating reference, which the container or reply it is put into takes over.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// An empty list of menu entry ids.
GVariant* no_ids() { return g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0); }

// The id and the kind ("clicked", ...) of one menu event, an (isvu).
std::pair<int, std::string> menu_event(GVariant* event) {
  // Takes either the parameters of an Event call or one element of an EventGroup array, since both
  // are tuples that begin with the id and the kind.
  gint32 id = 0;
  const char* kind = nullptr;
  g_variant_get_child(event, 0, "i", &id);
  // "&s" borrows the text from `event`; the returned std::string copies it, so the pair may
  // outlive the variant.
  g_variant_get_child(event, 1, "&s", &kind);
  return {id, kind};
}

// The app's own icon of the battery's state, at each size offered.
GVariant* icon_pixmaps(const BatteryView& battery) {
  // Each element is width, height and pixel bytes, so a 22 pixel icon carries 22 * 22 * 4 = 1936
  // bytes.
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kIconSizes) {
    const IconPixmap icon = draw_mouse_battery(size, battery);
    // The fixed array copies the bytes, so `icon` may go out of scope at the end of each pass. The
    // "@" hands that finished array to the tuple without converting it again.
    g_variant_builder_add(
        &pixmaps, "(ii@ay)", icon.size, icon.size,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1));
  }
  return g_variant_builder_end(&pixmaps);
}

}  // namespace

// Holds its own reference on the connection until the destructor. The bus callbacks get `this` as
// a plain pointer, so the item can be neither copied nor moved.
StatusItem::StatusItem(GDBusConnection* connection, std::string item_id, StatusItemActions actions)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      item_id_(std::move(item_id)),
      actions_(std::move(actions)),
      // The name the protocol suggests for an item: one per process and item.
      name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1") {
  // Parsed once and kept for both interface lookups in publish(), which does nothing if this is
  // null.
  node_info_ = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  // Only a watch while no watcher is there: it costs one match rule on the bus.
  watch_ = g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

// The watch ends first so that no watcher callback can publish the item again. withdraw() still
// uses the connection, so the reference to it is dropped last.
StatusItem::~StatusItem() {
  if (watch_) g_bus_unwatch_name(watch_);
  withdraw();
  if (node_info_) g_dbus_node_info_unref(node_info_);
  g_object_unref(connection_);
}

// An unchanged view returns at once, so a caller may pass the same state repeatedly without
// causing bus traffic.
void StatusItem::show(const StatusItemView& view) {
  if (view == view_) return;
  // The new view is stored before anything else, because publish() and the property handlers read
  // `view_`. The old one stays only for the comparisons below.
  const StatusItemView before = std::exchange(view_, view);
  if (!view_.shown) {
    withdraw();
    return;
  }
  // Not exported yet: no change signals are needed, as a host reads the full state after
  // registration. Without a watcher publish() returns early, and the stored view waits for
  // on_watcher_appeared().
  if (!item_object_) {
    publish();
    return;
  }
  // The pixmaps are drawn from the battery alone, so comparing the battery tells whether the icon
  // may differ.
  if (before.battery != view_.battery) emit_item_signal("NewIcon");
  if (before.tooltip != view_.tooltip || before.tooltip_detail != view_.tooltip_detail) {
    emit_item_signal("NewToolTip");
  }
  if (before.menu != view_.menu) {
    // Raised before the signal so that a GetLayout call made in response returns the same number:
    // the first menu change announces 2, and the layout then says 2. Parent 0 is the root, so the
    // host reloads the whole menu.
    ++revision_;
    g_dbus_connection_emit_signal(connection_, nullptr, kMenuPath, kMenuInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
  }
}

// Exports the two objects and takes the item's name, once a watcher is there to register with.
void StatusItem::publish() {
  // Both show() and on_watcher_appeared() call this without checking first. A nonzero
  // `item_object_` means the item is already out, and exporting the same interface at the same
  // path again would fail.
  if (!watcher_ || !view_.shown || item_object_ || !node_info_) return;
  // The null third entry is the property setter: every property in the XML is read-only.
  static const GDBusInterfaceVTable kItemVtable = {on_item_call, on_item_property, nullptr, {}};
  static const GDBusInterfaceVTable kMenuVtable = {on_menu_call, on_menu_property, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  item_object_ = g_dbus_connection_register_object(
      connection_, kItemPath, g_dbus_node_info_lookup_interface(node_info_, kItemInterface),
      &kItemVtable, this, nullptr, &error);
  if (!item_object_) {
    g_printerr("tavrik: no status item: %s\n", error->message);
    return;
  }
  menu_object_ = g_dbus_connection_register_object(
      connection_, kMenuPath, g_dbus_node_info_lookup_interface(node_info_, kMenuInterface),
      &kMenuVtable, this, nullptr, &error);
  // The item object is already exported here, so withdraw() takes it back. That also returns
  // `item_object_` to 0, which lets a later show() or watcher try again.
  if (!menu_object_) {
    g_printerr("tavrik: no status item menu: %s\n", error->message);
    withdraw();
    return;
  }
  // Set before the name is actually granted, since that happens asynchronously; bus_name()
  // therefore reports the name while registration is under way. The objects are exported before
  // the name is requested, so whoever sees the name finds them in place.
  owned_ = true;
  own_ = g_bus_own_name_on_connection(connection_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                      on_name_acquired, nullptr, this, nullptr);
}

// The host sees the item go when its name goes.
void StatusItem::withdraw() {
  // Every id is tested and then reset to 0, so this can run at any stage, including after a
  // half-finished publish() or twice in a row. Clearing `owned_` makes the next watcher go through
  // publish() instead of only registering again.
  if (own_) g_bus_unown_name(own_);
  own_ = 0;
  owned_ = false;
  if (menu_object_) g_dbus_connection_unregister_object(connection_, menu_object_);
  if (item_object_) g_dbus_connection_unregister_object(connection_, item_object_);
  menu_object_ = item_object_ = 0;
}

void StatusItem::register_with_watcher() {
  // NO_AUTO_START keeps this call from launching a watcher that is not running, and -1 selects the
  // default timeout.
  g_dbus_connection_call(
      connection_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        // The callback gets no pointer to the item, so a reply arriving after the item's
        // destruction does not touch it.
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A refusal is only printed. The objects and the name stay, so the item can register again
        // when a watcher appears.
        if (!reply) {
          g_printerr("tavrik: the panel refused the status item: %s\n", error->message);
        }
      },
      nullptr);
}

void StatusItem::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  // Must be set before publish(), which returns at once while it is false.
  item->watcher_ = true;
  // A watcher that restarted forgot its items: register again.
  if (item->owned_ && item->item_object_) {
    item->register_with_watcher();
    return;
  }
  // Registration follows later, from on_name_acquired(), once the bus has granted the name.
  item->publish();
}

// Also runs shortly after construction if no watcher is there; withdraw() then finds nothing to
// undo. `view_` is left alone, so a returning watcher gets the latest state even if show() is not
// called again.
void StatusItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  item->watcher_ = false;
  item->withdraw();
}

// The watcher is told the item's bus name, so registration waits until this connection owns it.
void StatusItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
  static_cast<StatusItem*>(self)->register_with_watcher();
}

void StatusItem::emit_item_signal(const char* name, GVariant* args) {
  // Without an exported object there is no item for a host to refresh.
  if (!item_object_) return;
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, name, args,
                                nullptr);
}

// The fields are icon name, icon pixmaps, title and text. The pixmaps stay empty because the
// tooltip's icon is given by theme name, unlike the item's own icon.
GVariant* StatusItem::tooltip() const {
  return g_variant_new("(s@a(iiay)ss)", view_.icon_name.c_str(), empty_pixmaps(),
                       view_.tooltip.c_str(), view_.tooltip_detail.c_str());
}

void StatusItem::on_item_call(GDBusConnection*, const char*, const char*, const char*,
                              const char* method, GVariant*, GDBusMethodInvocation* invocation,
                              gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  // The copy stays usable after the reply below, which gives up the invocation.
  const std::string name(method);
  // Every method gets an empty reply, so ContextMenu, SecondaryActivate and Scroll are accepted
  // without effect. Replying first also spares the host from waiting for the open action.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A click on the item opens the window; the menu is the host's to show.
  if (name == "Activate" && item->actions_.open) item->actions_.open();
}

// Returns a new value on each read, or null with `error` set, as GDBus requires of a getter.
GVariant* StatusItem::on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                       const char* property, GError** error, gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  const std::string name(property);
  if (name == "Category") return g_variant_new_string("Hardware");
  if (name == "Id") return g_variant_new_string(item->item_id_.c_str());
  if (name == "Title") return g_variant_new_string("tavrik");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // The icon is the app's own, as pixmaps: a host prefers a name when there is one.
  if (name == "IconName") return g_variant_new_string("");
  // Drawn afresh on each read and not cached, so it matches the battery that NewIcon announced.
  if (name == "IconPixmap") return icon_pixmaps(item->view_.battery);
  if (name == "ToolTip") return item->tooltip();
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Points the host to the second object exported by publish(), which serves the menu.
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return empty_pixmaps();
  }
  if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

// ---- The menu ----------------------------------------------------------------------------

GVariant* StatusItem::entry_properties(const StatusMenuEntry& entry) const {
  // A separator carries only its type. Other entries carry a label and are enabled only if they
  // are actions: "Quit" can be clicked, while a "Battery: ..." line is shown disabled.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (entry.kind == StatusMenuEntry::Kind::kSeparator) {
    g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
    g_variant_builder_add(&properties, "{sv}", "enabled",
                          g_variant_new_boolean(entry.kind == StatusMenuEntry::Kind::kAction));
  }
  return g_variant_builder_end(&properties);
}

GVariant* StatusItem::entry_layout(const StatusMenuEntry& entry) const {
  return g_variant_new("(i@a{sv}@av)", entry.id, entry_properties(entry),
                       g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
}

// The whole menu: a root (id 0) and one level of entries. A host asking for one entry's
// children gets none, as the entries have none.
GVariant* StatusItem::layout() const {
  // The child list has type "av", so each entry's tuple is wrapped in a variant of its own.
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (const auto& entry : view_.menu) g_variant_builder_add(&children, "v", entry_layout(entry));
  GVariantBuilder root;
  g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
  // Tells the host that the root has children to display.
  g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root),
                       g_variant_builder_end(&children));
}

// Every path must answer the invocation exactly once, or the caller would wait until its timeout.
// The branches that reply with an error midway return so that they do not answer again.
void StatusItem::on_menu_call(GDBusConnection*, const char*, const char*, const char*,
                              const char* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<StatusItem*>(self);
  const std::string name(method);
  const StatusMenuEntry* found = nullptr;
  // The result points into `view_.menu`, so it is valid only until show() replaces the view. Ids
  // absent from the current menu give null, such as the status line's id when there is no status
  // text.
  auto find = [item](int id) -> const StatusMenuEntry* {
    for (const auto& entry : item->view_.menu) {
      if (entry.id == id) return &entry;
    }
    return nullptr;
  };
  if (name == "GetLayout") {
    gint32 parent = 0;
    g_variant_get_child(parameters, 0, "i", &parent);
    GVariant* layout = nullptr;
    if (parent == 0) {
      layout = item->layout();
    } else if ((found = find(parent))) {
      layout = item->entry_layout(*found);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "No menu entry %d", parent);
      return;
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", item->revision_, layout));
  } else if (name == "GetGroupProperties") {
    g_autoptr(GVariant) ids = g_variant_get_child_value(parameters, 0);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    const gsize count = g_variant_n_children(ids);
    for (gsize i = 0; i < count; ++i) {
      gint32 id = 0;
      g_variant_get_child(ids, i, "i", &id);
      // Ids without an entry are left out of the answer instead of failing the whole call.
      if ((found = find(id))) {
        g_variant_builder_add(&out, "(i@a{sv})", id, item->entry_properties(*found));
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &key);
    if ((found = find(id))) {
      // Sinking turns the floating reference into an owned one, which the autoptr then releases.
      g_autoptr(GVariant) properties = g_variant_ref_sink(item->entry_properties(*found));
      if (GVariant* value = g_variant_lookup_value(properties, key, nullptr)) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        // The lookup returned a reference of its own and the reply tuple took another, so this one
        // has to be released.
        g_variant_unref(value);
        return;
      }
    }
    // Reached both for an unknown id and for a property the entry lacks, such as the "label" of a
    // separator.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "No property %s of menu entry %d", key, id);
  } else if (name == "Event" || name == "EventGroup") {
    // Events: (isvu) alone or an array of them; only a click on an action does something.
    std::vector<std::pair<int, std::string>> events;
    if (name == "Event") {
      events.push_back(menu_event(parameters));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_autoptr(GVariant) list = g_variant_get_child_value(parameters, 0);
      const gsize count = g_variant_n_children(list);
      for (gsize i = 0; i < count; ++i) {
        g_autoptr(GVariant) event = g_variant_get_child_value(list, i);
        events.push_back(menu_event(event));
      }
      // The list of failed ids is empty whatever was sent; events for unknown ids are simply
      // ignored below.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", no_ids()));
    }
    // The actions run after the reply: "Quit" ends the loop that would send it.
    for (const auto& [id, kind] : events) {
      // Hosts also report kinds such as "hovered" or "opened", which need no action.
      if (kind != "clicked") continue;
      // Ids are compared with the fixed constants, without a search in the menu. The loop uses
      // only its own copies, so an action that changes the view does not disturb the remaining
      // events.
      if (id == kMenuOpen && item->actions_.open) item->actions_.open();
      if (id == kMenuQuit && item->actions_.quit) item->actions_.quit();
    }
  } else if (name == "AboutToShow") {
    // No refresh is needed before the menu opens, because show() announces each menu change
    // through LayoutUpdated.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai@ai)", no_ids(), no_ids()));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", method);
  }
}

// These values are the same for every item, so the user data is not used.
GVariant* StatusItem::on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                       const char* property, GError** error, gpointer) {
  const std::string name(property);
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  // An explicit length of 0 gives an empty string array, which is the type the XML declares.
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

}  // namespace tavrik::desktop
