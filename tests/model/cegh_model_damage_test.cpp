// Damaged models and caches found by fuzzing the model reader. A damaged
// cache either reads or fails with the cache's input/output error, and
// beside a sound text it never stops the text from loading nor leaves a
// floating-point flag raised for the computations that follow. A model
// whose filter is not as wide as its state (NCOLSA not NSS times the order)
// is refused, as text and as cache, instead of loading a model that writes
// past its state vector when it runs.
#include <fcntl.h>
#include <sys/stat.h>

#include <cfenv>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/cegh_model.h"
#include "core/errors.h"
#include "testutil.h"

using namespace tamboril;
using testutil::ReadFile;
using testutil::SourcePath;
using testutil::TempDir;
using testutil::WriteFile;
using M = TModeloSintetizadorCEGH;

namespace {

void SetMTime(const std::string& name, time_t seconds) {
  const struct timespec ts[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), ts, 0), 0) << name;
}

void PutF64(std::string& bytes, size_t at, double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  for (int k = 0; k < 8; ++k) bytes[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

// The order-1 model of two series "Temp" and "Caudal" that identify wrote
// for the fuzz corpus; its cache begins with 24 bytes of counts, then the
// name "Temp" (4 + 4 bytes), then the scale and offset of series 1, step 1.
const size_t kScale1 = 32, kOffset1 = 40;

struct Damage {
  const char* what;
  std::function<void(std::string&)> spoil;
};

}  // namespace

TEST(TModeloCEGHCacheDamage, DecodingBeyondTheDoubleRangeSetsTheCacheAside) {
  const std::string text = ReadFile(SourcePath("fuzz/corpus/model_text/identify_o1"));
  ASSERT_FALSE(text.empty());
  const Damage cases[] = {
      {"scale near the largest double", [](std::string& b) { PutF64(b, kScale1, 1e306); }},
      {"offset at the largest double",
       [](std::string& b) {
         PutF64(b, kScale1, 1e304);
         PutF64(b, kOffset1, 1.7e308);
       }},
      {"the fuzzer's input",
       [](std::string& b) { b = ReadFile(SourcePath("fuzz/corpus/model_cache/crash_decode_overflow.bin")); }},
  };
  TempDir dir;
  const std::string name = dir.file("m.txt"), cache = dir.file("m.bin");
  WriteFile(name, text);
  SetMTime(name, 1577836800);  // 2020-01-01, the date the cache records
  ClearFloatingPoint();
  const M fromText = M::LoadFromFile(name);
  const std::string whole = ReadFile(cache);
  ASSERT_GT(whole.size(), kOffset1 + 8);

  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = whole;
    c.spoil(bytes);
    ASSERT_FALSE(bytes.empty());
    WriteFile(cache, bytes);
    ClearFloatingPoint();
    M direct;
    try {
      direct.ReadCache(cache);
      ADD_FAILURE() << "a cache decoding to an infinity was read";
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find("valor real no finito en el cache"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0);

    // Beside a sound text the damaged cache is set aside: the text's model
    // comes back and the cache is written again whole.
    SetMTime(name, 1577836800);  // 2020-01-01
    SetMTime(cache, 1577836801);
    ClearFloatingPoint();
    const M m = M::LoadFromFile(name);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0);
    ASSERT_EQ(m.NSS, fromText.NSS);
    ASSERT_EQ(m.NPP, fromText.NPP);
    for (int32_t i = 0; i < m.NSS; ++i)
      for (int32_t j = 0; j < m.NPP; ++j) {
        const TVectR& x = m.Deformers[i][j].Samples();
        const TVectR& y = fromText.Deformers[i][j].Samples();
        ASSERT_EQ(x.Count(), y.Count());
        for (int32_t k = 1; k <= x.Count(); ++k) EXPECT_EQ(x[k], y[k]);
      }
    EXPECT_EQ(ReadFile(cache), whole);
  }
}

TEST(TModeloCEGHDamage, FilterWidthNotAMultipleOfTheSeriesIsRefused) {
  const std::string text = ReadFile(SourcePath("fuzz/corpus/model_text/ncolsa_not_multiple_of_nss"));
  ASSERT_NE(text.find("NCOLSA\t1"), std::string::npos);
  TempDir dir;
  const std::string name = dir.file("m.txt"), cache = dir.file("m.bin");
  WriteFile(name, text);
  EXPECT_THROW_MSG(M::LoadFromFile(name), Exception, "Archivo CEGH " + name + ": NCOLSA 1 no es m\xFAltiplo de NSS 2");
  EXPECT_FALSE(testutil::Exists(cache));

  // The same model made sound (NCOLSA 2 = NSS, order 1) loads and runs; its
  // cache with NCOLSA patched to 3 is refused and set aside.
  std::string sound = text;
  sound.replace(sound.find("NCOLSA\t1"), 8, "NCOLSA\t2");
  for (const char* row : {"|\t0.5\t|", "|\t0\t|"}) {
    const size_t at = sound.find(row);
    ASSERT_NE(at, std::string::npos);
    sound.insert(at + std::strlen(row) - 1, "0.25\t");
  }
  WriteFile(name, sound);
  const M m = M::LoadFromFile(name);
  ASSERT_EQ(m.A->ColCount(), 2);
  EXPECT_EQ(m.Order, 1);
  std::string bytes = ReadFile(cache);
  // Counts (24 bytes), then per series a name and one step of two points
  // (4 + 3 + 8 + 8 + 4 and 4 + 3 + 8 + 8 + 4), the filter count, NFRBG, NCOLSA.
  const size_t ncolsaAt = 24 + 27 + 27 + 4 + 4;
  ASSERT_EQ(bytes[ncolsaAt], '\x02');
  bytes[ncolsaAt] = '\x03';
  WriteFile(cache, bytes);
  M direct;
  try {
    direct.ReadCache(cache);
    ADD_FAILURE() << "a cache with NCOLSA 3 for 2 series was read";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("NCOLSA 3 no es m\xFAltiplo de NSS 2"), std::string::npos)
        << e.what();
  }
}
