// Fuzz target of the CEGH synthesiser file reader on its text: the input is
// written as a synthesiser file in a private directory, any cache of it is
// removed first (so the text is what is read), and it is loaded. Every input
// either loads or fails with one of the system's errors (tamboril::Exception).
// A model that loads is whole and finite and runs (fuzz_support.h), and the cache
// that the load wrote beside it reads back into a model of the same shape.
// Anything else aborts.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "model/cegh_model.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamboril;
  using tamboril::fuzz::Fail;
  static const std::string text = tamboril::fuzz::PrivateDir() + "/SintetizadorCEGH.txt";
  static const std::string cache = TModeloSintetizadorCEGH::CacheFileName(text);
  const tamboril::fuzz::TAllocationBound bound(size);
  ::unlink(cache.c_str());
  tamboril::fuzz::WriteBytes(text, std::string_view(reinterpret_cast<const char*>(data), size));
  ClearFloatingPoint();
  TModeloSintetizadorCEGH m;
  try {
    m = TModeloSintetizadorCEGH::LoadFromFile(text);
  } catch (const Exception&) {
    return 0;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  tamboril::fuzz::CheckModel(m);
  tamboril::fuzz::ExerciseModel(m);
  // The load cached the model; that cache must read back.
  try {
    TModeloSintetizadorCEGH c;
    c.ReadCache(cache);
    tamboril::fuzz::CheckModel(c);
    tamboril::fuzz::CheckSameShape(m, c);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return 0;
}
