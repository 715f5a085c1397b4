#include "app/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "backend/json.h"
#include "backend/utf8.h"

namespace tavrik::app {

namespace {

std::string reason(int error) { return std::strerror(error); }

Error open_failure(std::string_view path, const std::string& why) {
  return fail("Could not open " + file_display_name(path) + ": " + why);
}

Error save_failure(std::string_view path, const std::string& why) {
  return fail("Could not save " + file_display_name(path) + ": " + why);
}

bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = utf8_step(text, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

// Closes `fd` on scope exit unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file a save replaces: the target of a symbolic link, else `path` itself.
std::string resolved_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;  // a dangling link: replaced as it is
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

std::string file_display_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

Result<std::string> read_text_file(const std::string& path, size_t max_bytes) {
  // Non-blocking open: a FIFO must not stall the window; regular files ignore the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return open_failure(path, reason(errno));
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return open_failure(path, reason(errno));
  if (S_ISDIR(st.st_mode)) return open_failure(path, reason(EISDIR));
  if (!S_ISREG(st.st_mode)) return open_failure(path, "not a regular file");

  constexpr size_t kMiB = size_t{1024} * 1024;
  const std::string too_large = "the file is larger than " +
                                (max_bytes % kMiB == 0 ? std::to_string(max_bytes / kMiB) + " MiB"
                                                       : std::to_string(max_bytes) + " bytes");
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    return open_failure(path, too_large);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return open_failure(path, reason(errno));
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > max_bytes) return open_failure(path, too_large);
    text.append(buffer, static_cast<size_t>(n));
  }
  if (!is_utf8(text)) return open_failure(path, "the file is not UTF-8 text");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

Status write_text_file(const std::string& path, std::string_view text) {
  const std::string target = resolved_target(path);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return save_failure(path, reason(EISDIR));
  if (exists && !S_ISREG(existing.st_mode)) return save_failure(path, "not a regular file");

  // A new file beside the target (mode 0666 less the umask, as for any new file).
  std::random_device random;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".tavrik-" + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return save_failure(path, reason(errno));
  }
  if (fd < 0) return save_failure(path, reason(EEXIST));

  FdCloser closer(fd);
  auto abandon = [&](int error) {
    ::close(closer.release());
    ::unlink(temp.c_str());
    return save_failure(path, reason(error));
  };
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(errno);
  if (!write_all(fd, text)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(closer.release()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return save_failure(path, reason(error));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return save_failure(path, reason(error));
  }
  return ok_status();
}

Result<FileRequest> parse_file_request(std::string_view message) {
  auto json = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return fail("Malformed file request");
  auto op = json.find("op");
  if (op == json.end() || !op->is_string()) return fail("Malformed file request: no operation");
  FileRequest request;
  if (*op == "open") {
    request.kind = FileRequest::Kind::kOpen;
    return request;
  }
  if (*op != "save") return fail("Malformed file request: unknown operation");
  auto name = json.find("name");
  auto text = json.find("text");
  if (name == json.end() || !name->is_string() || text == json.end() || !text->is_string()) {
    return fail("Malformed file request: a save needs a name and a text");
  }
  request.kind = FileRequest::Kind::kSave;
  request.suggested_name = file_display_name(name->get<std::string>());
  if (request.suggested_name == "/" || request.suggested_name == "." ||
      request.suggested_name == "..") {
    request.suggested_name.clear();
  }
  request.text = text->get<std::string>();
  return request;
}

std::string files_bridge_script(std::string_view handler) {
  // Frozen and non-writable like the command bridge.
  std::string script = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@HANDLER@"];
  if (!channel || window.__TAVRIK_FILES__) return;
  const post = channel.postMessage.bind(channel);
  const ask = (request) =>
    new Promise((resolve) => resolve(post(JSON.stringify(request)))).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, "error")) throw String(answer.error);
        return answer.value;
      },
      (failure) => {
        throw failure && typeof failure.message === "string" ? failure.message : String(failure);
      });
  const files = Object.freeze({
    save: (name, text) => ask({ op: "save", name: String(name), text: String(text) }),
    open: () => ask({ op: "open" }),
  });
  Object.defineProperty(window, "__TAVRIK_FILES__", {
    value: files,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
  const std::string_view marker = "@HANDLER@";
  script.replace(script.find(marker), marker.size(), handler);
  return script;
}

}  // namespace tavrik::app
