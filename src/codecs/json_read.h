// SPDX-License-Identifier: GPL-3.0-or-later
// Strict readers for JSON values coming from the page: integers must be JSON integers in
// range (no floats, no booleans, no strings). The `*_at` readers name the offending path in
// their errors; the payload field readers use the fixed messages of payload objects.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::json_read {

// "a.b" / "a[3]" paths for messages; an empty parent gives the bare child.
inline std::string join(std::string_view parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  return std::string(parent) + "." + std::string(key);
}
inline std::string index(std::string_view parent, size_t i) {
  return std::string(parent) + "[" + std::to_string(i) + "]";
}

inline std::string describe(std::string_view path) {
  return path.empty() ? std::string("value") : "'" + std::string(path) + "'";
}

// A JSON integer within the range of Int; nothing for floats (even 1.0), booleans, other
// types and integers out of range.
template <class Int>
std::optional<Int> integer(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<uint64_t>();
    if (std::in_range<Int>(v)) return static_cast<Int>(v);
  } else if (value.is_number_integer()) {
    const auto v = value.get<int64_t>();
    if (std::in_range<Int>(v)) return static_cast<Int>(v);
  }
  return std::nullopt;
}

// The member `key` of an object; null when it is absent or `object` is no object.
inline const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// The member `key` read by integer<Int>; nothing when it is absent.
template <class Int>
std::optional<Int> member_integer(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value ? integer<Int>(*value) : std::nullopt;
}

// Whether the member `key` is the boolean true (absent or any other value: false).
inline bool is_true(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

// Unsigned integer within the range of Int.
template <class Int>
Result<Int> uint_at(const Json& value, std::string_view path) {
  static_assert(std::is_unsigned_v<Int>);
  if (auto v = integer<Int>(value)) return *v;
  return fail(describe(path) + " must be an integer from 0 to " +
              std::to_string(std::numeric_limits<Int>::max()));
}

inline Result<bool> bool_at(const Json& value, std::string_view path) {
  if (!value.is_boolean()) return fail(describe(path) + " must be true or false");
  return value.get<bool>();
}

inline Result<std::string> string_at(const Json& value, std::string_view path) {
  if (!value.is_string()) return fail(describe(path) + " must be a string");
  return value.get<std::string>();
}

// A list whose elements are read by `element(json, path)`.
template <class Element>
auto list_at(const Json& value, std::string_view path, Element&& element)
    -> Result<std::vector<std::remove_cvref_t<decltype(element(value, path).value())>>> {
  using T = std::remove_cvref_t<decltype(element(value, path).value())>;
  if (!value.is_array()) return fail(describe(path) + " must be an array");
  std::vector<T> out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    auto item = element(value[i], index(path, i));
    if (!item) return std::move(item).take_error();
    out.push_back(std::move(item).value());
  }
  return out;
}

// A record with `static Result<T> from_json(const Json&, std::string_view path)`.
template <class T>
Result<T> record_at(const Json& value, std::string_view path) {
  return T::from_json(value, path);
}

// A fixed-size tuple of unsigned integers, e.g. [x, y] or [r, g, b].
template <class Int, size_t N>
Result<std::array<Int, N>> uint_tuple_at(const Json& value, std::string_view path) {
  if (!value.is_array() || value.size() != N) {
    return fail(describe(path) + " must be an array of " + std::to_string(N) + " integers");
  }
  std::array<Int, N> out{};
  for (size_t i = 0; i < N; ++i) {
    auto item = uint_at<Int>(value[i], index(path, i));
    if (!item) return std::move(item).take_error();
    out[i] = *item;
  }
  return out;
}

// The tuple uint_tuple_at reads, or nothing where it finds an error: for answers read back
// where a value out of place is only left out.
template <class Int, size_t N>
std::optional<std::array<Int, N>> uint_tuple(const Json& value) {
  auto read = uint_tuple_at<Int, N>(value, "");
  if (!read) return std::nullopt;
  return *read;
}

// Payload fields: the value of `key` when present and in range; otherwise
// "Missing byte field '{key}'" / "Missing u16 field '{key}'" / "Missing string field '{key}'".
// Floats (1.0) and negative numbers count as missing.
inline Result<uint8_t> get_u8(const Json& payload, std::string_view key) {
  if (auto v = member_integer<uint8_t>(payload, key)) return *v;
  return fail("Missing byte field '" + std::string(key) + "'");
}
inline Result<uint16_t> get_u16(const Json& payload, std::string_view key) {
  if (auto v = member_integer<uint16_t>(payload, key)) return *v;
  return fail("Missing u16 field '" + std::string(key) + "'");
}
inline Result<std::string> get_string(const Json& payload, std::string_view key) {
  const Json* value = member(payload, key);
  if (!value || !value->is_string()) return fail("Missing string field '" + std::string(key) + "'");
  return value->get<std::string>();
}

// The fields of a record given as an object (looked up by key; other keys ignored) or,
// where the record allows it, as an array of exactly its values in key order.
class Fields {
 public:
  static Result<Fields> open(const Json& value, std::string_view path,
                             std::initializer_list<std::string_view> keys, bool allow_array) {
    if (value.is_object()) return Fields(value, path, false, keys);
    if (allow_array && value.is_array()) {
      if (value.size() != keys.size()) {
        return fail(describe(path) + " must list " + std::to_string(keys.size()) + " values");
      }
      return Fields(value, path, true, keys);
    }
    return fail(describe(path) +
                (allow_array ? " must be an object or an array" : " must be an object"));
  }

  // The value of a required key.
  Result<const Json*> get(std::string_view key) const {
    if (array_) {
      size_t i = 0;
      for (auto k : keys_) {
        if (k == key && i < value_->size()) return &(*value_)[i];
        ++i;
      }
    } else if (const Json* found = member(*value_, key)) {
      return found;
    }
    return fail(describe(path_) + " is missing key '" + std::string(key) + "'");
  }
  // The value of a required key, read by `reader(value, path)`.
  template <class Reader>
  auto read(std::string_view key, Reader&& reader) const
      -> decltype(reader(std::declval<const Json&>(), std::string_view())) {
    auto value = get(key);
    if (!value) return std::move(value).take_error();
    return reader(**value, path(key));
  }
  // The list under a required key, each element read by `element(value, path)`.
  template <class Element>
  auto read_list(std::string_view key, Element&& element) const {
    return read(key, [&](const Json& v, std::string_view p) { return list_at(v, p, element); });
  }
  // The value of an optional key read by `reader(value, path)`; nothing when the key is
  // absent (array form: past the end) or null.
  template <class Reader>
  auto read_optional(std::string_view key, Reader&& reader) const -> Result<std::optional<
      std::remove_cvref_t<decltype(reader(std::declval<const Json&>(), "").value())>>> {
    using T = std::remove_cvref_t<decltype(reader(std::declval<const Json&>(), "").value())>;
    auto found = get(key);
    if (!found || (*found)->is_null()) return std::optional<T>();
    auto value = reader(**found, path(key));
    if (!value) return std::move(value).take_error();
    return std::optional<T>(std::move(value).value());
  }
  std::string path(std::string_view key) const { return join(path_, key); }

 private:
  Fields(const Json& value, std::string_view path, bool array,
         std::initializer_list<std::string_view> keys)
      : value_(&value), path_(path), array_(array), keys_(keys.begin(), keys.end()) {}
  const Json* value_;
  std::string path_;
  bool array_;
  std::vector<std::string_view> keys_;
};

}  // namespace tavrik::json_read
