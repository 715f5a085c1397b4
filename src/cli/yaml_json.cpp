// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/yaml_json.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <sstream>
#include <vector>

namespace tavrik::cli {

namespace {

// A plain scalar as the core schema reads it: null, a boolean, an integer, a float, or else
// the text itself.
Json resolve_plain(const std::string& text) {
  // The empty last alternative makes empty text null. Every pattern here must match the whole
  // text, so "nullable" or "12px" falls through and stays a string.
  static const std::regex kNull("null|Null|NULL|~|");
  static const std::regex kTrue("true|True|TRUE");
  static const std::regex kFalse("false|False|FALSE");
  // Leading zeros do not mean octal: "010" matches here and reads as 10, while octal needs the 0o
  // prefix.
  static const std::regex kDecimal("[-+]?[0-9]+");
  static const std::regex kOctal("0o[0-7]+");
  static const std::regex kHex("0x[0-9a-fA-F]+");
  static const std::regex kFloat(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
  static const std::regex kInfinity(R"([-+]?\.(inf|Inf|INF))");
  static const std::regex kNan(R"(\.(nan|NaN|NAN))");
  if (std::regex_match(text, kNull)) return nullptr;
  if (std::regex_match(text, kTrue)) return true;
  if (std::regex_match(text, kFalse)) return false;
  try {
    // Integers are tried before kFloat, which also matches plain digits; in the other order "12"
    // would come back as 12.0.
    if (std::regex_match(text, kDecimal)) {
      // Negative values become signed and all others unsigned, so the whole range from -2^63 to
      // 2^64-1 is kept exactly.
      if (text[0] == '-') return std::stoll(text);
      return std::stoull(text[0] == '+' ? text.substr(1) : text);
    }
    if (std::regex_match(text, kOctal)) return std::stoull(text.substr(2), nullptr, 8);
    if (std::regex_match(text, kHex)) return std::stoull(text.substr(2), nullptr, 16);
    // A float too large for stod, such as "1e999", also lands in the handler below, where strtod
    // gives infinity.
    if (std::regex_match(text, kFloat)) return std::stod(text);
  } catch (const std::out_of_range&) {
    // An integer beyond 64 bits reads as the nearest float, as in a script.
    return std::strtod(text.c_str(), nullptr);
  }
  if (std::regex_match(text, kInfinity)) {
    return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
  }
  if (std::regex_match(text, kNan)) return std::numeric_limits<double>::quiet_NaN();
  return text;
}

std::string position(const YAML::Mark& mark) {
  if (mark.is_null()) return "";
  return " at line " + std::to_string(mark.line + 1) + ", column " +
         std::to_string(mark.column + 1);
}

// What a document's values come to so far, across the whole of it. An alias is read again
// wherever it stands, so what it repeats is counted each time, and the count stops the
// reading long before a text of aliases of aliases has been spelled out.
struct Budget {
  YamlBounds bounds;
  size_t values = 0;
  size_t characters = 0;  // of the scalars and keys

  // Counts one more value, of `characters` when it is a scalar or a key; fails once the
  // values or their characters are more than the bounds.
  Status take(const YAML::Mark& mark, size_t more_characters = 0) {
    characters += more_characters;
    if (++values > bounds.values) return too_much(std::to_string(bounds.values) + " values", mark);
    if (characters > bounds.characters) {
      return too_much(std::to_string(bounds.characters) + " characters of text", mark);
    }
    return ok_status();
  }

  static Status too_much(const std::string& what, const YAML::Mark& mark) {
    return fail("The text stands for more than " + what +
                " (each alias counted as what it repeats)" + position(mark));
  }
};

Result<Json> to_json(const YAML::Node& node, int depth, Budget& budget) {
  TAVRIK_RETURN_IF_ERROR(
      budget.take(node.Mark(), node.Type() == YAML::NodeType::Scalar ? node.Scalar().size() : 0));
  switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
      return Json(nullptr);
    case YAML::NodeType::Scalar:
      // A quoted scalar (tag "!") is always text.
      if (node.Tag() == "!") return Json(node.Scalar());
      return resolve_plain(node.Scalar());
    case YAML::NodeType::Sequence:
    case YAML::NodeType::Map:
      break;
  }
  if (depth >= kMaxYamlDepth) {
    return fail("The text is nested more than " + std::to_string(kMaxYamlDepth) + " levels deep" +
                position(node.Mark()));
  }
  if (node.IsSequence()) {
    Json list = Json::array();
    for (const auto& item : node) {
      auto value = to_json(item, depth + 1, budget);
      if (!value) return value;
      list.push_back(std::move(value).value());
    }
    return list;
  }
  Json object = Json::object();
  for (const auto& pair : node) {
    if (!pair.first.IsScalar()) {
      return fail("Mapping keys must be scalars" + position(pair.first.Mark()));
    }
    TAVRIK_RETURN_IF_ERROR(budget.take(pair.first.Mark(), pair.first.Scalar().size()));
    auto value = to_json(pair.second, depth + 1, budget);
    if (!value) return value;
    // A repeated key keeps its first value, as the page's reader reports it instead.
    const std::string key = pair.first.Scalar();
    if (object.contains(key)) return fail("Map keys must be unique" + position(pair.first.Mark()));
    object[key] = std::move(value).value();
  }
  return object;
}

// Whether a string written plain would read back as something else.
// Control characters are not YAML text: only a double-quoted string holds them, as escapes.
bool needs_quotes(const std::string& text) {
  if (text.empty()) return true;
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  // A line that starts with a document marker ends or starts a document when read again,
  // and the emitter writes such a string plain.
  if (text.starts_with("---") || text.starts_with("...")) return true;
  const Json plain = resolve_plain(text);
  return !plain.is_string();
}

void emit(YAML::Emitter& out, const Json& value, const YamlComment& comment) {
  switch (value.type()) {
    case Json::value_t::null:
      out << YAML::Null;
      break;
    case Json::value_t::boolean:
      out << YAML::TrueFalseBool << YAML::LowerCase << value.get<bool>();
      break;
    case Json::value_t::number_integer:
      out << value.get<int64_t>();
      break;
    case Json::value_t::number_unsigned:
      out << value.get<uint64_t>();
      break;
    case Json::value_t::number_float: {
      // JSON has no words for these (dump() gives "null"); YAML's core schema has.
      const double number = value.get<double>();
      if (std::isnan(number)) {
        out << ".nan";
      } else if (std::isinf(number)) {
        out << (number < 0 ? "-.inf" : ".inf");
      } else {
        out << value.dump();
      }
      break;
    }
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (needs_quotes(text)) out << YAML::DoubleQuoted;
      out << text;
      break;
    }
    case Json::value_t::array:
      if (value.empty()) {
        out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
        break;
      }
      out << YAML::BeginSeq;
      for (const auto& item : value) emit(out, item, comment);
      out << YAML::EndSeq;
      break;
    case Json::value_t::object:
      if (value.empty()) {
        out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
        break;
      }
      out << YAML::BeginMap;
      for (const auto& [key, item] : value.items()) {
        // A plain key is at most 1024 characters on its line (escapes take up to ten for
        // one): a longer one is written as an explicit key ("? key").
        out << YAML::Key;
        if (key.size() > 100) out << YAML::LongKey;
        if (needs_quotes(key)) out << YAML::DoubleQuoted;
        out << key << YAML::Value;
        emit(out, item, comment);
        if (comment) {
          if (const std::string text = comment(value, key); !text.empty()) {
            out << YAML::Comment(text);
          }
        }
      }
      out << YAML::EndMap;
      break;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out << YAML::Null;
      break;
  }
}

// Notes where each document starts, and nothing else.
class DocumentStarts final : public YAML::EventHandler {
 public:
  std::vector<YAML::Mark> starts;
  void OnDocumentStart(const YAML::Mark& mark) override { starts.push_back(mark); }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

}  // namespace

Result<Json> read_yaml(const std::string& text, const YamlBounds& bounds) {
  if (text.size() > kMaxYamlLength) {
    return fail("The text is longer than " + std::to_string(kMaxYamlLength) + " characters");
  }
  // yaml-cpp takes NUL bytes for a sign of another encoding and reads other bytes than were
  // written (not even UTF-8).
  if (text.find('\0') != std::string::npos) return fail("The text contains a NUL character");
  try {
    // The documents are counted up to the second, not all read: on some broken texts (a lone
    // ",") the parser gives one empty document after another without moving on, and reading
    // them all filled the memory.
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    DocumentStarts documents;
    while (documents.starts.size() < 2 && parser.HandleNextDocument(documents)) {
    }
    if (documents.starts.size() > 1) {
      const YAML::Mark &first = documents.starts[0], &second = documents.starts[1];
      if (second.pos == first.pos) return fail("The text is not a YAML document" + position(first));
      return fail("Source contains multiple documents" + position(second));
    }
    if (documents.starts.empty()) return Json(nullptr);
    Budget budget{bounds};
    return to_json(YAML::Load(text), 0, budget);
  } catch (const YAML::Exception& e) {
    return fail(e.msg + position(e.mark));
  }
}

Result<std::string> write_yaml(const Json& value, const YamlComment& comment) {
  YAML::Emitter out;
  out.SetNullFormat(YAML::LowerNull);
  out.SetIndent(2);
  // One space before a comment's "#", as the page writes it.
  out.SetPreCommentIndent(1);
  emit(out, value, comment);
  if (!out.good()) return fail(out.GetLastError());
  return std::string(out.c_str()) + "\n";
}

}  // namespace tavrik::cli
