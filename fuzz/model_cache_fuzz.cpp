// Fuzz target of the CEGH synthesiser file reader on a binary cache. A valid
// synthesiser file is written once in a private directory and dated in the
// past; each input, followed by the record of that text's identity, is
// written as its cache (so the cache is the newer one and names the text)
// and the model is loaded. The cache is read directly first: it either
// gives a whole, finite model or fails with one of the system's errors. The
// load must then always give a model: the cache's own when it was readable,
// else (the cache set aside) the text's. Anything else aborts.
#include <sys/stat.h>
#include <sys/time.h>
#include <fcntl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "model/cegh_model.h"
#include "core/errors.h"
#include "text/text_file.h"

namespace {

// Two series, two steps, three points per deforming function, an order-1
// fixed filter with a full B, a reducer of one variable and a Raux row.
const char kModel[] =
    "VERSION_FORMATO_CEGH:\t2\r\n"
    "<+FUNCIONES DEFORMANTES>\r\n"
    "NSS:\t2\r\n"
    "NPP:\t2\r\n"
    "NPFD:\t3\r\n"
    "DurPasoSorteo:\t168\r\n"
    "serie1\tuno\r\n"
    "paso\\p\t0\t0.5\t1\r\n"
    "paso:\t1\t-1.0\t0.0\t2.5\r\n"
    "paso:\t2\t-2.0\t0.5\t3.0\r\n"
    "\r\n"
    "serie2\tdos\r\n"
    "paso\\p\t0\t0.5\t1\r\n"
    "paso:\t1\t10\t20\t30\r\n"
    "paso:\t2\t11\t21\t31\r\n"
    "\r\n"
    "NFILTROS:\t1\r\n"
    "<+FILTRO LINEAL>\r\n"
    "NFRBG\t2\r\n"
    "NSS\t2\r\n"
    "NCOLSA\t2\r\n"
    "Filtro A\r\n"
    "\t|\tA\t|\tB\r\n"
    "serie:\t1\t|\t0.5\t0.1\t|\t0.8\t0\t|\r\n"
    "serie:\t2\t|\t0.2\t0.3\t|\t0.1\t0.9\t|\r\n"
    "\r\n"
    "nVE\t1\r\n"
    "ndV\t3\tv1\t1\t1\tEstadoInicial\t0\r\n"
    "probs\t0.2\t0.5\t0.3\r\n"
    "<+Raux>\r\n"
    "nVE\t1\r\n"
    "1\t0\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamboril;
  using tamboril::fuzz::Fail;
  static const std::string text = [] {
    const std::string name = tamboril::fuzz::PrivateDir() + "/SintetizadorCEGH.txt";
    tamboril::fuzz::WriteBytes(name, std::string_view(kModel, sizeof kModel - 1));
    // Dated 2020-01-01, so every cache written afterwards is newer.
    const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    if (::utimensat(AT_FDCWD, name.c_str(), times, 0) != 0) Fail("utimensat");
    return name;
  }();
  static const std::string cache = TModeloSintetizadorCEGH::CacheFileName(text);
  static const std::string record = [] {
    TFileIdentity id;
    if (!FileIdentityOf(text, id)) Fail("no identity of the text");
    return TModeloSintetizadorCEGH::CacheIdentityRecord(id);
  }();
  const tamboril::fuzz::TAllocationBound bound(size);

  tamboril::fuzz::WriteBytes(cache, std::string(reinterpret_cast<const char*>(data), size) + record);
  ClearFloatingPoint();
  bool cacheReadable = false;
  TModeloSintetizadorCEGH direct;
  try {
    direct.ReadCache(cache);
    cacheReadable = true;
  } catch (const Exception&) {
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  if (cacheReadable) {
    tamboril::fuzz::CheckModel(direct);
    tamboril::fuzz::ExerciseModel(direct);
  }

  ClearFloatingPoint();
  TModeloSintetizadorCEGH m;
  try {
    m = TModeloSintetizadorCEGH::LoadFromFile(text);
  } catch (const std::exception& e) {
    Fail(e.what());  // the text is sound: a bad cache must not make it unloadable
  }
  tamboril::fuzz::CheckModel(m);
  if (cacheReadable) tamboril::fuzz::CheckSameShape(direct, m);
  return 0;
}
