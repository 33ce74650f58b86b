/*
 * Lists a TVectE on stdout, gathering the whole text before one write.
 */
#include "numeric/int_vector.h"

#include <cstdio>
#include <string>

#include "text/number_format.h"

namespace tamboril {

void TVectE::Print() const {
  std::string s = " TVectE.print.inicio\n";
  // Elements start at v_[1]; with n_ = 0 just the two frame lines print.
  for (int32_t i = 1; i <= n_; ++i) {
    s += " N: ";
    AppendInt(s, i, 6);
    s += " : ";
    AppendInt(s, v_[i], 12);
    s += '\n';
  }
  s += " TVectE.print.fin\n";
  std::fwrite(s.data(), 1, s.size(), stdout);
}

}  // namespace tamboril
