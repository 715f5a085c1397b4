// SPDX-License-Identifier: GPL-3.0-or-later
// File descriptors: the operating system's error text, a descriptor that closes itself,
// one way to open a path, and the safe ways to write a file for the user and to read one
// the user names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Opens `path` for reading and writing a file tavrik writes for the user (a trace, a
// report), empty and readable by the user alone (0600). A new file is created. An existing
// one is written over only when it is a regular file of this user's with no other name (a
// hard link); it is made 0600 and emptied first. A symbolic link is followed only where no
// one else can have planted it: the link belongs to this user or to root, and so does its
// folder, which no one else may write to; elsewhere (a shared folder such as /tmp) it is
// refused. A FIFO, a socket, a device node or a folder is refused without being opened.
// The error is the reason alone, without the path.
Result<UniqueFd> open_user_file(const std::string& path);

// Opens the regular file at `path` for reading; anything else (a FIFO, a device node, a
// socket, a folder) is refused without being opened, so that a read can neither block nor
// have side effects. The error is the reason alone.
Result<UniqueFd> open_regular_file(const std::string& path);

// Everything `fd` holds from where it stands to its end, but no more than `max_bytes`:
// one byte more fails with `too_large`. Read errors give system_error_text.
Result<std::string> read_to_end(int fd, size_t max_bytes, std::string_view too_large);

// `text` written whole to `fd`, retrying when a signal interrupts; the error is
// system_error_text.
Status write_all(int fd, std::string_view text);

}  // namespace tavrik
