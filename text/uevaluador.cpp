// Temporary stand-in until the table-driven parser lands: plain numbers only.
#include "text/uevaluador.h"

#include <charconv>

#include "numeric/xmatdefs.h"
#include "text/uauxiliares.h"

namespace tamboril {

double EvalToReal(std::string_view text) {
  std::string t(text);
  // from_chars reads only a point as the decimal mark, so another separator is mapped first: with
  // a comma, "2,5" becomes "2.5".
  if (FormatSettings().DecimalSeparator != '.')
    for (char& c : t)
      if (c == FormatSettings().DecimalSeparator) c = '.';
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The end check refuses a partial read such as "12abc".
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    throw EConvertError("Error: no se puede evaluar \"" + std::string(text) + "\" a un n\xFAmero real");
  return v;
}

}  // namespace tamboril
