// SPDX-License-Identifier: GPL-3.0-or-later
// Errors as values: every device operation and command gives either its value or the
// error string that reaches the page unchanged.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavrik {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that gives nothing on success.
using Status = Result<std::monostate>;
inline Status ok_status() { return Status(std::monostate{}); }

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace tavrik

#define TAVRIK_CONCAT_INNER(a, b) a##b
#define TAVRIK_CONCAT(a, b) TAVRIK_CONCAT_INNER(a, b)

// Evaluates a Result expression; returns its error from the enclosing function, or
// assigns its value to `lhs` (which may be a declaration such as `auto x`).
#define TAVRIK_ASSIGN_OR_RETURN(lhs, expr) \
  TAVRIK_ASSIGN_OR_RETURN_IMPL(TAVRIK_CONCAT(tavrik_result_, __LINE__), lhs, expr)
// `tmp` is a name made by the macro above and `lhs` may be a declaration (`auto x`), so
// neither can be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TAVRIK_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                 \
  if (!tmp) return std::move(tmp).take_error();      \
  lhs = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)

// Evaluates a Result expression and returns its error from the enclosing function.
#define TAVRIK_RETURN_IF_ERROR(expr)                                    \
  do {                                                                  \
    auto tavrik_status_ = (expr);                                       \
    if (!tavrik_status_) return std::move(tavrik_status_).take_error(); \
  } while (0)
