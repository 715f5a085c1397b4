// SPDX-License-Identifier: GPL-3.0-or-later
// File descriptors: the operating system's error text, a descriptor that closes itself,
// one way to open a path, the safe ways to write a file for the user and to read one the
// user names, and the loops that read up to a limit and write a text whole.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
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

// openat(2) of `path` in the folder `folder` (AT_FDCWD: as open(2) does) with `flags`,
// O_CLOEXEC always added, retried when a signal interrupts the call: the descriptor, or -1
// with errno set, for the callers that tell one errno from another. `mode` is the
// permissions of a file that O_CREAT creates.
int open_retrying(int folder, const std::string& path, int flags, unsigned mode = 0);

// Opens `path` with the open(2) `flags` as open_retrying does; the error is
// system_error_text.
Result<UniqueFd> open_file(const std::string& path, int flags, unsigned mode = 0);

// Opens `path` with `flags` as open_retrying does and closes it again at once, to learn
// whether it can be opened: 0, or the errno of the open.
int trial_open(const std::string& path, int flags);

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

// One read(2) or write(2) of the loops below, given the buffer and its size and answering
// as the system call does (-1 with errno set on failure); the loops' tests script them.
using ReadCall = std::function<ssize_t(char* buffer, size_t size)>;
using WriteCall = std::function<ssize_t(const char* data, size_t size)>;

// What `read` gives until its end (an answer of 0) or until `max_bytes` were read,
// whichever comes first (it is never asked for more), retrying when a signal interrupts;
// the error is system_error_text.
Result<std::string> read_up_to(const ReadCall& read, size_t max_bytes);
// The same from `fd`, from where it stands.
Result<std::string> read_up_to(int fd, size_t max_bytes);
// The same from the start of `fd`, with pread(2): the descriptor's offset stays as it is.
Result<std::string> pread_up_to(int fd, size_t max_bytes);
// The first `max_bytes` of the file at `path`, opened as open_file(path, flags) opens it.
Result<std::string> read_file_up_to(const std::string& path, size_t max_bytes,
                                    int flags = O_RDONLY);

// Everything `fd` holds from where it stands to its end, but no more than `max_bytes`:
// one byte more fails with `too_large`. Read errors give system_error_text.
Result<std::string> read_to_end(int fd, size_t max_bytes, std::string_view too_large);

// `text` written whole through `write` (a short write goes on with the rest), retrying
// when a signal interrupts; the error is system_error_text.
Status write_all(const WriteCall& write, std::string_view text);
// The same to `fd`.
Status write_all(int fd, std::string_view text);

}  // namespace tavrik
