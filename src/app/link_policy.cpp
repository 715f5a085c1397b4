// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/link_policy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "codecs/hex_text.h"

namespace tavrik::app {

namespace {

// Decides by text and file checks whether an address belongs to the app, and what may be handed to
// the desktop for the others. external_link reads the scheme, then passes web and telephone links
// on, trims mail links to two fields, and for file links decodes the path and asks the supplied
// probe about it. Anything that does not parse gives an empty result, which callers treat as a
// refusal.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The scheme of an absolute address, lower-cased; empty when there is none.
std::string scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto scheme = uri.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return lower(scheme);
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  // The origin must end exactly at the host: "tavrik://localhost.evil/" is not ours.
  if (!uri.starts_with(kAppOrigin)) return false;
  auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

FileKind probe_file(const std::string& path) {
  struct stat info {};
  // Any stat failure counts as missing, including a directory on the way that may not be searched.
  if (::stat(path.c_str(), &info) != 0) return FileKind::Missing;
  if (!S_ISREG(info.st_mode)) return FileKind::Other;
  // One execute bit is enough, whoever it is for: mode 0654 counts as executable through its group
  // bit.
  if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return FileKind::ExecutableFile;
  return FileKind::RegularFile;
}

std::optional<std::string> file_uri_path(std::string_view uri) {
  if (scheme_of(uri) != "file") return std::nullopt;
  // Skips "file:", five characters; scheme_of has just confirmed the four letters and the colon,
  // in any case.
  auto rest = uri.substr(5);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto host = lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest.remove_prefix(slash);
  // A query or fragment is not part of a file name.
  rest = rest.substr(0, rest.find_first_of("?#"));

  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const auto hi = i + 1 < rest.size() ? hex_digit_value(rest[i + 1]) : std::nullopt;
    const auto lo = i + 2 < rest.size() ? hex_digit_value(rest[i + 2]) : std::nullopt;
    if (!hi || !lo) return std::nullopt;
    // For "%20" this is 2 * 16 + 0 = 32, a space. The loop's own step plus the two added below
    // move past all three characters.
    const char c = static_cast<char>(*hi * 16 + *lo);
    // A zero byte would end the path early at c_str(), so the file checked would differ from the
    // one named.
    if (c == '\0') return std::nullopt;
    path += c;
    i += 2;
  }
  return path;
}

// Fields keep their order and spelling: "mailto:a?cc=b&Subject=Hi&x=1#z" becomes
// "mailto:a?Subject=Hi". Names are compared without decoding escapes, so an escaped "subject" is
// dropped. With no field kept, the question mark goes too.
std::string mailto_subject_and_body(std::string_view uri) {
  const auto fragment = uri.find('#');
  uri = uri.substr(0, fragment);
  const auto question = uri.find('?');
  std::string out(uri.substr(0, question));
  if (question == std::string_view::npos) return out;
  std::string_view query = uri.substr(question + 1);
  std::string kept;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::string name = lower(field.substr(0, field.find('=')));
    if (name != "subject" && name != "body") continue;
    kept += (kept.empty() ? "" : "&") + std::string(field);
  }
  if (!kept.empty()) out += "?" + kept;
  return out;
}

std::optional<ExternalLink> external_link(std::string_view uri, bool user_gesture,
                                          const FileProbe& probe) {
  if (!user_gesture) return std::nullopt;
  const auto scheme = scheme_of(uri);
  if (scheme == "http" || scheme == "https" || scheme == "tel") {
    return ExternalLink{ExternalLink::Kind::kOpen, std::string(uri)};
  }
  if (scheme == "mailto")
    return ExternalLink{ExternalLink::Kind::kOpen, mailto_subject_and_body(uri)};
  if (scheme != "file") return std::nullopt;
  auto path = file_uri_path(uri);
  if (!path || probe(*path) != FileKind::RegularFile) return std::nullopt;
  // Cut at the same characters as in file_uri_path, so the address revealed names the file that
  // was probed.
  return ExternalLink{ExternalLink::Kind::kReveal,
                      std::string(uri.substr(0, uri.find_first_of("?#")))};
}

}  // namespace tavrik::app
