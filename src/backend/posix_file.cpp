// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tavrik {

// Opens files and moves bytes through descriptors, mostly turning a failed system call into an
// error built from errno. The openers share one retrying open and hand the descriptor over in an
// owner that closes it. The user file opener creates the file, takes over an existing one or
// follows a link after checking it, going round again for each link. Reads and writes run through
// loops that take the actual call as a parameter, so the descriptor versions only supply a small
// lambda.
std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and leave the object empty.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Returns -1 with errno still set by openat, so callers must read errno before making another
// call. A signal that interrupts the open only causes another try.
int open_retrying(int folder, const std::string& path, int flags, unsigned mode) {
  int fd = -1;
  do {
    fd = ::openat(folder, path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<UniqueFd> open_file(const std::string& path, int flags, unsigned mode) {
  UniqueFd fd(open_retrying(AT_FDCWD, path, flags, mode));
  if (fd.get() < 0) return fail(system_error_text(errno));
  return fd;
}

int trial_open(const std::string& path, int flags) {
  const UniqueFd fd(open_retrying(AT_FDCWD, path, flags));
  // The result is computed before fd is destroyed, so the close cannot change the errno returned.
  return fd.get() < 0 ? errno : 0;
}

namespace {

// Links are followed this many times at most, as the kernel does.
constexpr int kMaxLinks = 40;

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool trusted_owner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// Whether the link `path` (its lstat `link`) can only have been made by this user or root.
Status check_trusted_link(const std::string& path, const struct stat& link) {
  struct stat folder {};
  if (::stat(folder_of(path).c_str(), &folder) != 0) return fail(system_error_text(errno));
  // The sticky bit makes no difference here: a folder with mode 1777 is refused like any other
  // that others can write to.
  if (!trusted_owner(folder.st_uid) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail("it is a symbolic link in a folder others can write to");
  }
  if (!trusted_owner(link.st_uid)) return fail("it is a symbolic link of another user's");
  return ok_status();
}

std::string not_regular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? system_error_text(EISDIR) : std::string("not a regular file");
}

// Clears O_NONBLOCK, which an open that must not block set, for the reads and writes after.
Status blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return fail(system_error_text(errno));
  }
  return ok_status();
}

// An existing regular file of this user's, opened without following a link, checked again
// on the descriptor (it may have been replaced since it was looked at), made private and
// emptied.
Result<UniqueFd> take_over(const std::string& path) {
  // O_TRUNC is left out on purpose: the file may only be emptied once the checks below have
  // passed.
  TAVRIK_ASSIGN_OR_RETURN(UniqueFd fd,
                          open_file(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(st));
  if (st.st_uid != ::geteuid()) return fail("it belongs to another user");
  // Emptying the file would also empty it under its other names.
  if (st.st_nlink > 1) return fail("it has other names (hard links)");
  if (::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), 0) != 0) {
    return fail(system_error_text(errno));
  }
  TAVRIK_RETURN_IF_ERROR(blocking(fd.get()));
  return fd;
}

}  // namespace

Result<UniqueFd> open_user_file(const std::string& path) {
  std::string target = path;
  // A round is used up by each link followed and also by each file that vanishes before lstat, so
  // the loop ends after 41 rounds at most.
  for (int links = 0; links <= kMaxLinks; ++links) {
    // O_EXCL fails with EEXIST for any existing name, even a dangling link, so success means the
    // file was created here with mode 0600 at most.
    UniqueFd fd(
        open_retrying(AT_FDCWD, target, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600));
    if (fd.get() >= 0) return fd;
    if (errno != EEXIST) return fail(system_error_text(errno));
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // removed in between: create it again
      return fail(system_error_text(errno));
    }
    if (S_ISREG(st.st_mode)) return take_over(target);
    if (!S_ISLNK(st.st_mode)) return fail(not_regular(st));
    TAVRIK_RETURN_IF_ERROR(check_trusted_link(target, st));
    // One byte more than lstat reported: an 11 character link gets 12 bytes. If readlink fills all
    // 12, the link has changed and its text may be cut short.
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0) return fail(system_error_text(errno));
    if (static_cast<size_t>(n) == to.size()) return fail(system_error_text(ENAMETOOLONG));
    to.resize(static_cast<size_t>(n));
    // A relative link counts from the folder that holds it: "/a/b" pointing to "c" leads to
    // "/a/c".
    target = to.starts_with('/') ? to : folder_of(target) + "/" + to;
  }
  return fail(system_error_text(ELOOP));
}

Result<UniqueFd> open_regular_file(const std::string& path) {
  struct stat st {};
  // Looking before opening keeps devices and pipes from being opened at all; the fstat afterwards
  // catches a file swapped in between.
  if (::stat(path.c_str(), &st) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(st));
  TAVRIK_ASSIGN_OR_RETURN(UniqueFd fd, open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (::fstat(fd.get(), &st) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(st));
  TAVRIK_RETURN_IF_ERROR(blocking(fd.get()));
  return fd;
}

Result<std::string> read_up_to(const ReadCall& read, size_t max_bytes) {
  std::string text;
  char buffer[65536];
  while (text.size() < max_bytes) {
    // Never asks for more than is still allowed, so the text cannot exceed max_bytes. Reaching the
    // limit is not an error, and the caller cannot tell it from the end of the file.
    const ssize_t n = read(buffer, std::min(sizeof buffer, max_bytes - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error_text(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

Result<std::string> read_up_to(int fd, size_t max_bytes) {
  return read_up_to([fd](char* buffer, size_t size) { return ::read(fd, buffer, size); },
                    max_bytes);
}

// Reads from the start of the file wherever the descriptor stands, and leaves its position
// unchanged; the offset is kept in `at`.
Result<std::string> pread_up_to(int fd, size_t max_bytes) {
  off_t at = 0;
  return read_up_to(
      [fd, &at](char* buffer, size_t size) {
        const ssize_t n = ::pread(fd, buffer, size, at);
        if (n > 0) at += n;
        return n;
      },
      max_bytes);
}

Result<std::string> read_file_up_to(const std::string& path, size_t max_bytes, int flags) {
  TAVRIK_ASSIGN_OR_RETURN(const UniqueFd file, open_file(path, flags));
  return read_up_to(file.get(), max_bytes);
}

Result<std::string> read_to_end(int fd, size_t max_bytes, std::string_view too_large) {
  // The extra byte tells a full file from one that is too large: with a limit of 10, reading 11
  // bytes is an error and reading 10 is not.
  TAVRIK_ASSIGN_OR_RETURN(std::string text, read_up_to(fd, max_bytes + 1));
  if (text.size() > max_bytes) return fail(std::string(too_large));
  return text;
}

Status write_all(const WriteCall& write, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error_text(errno));
    // A write may take only part of the text: if 4 of 10 bytes go out, the next round sends the
    // other 6.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

Status write_all(int fd, std::string_view text) {
  return write_all([fd](const char* data, size_t size) { return ::write(fd, data, size); }, text);
}

}  // namespace tavrik
