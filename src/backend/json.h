// JSON through nlohmann/json. Records keep their keys in the documented order, so the
// ordered variant is used everywhere; payload objects are built with ascending keys.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tavrik {

using Json = nlohmann::ordered_json;

// Serialises for output; invalid UTF-8 (never produced by our own records) is replaced
// instead of throwing.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An optional record field: its value, or JSON null when it is absent.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace tavrik
