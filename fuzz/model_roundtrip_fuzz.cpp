// Fuzz target of the synthesiser file writer's round trip: the input is
// loaded as a synthesiser file (as model_text does); a model that loads is
// written back (deformers as 8.3, the window's default), and that file must
// load again into a model of the same shape, and writing the reloaded model
// must give the very same bytes. The writer may refuse a model it cannot
// write (fewer than two points per deforming function) with one of the
// system's errors, and a reload may fail only where the fixed 12.4 format
// of the reducer rounds a row to zero. A series name is the last token of
// its line, which the reader trims of codes 0..32, so a name read with such
// codes at its end comes back without them. Anything else aborts.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "model/cegh_model.h"
#include "core/errors.h"

namespace {

std::string Bytes(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) tamboril::fuzz::Fail("cannot read back a written model");
  std::string s;
  char buf[1 << 14];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// A name without the codes 0..32 at its end, as the reader gives it back
// from the end of its line.
std::string TrimEnd(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamboril;
  using tamboril::fuzz::Fail;
  using M = TModeloSintetizadorCEGH;
  static const std::string dir = tamboril::fuzz::PrivateDir();
  static const std::string input = dir + "/entrada.txt", first = dir + "/primera.txt", second = dir + "/segunda.txt";
  ::unlink(M::CacheFileName(input).c_str());
  ::unlink(M::CacheFileName(first).c_str());
  ::unlink(M::CacheFileName(second).c_str());
  tamboril::fuzz::WriteBytes(input, std::string_view(reinterpret_cast<const char*>(data), size));
  ClearFloatingPoint();
  M m;
  try {
    const tamboril::fuzz::TAllocationBound bound(size);
    m = M::LoadFromFile(input);
  } catch (const Exception&) {
    return 0;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  try {
    m.WriteToFile(first, 8, 3);
  } catch (const Exception&) {
    ClearFloatingPoint();
    return 0;  // a model the writer refuses
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  M back;
  try {
    back = M::LoadFromFile(first);
  } catch (const Exception& e) {
    if (std::string(e.what()).find("tiene norma nula") != std::string::npos) {
      ClearFloatingPoint();
      return 0;
    }
    Fail(e.what());
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  tamboril::fuzz::CheckModel(back);
  TAMBORIL_FUZZ_CHECK(back.NSS == m.NSS && back.NPP == m.NPP && back.DurPasoSorteo == m.DurPasoSorteo);
  TAMBORIL_FUZZ_CHECK(back.SeriesNames.size() == m.SeriesNames.size());
  for (size_t i = 0; i < m.SeriesNames.size(); ++i)
    TAMBORIL_FUZZ_CHECK(back.SeriesNames[i] == TrimEnd(m.SeriesNames[i]));
  TAMBORIL_FUZZ_CHECK(back.Order == m.Order && back.nVE == m.nVE);
  TAMBORIL_FUZZ_CHECK(back.nd == m.nd && back.ReducedNames == m.ReducedNames);
  TAMBORIL_FUZZ_CHECK((back.A != nullptr) == (m.A != nullptr) && back.As.size() == m.As.size());
  try {
    back.WriteToFile(second, 8, 3);
    if (back.SeriesNames != m.SeriesNames) {
      // The trimmed names are the file's from now on: one more generation
      // must give the same bytes.
      M again = M::LoadFromFile(second);
      again.WriteToFile(first, 8, 3);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  TAMBORIL_FUZZ_CHECK(Bytes(first) == Bytes(second));
  ClearFloatingPoint();
  return 0;
}
