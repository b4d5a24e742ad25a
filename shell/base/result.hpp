// Results as values: a command or shell operation either yields its value or an error text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace shell {

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  ErrorOr(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T release_value() { return std::move(std::get<0>(state_)); }
  const std::string& error() const { return std::get<1>(state_).text; }
  Failure release_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] ErrorOr<void> {
 public:
  ErrorOr() = default;
  ErrorOr(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  void release_value() {}  // so that TRY reads every ErrorOr alike
  const std::string& error() const { return failure_->text; }
  Failure release_error() { return std::move(*failure_); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace shell

// The value of an ErrorOr expression, or, when it failed, a return of its failure from the
// enclosing function (whose ErrorOr may hold another type):
//   auto file = TRY(open_file(path));
// A statement expression, which GCC and Clang both have; __extension__ keeps -Wpedantic quiet.
#define TRY(expression)                                   \
  __extension__({                                         \
    auto try_result_ = (expression);                      \
    if (!try_result_) return try_result_.release_error(); \
    try_result_.release_value();                          \
  })
