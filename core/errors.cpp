#include "core/errors.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace tamboril {

namespace {
double ComputeMachineEpsilon() {
  // Halve e from 1 until 1 + e rounds to 1 (at most 500,000 halvings), then
  // double the last e. volatile keeps the sum in double precision.
  volatile double e = 1.0;
  volatile double sum = 2.0;
  int n = 0;
  while (sum > 1.0 && n < 500000) {
    e = e / 2.0;
    sum = 1.0 + e;
    ++n;
  }
  return e * 2.0;
}
}  // namespace

const double MachineEpsilon = ComputeMachineEpsilon();

void ClearFloatingPoint() { std::feclearexcept(FE_ALL_EXCEPT); }

void CheckFloatingPoint() {
  const int flags = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  if (flags == 0) return;
  std::feclearexcept(FE_ALL_EXCEPT);
  if (flags & FE_INVALID) throw EMathError(kMsgInvalidOp);
  if (flags & FE_DIVBYZERO) throw EMathError(kMsgDivisionByZero);
  throw EMathError(kMsgOverflow);
}

void CheckFinite(double x) {
  if (std::isfinite(x)) return;
  CheckFloatingPoint();
  throw EMathError(std::isnan(x) ? kMsgInvalidOp : kMsgOverflow);
}

void RaiseInOutError(const std::string& fileName) {
  const int err = errno;
  std::string reason = err ? std::strerror(err) : "error de entrada/salida";
  throw EInOutError("Error de entrada/salida en \"" + fileName + "\": " + reason);
}

}  // namespace tamboril
