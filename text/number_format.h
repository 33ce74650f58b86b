// number_format: the number and date formats in force on a thread, and the
// number formatters used by every writer.
//
// Numbers are never formatted or parsed through the C library's locale
// (a desktop toolkit sets it from the environment): the decimal separator
// is the program's own format state, `FormatSettings()`, which holds the
// user's settings outside a PushStandardFormats scope and the standard ones
// ("." and "-") inside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboril {

/// The five settings that PushStandardFormats replaces.
struct TFormatSettings {
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  std::string ShortDateFormat = "yyyy-MM-dd";
  std::string LongDateFormat = "yyyy-MM-dd HH:mm:ss";
  std::string LongTimeFormat = "HH:mm:ss";
};

/// The settings in force now on this thread. A thread starts with the
/// defaults of TFormatSettings (whose decimal and date separators are the
/// standard ones); a command's thread has its context's user formats.
const TFormatSettings& FormatSettings();

/// Installs the user's settings on this thread (outside the standard-format
/// scope they are in force). The date separator saved is "/" if the short
/// date format contains "/", else "-" if it contains "-", else the one given.
void SaveUserFormats(const TFormatSettings& user);

/// The user's settings as the environment's locale gives them (LC_NUMERIC,
/// LC_TIME), read without changing the C library's locale.
TFormatSettings UserFormatsFromEnvironment();
/// SaveUserFormats(UserFormatsFromEnvironment()).
void SaveUserFormatsFromEnvironment();

/// While it lives, `user` are the user's settings of this thread (as
/// SaveUserFormats installs them); the previous ones come back after.
class TUserFormatsScope {
 public:
  explicit TUserFormatsScope(const TFormatSettings& user);
  ~TUserFormatsScope();
  TUserFormatsScope(const TUserFormatsScope&) = delete;
  TUserFormatsScope& operator=(const TUserFormatsScope&) = delete;

 private:
  TFormatSettings previous_;
};

/// Enters the standard-format scope of this thread (nesting counter + 1).
void PushStandardFormats();
/// Leaves it; at 0 the user's saved settings are restored.
void PopStandardFormats();
/// Current nesting depth of the standard-format scope.
int StandardFormatsDepth();

/// RAII form: pushes on construction, pops on destruction (also on failure).
class TStandardFormatsScope {
 public:
  TStandardFormatsScope() { PushStandardFormats(); }
  ~TStandardFormatsScope() { PopStandardFormats(); }
  TStandardFormatsScope(const TStandardFormatsScope&) = delete;
  TStandardFormatsScope& operator=(const TStandardFormatsScope&) = delete;
};

/// Default real format: 22 characters, " 1.68000000000000E+002".
/// Non-finite values throw EMathError.
std::string FormatReal(double x);
/// Appends FormatReal(x) to out (no allocation beyond out's growth).
void AppendReal(std::string& out, double x);
/// Fixed w.d: fixed point with d decimals, right-aligned in w characters.
std::string FormatFixed(double x, int width, int decimals);
void AppendFixed(std::string& out, double x, int width, int decimals);
/// Plain decimal integer, right-aligned in `width` characters when width > 0.
std::string FormatInt(int64_t x, int width = 0);
void AppendInt(std::string& out, int64_t x, int width = 0);
/// General format: at most `digits` significant digits, trailing zeros
/// dropped, scientific only for very large or small magnitudes; current
/// decimal separator.
std::string FormatGeneral(double x, int digits = 15);

}  // namespace tamboril
