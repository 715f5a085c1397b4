// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/mouse_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "backend/device_parts/transport.h"
#include "backend/posix_file.h"
#include "codecs/text.h"
#include "codecs/utf8.h"

namespace tavrik {

// Takes flock locks on a mouse's nodes so that one program at a time talks to it, and builds the
// error that names the holder. MouseLock::acquire polls a NodeLocks object: it passes the gate,
// tries the node locks, leaves the gate and hands out a Hold, whose end gives the locks back once
// the shared count reaches zero. FlockNodeLocks does this with kernel locks on descriptors it
// keeps open. When a wait times out, it looks the nodes up in /proc/locks through
// flock_holder_pid, and the result goes into the message.
std::string mouse_in_use_error(const std::optional<LockHolder>& holder) {
  std::string who;
  // Without a positive pid the message names nobody. Pid 4242 with an empty name gives " (process
  // 4242)"; with the name "foo" it gives " (foo, process 4242)".
  if (holder && holder->pid > 0) {
    who = " (" + (holder->name.empty() ? std::string() : holder->name + ", ") + "process " +
          std::to_string(holder->pid) + ")";
  }
  return std::string(kMouseInUseError) + who + "; try again when it is done";
}

MouseLock::Hold& MouseLock::Hold::operator=(Hold&& other) noexcept {
  // Without this check, assigning a hold to itself would release it. Otherwise the old hold ends
  // first; if both belong to the same lock, the count drops from 2 to 1 and the nodes stay locked.
  if (this != &other) {
    release();
    lock_ = std::exchange(other.lock_, nullptr);
  }
  return *this;
}

void MouseLock::Hold::release() {
  // Clearing the pointer first makes a second release, or the destructor after an explicit one, do
  // nothing, so each hold is counted down once.
  MouseLock* lock = std::exchange(lock_, nullptr);
  if (lock && --lock->holds_ == 0) lock->nodes_->unlock();
}

Result<MouseLock::Hold> MouseLock::acquire(Clock& clock, const std::stop_token& stop) {
  // A nested hold only raises the count: it neither waits nor looks at the stop request, since the
  // nodes are already locked through this object.
  if (holds_ > 0) {
    ++holds_;
    return Hold(this);
  }
  bool entered = false;
  const auto leave = [&] {
    if (entered) nodes_->leave();
    entered = false;
  };
  // Counts the sleeps asked for, not the time that really passed: tries happen at 0, 5, 10 and so
  // on up to 5000, which makes 1001 tries with 1000 sleeps between them.
  for (uint32_t waited = 0;; waited += kMouseLockPollMs) {
    if (!entered) {
      auto enter = nodes_->try_enter();
      if (!enter) return std::move(enter).take_error();
      entered = *enter;
    }
    // Once entered, the gate is kept across the sleeps, so later waiters queue behind this one.
    // Every way out of the loop from here on has to leave it, or other programs would stay shut
    // out.
    if (entered) {
      auto locked = nodes_->try_lock();
      if (!locked) {
        leave();
        return std::move(locked).take_error();
      }
      if (*locked) {
        leave();
        holds_ = 1;
        return Hold(this);
      }
    }
    // Checked after the try, so a free lock is still taken when a stop was already requested.
    if (stop.stop_requested()) {
      leave();
      return fail(std::string(kStoppedError));
    }
    if (waited >= kMouseLockWaitMs) {
      auto holder = nodes_->holder();
      leave();
      return fail(mouse_in_use_error(holder));
    }
    clock.sleep_ms(kMouseLockPollMs);
  }
}

namespace {

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The whole text must be a number: from_chars stops at the first foreign character, so "12x" is
// refused by the end check and empty text by the error code.
template <class T>
std::optional<T> parse_number(std::string_view text, int base) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> flock_holder_pid(std::string_view proc_locks, uint32_t major, uint32_t minor,
                                        uint64_t inode) {
  for (const std::string_view line : split_lines(proc_locks)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 00:1a:12345 0 EOF"; a waiter has "->" after the id.
    const auto words = words_of(line);
    // In a waiter's line the "->" moves into words[1], so the comparison with FLOCK drops it.
    if (words.size() < 6 || words[1] != "FLOCK" || words[3] != "WRITE") continue;
    const std::string_view file = words[5];
    const size_t first = file.find(':');
    const size_t second = first == std::string_view::npos ? first : file.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    // Device numbers are hexadecimal and the inode decimal: "00:1a:12345" gives major 0, minor 26
    // and inode 12345. A part that fails to parse is an empty optional, which equals no number, so
    // that line is passed over.
    const auto file_major = parse_number<uint32_t>(file.substr(0, first), 16);
    const auto file_minor = parse_number<uint32_t>(file.substr(first + 1, second - first - 1), 16);
    const auto file_inode = parse_number<uint64_t>(file.substr(second + 1), 10);
    const auto pid = parse_number<int64_t>(words[4], 10);
    if (file_major == major && file_minor == minor && file_inode == inode && pid && *pid > 0) {
      return pid;
    }
  }
  return std::nullopt;
}

namespace {

// Longer than /proc/locks on any desktop; a bigger one is read only this far.
constexpr size_t kMaxProcLocksLength = size_t{1} << 20;

// flock and fcntl without waiting, retried when a signal interrupts them: 0, or the errno.
int flock_now(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int ofd_lock_now(int fd, short type) {
  // The braces also zero l_pid, which the kernel requires for open file description locks.
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

class FlockNodeLocks final : public NodeLocks {
 public:
  FlockNodeLocks(std::vector<std::string> nodes, std::string proc_root)
      : proc_root_(std::move(proc_root)) {
    std::sort(nodes.begin(), nodes.end());
    // A path listed twice would be opened twice, and flock treats the two descriptors as rivals:
    // the second would be refused because of the first, and try_lock could never succeed.
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    for (auto& path : nodes) {
      auto fd = open_file(path, O_RDWR | O_NONBLOCK | O_NOCTTY);
      if (!fd) continue;
      nodes_.push_back(Node{std::move(path), std::move(fd).value()});
    }
  }

  Result<bool> try_enter() override {
    // With no node opened there is nothing to lock: this and try_lock both return true, so acquire
    // succeeds at once.
    if (nodes_.empty()) return true;
    const int error = ofd_lock_now(nodes_.front().fd.get(), F_WRLCK);
    if (error == EAGAIN || error == EACCES) return false;
    // A node that refuses byte-range locks only costs the waiters their order.
    gate_held_ = error == 0;
    return true;
  }

  void leave() override {
    if (gate_held_) (void)ofd_lock_now(nodes_.front().fd.get(), F_UNLCK);
    gate_held_ = false;
  }

  Result<bool> try_lock() override {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const int error = flock_now(nodes_[i].fd.get(), LOCK_EX);
      if (error == 0) continue;
      // Gives back the locks taken so far: if node 2 is refused, nodes 0 and 1 are unlocked.
      // Keeping them would block other programs during the wait.
      unlock_first(i);
      if (error == EWOULDBLOCK) return false;
      return fail("Could not lock " + nodes_[i].path + ": " + system_error_text(error));
    }
    return true;
  }

  void unlock() override { unlock_first(nodes_.size()); }

  std::optional<LockHolder> holder() override {
    const auto locks = read_file_up_to(proc_root_ + "/locks", kMaxProcLocksLength);
    if (!locks) return std::nullopt;
    for (const auto& node : nodes_) {
      struct stat st {};
      if (::fstat(node.fd.get(), &st) != 0) continue;
      // st_dev, not st_rdev: /proc/locks identifies a file by the filesystem it lies on and its
      // inode, not by the device the node stands for.
      const auto pid = flock_holder_pid(*locks, ::major(st.st_dev), ::minor(st.st_dev),
                                        static_cast<uint64_t>(st.st_ino));
      if (!pid) continue;
      LockHolder holder{*pid, {}};
      // The name is the holder's own choice (at most 15 bytes): outside text.
      if (auto comm = read_file_up_to(proc_root_ + "/" + std::to_string(*pid) + "/comm", 64)) {
        if (!comm->empty() && comm->back() == '\n') comm->pop_back();
        holder.name = escape_for_terminal(*comm);
      }
      return holder;
    }
    return std::nullopt;
  }

 private:
  struct Node {
    std::string path;
    UniqueFd fd;
  };

  // Unlocks the nodes before index `count`: the part already taken when try_lock fails, or all of
  // them in unlock.
  void unlock_first(size_t count) {
    for (size_t i = 0; i < count; ++i) (void)flock_now(nodes_[i].fd.get(), LOCK_UN);
  }

  std::string proc_root_;
  std::vector<Node> nodes_;  // sorted by path: every process takes them in the same order
  bool gate_held_ = false;
};

}  // namespace

std::unique_ptr<NodeLocks> open_flock_node_locks(std::vector<std::string> nodes,
                                                 std::string proc_root) {
  return std::make_unique<FlockNodeLocks>(std::move(nodes), std::move(proc_root));
}

}  // namespace tavrik
