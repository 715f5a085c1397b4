// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/host/host_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>

#include "backend/device_parts/discovery.h"
#include "backend/posix_file.h"
#include "codecs/hex_text.h"
#include "codecs/text.h"
#include "codecs/utf8.h"

namespace tavrik {

namespace {

// Collects facts about the host that bear on reaching the mouse: supported models on USB, udev
// rule files, login sessions, a node's mode and ACL, and the processes that hold it open. Callers
// pass in the root directories and paths, and nothing is kept between calls. Small helpers do the
// directory, link and file reading, while the parsers for sessions and ACLs work on text or bytes
// alone. What cannot be read mostly turns into an empty optional, a recorded error or a skipped
// entry, so one bad entry does not end a scan.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The names in a directory, "." and ".." left out, sorted; empty when it cannot be read.
std::vector<std::string> list_directory(const std::string& path, int* error = nullptr) {
  std::vector<std::string> names;
  Dir dir(::opendir(path.c_str()));
  if (!dir) {
    // Lets a caller tell an unreadable directory from an empty one, as both return no names.
    if (error) *error = errno;
    return names;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // readdir gives names in no particular order; sorting keeps the results the same from run to
  // run.
  std::sort(names.begin(), names.end());
  if (error) *error = 0;
  return names;
}

std::optional<std::string> canonical(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free. It fails when the path does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> read_link(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  // readlink adds no terminating zero and cuts long targets silently. A result that fills the
  // buffer may have been cut, so it counts as a failure.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

std::optional<uint16_t> read_hex_id(const std::string& path) {
  auto text = read_small_file(path);
  if (!text) return std::nullopt;
  const std::string_view digits = trim_white_space(*text);
  // Four hex digits are the most that fit in 16 bits; a longer text would overflow the value built
  // below.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint16_t value = 0;
  for (char c : digits) {
    auto digit = hex_digit_value(c);
    if (!digit) return std::nullopt;
    // For "1532" the value grows as 0x1, 0x15, 0x153, 0x1532.
    value = static_cast<uint16_t>(value * 16 + *digit);
  }
  return value;
}

// Whether a rule file names the Razer vendor id.
bool contains_vendor_id(std::string_view text) {
  return text.find("1532") != std::string_view::npos;
}

// Strips one matching pair of quotes. Single-quoted text is kept as it stands; in double quotes a
// backslash is dropped and the character after it kept, so "a\"b" gives a"b. Text without a
// matching pair is returned unchanged.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return std::string(value);
}

char perm_char(uint16_t perm, uint16_t bit, char c) { return (perm & bit) ? c : '-'; }

std::string perm_text(uint16_t perm) {
  return {perm_char(perm, 4, 'r'), perm_char(perm, 2, 'w'), perm_char(perm, 1, 'x')};
}

// Assembles the value byte by byte, so the result depends neither on the host's byte order nor on
// alignment. The caller must make sure that four bytes exist from `at` on.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}
uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";

}  // namespace

// ---- Small readers ------------------------------------------------------------------------

std::optional<std::string> read_small_file(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps the open from hanging if the path turns out to be a FIFO with no writer.
  auto text = read_file_up_to(path, limit, O_RDONLY | O_NONBLOCK);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> key_value(std::string_view text, std::string_view key) {
  for (const std::string_view line : split_lines(text, LineEnd::kNewlineOrCrLf)) {
    // The size test makes the index valid, and the '=' test stops the key "UID" from matching a
    // line like "UIDX=5". The first matching line wins. An empty value gives an empty string,
    // which differs from the nullopt of an absent key.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
      return unquote(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

// ---- Supported mice on USB ----------------------------------------------------------------

std::vector<UsbMouse> find_usb_mice(const std::string& sysfs_root) {
  std::vector<UsbMouse> mice;
  const std::string devices = sysfs_root + "/bus/usb/devices";
  for (const auto& name : list_directory(devices)) {
    const std::string entry = devices + "/" + name;
    // An empty optional is unequal to any id, so entries without a readable idVendor, such as the
    // interface entries of a device, are skipped here as well.
    if (read_hex_id(entry + "/idVendor") != kRazerVendorId) continue;
    const auto product = read_hex_id(entry + "/idProduct");
    if (!product) continue;
    auto model = supported_model_name(*product);
    auto directory = canonical(entry);
    if (!model || !directory) continue;  // another product, or a device going away
    mice.push_back(UsbMouse{name, std::move(*directory), *product, std::move(*model)});
  }
  return mice;
}

// ---- The udev rule ------------------------------------------------------------------------

RuleSearch find_udev_rule(const HostPaths& paths) {
  RuleSearch search;
  std::vector<std::string> seen;  // canonical directories already looked in
  // Two listed directories can be the same one through a symbolic link, which would report its
  // rule files twice. The resolved path is the key; a directory that cannot be resolved is keyed
  // by its path as given.
  auto first_visit = [&](const std::string& dir) {
    const std::string key = canonical(dir).value_or(dir);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
    seen.push_back(key);
    return true;
  };
  for (const auto& dir : paths.rule_dirs) {
    search.searched.push_back(dir);
    if (!first_visit(dir)) continue;
    const std::string file = dir + "/" + kUdevRuleName;
    struct stat st;
    // lstat makes a link count as found even when its target is missing. Only the first hit is
    // kept, so the order of rule_dirs decides which file is reported.
    if (!search.found && ::lstat(file.c_str(), &st) == 0) {
      search.found = file;
      const auto target = S_ISLNK(st.st_mode) ? read_link(file) : std::nullopt;
      struct stat followed;
      // A link to /dev/null or an empty file is udev's way of switching off a rule of that name.
      // stat follows links here, so a link to an empty file counts too.
      search.masked = (target && *target == "/dev/null") ||
                      (::stat(file.c_str(), &followed) == 0 && followed.st_size == 0);
    }
    for (const auto& name : list_directory(dir)) {
      if (name == kUdevRuleName || !name.ends_with(".rules")) continue;
      if (auto text = read_small_file(dir + "/" + name); text && contains_vendor_id(*text)) {
        search.others.push_back(dir + "/" + name);
      }
    }
  }
  const std::string& package_dir = paths.package_rule_dir;
  if (!package_dir.empty() && first_visit(package_dir)) {
    search.searched.push_back(package_dir);
    const std::string file = package_dir + "/" + kUdevRuleName;
    struct stat st;
    // Reached only if this directory was not among the ones above under any path. The rule file is
    // noted as present but does not count as found.
    if (::lstat(file.c_str(), &st) == 0) search.unread_package_dir = package_dir;
  }
  return search;
}

// ---- Login sessions -----------------------------------------------------------------------

LoginSession parse_session_file(std::string_view id, std::string_view text) {
  LoginSession session;
  session.id = std::string(id);
  if (auto uid = key_value(text, "UID")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(uid->c_str(), &end, 10);
    // Accepts the number only if it runs to the end of the text: "1000x" stops at the x and leaves
    // the uid at its initial value.
    if (end && *end == '\0' && !uid->empty()) session.uid = static_cast<uid_t>(value);
  }
  session.user = key_value(text, "USER").value_or("");
  session.seat = key_value(text, "SEAT").value_or("");
  session.state = key_value(text, "STATE").value_or("");
  session.type = key_value(text, "TYPE").value_or("");
  session.active = key_value(text, "ACTIVE") == "1";
  session.remote = key_value(text, "REMOTE") == "1";
  return session;
}

SessionFacts read_sessions(const std::string& run_root, uid_t uid) {
  SessionFacts facts;
  facts.source = run_root + "/systemd/sessions";
  struct stat st;
  facts.logind = ::stat(facts.source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!facts.logind) return facts;
  for (const auto& name : list_directory(facts.source)) {
    if (name.find('.') != std::string::npos) continue;  // "2.ref" and the like
    auto text = read_small_file(facts.source + "/" + name);
    if (!text) continue;
    LoginSession session = parse_session_file(name, *text);
    // The second test keeps out a file without a UID line, whose uid field holds just its initial
    // value and might equal the one asked for.
    if (session.uid == uid && key_value(*text, "UID")) facts.sessions.push_back(session);
  }
  return facts;
}

// ---- A node's permissions -----------------------------------------------------------------

Result<std::vector<AclEntry>> parse_posix_acl(std::span<const uint8_t> bytes) {
  constexpr uint32_t kVersion = 2;
  // The layout is a 4-byte version followed by 8-byte entries of tag, permissions and id, so 28
  // bytes hold three entries. This check also keeps every read below in range.
  if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0) {
    return fail("ACL of " + std::to_string(bytes.size()) +
                " bytes is not a whole number of entries");
  }
  if (le32(bytes, 0) != kVersion) {
    return fail("ACL version " + std::to_string(le32(bytes, 0)) + " is not 2");
  }
  std::vector<AclEntry> entries;
  for (size_t at = 4; at < bytes.size(); at += 8) {
    AclEntry entry{le16(bytes, at), le16(bytes, at + 2), le32(bytes, at + 4)};
    switch (entry.tag) {
      case AclEntry::kUserObj:
      case AclEntry::kUser:
      case AclEntry::kGroupObj:
      case AclEntry::kGroup:
      case AclEntry::kMask:
      case AclEntry::kOther:
        break;
      default:
        // One unknown tag rejects the whole list, so no caller gets a partial ACL.
        return fail("ACL entry with unknown tag 0x" + hex_number(entry.tag, 2));
    }
    entries.push_back(entry);
  }
  return entries;
}

IdNames IdNames::system() {
  IdNames names;
  names.user = [](uid_t uid) -> std::string {
    // The strings of the entry point into this buffer, so the name must be copied into the
    // returned string before the buffer goes away. A failed lookup and an unknown id both give an
    // empty name.
    std::vector<char> buffer(16384);
    ::passwd entry{};
    ::passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      return found->pw_name;
    }
    return "";
  };
  names.group = [](gid_t gid) -> std::string {
    std::vector<char> buffer(16384);
    ::group entry{};
    ::group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
      return found->gr_name;
    }
    return "";
  };
  return names;
}

// Falls back to the decimal id when no lookup function is set or it finds no name.
std::string IdNames::user_name(uid_t uid) const {
  std::string name = user ? user(uid) : "";
  return name.empty() ? std::to_string(uid) : name;
}

std::string IdNames::group_name(gid_t gid) const {
  std::string name = group ? group(gid) : "";
  return name.empty() ? std::to_string(gid) : name;
}

std::vector<std::string> describe_acl(const std::vector<AclEntry>& acl, const IdNames& names) {
  // Found in a pass of its own, because the entries it limits can come before it in the list.
  std::optional<uint16_t> mask;
  for (const auto& e : acl) {
    if (e.tag == AclEntry::kMask) mask = e.perm;
  }
  std::vector<std::string> lines;
  for (const auto& e : acl) {
    std::string line;
    bool masked_class = false;
    switch (e.tag) {
      case AclEntry::kUserObj:
        line = "user::";
        break;
      case AclEntry::kUser:
        line = "user:" + names.user_name(e.id) + ":";
        masked_class = true;
        break;
      case AclEntry::kGroupObj:
        line = "group::";
        masked_class = true;
        break;
      case AclEntry::kGroup:
        line = "group:" + names.group_name(e.id) + ":";
        masked_class = true;
        break;
      case AclEntry::kMask:
        line = "mask::";
        break;
      default:
        line = "other::";
        break;
    }
    line += perm_text(e.perm);
    // The mask limits named users, the owning group and named groups, but not the owner or others.
    // With permissions 6 and mask 4 the bit 2 is lost, so the line reads rw- followed by an
    // effective r--.
    if (masked_class && mask && (e.perm & ~*mask & 7) != 0) {
      line += "\t#effective:" + perm_text(e.perm & *mask);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

NodeFacts read_node_facts(const std::string& path) {
  NodeFacts facts;
  facts.path = path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    facts.stat_error = errno;
    return facts;
  }
  facts.char_device = S_ISCHR(st.st_mode);
  facts.mode = st.st_mode & 07777;
  facts.uid = st.st_uid;
  facts.gid = st.st_gid;
  // A size of zero asks only for the attribute's length. The ACL may change before the second
  // call: growth makes that call fail and is recorded as an error, and a shorter result is trimmed
  // by the resize.
  const ssize_t size = ::getxattr(path.c_str(), kAccessAcl, nullptr, 0);
  if (size < 0) {
    // No ACL, or a file system without them: the mode alone decides.
    if (errno != ENODATA && errno != ENOTSUP && errno != ENOSYS) {
      facts.acl_error = system_error_text(errno);
    }
    return facts;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const ssize_t got = ::getxattr(path.c_str(), kAccessAcl, bytes.data(), bytes.size());
  if (got < 0) {
    facts.acl_error = system_error_text(errno);
    return facts;
  }
  bytes.resize(static_cast<size_t>(got));
  if (auto acl = parse_posix_acl(bytes)) {
    facts.acl = std::move(acl).value();
  } else {
    facts.acl_error = acl.error();
  }
  return facts;
}

std::string mode_text(bool char_device, mode_t mode) {
  std::string text(1, char_device ? 'c' : '-');
  // Takes three bits at a time for owner, group and others: mode 0660 on a character device gives
  // "crw-rw----".
  for (int shift : {6, 3, 0}) text += perm_text(static_cast<uint16_t>((mode >> shift) & 7));
  return text;
}

// ---- Who holds a node open ----------------------------------------------------------------

HolderScan find_holders(const std::string& proc_root, const std::string& node, int self_pid) {
  HolderScan scan;
  // Descriptors are compared by the path they name: stat() on every descriptor of every
  // process could hang on a stuck network or FUSE file system.
  const auto target = canonical(node);
  if (!target) return scan;
  for (const auto& name : list_directory(proc_root)) {
    // A process's entry is its pid in decimal; nothing else there is one.
    int pid = 0;
    // from_chars stops at the first character that is not a digit, so "12ab" does not reach the
    // end. For digits too large for an int it does reach the end but leaves pid at 0, which the
    // last test rejects.
    const char* const end = name.data() + name.size();
    // (An entry of digits beyond an int's range is not one either.)
    if (name.empty() || std::from_chars(name.data(), end, pid).ptr != end || pid <= 0) {
      continue;
    }
    const std::string fd_dir = proc_root + "/" + name + "/fd";
    int error = 0;
    const auto fds = list_directory(fd_dir, &error);
    // Processes whose descriptors may not be listed are counted, so the caller knows the scan has
    // gaps. One that exited in the meantime gives another error and an empty list, and so drops
    // out below.
    if (error == EACCES || error == EPERM) {
      ++scan.unreadable;
      continue;
    }
    const bool holds = std::any_of(fds.begin(), fds.end(), [&](const std::string& fd) {
      // A descriptor closed since the listing gives nullopt, which never equals the target because
      // that is known to hold a path.
      return read_link(fd_dir + "/" + fd) == target;
    });
    if (!holds) continue;
    if (pid == self_pid) {
      scan.self = true;
      continue;
    }
    // The process can exit before its name is read; it is still listed, with "?" as the name.
    auto comm = read_small_file(proc_root + "/" + name + "/comm", 256);
    scan.holders.push_back(
        Holder{pid, comm ? utf8_lossy(trim_white_space(*comm)) : std::string("?")});
  }
  return scan;
}

}  // namespace tavrik
