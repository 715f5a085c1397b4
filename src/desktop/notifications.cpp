// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/notifications.h"

namespace tavrik::desktop {

// Builds a GNotification from the alert's title, urgency and optional body, then hands it to the
// application; the local reference is dropped on return.
void show_battery_alert(GApplication* application, const BatteryAlert& alert,
                        const std::string& body) {
  g_autoptr(GNotification) notification = g_notification_new(alert.title.c_str());
  if (!body.empty()) g_notification_set_body(notification, body.c_str());
  g_notification_set_priority(
      notification, alert.urgent ? G_NOTIFICATION_PRIORITY_HIGH : G_NOTIFICATION_PRIORITY_NORMAL);
  // The send call takes a NUL-terminated string, which this copy provides.
  const std::string id(kBatteryNotificationId);
  g_application_send_notification(application, id.c_str(), notification);
}

}  // namespace tavrik::desktop
