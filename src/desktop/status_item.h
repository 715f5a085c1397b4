// SPDX-License-Identifier: GPL-3.0-or-later
// The status item in the panel, over the session bus: an org.kde.StatusNotifierItem with
// its menu as com.canonical.dbusmenu, registered with the desktop's
// org.kde.StatusNotifierWatcher. With no watcher on the bus it only watches for one (no
// object, no name, no message); one that appears later gets the item.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "desktop/status_item_model.h"

namespace tavrik::desktop {

struct StatusItemActions {
  std::function<void()> open;  // "Open tavrik", or a click on the item
  std::function<void()> quit;  // "Quit"
};

class StatusItem {
 public:
  // `item_id`: the item's Id (the application id).
  StatusItem(GDBusConnection* connection, std::string item_id, StatusItemActions actions);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Shows `view` (registering the item when it is shown and a watcher is there, taking it
  // away when it is not shown); the host hears only of what changed.
  void show(const StatusItemView& view);

  // The item's well-known name while it is registered or registering, or nothing.
  std::string bus_name() const { return owned_ ? name_ : std::string(); }

 private:
  void publish();
  void withdraw();
  void register_with_watcher();

  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char*, gpointer self);
  static void on_item_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant*, GDBusMethodInvocation*, gpointer self);
  static GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GError**, gpointer self);
  static void on_menu_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant*, GDBusMethodInvocation*, gpointer self);
  static GVariant* on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GError**, gpointer self);

  GVariant* tooltip() const;
  GVariant* layout() const;
  GVariant* entry_properties(const StatusMenuEntry& entry) const;
  // One entry as a node of the layout: its id, its properties and no children.
  GVariant* entry_layout(const StatusMenuEntry& entry) const;
  void emit_item_signal(const char* name, GVariant* args = nullptr);

  GDBusConnection* connection_;
  std::string item_id_;
  StatusItemActions actions_;
  std::string name_;
  StatusItemView view_;
  bool watcher_ = false;
  bool owned_ = false;
  guint watch_ = 0;
  guint own_ = 0;
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint32 revision_ = 1;
  GDBusNodeInfo* node_info_ = nullptr;
};

}  // namespace tavrik::desktop
