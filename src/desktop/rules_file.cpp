// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/rules_file.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "desktop/host_file.h"

namespace tavrik::desktop {

namespace {

// Turns the YAML text of the rules into AppRules and back, refusing what it does not know together
// with a line number. parse_rules checks the raw text, runs the parser's events through Screen,
// and only then builds the node tree, from which read_rule takes one rule at a time. RulesFile
// adds the path and the checks on the file itself: load reports a failure as text beside empty
// rules, and save passes the text of write_rules to write_host_file.
constexpr const char* kFileName = "app-profiles.yaml";
// Deeper than the file's shape needs (a mapping, its list, a rule).
constexpr int kMaxDepth = 4;

std::string line_of(const YAML::Mark& mark) {
  return "line " + std::to_string(mark.is_null() ? 1 : mark.line + 1);
}

Error refuse(const YAML::Mark& mark, const std::string& reason) {
  return fail(line_of(mark) + ": " + reason);
}

// Looks at the events before anything is built: no anchors or aliases (a short text of
// aliases stands for a huge one), no deeper nesting than the shape has, one document.
class Screen final : public YAML::EventHandler {
 public:
  std::string problem;
  int documents = 0;

  void OnDocumentStart(const YAML::Mark&) override { ++documents; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { check(mark, anchor); }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override {
    note(mark, "aliases are not allowed");
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                const std::string&) override {
    check(mark, anchor);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, anchor);
  }
  void OnSequenceEnd() override { --depth_; }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, anchor);
  }
  void OnMapEnd() override { --depth_; }

 private:
  // Keeps the first problem, so the message points at the earliest one; the events of the same
  // document still arrive after it.
  void note(const YAML::Mark& mark, const std::string& reason) {
    if (problem.empty()) problem = line_of(mark) + ": " + reason;
  }
  void check(const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) note(mark, "anchors are not allowed");
  }
  // The depth rises even for a refused collection, because its end event lowers it again. A usual
  // file reaches 3 (the root mapping, the list, a rule); with kMaxDepth at 4, the fifth collection
  // inside another is refused.
  void open(const YAML::Mark& mark, YAML::anchor_t anchor) {
    check(mark, anchor);
    if (++depth_ > kMaxDepth) note(mark, "nested deeper than a rules file is");
  }
  int depth_ = 0;
};

// Takes a scalar as it is spelt, so an unquoted 123 gives "123"; a null, a list or a mapping is
// refused.
Result<std::string> text_at(const YAML::Node& node, const std::string& key) {
  if (!node.IsScalar()) return refuse(node.Mark(), "'" + key + "' must be a text");
  return node.Scalar();
}

Result<bool> bool_at(const YAML::Node& node, const std::string& key) {
  // yaml-cpp gives a quoted scalar the tag "!", so `paused: "true"` is refused as a text while a
  // plain `true` is taken.
  if (node.IsScalar() && node.Tag() != "!") {
    const std::string& text = node.Scalar();
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
  }
  return refuse(node.Mark(), "'" + key + "' must be true or false");
}

// The keys of a mapping, each once; an unknown key is refused (a misspelt one would
// otherwise be ignored without a word).
Status check_keys(const YAML::Node& map, std::initializer_list<std::string_view> known) {
  // Looking a key up gives one value only, so a repeated key shows up only by walking over all the
  // pairs.
  std::set<std::string> seen;
  for (const auto& pair : map) {
    if (!pair.first.IsScalar()) return refuse(pair.first.Mark(), "keys must be texts");
    const std::string& key = pair.first.Scalar();
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      return refuse(pair.first.Mark(), "unknown key '" + key + "'");
    }
    if (!seen.insert(key).second) return refuse(pair.first.Mark(), "'" + key + "' given twice");
  }
  return ok_status();
}

Result<AppRule> read_rule(const YAML::Node& node) {
  if (!node.IsMap()) {
    return refuse(node.Mark(), "each rule must be a mapping with 'app' and 'profile'");
  }
  // Comes before the tests for missing keys, so that a misspelt `profil` is reported as an unknown
  // key and not as a missing 'profile'.
  TAVRIK_RETURN_IF_ERROR(check_keys(node, {"app", "name", "profile"}));
  if (!node["app"]) return refuse(node.Mark(), "a rule needs 'app'");
  if (!node["profile"]) return refuse(node.Mark(), "a rule needs 'profile'");
  AppRule rule;
  TAVRIK_ASSIGN_OR_RETURN(rule.app, text_at(node["app"], "app"));
  if (!valid_app_id(rule.app)) {
    return refuse(node["app"].Mark(), "'app' must be an application id of 1 to " +
                                          std::to_string(kMaxAppIdBytes) +
                                          " characters without control characters");
  }
  // Optional: without it rule.name stays empty, and write_rules then leaves the key out.
  if (node["name"]) {
    TAVRIK_ASSIGN_OR_RETURN(rule.name, text_at(node["name"], "name"));
    if (rule.name.size() > kMaxAppIdBytes) {
      return refuse(node["name"].Mark(),
                    "'name' is longer than " + std::to_string(kMaxAppIdBytes) + " characters");
    }
  }
  TAVRIK_ASSIGN_OR_RETURN(rule.profile, text_at(node["profile"], "profile"));
  if (!is_rule_profile(rule.profile)) {
    return refuse(node["profile"].Mark(), "unknown profile '" + rule.profile +
                                              "' (a rule names white, red, green, blue or cyan)");
  }
  return rule;
}

}  // namespace

// Looks at bytes, not characters: those of a non-ASCII letter in UTF-8 are 0x80 or above and pass.
// The cast matters where char is signed, as such bytes would be negative there and count as below
// 0x20.
bool valid_app_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxAppIdBytes) return false;
  return std::none_of(id.begin(), id.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

Result<AppRules> parse_rules(std::string_view text) {
  // Comes first, so that the scans and both parses below work on a bounded text.
  if (text.size() > kMaxRulesFileBytes) {
    return fail("line 1: the file is larger than " + std::to_string(kMaxRulesFileBytes / 1024) +
                " KiB");
  }
  // The UTF-8 check would refuse a NUL too, given an explicit length; testing here first gives it
  // a message of its own.
  if (text.find('\0') != std::string_view::npos) {
    return fail("line 1: the file holds a NUL character");
  }
  const gchar* bad = nullptr;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &bad)) {
    const auto line = 1 + std::count(text.data(), bad, '\n');
    return fail("line " + std::to_string(line) + ": the file is not UTF-8 text");
  }
  const std::string owned(text);
  try {
    {
      // A pass over the events alone, which builds no nodes, so that aliases and deep nesting are
      // refused before YAML::Load sees the text.
      std::istringstream stream(owned);
      YAML::Parser parser(stream);
      Screen screen;
      // Up to a second document, never all: some broken texts give empty documents without
      // end.
      while (screen.documents < 2 && screen.problem.empty() && parser.HandleNextDocument(screen)) {
      }
      if (!screen.problem.empty()) return fail(screen.problem);
      if (screen.documents > 1) return fail("line 1: the file holds more than one document");
    }
    const YAML::Node root = YAML::Load(owned);
    AppRules rules;
    if (!root || root.IsNull()) return rules;  // an empty file: no rules
    if (!root.IsMap()) {
      return refuse(root.Mark(), "the file must be a mapping with 'rules' (and 'paused')");
    }
    TAVRIK_RETURN_IF_ERROR(check_keys(root, {"version", "paused", "rules"}));
    if (const auto version = root["version"]) {
      if (!version.IsScalar() || version.Scalar() != "1") {
        return refuse(version.Mark(), "'version' must be 1 (this tavrik reads version 1)");
      }
    }
    if (const auto paused = root["paused"]) {
      TAVRIK_ASSIGN_OR_RETURN(rules.paused, bool_at(paused, "paused"));
    }
    const auto list = root["rules"];
    // A missing list and a bare `rules:` both mean no rules; the `paused` read above is still
    // returned.
    if (!list || list.IsNull()) return rules;
    if (!list.IsSequence()) return refuse(list.Mark(), "'rules' must be a list of rules");
    if (list.size() > kMaxRules) {
      return refuse(list.Mark(), "more than " + std::to_string(kMaxRules) + " rules");
    }
    for (const auto& node : list) {
      TAVRIK_ASSIGN_OR_RETURN(auto rule, read_rule(node));
      // Searched before the rule is added, so it meets only earlier ones, and the error names the
      // line of the later rule.
      if (rules.find(rule.app)) {
        return refuse(node["app"].Mark(), "a second rule for '" + rule.app + "'");
      }
      rules.rules.push_back(std::move(rule));
    }
    return rules;
  } catch (const YAML::Exception& e) {
    // yaml-cpp throws on broken syntax; its mark and message are put in the same "line N: reason"
    // form as the other errors.
    return refuse(e.mark, e.msg);
  }
}

// Uses the keys that check_keys accepts; a key added here must be added there as well, or the
// saved file is refused on the next load.
std::string write_rules(const AppRules& rules) {
  YAML::Emitter out;
  out.SetIndent(2);
  out << YAML::BeginMap;
  out << YAML::Key << "version" << YAML::Value << 1;
  out << YAML::Key << "paused" << YAML::Value << rules.paused;
  out << YAML::Key << "rules" << YAML::Value;
  if (rules.rules.empty()) {
    // A block list without items has no dash to show it, so the empty one is written in flow form,
    // as `rules: []`.
    out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
  } else {
    out << YAML::BeginSeq;
    for (const auto& rule : rules.rules) {
      out << YAML::BeginMap;
      // Quoted, so that an id such as "true" or "123" reads back as the text it is.
      out << YAML::Key << "app" << YAML::Value << YAML::DoubleQuoted << rule.app;
      if (!rule.name.empty()) {
        out << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << rule.name;
      }
      out << YAML::Key << "profile" << YAML::Value << rule.profile;
      out << YAML::EndMap;
    }
    out << YAML::EndSeq;
  }
  out << YAML::EndMap;
  // AppRules holds no comments, so a saved file carries these lines and none that a person typed.
  return "# tavrik: the mouse's stored profile to follow while an application has the focus.\n"
         "# Each rule names an application's id (Wayland app_id or X11 WM_CLASS class, in any\n"
         "# case) and a profile: white, red, green, blue or cyan.\n" +
         std::string(out.c_str()) + "\n";
}

std::string RulesFile::path() const { return config_dir_ + "/tavrik/" + kFileName; }

// Only a missing file gives empty rules without a problem; the other failures fill `problem` and
// leave the rules empty.
LoadedRules RulesFile::load() const {
  LoadedRules loaded;
  const std::string file = path();
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  GStatBuf info;
  if (g_stat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) loaded.problem = file + ": " + std::strerror(errno);
    return loaded;
  }
  // g_stat follows links, so a link to a regular file passes. Tested before opening, since reading
  // a FIFO could block.
  if (!S_ISREG(info.st_mode)) {
    loaded.problem = file + ": not a regular file";
    return loaded;
  }
  // Keeps a huge file out of memory. parse_rules tests the length again, as the file can grow
  // between this look and the read.
  if (static_cast<size_t>(info.st_size) > kMaxRulesFileBytes) {
    loaded.problem = file + ", line 1: the file is larger than " +
                     std::to_string(kMaxRulesFileBytes / 1024) + " KiB";
    return loaded;
  }
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    loaded.problem = file + ": " + error->message;
    return loaded;
  }
  // The view takes the length read, so a NUL inside the text does not cut it short and parse_rules
  // can refuse it.
  auto rules = parse_rules(std::string_view(contents, length));
  if (!rules) {
    loaded.problem = file + ", " + rules.error();
    return loaded;
  }
  loaded.rules = std::move(rules).value();
  return loaded;
}

// Writes what it is given: keeping to the limits parse_rules sets on ids, names and the number of
// rules is up to the caller.
Status RulesFile::save(const AppRules& rules) const {
  return write_host_file(path(), write_rules(rules), 0600);
}

}  // namespace tavrik::desktop
