// SPDX-License-Identifier: GPL-3.0-or-later
#include <glib.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/automation_hooks.h"
#include "demo/demo.h"

namespace {

constexpr const char* kUsage =
    "Usage: tavrik [--version | --help | --background | --demo[=MODEL] |\n"
    "              --trace FILE [--keep-serial]]\n"
    "Opens the tavrik window, or brings the open one to the front.\n"
    "--background starts without a window and keeps the mouse connected; starting tavrik\n"
    "again opens the window, and closing it leaves the app running (end it with\n"
    "'gapplication action io.github.tavrik.Tavrik quit').\n"
    "--demo runs against a simulated mouse (MODEL 0099, 00aa or 00ab; default 00ab).\n"
    "--trace records every report exchanged with the mouse and every command in FILE,\n"
    "one JSON line each; the mouse's serial number is replaced unless --keep-serial.\n";

struct Parsed {
  tavrik::app::Options options;
};

gboolean on_demo(const gchar* name, const gchar* value, gpointer data, GError** error) {
  auto* parsed = static_cast<Parsed*>(data);
  const std::string text = value && *value ? std::string(name) + "=" + value : std::string(name);
  auto demo = tavrik::demo::read_demo_option(text);
  if (!demo || !*demo) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s",
                demo ? demo->error().c_str() : "bad --demo");
    return FALSE;
  }
  parsed->options.demo_model = demo->value();
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  // --version and --help answer and exit; --demo[=MODEL] runs against a simulated mouse in
  // the process; --trace FILE records the session's reports and commands. An unknown option
  // or a stray word is refused with the usage, instead of opening the window; only the
  // automation build takes arguments of its own (the WebDriver server's).
  Parsed parsed;
  g_autofree gchar* trace = nullptr;
  gboolean keep_serial = FALSE;
  gboolean background = FALSE;
  gboolean help = FALSE;
  gboolean version = FALSE;
  const GOptionEntry entries[] = {
      {"trace", 0, 0, G_OPTION_ARG_FILENAME, &trace, nullptr, nullptr},
      {"keep-serial", 0, 0, G_OPTION_ARG_NONE, &keep_serial, nullptr, nullptr},
      {"background", 0, 0, G_OPTION_ARG_NONE, &background, nullptr, nullptr},
      {"help", 'h', 0, G_OPTION_ARG_NONE, &help, nullptr, nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, nullptr, nullptr},
      {"demo", 0, G_OPTION_FLAG_OPTIONAL_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<gpointer>(&on_demo), nullptr, nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  // GLib gives an optional value the next word too: a bare --demo becomes --demo=.
  std::vector<std::string> args(argv, argv + argc);
  std::vector<gchar*> words;
  for (auto& arg : args) {
    if (arg == "--demo") arg = "--demo=";
    words.push_back(arg.data());
  }
  words.push_back(nullptr);
  gint count = argc;
  gchar** data = words.data();
  g_autoptr(GOptionContext) context = g_option_context_new(nullptr);
  GOptionGroup* group = g_option_group_new("tavrik", "", "", &parsed, nullptr);
  g_option_group_add_entries(group, entries);
  g_option_context_set_main_group(context, group);
  g_option_context_set_help_enabled(context, FALSE);
  // The automation build is started by WebDriver, which passes options of its own.
  const bool strict = !tavrik::app::hooks::automation_build();
  g_option_context_set_ignore_unknown_options(context, strict ? FALSE : TRUE);
  g_autoptr(GError) error = nullptr;
  if (!g_option_context_parse(context, &count, &data, &error)) {
    std::fprintf(stderr, "tavrik: %s\n%s", error->message, kUsage);
    return 2;
  }
  if (trace) parsed.options.trace_path = std::string(trace);
  if (strict && count > 1) {
    std::fprintf(stderr, "tavrik: unexpected argument '%s'\n%s", data[1], kUsage);
    return 2;
  }
  if (version) {
    std::printf("tavrik %s\n", TAVRIK_VERSION);
    return 0;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  parsed.options.keep_serial = keep_serial;
  parsed.options.background = background;
  if (parsed.options.keep_serial && !parsed.options.trace_path) {
    std::fprintf(stderr, "tavrik: --keep-serial goes with --trace FILE\n");
    return 2;
  }
  return tavrik::app::run(parsed.options);
}
