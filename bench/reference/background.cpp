// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for tavrik's background figures: a GTK application that holds itself
// without a window and owns a name on the session bus (its application id), as the
// background app does, and does nothing else. Ends on SIGTERM or SIGINT.
#include "held_application.h"

int main() { return run_held_application(); }
