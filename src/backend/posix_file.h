// SPDX-License-Identifier: GPL-3.0-or-later
// File descriptors: the operating system's error text, a descriptor that closes itself,
// and one way to open a path.
#pragma once

#include <string>

#include "codecs/result.h"

namespace tavrik {

// The operating system's description of an errno value, as "Permission denied (os error 13)".
std::string system_error_text(int error_number);

// Owns a file descriptor; closes it once, when destroyed (never retried on EINTR).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Opens `path` with the open(2) `flags` (O_CLOEXEC is always added), retrying when a signal
// interrupts the call; the error is system_error_text. `mode` is the permissions of a file
// that O_CREAT creates.
Result<UniqueFd> open_file(const std::string& path, int flags, unsigned mode = 0);

}  // namespace tavrik
