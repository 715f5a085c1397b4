// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl status: the mouse in one line for a person or a status bar. While the app holds
// the mouse the line comes from its properties on the session bus (no exchange with the
// mouse), and --watch follows their changes as the app signals them; otherwise tavrikctl
// reads the mouse itself, and --watch reads its battery once a minute.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <iostream>
#include <string>

#include "app_status.h"
#include "bus_client.h"
#include "cli.h"
#include "codecs/json.h"
#include "codecs/utf8.h"

namespace tavrik::cli {

namespace {

// How often --watch reads the battery while it talks to the mouse itself.
constexpr guint kBatteryReadSeconds = 60;

std::string status_line(const MouseStatus& status, bool json) {
  return json ? dump_json_for_terminal(status_json(status))
              : escape_for_terminal(status_text(status));
}

bool print_line(const std::string& line) {
  std::cout << line << '\n' << std::flush;
  return static_cast<bool>(std::cout);
}

// The battery as the app knows it, read through the app when it has not read it yet.
void complete_battery(Session& session, MouseStatus& status) {
  if (!model_has_battery(status.product_id) || status.battery_percent) return;
  if (auto battery = session.call("get_battery_state", Json::object())) {
    take_battery(status, *battery);
  }
}

// The status read by this process: the state it read when it connected and its battery.
Result<MouseStatus> read_directly(Session& session) {
  TAVRIK_RETURN_IF_ERROR(session.connect());
  MouseStatus status = status_from_answers(session.connected_state(), Json());
  if (model_has_battery(status.product_id)) {
    auto battery = session.call("get_battery_state", Json::object());
    if (!battery) return std::move(battery).take_error();
    take_battery(status, *battery);
  }
  return status;
}

Result<MouseStatus> read_status(Session& session) {
  if (session.app()) {
    MouseStatus status = session.app_mouse();
    complete_battery(session, status);
    return status;
  }
  return read_directly(session);
}

// --watch: a line at every change, until SIGINT, SIGTERM or SIGHUP, or until standard
// output fails. Through the app while it holds the mouse (its signals), else directly
// (a battery reading a minute); it changes over as the app comes, connects or goes.
class StatusWatch {
 public:
  StatusWatch(Session& session, bool json)
      : session_(session), json_(json), loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~StatusWatch() {
    stop_reading();
    g_main_loop_unref(loop_);
  }
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  int run() {
    if (BusClient* bus = session_.bus()) {
      // The name's watch reports the app there or not at once, and decides the way.
      bus->watch([this] { look_at_app(); }, [this](bool) { look_at_app(); });
    } else {
      read_directly_now();
    }
    auto quit = +[](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_CONTINUE;
    };
    const guint sources[] = {g_unix_signal_add(SIGINT, quit, loop_),
                             g_unix_signal_add(SIGTERM, quit, loop_),
                             g_unix_signal_add(SIGHUP, quit, loop_)};
    if (!output_failed_) g_main_loop_run(loop_);
    for (guint source : sources) g_source_remove(source);
    return output_failed_ ? kExitFailure : kExitOk;
  }

 private:
  void show(const MouseStatus& status) {
    const std::string line = status_line(status, json_);
    if (line == last_) return;
    last_ = line;
    if (!print_line(line)) {
      output_failed_ = true;
      g_main_loop_quit(loop_);
    }
  }

  // The app's properties changed, or it came or went: through it when it holds the
  // mouse, else directly.
  void look_at_app() {
    auto mouse = session_.bus()->mouse();
    if (mouse && session_.route_through_app(*mouse)) {
      stop_reading();
      // Nothing of this process holds the mouse while the app does.
      session_.disconnect();
      if (!through_app_) complete_battery(session_, *mouse);
      through_app_ = true;
      show(*mouse);
      return;
    }
    through_app_ = false;
    if (!timer_) read_directly_now();
  }

  void read_directly_now() {
    auto status = read_directly(session_);
    if (status) {
      show(*status);
    } else {
      // Gone, or not there yet: said so, and looked for again at the next reading.
      session_.disconnect();
      MouseStatus none;
      none.problem = status.error();
      show(none);
    }
    if (!timer_) {
      timer_ = g_timeout_add_seconds(
          kBatteryReadSeconds,
          [](gpointer data) -> gboolean {
            static_cast<StatusWatch*>(data)->read_directly_now();
            return G_SOURCE_CONTINUE;
          },
          this);
    }
  }

  void stop_reading() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
  }

  Session& session_;
  bool json_;
  GMainLoop* loop_;
  std::string last_;
  bool output_failed_ = false;
  bool through_app_ = false;
  guint timer_ = 0;
};

}  // namespace

int run_status(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("status");
  const bool json = session.options().json;
  if (session.options().watch) return StatusWatch(session, json).run();
  auto status = read_status(session);
  if (!status) {
    // A status bar still gets its line ("No mouse connected", class disconnected); the
    // reason goes where every error goes, and the exit status says it failed.
    MouseStatus none;
    none.problem = status.error();
    print_line(status_line(none, json));
    return report(status.error());
  }
  return print_line(status_line(*status, json)) ? kExitOk : kExitFailure;
}

}  // namespace tavrik::cli
