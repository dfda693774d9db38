// What a host or record call that may fail without ending the run gives back: its value,
// or the DOS error number of the failure. It has the shape of std::expected<T, int>
// (which the C++20 library lacks): has_value(), value(), operator*, operator->, error(),
// and Failed{n} in the place of std::unexpected(n). A failure that ends the run is
// raised as the run-time error report instead (host/failure.h).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace morvane::host {

// The failure side of a Result: a DOS error number, never 0.
struct Failed {
  int dosError;
};

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T> && !std::is_same_v<T, Failed>);

 public:
  Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit, as std::expected's
  Result(Failed failure) : error_(failure.dosError) {}  // NOLINT

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // The DOS error number of the failure; 0 when there is a value.
  int error() const { return error_; }

 private:
  std::optional<T> value_;
  int error_ = 0;
};

// A call that gives no value: success, or the DOS error number of its failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failed failure) : error_(failure.dosError) {}  // NOLINT

  bool has_value() const { return error_ == 0; }
  explicit operator bool() const { return has_value(); }
  // The DOS error number of the failure; 0 on success.
  int error() const { return error_; }

 private:
  int error_ = 0;
};

using Status = Result<void>;

}  // namespace morvane::host
