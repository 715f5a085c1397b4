// SPDX-License-Identifier: GPL-3.0-or-later
// The battery's notifications on the desktop's notification server (or the portal when
// sandboxed), through GApplication.
#pragma once

#include <gio/gio.h>

#include <string>

#include "desktop/battery_alerts.h"

namespace tavrik::desktop {

// Shows `alert` under the one battery id, replacing the notification shown before; `body`
// names the mouse. An urgent alert is sent with high priority.
void show_battery_alert(GApplication* application, const BatteryAlert& alert,
                        const std::string& body);

}  // namespace tavrik::desktop
