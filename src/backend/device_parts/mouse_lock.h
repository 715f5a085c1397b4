// SPDX-License-Identifier: GPL-3.0-or-later
// One program at a time on a mouse: the mouse keeps a single pending reply for all its
// nodes, so an exchange of another process landing between our request and its reply
// would hand each of us the other's answer. Every process that talks to a mouse itself
// takes this lock, over all the mouse's nodes, for the span of one command.
//
// The lock is flock(2) on the nodes themselves: whoever may open a node may lock it (root
// and the desktop user exclude each other), the kernel drops it with the holder's last
// descriptor (a crashed holder releases it), and /proc/locks names the holder. Waiters
// pass a turnstile first (an open file description lock on the first node), so that a
// program releasing the lock and asking again at once lets the waiting one in first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/clock.h"
#include "codecs/result.h"

namespace tavrik {

// A waiter gives up after this long, sleeping this long between two tries.
inline constexpr uint32_t kMouseLockWaitMs = 5000;
inline constexpr uint32_t kMouseLockPollMs = 5;

// The process holding a lock, as far as it can be found.
struct LockHolder {
  int64_t pid = 0;
  std::string name;  // as the process named itself; empty when unreadable
};

// The error of a wait that timed out: names the holder when it is known.
std::string mouse_in_use_error(const std::optional<LockHolder>& holder);
// How every such refusal begins, for the checks that tell it apart from other failures.
inline constexpr std::string_view kMouseInUseError = "The mouse is in use by another program";

// The locks of one mouse's nodes, each try without waiting: the seam under MouseLock.
class NodeLocks {
 public:
  virtual ~NodeLocks() = default;
  // The turnstile, passed before trying the lock itself: true when entered, false while
  // another waiter is in it.
  virtual Result<bool> try_enter() = 0;
  virtual void leave() = 0;
  // Every node's lock, or none of them: true when taken, false while another holds one.
  virtual Result<bool> try_lock() = 0;
  virtual void unlock() = 0;
  // Who holds the lock now, when that can be found.
  virtual std::optional<LockHolder> holder() = 0;
};

// flock on each of `nodes` (sorted, each opened once more and kept open), the turnstile on
// the first; `proc_root` is where /proc/locks and /proc/PID/comm are read. A node that
// cannot be opened is left out: nothing can talk to the mouse through it from here either.
std::unique_ptr<NodeLocks> open_flock_node_locks(std::vector<std::string> nodes,
                                                 std::string proc_root);

// The lock of one mouse, taken per command. Holds nest within one object (the inner hold
// is free and releases nothing). Used by one thread at a time (under the device lock, or
// by the one command that made it); it must outlive its holds.
class MouseLock {
 public:
  explicit MouseLock(std::unique_ptr<NodeLocks> nodes) : nodes_(std::move(nodes)) {}
  MouseLock(const MouseLock&) = delete;
  MouseLock& operator=(const MouseLock&) = delete;

  // Releases the lock when it ends; an empty hold (no lock to take) releases nothing.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }
    void release();

   private:
    friend class MouseLock;
    explicit Hold(MouseLock* lock) : lock_(lock) {}
    MouseLock* lock_ = nullptr;
  };

  // Takes the lock, trying every kMouseLockPollMs on `clock` for kMouseLockWaitMs; then
  // fails with mouse_in_use_error. A stop request ends the wait with kStoppedError.
  Result<Hold> acquire(Clock& clock, const std::stop_token& stop);

 private:
  std::unique_ptr<NodeLocks> nodes_;
  size_t holds_ = 0;
};

// Parses /proc/locks: the pid holding a flock write lock on the file of that device
// (major, minor) and inode; waiters ("->") and other kinds of lock are skipped.
std::optional<int64_t> flock_holder_pid(std::string_view proc_locks, uint32_t major, uint32_t minor,
                                        uint64_t inode);

}  // namespace tavrik
