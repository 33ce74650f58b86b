// errors: shared types, the machine epsilon and the system's errors.
//
// How failures become messages
// ----------------------------
// Every failure is a C++ exception derived from `Exception`, carrying the
// system's message byte for byte (texts of the window in UTF-8, texts of the
// other modules in Windows-1252; `ToDisplayText` in text/encoding.h turns
// either into UTF-8 for a terminal or a message box).
//
// Floating-point errors are errors, never special values. The arithmetic runs
// with the IEEE exceptions masked, so a hot loop pays nothing; the sticky
// flags of the floating-point unit remember what happened:
//   * `CheckFloatingPoint()` reads the flags (divide-by-zero, invalid,
//     overflow) and throws `EMathError` with "Division by zero",
//     "Invalid floating point operation" or "Floating point overflow". It is
//     called at the boundary of each numeric operation (after a vector
//     statistic, after a solve, after an accumulation pass ...), never
//     per element. Underflow and inexact results are ignored (underflow
//     gives 0).
//   * `ClearFloatingPoint()` resets the flags; every command starts with it
//     (`TFloatingPointScope`), so a flag raised by an earlier command or by a
//     library does not leak into the next one.
//   * Every real written to a file or printed goes through the number
//     formatters of text/number_format, which check `CheckFloatingPoint()` and
//     reject a NaN or an infinity with the same messages, so no NaN or
//     infinity can reach an output.
// Where a failure has a message of its own (a count of zero, a singular
// system) the code tests for it and throws that message.
//
// Index errors: element access from outside a vector or matrix (`Get`,
// `Set`, `Add`, `Row`) is checked and throws `ERangeError`
// ("Range check error"); inner loops use the unchecked `operator[]` /
// `Data()` on ranges already checked. Integer overflow in the few places
// where it can happen (counters of `TVectE`, conversions of parameters)
// throws `EIntOverflow` ("Arithmetic overflow"). A file that cannot be
// created, written or read to its end throws `EInOutError`.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamboril {

using TDAofNReal = std::vector<double>;
using TDAofNInt = std::vector<int32_t>;
using TDAofString = std::vector<std::string>;

/// Base of every error of the system; what() is the system's message.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

/// A text that is not a number ("Error: no se puede evaluar ..." and the
/// integer conversion error).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

/// A floating-point error: division by zero, invalid operation, overflow.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

/// An index outside an array: "Range check error".
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

/// Integer overflow: "Arithmetic overflow".
class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Arithmetic overflow") {}
};

/// A file that cannot be created, written or read.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kMsgDivisionByZero = "Division by zero";
inline constexpr const char* kMsgInvalidOp = "Invalid floating point operation";
inline constexpr const char* kMsgOverflow = "Floating point overflow";

/// Throws EMathError if a divide-by-zero, invalid or overflow flag is set
/// (clearing the flags first, so the error is reported once).
void CheckFloatingPoint();
/// Clears the sticky floating-point flags.
void ClearFloatingPoint();
/// Throws the EMathError matching a non-finite value (NaN: invalid
/// operation, infinity: overflow) after checking the flags.
void CheckFinite(double x);

/// Clears the flags on entry; the scope's owner calls Check() at the end.
class TFloatingPointScope {
 public:
  TFloatingPointScope() { ClearFloatingPoint(); }
  void Check() const { CheckFloatingPoint(); }
};

/// Throws EInOutError for a failed operation on a file, with errno's reason.
[[noreturn]] void RaiseInOutError(const std::string& fileName);

/// The double machine epsilon, found at start by halving (2^-52).
extern const double MachineEpsilon;

/// |x| < MachineEpsilon.
inline bool IsNearZero(double x) { return (x < 0 ? -x : x) < MachineEpsilon; }

/// Checks 1 <= i <= count, else throws ERangeError.
inline void CheckIndex(int64_t i, int64_t count) {
  if (i < 1 || i > count) throw ERangeError();
}

/// a + b on 32-bit integers, throwing EIntOverflow on overflow.
inline int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
/// a * b on 32-bit integers, throwing EIntOverflow on overflow.
inline int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

}  // namespace tamboril
