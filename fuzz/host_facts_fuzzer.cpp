// SPDX-License-Identifier: GPL-3.0-or-later
// What `tavrikctl doctor`, the setup checks and the diagnostics read from the machine, from
// the fuzzer's bytes: a /proc entry (its name, a descriptor and its comm), a logind session
// record, a node's access ACL as its extended attribute holds it, a USB device's idVendor
// and idProduct, and KEY=value text as uevent files hold it. The files are written into a
// tree laid out as /proc, /run and /sys are, and the readers run over it. Whatever the files
// hold, nothing may crash, and what the readers give must be what the files say: a holder's
// pid is its entry's name, a session is the user's, an ACL has one line per entry, a mouse
// is a supported model.
//
// Input: fields separated by the byte 0xFF (missing fields are empty): the /proc entry's
// name, its comm, the session record's name, the record, the ACL bytes, idVendor,
// idProduct, the KEY=value text, the key looked up.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "backend/device_parts/discovery.h"
#include "backend/host/host_facts.h"
#include "codecs/utf8.h"
#include "fuzz_support.h"

using namespace tavrik;
using fuzz::check;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 1000;

// The tree, made once per process in the temporary directory (tmpfs where there is one).
class Tree {
 public:
  Tree() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tavrik-fuzz-host-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ + "/dev");
    std::ofstream(node()).close();
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  std::string node() const { return path("dev/hidraw0"); }

  // Empties `relative` (made anew).
  std::string fresh(std::string_view relative) const {
    const std::string dir = path(relative);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
  }

  static void put(const std::string& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
  }

 private:
  std::string root_;
};

// A name a directory entry can have: no '/' or NUL, not "." or "..", not empty, at most 255
// bytes.
std::string entry_name(std::string_view field, const char* otherwise) {
  std::string name;
  for (char c : field.substr(0, 255)) name += (c == '/' || c == '\0') ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = otherwise;
  return name;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  std::vector<std::string_view> fields;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (fields.size() < 8) {
    const size_t separator = rest.find('\xFF');
    fields.push_back(rest.substr(0, separator));
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
  }
  fields.push_back(rest);

  // /proc: one process holding the node.
  const std::string proc = tree.fresh("proc");
  const std::string pid_name = entry_name(fields[0], "4242");
  fs::create_directories(proc + "/" + pid_name + "/fd");
  fs::create_symlink(tree.node(), proc + "/" + pid_name + "/fd/3");
  Tree::put(proc + "/" + pid_name + "/comm", fields[1]);
  const HolderScan scan = find_holders(proc, tree.node(), -1);
  check(scan.holders.size() <= 1, "one process listed more than once");
  for (const auto& holder : scan.holders) {
    check(all_digits(pid_name), "a holder from an entry that is not a process");
    check(holder.pid > 0, "a holder with a pid that is not one");
    const std::string digits =
        pid_name.substr(std::min(pid_name.find_first_not_of('0'), pid_name.size() - 1));
    check(std::to_string(holder.pid) == digits,
          "a holder's pid is not its entry's name:", pid_name);
    check(utf8_lossy(holder.name) == holder.name, "a holder's name is not UTF-8");
  }

  // /run/systemd/sessions: one record.
  const std::string sessions = tree.fresh("run/systemd/sessions");
  Tree::put(sessions + "/" + entry_name(fields[2], "2"), fields[3]);
  const SessionFacts facts = read_sessions(tree.path("run"), kUser);
  check(facts.logind, "logind's records not found");
  for (const auto& session : facts.sessions) check(session.uid == kUser, "another user's session");
  const LoginSession parsed = parse_session_file(fields[2], fields[3]);
  check(parsed.gets_uaccess() == (parsed.active && !parsed.remote && !parsed.seat.empty()),
        "uaccess misjudged");

  // The access ACL, as the extended attribute holds it.
  const std::span<const uint8_t> acl_bytes(reinterpret_cast<const uint8_t*>(fields[4].data()),
                                           fields[4].size());
  if (auto acl = parse_posix_acl(acl_bytes)) {
    check(acl->size() == (acl_bytes.size() - 4) / 8, "an ACL entry lost or made up");
    IdNames names;
    names.user = [](uid_t uid) { return uid == kUser ? std::string("alice") : std::string(); };
    const auto lines = describe_acl(*acl, names);
    check(lines.size() == acl->size(), "an ACL entry not described");
    for (const auto& line : lines) {
      check(line.starts_with("user:") || line.starts_with("group:") || line.starts_with("mask::") ||
                line.starts_with("other::"),
            "an ACL line getfacl would not write:", line);
    }
  } else {
    check(!acl.error().empty(), "an empty ACL error");
  }

  // /sys/bus/usb/devices: one USB device.
  const std::string devices = tree.fresh("sys/bus/usb/devices");
  fs::create_directories(devices + "/1-2");
  Tree::put(devices + "/1-2/idVendor", fields[5]);
  Tree::put(devices + "/1-2/idProduct", fields[6]);
  for (const auto& mouse : find_usb_mice(tree.path("sys"))) {
    check(supported_model_name(mouse.productId) == mouse.model, "a wrong model");
    check(mouse.name == "1-2", "a device that is not there");
  }

  // KEY=value text, as a uevent file holds it.
  const std::string key(fields[8].substr(0, 64));
  if (auto value = key_value(fields[7], key)) {
    check(value->find('\n') == std::string::npos, "a value spans lines");
    check(fields[7].find(key + "=") != std::string_view::npos, "a value of a key not there");
  }
  return 0;
}
