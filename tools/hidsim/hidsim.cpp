// SPDX-License-Identifier: GPL-3.0-or-later
// tavrik-hidsim: serves simulated mice on a FUSE mount, so that unmodified binaries reach
// them through the kernel's ioctl path. Each mouse is one file whose ioctl handler answers
// the two feature-report requests exactly like a hidraw node; `control` takes injected
// faults and `state` shows every mouse's state.
#define FUSE_USE_VERSION 35

#include <fuse.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/text.h"
#include "simulator/sim_mouse.h"

namespace {

using tavrik::Json;
using tavrik::sim::SimulatedMouse;

constexpr const char* kUsage = R"(Usage: tavrik-hidsim [OPTIONS] MOUNTPOINT

Serves simulated mice as files on a FUSE mount at MOUNTPOINT:
  mouseN   one file per mouse (N from 0); its ioctl handler answers HIDIOCSFEATURE(91)
           and HIDIOCGFEATURE(91) like a hidraw node, any other ioctl with ENOTTY
  mouseN-I the same mouse as the hidraw node of its USB interface I (0-255; not listed):
           every interface reaches the same mouse, and a fault with "interface": I hits
           only the exchanges made through mouseN-I
  control  write one JSON line per fault, e.g. {"device":0,"command":130,"status":1,"count":15},
           {"device":0,"command":130,"replyCommand":131} or
           {"device":0,"command":130,"errno":32,"on":"send"} ("on": "send" or "read"),
           {"device":0,"command":652,"foreignArgAt":2} (the reply repeats the request's
           argument byte 2 with its lowest bit flipped, as a reply to another program's
           request for another button, layer, profile or macro),
           each optionally with "interface": I to hit only the exchanges through mouseN-I;
           {"device":0,"clearFaults":true} drops the faults still pending on a mouse;
           {"device":0,"battery":38,"charging":false} sets the battery level (0-255, as
           the mouse reports it) and the charging flag;
           {"device":0,"erasePolls":20} makes a macro flash erase finish at that poll
           (1-255; 20 takes the whole 10 s a host waits);
           {"device":0,"latencyMs":8} sets the mouse's exchange latency (see --latency-ms);
           {"device":0,"busyEvery":7} makes every 7th exchange answer busy once before it
           answers, as a mouse writing its flash does (0: never);
           {"device":0,"unplug":true} and {"device":0,"plug":true} unplug and plug a mouse
           (see --hotplug-hook)
  state    read: a JSON array holding each mouse's state, with "opens": how often its
           nodes were opened (successfully) so far, and "opensBy": those opens by the
           name of the program that made them ({"tavrikctl":2,"tavrik":1})

A mouse file's mode, owner and group change with chmod and chown, as udev sets a node's;
the mount lets every user through and the kernel checks those permissions.

Options:
  --model 0099|00aa|00ab  add a mouse of that product id (repeatable; default: one 00ab)
  --serial TEXT           serial number of the mouse added last
  --latency-ms MS         exchange latency of the mouse added last, in wall time: the
                          set-feature ioctl and every get-feature ioctl each take half of
                          it (0-1000; default 0; a wired mouse takes about 2, one through
                          its wireless receiver about 8)
  --busy-every N          every Nth exchange of the mouse added last answers busy once
                          before it answers (default 0: never)
  --none                  serve no mouse at all
  --unplugged             the mouse added last starts unplugged
  --hotplug-hook CMD      run CMD unplug|plug INDEX after a mouse is unplugged or plugged
                          (and wait for it), to make its nodes vanish or come back
  --exit-with-parent      stop and unmount when the parent process ends
  --debug                 log every FUSE request to standard error
)";

// The files at the root of the mount.
enum class NodeKind { kNone, kRoot, kMouse, kControl, kState };
struct Node {
  NodeKind kind = NodeKind::kNone;
  size_t mouse = 0;
  std::optional<uint8_t> interface = std::nullopt;  // mouseN-I
};

// A decimal number without leading zeros (exactly one spelling per file), at most `max`.
std::optional<size_t> parse_index(std::string_view digits, size_t max) {
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  if (std::to_string(value) != digits || value > max) return std::nullopt;
  return value;
}

// The permissions of a mouse file.
struct Permissions {
  mode_t mode = 0600;
  uid_t uid = 0;
  gid_t gid = 0;
};

struct Server {
  std::vector<std::unique_ptr<SimulatedMouse>> mice;
  // How often each mouse's nodes were opened, for tests that show nothing opened them.
  std::vector<uint64_t> opens;
  // The same by the opening program's name (its executable's file name).
  std::vector<std::map<std::string, uint64_t>> opens_by;
  std::vector<unsigned> latency_ms;  // per mouse
  // The mouse files whose permissions chmod or chown changed, by path.
  std::map<std::string, Permissions> permissions;
  std::string hotplug_hook;
  timespec started{};
  uid_t uid = 0;
  gid_t gid = 0;
};

Server& server() { return *static_cast<Server*>(fuse_get_context()->private_data); }

// The file name of the executable of the process (or thread) `pid`, "?" when it is gone.
std::string program_of(pid_t pid) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return "?";
  std::string path(target, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path.substr(path.rfind('/') + 1);
}

// ---- Unplug and replug -------------------------------------------------------------------

// ENODEV for a descriptor of a mouse that is unplugged, or that was opened before its last
// unplug (the kernel never revives a descriptor of a removed node); 0 otherwise. A mouse
// descriptor's handle is the plug generation it was opened in.
int unplugged_error(size_t mouse, const fuse_file_info* fi) {
  return server().mice[mouse]->serves(fi->fh) ? 0 : -ENODEV;
}

// Runs the hook with "unplug"/"plug" and the mouse index and waits for it. The hook must
// not touch this mount: the loop serves one request at a time and waits here.
bool run_hotplug_hook(const char* verb, size_t mouse) {
  const std::string& hook = server().hotplug_hook;
  if (hook.empty()) return true;
  const std::string index = std::to_string(mouse);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execl(hook.c_str(), hook.c_str(), verb, index.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Unplugs or plugs one mouse: the descriptors die at once, then the hook makes the nodes
// vanish or come back. Doing it twice does nothing.
int set_plugged(size_t mouse, bool plugged) {
  SimulatedMouse& m = *server().mice[mouse];
  if (m.plugged() == plugged) return 0;
  if (plugged) {
    m.plug();
  } else {
    m.unplug();
  }
  if (!run_hotplug_hook(plugged ? "plug" : "unplug", mouse)) {
    std::cerr << "tavrik-hidsim: the hotplug hook failed for mouse " << mouse << std::endl;
    return -EIO;
  }
  return 0;
}

Node lookup(std::string_view path) {
  if (path == "/") return {NodeKind::kRoot};
  if (path == "/control") return {NodeKind::kControl};
  if (path == "/state") return {NodeKind::kState};
  constexpr std::string_view kPrefix = "/mouse";
  if (!path.starts_with(kPrefix)) return {};
  std::string_view rest = path.substr(kPrefix.size());
  const size_t dash = rest.find('-');
  const auto index = parse_index(rest.substr(0, dash), server().mice.size() - 1);
  if (server().mice.empty() || !index) return {};
  if (dash == std::string_view::npos) return {NodeKind::kMouse, *index};
  const auto interface = parse_index(rest.substr(dash + 1), 255);
  if (!interface) return {};
  return {NodeKind::kMouse, *index, static_cast<uint8_t>(*interface)};
}

int sim_getattr(const char* path, struct stat* st, fuse_file_info*) {
  const Node node = lookup(path);
  std::memset(st, 0, sizeof *st);
  const Server& s = server();
  st->st_uid = s.uid;
  st->st_gid = s.gid;
  st->st_atim = st->st_mtim = st->st_ctim = s.started;
  st->st_nlink = 1;
  switch (node.kind) {
    case NodeKind::kRoot:
      st->st_mode = S_IFDIR | 0755;
      st->st_nlink = 2;
      return 0;
    case NodeKind::kMouse:
      st->st_mode = S_IFREG | 0600;
      if (auto it = s.permissions.find(path); it != s.permissions.end()) {
        st->st_mode = S_IFREG | it->second.mode;
        st->st_uid = it->second.uid;
        st->st_gid = it->second.gid;
      }
      return 0;
    case NodeKind::kControl:
      st->st_mode = S_IFREG | 0200;
      return 0;
    case NodeKind::kState:
      // Size 0: the content is built at open and read with direct I/O.
      st->st_mode = S_IFREG | 0444;
      return 0;
    case NodeKind::kNone:
      break;
  }
  return -ENOENT;
}

// The permissions of a mouse file, to change.
Permissions& permissions_of(const char* path) {
  Server& s = server();
  auto [it, added] = s.permissions.try_emplace(path);
  if (added) it->second = Permissions{0600, s.uid, s.gid};
  return it->second;
}

int sim_chmod(const char* path, mode_t mode, fuse_file_info*) {
  if (lookup(path).kind != NodeKind::kMouse) return -EPERM;
  permissions_of(path).mode = mode & 07777;
  return 0;
}

int sim_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  if (lookup(path).kind != NodeKind::kMouse) return -EPERM;
  Permissions& p = permissions_of(path);
  if (uid != static_cast<uid_t>(-1)) p.uid = uid;
  if (gid != static_cast<gid_t>(-1)) p.gid = gid;
  return 0;
}

int sim_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                fuse_readdir_flags) {
  if (lookup(path).kind != NodeKind::kRoot) return -ENOTDIR;
  const auto flag = static_cast<fuse_fill_dir_flags>(0);
  fill(buffer, ".", nullptr, 0, flag);
  fill(buffer, "..", nullptr, 0, flag);
  fill(buffer, "control", nullptr, 0, flag);
  fill(buffer, "state", nullptr, 0, flag);
  for (size_t i = 0; i < server().mice.size(); ++i) {
    fill(buffer, ("mouse" + std::to_string(i)).c_str(), nullptr, 0, flag);
  }
  return 0;
}

int sim_open(const char* path, fuse_file_info* fi) {
  const Node node = lookup(path);
  const int access = fi->flags & O_ACCMODE;
  fi->direct_io = 1;
  fi->keep_cache = 0;
  switch (node.kind) {
    case NodeKind::kMouse:
      if (!server().mice[node.mouse]->plugged()) return -ENODEV;
      ++server().opens[node.mouse];
      ++server().opens_by[node.mouse][program_of(fuse_get_context()->pid)];
      fi->nonseekable = 1;
      fi->fh = server().mice[node.mouse]->generation();
      return 0;
    case NodeKind::kControl:
      return access == O_RDONLY ? -EACCES : 0;
    case NodeKind::kState: {
      if (access != O_RDONLY) return -EACCES;
      // A fresh picture for every open, kept for this handle so that partial reads agree.
      Json all = Json::array();
      for (size_t i = 0; i < server().mice.size(); ++i) {
        Json mouse = server().mice[i]->to_json();
        mouse["opens"] = server().opens[i];
        mouse["opensBy"] = server().opens_by[i];
        all.push_back(std::move(mouse));
      }
      fi->fh = reinterpret_cast<uint64_t>(new std::string(tavrik::dump_json(all) + "\n"));
      return 0;
    }
    case NodeKind::kRoot:
      return -EISDIR;
    case NodeKind::kNone:
      break;
  }
  return -ENOENT;
}

int sim_release(const char* path, fuse_file_info* fi) {
  if (lookup(path).kind == NodeKind::kState && fi->fh != 0) {
    delete reinterpret_cast<std::string*>(fi->fh);
    fi->fh = 0;
  }
  return 0;
}

int sim_read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  switch (lookup(path).kind) {
    case NodeKind::kState: {
      const auto* text = reinterpret_cast<const std::string*>(fi->fh);
      if (!text || offset < 0 || static_cast<size_t>(offset) >= text->size()) return 0;
      const size_t n = std::min(size, text->size() - static_cast<size_t>(offset));
      std::memcpy(buffer, text->data() + offset, n);
      return static_cast<int>(n);
    }
    case NodeKind::kControl:
      return 0;
    case NodeKind::kMouse:
      if (const int err = unplugged_error(lookup(path).mouse, fi)) return err;
      return -EINVAL;
    default:
      // Input reports are not simulated; the protocol only uses feature reports.
      return -EINVAL;
  }
}

struct ControlLine {
  size_t device = 0;
  std::optional<tavrik::sim::Fault> fault;          // nothing (and no battery): clear the faults
  std::optional<std::pair<uint8_t, bool>> battery;  // level and charging flag
  std::optional<bool> plugged;                      // unplug (false) or plug (true)
  std::optional<unsigned> erase_polls;              // the poll that finishes an erase
  std::optional<unsigned> latency_ms;               // the exchange latency
  std::optional<unsigned> busy_every;               // every Nth exchange busy once
};

constexpr unsigned kMaxLatencyMs = 1000;

// {"unplug":true} or {"plug":true}; nothing when the line has neither key.
tavrik::Result<std::optional<bool>> parse_plug(const Json& json) {
  const bool unplug = json.contains("unplug"), plug = json.contains("plug");
  if (!unplug && !plug) return std::optional<bool>();
  if (unplug && plug) return tavrik::fail("\"unplug\" and \"plug\" exclude each other");
  if (json[unplug ? "unplug" : "plug"] != true) {
    return tavrik::fail(unplug ? "\"unplug\" must be true" : "\"plug\" must be true");
  }
  return std::optional<bool>(plug);
}

tavrik::Result<ControlLine> parse_control_line(std::string_view line) {
  auto parsed = tavrik::parse_json_input(line);
  if (!parsed) return tavrik::fail("the line " + parsed.error());
  const Json& json = *parsed;
  if (!json.is_object()) return tavrik::fail("not a JSON object");
  if (!json.contains("device") || !json["device"].is_number_unsigned()) {
    return tavrik::fail("\"device\" must be a mouse index");
  }
  ControlLine out;
  out.device = json["device"].get<size_t>();
  if (out.device >= server().mice.size()) {
    return tavrik::fail("no simulated mouse " + std::to_string(out.device));
  }
  TAVRIK_ASSIGN_OR_RETURN(out.plugged, parse_plug(json));
  if (out.plugged) return out;
  if (json.contains("battery")) {
    const Json& level = json["battery"];
    if (!level.is_number_unsigned() || level.get<uint64_t>() > 255) {
      return tavrik::fail("\"battery\" must be a level 0-255");
    }
    const Json charging = json.value("charging", Json(false));
    if (!charging.is_boolean()) return tavrik::fail("\"charging\" must be true or false");
    out.battery = {{level.get<uint8_t>(), charging.get<bool>()}};
    return out;
  }
  if (json.contains("erasePolls")) {
    const Json& polls = json["erasePolls"];
    if (!polls.is_number_unsigned() || polls.get<uint64_t>() < 1 || polls.get<uint64_t>() > 255) {
      return tavrik::fail("\"erasePolls\" must be a poll number 1-255");
    }
    out.erase_polls = polls.get<unsigned>();
    return out;
  }
  if (json.contains("latencyMs")) {
    const Json& ms = json["latencyMs"];
    if (!ms.is_number_unsigned() || ms.get<uint64_t>() > kMaxLatencyMs) {
      return tavrik::fail("\"latencyMs\" must be a number of milliseconds 0-1000");
    }
    out.latency_ms = ms.get<unsigned>();
    return out;
  }
  if (json.contains("busyEvery")) {
    const Json& n = json["busyEvery"];
    if (!n.is_number_unsigned() || n.get<uint64_t>() > 1'000'000) {
      return tavrik::fail("\"busyEvery\" must be a number of exchanges 0-1000000");
    }
    out.busy_every = n.get<unsigned>();
    return out;
  }
  if (json.contains("clearFaults")) {
    if (json["clearFaults"] != true) return tavrik::fail("\"clearFaults\" must be true");
    return out;
  }
  TAVRIK_ASSIGN_OR_RETURN(out.fault, tavrik::sim::fault_from_json(json));
  return out;
}

// Every line of one write is checked before any is applied, so a rejected write changes
// nothing.
int sim_write(const char* path, const char* buffer, size_t size, off_t, fuse_file_info* fi) {
  const Node node = lookup(path);
  if (node.kind == NodeKind::kMouse) {
    if (const int err = unplugged_error(node.mouse, fi)) return err;
    // Output reports are not simulated; the protocol only uses feature reports.
    return -EINVAL;
  }
  if (node.kind != NodeKind::kControl) return -EINVAL;
  std::vector<ControlLine> lines;
  for (const std::string_view line : tavrik::split_lines(std::string_view(buffer, size))) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto parsed = parse_control_line(line);
    if (!parsed) {
      // The start of the line is enough to find it; a hostile one may be very long.
      std::cerr << "tavrik-hidsim: control: " << parsed.error() << ": " << line.substr(0, 200)
                << (line.size() > 200 ? "..." : "") << std::endl;
      return -EINVAL;
    }
    lines.push_back(*parsed);
  }
  for (const auto& line : lines) {
    SimulatedMouse& mouse = *server().mice[line.device];
    if (line.plugged) {
      if (const int err = set_plugged(line.device, *line.plugged)) return err;
    } else if (line.battery) {
      mouse.set_battery(line.battery->first, line.battery->second);
    } else if (line.erase_polls) {
      mouse.set_erase_polls(*line.erase_polls);
    } else if (line.latency_ms) {
      server().latency_ms[line.device] = *line.latency_ms;
    } else if (line.busy_every) {
      mouse.set_busy_every(*line.busy_every);
    } else if (line.fault) {
      mouse.inject(*line.fault);
    } else {
      mouse.clear_faults();
    }
  }
  return static_cast<int>(size);
}

// Opening `control` with O_TRUNC (a shell's `>`) truncates it first.
int sim_truncate(const char* path, off_t, fuse_file_info*) {
  return lookup(path).kind == NodeKind::kControl ? 0 : -EACCES;
}

int sim_ioctl(const char* path, unsigned int cmd, void*, fuse_file_info* fi, unsigned int flags,
              void* data) {
  const Node node = lookup(path);
  if (node.kind != NodeKind::kMouse) return -ENOTTY;
  if (flags & FUSE_IOCTL_COMPAT) return -ENOSYS;
  if (const int err = unplugged_error(node.mouse, fi)) return err;
  SimulatedMouse& mouse = *server().mice[node.mouse];
  // Real wall time: the ioctl answers as late as the link to the mouse makes it.
  if (const unsigned latency = server().latency_ms[node.mouse]; latency > 0) {
    const timespec half{static_cast<time_t>(latency / 2000),
                        static_cast<long>(latency % 2000) * 500'000L};
    timespec left = half;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  tavrik::FeatureBuffer buffer{};
  // The kernel copies _IOC_SIZE(cmd) = 91 bytes in and out for these two requests.
  if (cmd == static_cast<unsigned int>(tavrik::kHidiocSFeature91)) {
    std::memcpy(buffer.data(), data, buffer.size());
    const int err = mouse.send_feature(buffer, node.interface);
    // The mouse keeps every request for unit tests; a long-running server drops them. Safe
    // here: the loop is single-threaded, and nothing else touches the list.
    mouse.clear_requests();
    return err != 0 ? -err : static_cast<int>(buffer.size());
  }
  if (cmd == static_cast<unsigned int>(tavrik::kHidiocGFeature91)) {
    std::memcpy(buffer.data(), data, buffer.size());
    const int err = mouse.get_feature(buffer, node.interface);
    if (err != 0) return -err;
    std::memcpy(data, buffer.data(), buffer.size());
    return static_cast<int>(buffer.size());
  }
  return -ENOTTY;
}

std::optional<uint16_t> parse_model(std::string_view text) {
  if (text == "0099") return 0x0099;
  if (text == "00aa" || text == "00AA") return 0x00AA;
  if (text == "00ab" || text == "00AB") return 0x00AB;
  return std::nullopt;
}

int usage_error(const std::string& message) {
  std::cerr << "tavrik-hidsim: " << message << "\n\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Server state;
  std::optional<std::string> mountpoint;
  bool none = false, exit_with_parent = false, debug = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--model" && has_value) {
      const auto model = parse_model(argv[++i]);
      if (!model) return usage_error(std::string("unknown model ") + argv[i]);
      state.mice.push_back(std::make_unique<SimulatedMouse>(*model));
    } else if ((arg == "--latency-ms" || arg == "--busy-every") && has_value) {
      if (state.mice.empty()) return usage_error(std::string(arg) + " must follow a --model");
      const auto value = parse_index(argv[++i], arg == "--latency-ms" ? kMaxLatencyMs : 1'000'000);
      if (!value) return usage_error("bad value for " + std::string(arg) + ": " + argv[i]);
      if (arg == "--latency-ms") {
        state.latency_ms.resize(state.mice.size());
        state.latency_ms.back() = static_cast<unsigned>(*value);
      } else {
        state.mice.back()->set_busy_every(static_cast<unsigned>(*value));
      }
    } else if (arg == "--serial" && has_value) {
      if (state.mice.empty()) return usage_error("--serial must follow a --model");
      state.mice.back()->state().serial = argv[++i];
    } else if (arg == "--unplugged") {
      if (state.mice.empty()) return usage_error("--unplugged must follow a --model");
      state.mice.back()->unplug();
    } else if (arg == "--hotplug-hook" && has_value) {
      state.hotplug_hook = argv[++i];
    } else if (arg == "--none") {
      none = true;
    } else if (arg == "--exit-with-parent") {
      exit_with_parent = true;
    } else if (arg == "--debug") {
      debug = true;
    } else if (!arg.starts_with("-") && !mountpoint) {
      mountpoint = std::string(arg);
    } else {
      return usage_error("unexpected argument " + std::string(arg));
    }
  }
  if (!mountpoint) return usage_error("no mount point given");
  if (none && !state.mice.empty()) return usage_error("--none excludes --model");
  if (!none && state.mice.empty()) state.mice.push_back(std::make_unique<SimulatedMouse>(0x00AB));
  state.opens.assign(state.mice.size(), 0);
  state.opens_by.resize(state.mice.size());
  state.latency_ms.resize(state.mice.size());

  if (exit_with_parent) {
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 1;  // the parent is already gone
  }
  clock_gettime(CLOCK_REALTIME, &state.started);
  state.uid = getuid();
  state.gid = getgid();

  fuse_operations ops{};
  ops.getattr = sim_getattr;
  ops.readdir = sim_readdir;
  ops.open = sim_open;
  ops.release = sim_release;
  ops.read = sim_read;
  ops.write = sim_write;
  ops.truncate = sim_truncate;
  ops.ioctl = sim_ioctl;
  ops.chmod = sim_chmod;
  ops.chown = sim_chown;

  // Other users reach the mice too (a test of permissions runs as one), with the kernel
  // checking each file's mode, owner and group.
  std::vector<std::string> options = {
      argv[0], "-o", "fsname=tavrik-hidsim,subtype=tavrik-hidsim,allow_other,default_permissions"};
  if (debug) options.insert(options.end(), {"-o", "debug"});
  std::vector<char*> option_ptrs;
  for (auto& o : options) option_ptrs.push_back(o.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(option_ptrs.size()), option_ptrs.data());

  fuse* fs = fuse_new(&args, &ops, sizeof ops, &state);
  if (!fs) return 1;
  if (fuse_mount(fs, mountpoint->c_str()) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  fuse_session* session = fuse_get_session(fs);
  int rc = fuse_set_signal_handlers(session);
  // One request at a time: exchanges are sequential anyway, and the mouse sees them in
  // the order the kernel delivers them.
  if (rc == 0) {
    rc = fuse_loop(fs);
    fuse_remove_signal_handlers(session);
  }
  fuse_unmount(fs);
  fuse_destroy(fs);
  fuse_opt_free_args(&args);
  // A stop by signal (positive rc) is the normal way to end.
  return rc < 0 ? 1 : 0;
}
