// SPDX-License-Identifier: GPL-3.0-or-later
// Typed command arguments: each command declares its handler's parameter types and the
// JSON keys they are read from, and the decoding follows from the types.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/json_read.h"
#include "codecs/result.h"

namespace tavrik {

// Decoding of one argument value of type T; records provide `static from_json(json, path)`.
template <class T>
struct ArgDecoder {
  static Result<T> decode(const Json& value, std::string_view path) {
    return T::from_json(value, path);
  }
};
template <>
struct ArgDecoder<std::string> {
  static Result<std::string> decode(const Json& v, std::string_view path) {
    return json_read::string_at(v, path);
  }
};
template <>
struct ArgDecoder<bool> {
  static Result<bool> decode(const Json& v, std::string_view path) {
    return json_read::bool_at(v, path);
  }
};
template <>
struct ArgDecoder<uint8_t> {
  static Result<uint8_t> decode(const Json& v, std::string_view path) {
    return json_read::uint_at<uint8_t>(v, path);
  }
};
template <>
struct ArgDecoder<uint16_t> {
  static Result<uint16_t> decode(const Json& v, std::string_view path) {
    return json_read::uint_at<uint16_t>(v, path);
  }
};
template <class Int, size_t N>
struct ArgDecoder<std::array<Int, N>> {
  static Result<std::array<Int, N>> decode(const Json& v, std::string_view path) {
    return json_read::uint_tuple_at<Int, N>(v, path);
  }
};
template <class T>
struct ArgDecoder<std::vector<T>> {
  static Result<std::vector<T>> decode(const Json& v, std::string_view path) {
    return json_read::list_at(v, path, ArgDecoder<T>::decode);
  }
};

// The name of an argument type as help texts show it: "string", "u8", "u16", "bool",
// "list of u8", "list of [u16, u16]", or "record" for a JSON object.
template <class T>
struct ArgTypeName {
  static std::string get() { return "record"; }
};
template <>
struct ArgTypeName<std::string> {
  static std::string get() { return "string"; }
};
template <>
struct ArgTypeName<bool> {
  static std::string get() { return "bool"; }
};
template <>
struct ArgTypeName<uint8_t> {
  static std::string get() { return "u8"; }
};
template <>
struct ArgTypeName<uint16_t> {
  static std::string get() { return "u16"; }
};
template <class Int, size_t N>
struct ArgTypeName<std::array<Int, N>> {
  static std::string get() {
    std::string text = "[";
    for (size_t i = 0; i < N; ++i) text += (i ? ", " : "") + ArgTypeName<Int>::get();
    return text + "]";
  }
};
template <class T>
struct ArgTypeName<std::vector<T>> {
  static std::string get() { return "list of " + ArgTypeName<T>::get(); }
};

struct CommandEntry {
  std::string_view name;
  std::vector<std::string_view> keys;  // in the order they are read
  std::vector<std::string> types;      // one per key, as ArgTypeName gives it
  // Decodes the arguments and runs the operation.
  std::function<Result<Json>(AppState&, const Json& args, std::string_view name)> run;
  // Whether the command works on the connected device (and fails without one), so that a
  // caller such as tavrikctl knows to connect first.
  bool needs_device = true;
};

// `entry`, marked as a command that needs no connected device.
inline CommandEntry without_device(CommandEntry entry) {
  entry.needs_device = false;
  return entry;
}

namespace detail {

template <class T>
Result<T> decode_arg(const Json& args, std::string_view key, std::string_view command) {
  const auto it = args.find(std::string(key));
  if (it == args.end()) {
    return fail("Missing argument '" + std::string(key) + "' for command '" + std::string(command) +
                "'");
  }
  auto value = ArgDecoder<T>::decode(*it, key);
  if (!value) {
    return fail("Invalid argument '" + std::string(key) + "' for command '" + std::string(command) +
                "': " + value.error());
  }
  return value;
}

template <class R, class... P, size_t... I>
Result<Json> decode_and_call(Result<R> (*fn)(AppState&, P...), AppState& state,
                             [[maybe_unused]] const Json& args,
                             [[maybe_unused]] std::string_view command,
                             const std::array<std::string_view, sizeof...(P)>& keys,
                             std::index_sequence<I...>) {
  std::tuple<std::optional<std::remove_cvref_t<P>>...> decoded;
  std::optional<Error> error;
  // Reads in declaration order and stops at the first failure.
  const bool all_ok = ([&] {
    auto value = decode_arg<std::remove_cvref_t<P>>(args, keys[I], command);
    if (!value) {
      error = std::move(value).take_error();
      return false;
    }
    std::get<I>(decoded).emplace(std::move(value).value());
    return true;
  }() && ...);
  if (!all_ok) return std::move(*error);
  auto result = fn(state, std::move(*std::get<I>(decoded))...);
  if (!result) return std::move(result).take_error();
  return Json(std::move(result).value());
}

}  // namespace detail

// A built command: `fn` takes the state and one parameter per key, in order.
template <class R, class... P, class... Keys>
CommandEntry command(std::string_view name, Result<R> (*fn)(AppState&, P...), Keys... keys) {
  static_assert(sizeof...(P) == sizeof...(Keys), "one key per parameter");
  std::array<std::string_view, sizeof...(P)> key_array{std::string_view(keys)...};
  return CommandEntry{
      name,
      std::vector<std::string_view>(key_array.begin(), key_array.end()),
      {ArgTypeName<std::remove_cvref_t<P>>::get()...},
      [fn, key_array](AppState& state, const Json& args, std::string_view command_name) {
        return detail::decode_and_call(fn, state, args, command_name, key_array,
                                       std::index_sequence_for<P...>{});
      }};
}

}  // namespace tavrik
