// uevaluador: the expression evaluator through which every real number
// read from text passes (window boxes, series files, model files).
#pragma once

#include <string>
#include <string_view>

namespace tamboril {

/// Value of the expression `text`, computed in 80-bit extended precision
/// and rounded once to double; fails with EConvertError
/// "Error: no se puede evaluar \"text\" a un número real". The decimal
/// separator is that of FormatSettings() at the time of the call.
double EvalToReal(std::string_view text);

}  // namespace tamboril
