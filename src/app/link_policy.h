// SPDX-License-Identifier: GPL-3.0-or-later
// Which addresses the web view may show and which it may hand to the desktop. Pure
// decisions, so they are tested without a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik::app {

inline constexpr std::string_view kAppScheme = "tavrik";
inline constexpr std::string_view kAppOrigin = "tavrik://localhost";
inline constexpr std::string_view kStartPage = "tavrik://localhost/index.html";

// True for addresses of the app's own page files (scheme and host both exact).
bool is_app_uri(std::string_view uri);

// What kind of file a local path names; the link opener only hands out regular files
// that are not executable.
// The enumerators predate the k prefix; the link policy tests spell them, and renaming
// them belongs to a change of those tests.
// NOLINTNEXTLINE(readability-identifier-naming)
enum class FileKind { Missing, RegularFile, ExecutableFile, Other };
using FileProbe = std::function<FileKind(const std::string& path)>;

// The real file system (stat, following symbolic links).
FileKind probe_file(const std::string& path);

// The local path of a file: address ("file:///a%20b" -> "/a b"); nothing for other
// addresses, remote hosts or malformed escapes.
std::optional<std::string> file_uri_path(std::string_view uri);

// What the link opener does with a link the view does not show itself.
struct ExternalLink {
  // kOpen: hand `target` to the desktop's default application. kReveal: show the file
  // `target` (a file: address) in the file manager, never launch it: a file that is not
  // executable can still run through its type's application (.jar, .desktop, .exe).
  enum class Kind { kOpen, kReveal };
  Kind kind;
  std::string target;
  bool operator==(const ExternalLink&) const = default;
};

// The link opener's answer for `uri`, only on a user gesture: web and telephone links are
// opened; e-mail links are opened with nothing but their subject and body (no attachment,
// no copy to anyone else); existing regular non-executable files are revealed. Nothing for
// anything else.
std::optional<ExternalLink> external_link(std::string_view uri, bool user_gesture,
                                          const FileProbe& probe);

// A mailto: address with only the subject and body fields of its query kept.
std::string mailto_subject_and_body(std::string_view uri);

}  // namespace tavrik::app
