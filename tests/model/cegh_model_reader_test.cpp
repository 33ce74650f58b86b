// The CEGH synthesiser file reader, its older variants and its binary cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "model/cegh_model.h"
#include "core/errors.h"
#include "testutil.h"
#include "text/text_file.h"

using namespace tamboril;
using testutil::Lines;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;
using M = TModeloSintetizadorCEGH;

namespace {

void SetMTime(const std::string& name, int64_t seconds) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(seconds);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), ts, 0), 0) << name;
}

// Collects what is written to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(fileno(file_), 2);
  }
  ~StderrCapture() { Restore(); std::fclose(file_); }
  std::string Text() {
    Restore();
    std::string s;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    return s;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

Tf_ddp_VectDeMuestras Deformer(const std::vector<double>& values) {
  TVectR v(static_cast<int32_t>(values.size()));
  for (size_t k = 0; k < values.size(); ++k) v[static_cast<int32_t>(k) + 1] = values[k];
  return Tf_ddp_VectDeMuestras(std::move(v), 0, nullptr);
}

// A model with 2 series, 4 steps, 6 points, order `order`, 2 noise sources,
// two reduced variables; nfilters 0 gives a fixed filter. Every deformer
// value has three decimals, so the text keeps it exactly.
M TestModel(int order, int nfilters) {
  const int nss = 2, npp = 4, npfd = 6, ncols = nss * order;
  auto m = M::CreateEmpty(nss, {"Caudal", "Lluvia"}, order, npp, npfd, 168, 2);
  for (int i = 0; i < nss; ++i)
    for (int j = 0; j < npp; ++j) {
      std::vector<double> v;
      for (int k = 0; k < npfd; ++k) v.push_back(-7.5 + 1.25 * k * k + 0.125 * j + 3 * i);
      m.Deformers[static_cast<size_t>(i)][static_cast<size_t>(j)] = Deformer(v);
    }
  auto filter = [&](int f, std::unique_ptr<TMatR>& a, std::unique_ptr<TMatR>& b) {
    a = std::make_unique<TMatR>(nss, ncols);
    b = std::make_unique<TMatR>(nss, 2);
    for (int i = 1; i <= nss; ++i) {
      for (int c = 1; c <= ncols; ++c) a->Set(i, c, 0.1 * (i + c) - 0.37 * f + 1.0 / 3);
      for (int c = 1; c <= 2; ++c) b->Set(i, c, i >= c ? 0.7 / (i + c) + f : 0);
    }
  };
  if (nfilters == 0) {
    filter(0, m.A, m.B);
  } else {
    for (int f = 0; f < nfilters; ++f) {
      m.As.emplace_back();
      m.Bs.emplace_back();
      filter(f, m.As.back(), m.Bs.back());
    }
  }
  m.Reducer->Set(1, 1, 1);
  m.Reducer->Set(2, 2, 1);
  m.Reducer->Set(2, ncols, 0.5);
  m.nd = {3, 5};
  m.probs = {{0.25, 0.5, 0.25}, {0.2, 0.2, 0.2, 0.2, 0.2}};
  m.ReducedNames = {"X1", "X2"};
  return m;
}

std::string ModelText(const M& m) {
  TempDir d;
  m.WriteToFile(d.file("m.txt"), 8, 3);
  return ReadFile(d.file("m.txt"));
}

void ExpectMatrixNear(const TMatR* a, const TMatR* b, double tol, const char* what) {
  ASSERT_TRUE(a && b) << what;
  ASSERT_EQ(a->RowCount(), b->RowCount()) << what;
  ASSERT_EQ(a->ColCount(), b->ColCount()) << what;
  for (int i = 1; i <= a->RowCount(); ++i)
    for (int j = 1; j <= a->ColCount(); ++j) EXPECT_NEAR(a->Get(i, j), b->Get(i, j), tol) << what << i << "," << j;
}

// Compares a loaded model with the one it was written from; deformer values
// within `deformerTol` steps of their quantisation (0 = exact).
void ExpectSameModel(const M& got, const M& want, double deformerSteps) {
  EXPECT_EQ(got.NSS, want.NSS);
  EXPECT_EQ(got.Order, want.Order);
  EXPECT_EQ(got.DurPasoSorteo, want.DurPasoSorteo);
  EXPECT_EQ(got.SeriesNames, want.SeriesNames);
  ASSERT_EQ(got.Deformers.size(), want.Deformers.size());
  for (size_t i = 0; i < want.Deformers.size(); ++i) {
    ASSERT_EQ(got.Deformers[i].size(), want.Deformers[i].size());
    for (size_t j = 0; j < want.Deformers[i].size(); ++j) {
      const TVectR& g = got.Deformers[i][j].Samples();
      const TVectR& w = want.Deformers[i][j].Samples();
      ASSERT_EQ(g.Count(), w.Count());
      const double step = (w.Get(w.Count()) - w.Get(1)) / 65000;
      for (int k = 1; k <= w.Count(); ++k)
        EXPECT_NEAR(g.Get(k), w.Get(k), deformerSteps * step + 1e-12) << i << "," << j << "," << k;
    }
  }
  EXPECT_EQ(static_cast<bool>(got.A), static_cast<bool>(want.A));
  if (want.A) {
    ExpectMatrixNear(got.A.get(), want.A.get(), 1e-13, "A");
    ExpectMatrixNear(got.B.get(), want.B.get(), 1e-13, "B");
  }
  ASSERT_EQ(got.As.size(), want.As.size());
  for (size_t k = 0; k < want.As.size(); ++k) {
    ExpectMatrixNear(got.As[k].get(), want.As[k].get(), 1e-13, "As");
    ExpectMatrixNear(got.Bs[k].get(), want.Bs[k].get(), 1e-13, "Bs");
  }
  EXPECT_EQ(got.nVE, want.nVE);
  if (want.nVE > 0) {
    ExpectMatrixNear(got.Reducer.get(), want.Reducer.get(), 0, "Reducer");
    EXPECT_EQ(got.nd, want.nd);
    EXPECT_EQ(got.probs, want.probs);
    EXPECT_EQ(got.ReducedNames, want.ReducedNames);
    ASSERT_TRUE(got.Amplifier);
    EXPECT_EQ(got.Amplifier->RowCount(), want.Reducer->ColCount());
  }
}

// Replaces the line that starts with `prefix` (or removes it when `with`
// is null).
std::string EditLine(const std::string& text, const std::string& prefix, const char* with) {
  std::vector<std::string> out;
  bool done = false;
  for (const auto& l : Lines(text)) {
    if (!done && l.rfind(prefix, 0) == 0) {
      done = true;
      if (with) out.push_back(with);
      continue;
    }
    out.push_back(l);
  }
  EXPECT_TRUE(done) << prefix;
  return Join(out);
}

std::string UpToLine(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : Lines(text)) {
    if (l.rfind(prefix, 0) == 0) break;
    out.push_back(l);
  }
  return Join(out);
}

const int64_t kT0 = 1700000000;  // an ordinary moment well after 2013

// Puts `dur` into field 6 (DurPasoSorteo) of a cache, so that a later load
// shows whether it came from the cache.
void PatchCacheDuration(const std::string& cache, int32_t dur) {
  std::string b = ReadFile(cache);
  ASSERT_GT(b.size(), 24u);
  for (int k = 0; k < 4; ++k) b[20 + k] = static_cast<char>((static_cast<uint32_t>(dur) >> (8 * k)) & 0xFF);
  WriteFile(cache, b);
}

}  // namespace

TEST(TModeloCEGHReader, WrittenModelsReadBack) {
  for (int nfilters : {0, 3}) {
    TempDir dir;
    const M want = TestModel(2, nfilters);
    want.WriteToFile(dir.file("m.txt"), 8, 3);
    const M got = M::LoadFromFile(dir.file("m.txt"));
    EXPECT_EQ(got.FormatVersion, 2);
    ExpectSameModel(got, want, 0);
    EXPECT_FALSE(got.Raux);
    EXPECT_EQ(got.nRaux, 0);
    EXPECT_EQ(got.NPP, 4);
    // Amplifier of the reducer rows (1,0,0,0) and (0,1,0,0.5).
    EXPECT_EQ(got.Amplifier->Get(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(got.Amplifier->Get(4, 2), 0.5 / 1.25);
  }
}

TEST(TModeloCEGHReader, VariantsAndOptionalSections) {
  const std::string order1 = ModelText(TestModel(1, 0));
  const std::string order2 = ModelText(TestModel(2, 0));
  // Older files: no version line and no NCOLSA line (one filter, order 1).
  std::string old = EditLine(EditLine(EditLine(order1, "VERSION_FORMATO_CEGH", nullptr), "NFILTROS", nullptr),
                             "NCOLSA", nullptr);
  const std::string raux = "<+Raux>\r\nnVE\t2\r\n1 2 3 4\r\n5;6,7\t8\r\n";
  struct Case {
    const char* what;
    std::string text;
    int version, order, nve, nraux;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"old format", old, 0, 1, 2, 0, {"Caudal", "Lluvia"}},
      {"ends after the filters", UpToLine(order2, "nVE"), 2, 2, 0, 0, {"Caudal", "Lluvia"}},
      {"Raux section", order2 + raux, 2, 2, 2, 2, {"Caudal", "Lluvia"}},
      {"Raux after blank lines", order2 + "\r\n\r\n" + raux, 2, 2, 2, 2, {"Caudal", "Lluvia"}},
      {"other line after the reducer", order2 + "FIN\r\n" + raux + "basura", 2, 2, 2, 0, {"Caudal", "Lluvia"}},
      {"names cut at a separator",
       EditLine(EditLine(order2, "serie1", "serie1\tRio Negro"), "serie2", "serie2\tLluvia,total;mm"), 2, 2, 2, 0,
       {"Rio", "Lluvia"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.file("m.txt"), c.text);
    const M m = M::LoadFromFile(dir.file("m.txt"));
    EXPECT_EQ(m.FormatVersion, c.version) << c.what;
    EXPECT_EQ(m.Order, c.order) << c.what;
    ASSERT_TRUE(m.A) << c.what;
    EXPECT_EQ(m.A->ColCount(), 2 * c.order) << c.what;
    EXPECT_EQ(m.nVE, c.nve) << c.what;
    EXPECT_EQ(static_cast<bool>(m.Reducer), c.nve > 0) << c.what;
    EXPECT_EQ(m.nRaux, c.nraux) << c.what;
    EXPECT_EQ(m.SeriesNames, c.names) << c.what;
    if (c.nraux == 2) {
      for (int v = 1; v <= 2; ++v)
        for (int col = 1; col <= 4; ++col) EXPECT_EQ(m.Raux->Get(v, col), 4.0 * (v - 1) + col) << c.what;
    }
  }
}

TEST(TModeloCEGHReader, FailuresCarryTheirMessages) {
  const std::string text = ModelText(TestModel(2, 0));
  TempDir dir;
  const std::string name = dir.file("m.txt");
  EXPECT_THROW_MSG(M::LoadFromFile(name), Exception, "Datos sintetizador, NO Encuentro el archivo:" + name);

  struct Case {
    const char* what;
    std::string text;
    std::string message;  // exact, or a prefix when `prefix`
    bool prefix;
  };
  const std::string f = "Archivo CEGH " + name + ": ";
  const std::vector<Case> cases = {
      {"one-point discretisation",
       EditLine(text, "nd2", "nd2\t1\tX2\t0\t1\t0\t0.5\tEstadoInicial\t0"),
       "Error!. El m\xEDnimo valor para una discretizaci\xF3n de una variable de estado es 2 CEGH: " + name +
           ", variable: X2",
       false},
      {"Raux count without nVE", text + "<+Raux>\r\nfilas\t2\r\n", "NextParam( nVE ) Le\xED: filas y s:2", false},
      {"not a number", EditLine(text, "NSS\t2", "NSS\tdos"), "\"dos\" is an invalid integer", false},
      {"zero-norm reducer row", EditLine(text, "nd1", "nd1\t3\tX1\t0\t0\t0\t0\tEstadoInicial\t0"),
       "Error de modelo CEGH, la fila: 1 del redutor de estado tiene norma nula.", false},
      // Counts that no file of this size could fill fail before allocating.
      {"huge NSS", EditLine(text, "NSS\t2", "NSS\t2000000000"), f + "las funciones deformantes declara", true},
      {"huge NPP", EditLine(text, "NPP", "NPP\t2000000000"), f + "las funciones deformantes declara", true},
      {"huge NCOLSA", EditLine(text, "NCOLSA", "NCOLSA\t1000000000"), f + "el filtro lineal declara", true},
      {"huge nVE", EditLine(text, "nVE", "nVE\t1000000000"), f + "el reductor de estado declara", true},
      {"huge nd", EditLine(text, "nd1", "nd1\t2000000000\tX1"), f + "nd declara", true},
      {"huge Raux", text + "<+Raux>\r\nnVE\t900000000\r\n", f + "Raux declara", true},
      {"huge NFILTROS", EditLine(text, "NFILTROS", "NFILTROS: \t2000000000"), f + "NFILTROS declara", true},
      {"zero NPFD", EditLine(text, "NPFD", "NPFD\t0"), f + "valor inv\xE1lido de NPFD: 0", false},
      {"negative NPP", EditLine(text, "NPP", "NPP\t-4"), f + "valor inv\xE1lido de NPP: -4", false},
      {"zero NSS", EditLine(text, "NSS\t2", "NSS\t0"), f + "valor inv\xE1lido de NSS: 0", false},
      {"zero filters", EditLine(text, "NFILTROS", "NFILTROS: \t0"), f + "valor inv\xE1lido de NFILTROS: 0", false},
      {"negative nVE", EditLine(text, "nVE", "nVE\t-1"), f + "valor inv\xE1lido de nVE: -1", false},
      {"negative NFRBG", EditLine(text, "NFRBG", "NFRBG\t-2"), f + "valor inv\xE1lido de NFRBG: -2", false},
  };
  for (const auto& c : cases) {
    WriteFile(name, c.text);
    try {
      M::LoadFromFile(name);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const Exception& e) {
      const std::string msg = e.what();
      if (c.prefix)
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << c.what;
      else
        EXPECT_EQ(msg, c.message) << c.what;
    }
    EXPECT_FALSE(testutil::Exists(dir.file("m.bin"))) << c.what << ": a failed read wrote a cache";
  }
}

TEST(TModeloCEGHReader, PerStepFiltersOfDifferentShapesAreRejected) {
  std::string text = ModelText(TestModel(1, 2));
  // Make the second section's B one column wider.
  const size_t first = text.find("NFRBG\t2");
  const size_t second = text.find("NFRBG\t2", first + 1);
  ASSERT_NE(second, std::string::npos);
  text.replace(second, 7, "NFRBG\t3");
  TempDir dir;
  WriteFile(dir.file("m.txt"), text);
  EXPECT_THROW_MSG(M::LoadFromFile(dir.file("m.txt")), Exception,
                   "Archivo CEGH " + dir.file("m.txt") + ": el filtro lineal 2 no tiene las dimensiones del primero");
}

TEST(TModeloCEGHCache, CacheFileNames) {
  struct Case {
    const char* text;
    const char* cache;
  };
  const Case cases[] = {
      {"SintetizadorCEGH.txt", "SintetizadorCEGH.bin"},
      {"dir/m.tar.txt", "dir/m.tar.bin"},
      {"modelo", "modelo.bin"},
      {"m.", "m.bin"},
      {"datos.v2/modelo", "datos.v2/modelo.bin"},  // a dot of a directory does not count
      {"x.bin", "x.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(M::CacheFileName(c.text), c.cache) << c.text;
}

TEST(TModeloCEGHCache, SecondLoadReadsTheCache) {
  TempDir dir;
  const std::string name = dir.file("m.txt"), cache = dir.file("m.bin");
  const M want = TestModel(2, 3);
  WriteFile(name, ModelText(want) + "<+Raux>\r\nnVE\t2\r\n1.5 2 3 4\r\n5 6 7 -8.25\r\n");
  M first = M::LoadFromFile(name);
  ASSERT_TRUE(testutil::Exists(cache));
  // A mark only the cache holds shows where the second model came from.
  PatchCacheDuration(cache, 4321);
  M second = M::LoadFromFile(name);
  EXPECT_EQ(second.DurPasoSorteo, 4321);
  second.DurPasoSorteo = want.DurPasoSorteo;
  EXPECT_EQ(second.FormatVersion, 2);
  ExpectSameModel(second, want, 0.5);
  ASSERT_TRUE(second.Raux);
  ExpectMatrixNear(second.Raux.get(), first.Raux.get(), 0, "Raux");
  EXPECT_EQ(second.nRaux, 2);
  // The lowest point of every deformer comes back within half a step.
  for (size_t i = 0; i < want.Deformers.size(); ++i)
    for (size_t j = 0; j < want.Deformers[i].size(); ++j) {
      const TVectR& w = want.Deformers[i][j].Samples();
      const double step = (w.Get(w.Count()) - w.Get(1)) / 65000;
      EXPECT_LE(std::fabs(second.Deformers[i][j].Samples().Get(1) - w.Get(1)), 0.5 * step + 1e-12);
    }
  // Models loaded from the text and from the cache draw the same noise.
  TVectR r1 = first.NewNoiseVector(), r2 = second.NewNoiseVector();
  for (int n = 0; n < 50; ++n) {
    first.DrawNoise(r1);
    second.DrawNoise(r2);
    for (int k = 1; k <= r1.Count(); ++k) ASSERT_EQ(r1[k], r2[k]);
  }
}

TEST(TModeloCEGHCache, LayoutIsLittleEndianWithRoundedCodes) {
  // One deformer (0, 32.399, 65): scale 0.001, offset 32.5, codes -32500,
  // round(-101.0) = -101 and 32500.
  auto m = M::CreateEmpty(1, {"Q"}, 1, 1, 3, 24, 0);
  m.Deformers[0][0] = Deformer({0, 32.399, 65});
  m.A = std::make_unique<TMatR>(1, 1);
  m.A->Set(1, 1, 0.5);
  m.B = std::make_unique<TMatR>(1, 1);
  m.B->Set(1, 1, -2);
  TempDir dir;
  m.WriteToFile(dir.file("m.txt"), 8, 3);
  M::LoadFromFile(dir.file("m.txt"));
  const std::string b = ReadFile(dir.file("m.bin"));
  size_t p = 0;
  auto u = [&](int n) {
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b.at(p + static_cast<size_t>(k)));
    p += static_cast<size_t>(n);
    return v;
  };
  auto i32 = [&] { return static_cast<int32_t>(static_cast<uint32_t>(u(4))); };
  auto f64 = [&] {
    const uint64_t bits = u(8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  };
  EXPECT_EQ(i32(), -1);
  EXPECT_EQ(i32(), 2);
  EXPECT_EQ(i32(), 1);   // NSS
  EXPECT_EQ(i32(), 1);   // NPP
  EXPECT_EQ(i32(), 3);   // NPFD
  EXPECT_EQ(i32(), 24);  // DurPasoSorteo
  EXPECT_EQ(i32(), 1);
  EXPECT_EQ(b.substr(p, 1), "Q");
  p += 1;
  EXPECT_DOUBLE_EQ(f64(), 0.001);
  EXPECT_DOUBLE_EQ(f64(), 32.5);
  EXPECT_EQ(static_cast<int16_t>(u(2)), -32500);
  EXPECT_EQ(static_cast<int16_t>(u(2)), -101);
  EXPECT_EQ(static_cast<int16_t>(u(2)), 32500);
  EXPECT_EQ(i32(), 1);  // filter count
  EXPECT_EQ(i32(), 1);  // NFRBG
  EXPECT_EQ(i32(), 1);  // NCOLSA
  EXPECT_EQ(f64(), 0.5);
  EXPECT_EQ(f64(), -2.0);
  EXPECT_EQ(i32(), 0);  // nVE
  EXPECT_EQ(i32(), 0);  // Raux rows
  // Then the identity of the text it was made from.
  struct stat st;
  ASSERT_EQ(::stat(dir.file("m.txt").c_str(), &st), 0);
  EXPECT_EQ(b.substr(p, 8), "TBRLTXID");
  p += 8;
  EXPECT_EQ(u(8), static_cast<uint64_t>(st.st_dev));
  EXPECT_EQ(u(8), static_cast<uint64_t>(st.st_ino));
  EXPECT_EQ(u(8), static_cast<uint64_t>(st.st_size));
  EXPECT_EQ(u(8), static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec));
  EXPECT_EQ(p, b.size());
}

TEST(TModeloCEGHCache, OnlyAStrictlyNewerCacheAfter2013IsRead) {
  struct Case {
    const char* what;
    int64_t text, cache;
    bool fromCache;
  };
  const int64_t limit = kCacheMinModTimeSeconds;  // 2013-10-14 00:00 UTC
  const Case cases[] = {
      {"newer", kT0, kT0 + 1, true},
      {"same time", kT0, kT0, false},
      {"older", kT0, kT0 - 1, false},
      {"at the 2013 limit", limit - 100, limit, false},
      {"just after the 2013 limit", limit - 100, limit + 1, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string name = dir.file("m.txt"), cache = dir.file("m.bin");
    WriteFile(name, ModelText(TestModel(1, 0)));
    SetMTime(name, c.text);
    M::LoadFromFile(name);  // caches DurPasoSorteo 168 for this very text
    PatchCacheDuration(cache, 24);
    SetMTime(cache, c.cache);
    EXPECT_EQ(M::LoadFromFile(name).DurPasoSorteo, c.fromCache ? 24 : 168) << c.what;
    // An ignored cache was rewritten from the text, and is taken next time.
    if (!c.fromCache) {
      PatchCacheDuration(cache, 25);
      EXPECT_EQ(M::LoadFromFile(name).DurPasoSorteo, 25) << c.what;
    }
  }
}

// A cache is taken only for the very text it was made from. Each case ends
// with a cache newer than the text that holds another model than the text.
TEST(TModeloCEGHCache, ACacheOfAnotherTextIsNotTaken) {
  M older = TestModel(1, 0), newer = TestModel(1, 0);
  newer.DurPasoSorteo = 24;
  const std::string olderText = ModelText(older), newerText = ModelText(newer);
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> arrange;
    const char* load;
    int32_t want;
  };
  const Case cases[] = {
      // Re-identified while another process was loading it: the cache that
      // process wrote from the old text is newer than the new text.
      {"model replaced while it was loaded",
       [&](const TempDir& d) {
         WriteFile(d.file("M.txt"), olderText);
         M::LoadFromFile(d.file("M.txt"));
         newer.WriteToFile(d.file("M.txt"), 8, 3);
         SetMTime(d.file("M.txt"), kT0);
         SetMTime(d.file("M.bin"), kT0 + 1);
       },
       "M.txt", 24},
      // Two models whose names differ only in the extension share M.bin.
      {"M.txt and M.dat",
       [&](const TempDir& d) {
         WriteFile(d.file("M.txt"), olderText);
         WriteFile(d.file("M.dat"), newerText);
         SetMTime(d.file("M.dat"), kT0);
         M::LoadFromFile(d.file("M.txt"));
       },
       "M.dat", 24},
      // An older model restored with cp -p under the name of a newer one
      // keeps its file (inode) and gets back its older date.
      {"older model restored with cp -p",
       [&](const TempDir& d) {
         WriteFile(d.file("copia.txt"), olderText);
         SetMTime(d.file("copia.txt"), kT0);
         WriteFile(d.file("M.txt"), newerText);
         M::LoadFromFile(d.file("M.txt"));
         ASSERT_EQ(std::system(("cp -p '" + d.file("copia.txt") + "' '" + d.file("M.txt") + "'").c_str()), 0);
       },
       "M.txt", 168},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.arrange(dir);
    int64_t tText = 0, tCache = 0;
    ASSERT_TRUE(FileModTime(dir.file(c.load), tText) && FileModTime(dir.file("M.bin"), tCache));
    ASSERT_GT(tCache, tText);  // the old rule would have taken the cache
    EXPECT_EQ(M::LoadFromFile(dir.file(c.load)).DurPasoSorteo, c.want);
    // The cache now belongs to this text and is taken for it.
    PatchCacheDuration(dir.file("M.bin"), 7);
    EXPECT_EQ(M::LoadFromFile(dir.file(c.load)).DurPasoSorteo, 7);
  }
}

TEST(TModeloCEGHCache, TruncatedOrInconsistentCacheIsSetAside) {
  TempDir dir;
  const std::string name = dir.file("m.txt"), cache = dir.file("m.bin");
  WriteFile(name, ModelText(TestModel(2, 2)) + "<+Raux>\r\nnVE\t1\r\n1 2 3 4\r\n");
  SetMTime(name, kT0);  // the date the cache records
  const M fromText = M::LoadFromFile(name);
  const std::string whole = ReadFile(cache);
  ASSERT_GT(whole.size(), 100u);

  std::vector<std::string> spoilt;
  // Cut anywhere in its fields (the 40 bytes of the text's identity that
  // follow them are not needed to read it).
  for (size_t n = 0; n < whole.size() - 40; ++n) spoilt.push_back(whole.substr(0, n));
  std::string hugeNss = whole;
  hugeNss[8] = hugeNss[9] = hugeNss[10] = '\xFF';
  hugeNss[11] = '\x7F';  // NSS 2^31 - 1
  spoilt.push_back(hugeNss);
  std::string hugeNpfd = whole;
  hugeNpfd[16] = hugeNpfd[17] = hugeNpfd[18] = '\xFF';
  hugeNpfd[19] = '\x7F';
  spoilt.push_back(hugeNpfd);

  StderrCapture err;
  for (size_t k = 0; k < spoilt.size(); ++k) {
    WriteFile(cache, spoilt[k]);
    M direct;
    EXPECT_THROW(direct.ReadCache(cache), Exception) << k;
    SetMTime(name, kT0);
    SetMTime(cache, kT0 + 1);
    const M m = M::LoadFromFile(name);
    ExpectSameModel(m, fromText, 0);
    ASSERT_EQ(m.nRaux, 1);
    // The cache was rewritten whole from the text.
    EXPECT_EQ(ReadFile(cache), whole) << k;
  }
  const std::string warnings = err.Text();
  EXPECT_NE(warnings.find("Aviso: se descarta el cache " + cache), std::string::npos);
}

TEST(TModeloCEGHCache, TruncatedTextFailsCleanlyOrLoads) {
  const M full = TestModel(2, 2);
  const std::string text = ModelText(full) + "<+Raux>\r\nnVE\t1\r\n1 2 3 4\r\n";
  const auto lines = Lines(text);
  TempDir dir;
  const std::string name = dir.file("m.txt"), cache = dir.file("m.bin");
  // At every line: a load must be the model the lines describe.
  int loads = 0;
  for (size_t n = 0; n <= lines.size(); ++n) {
    std::remove(cache.c_str());
    WriteFile(name, Join(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(n))));
    try {
      const M m = M::LoadFromFile(name);
      ++loads;
      EXPECT_EQ(m.NSS, full.NSS);
      ASSERT_EQ(m.As.size(), 2u);
      ExpectMatrixNear(m.As[1].get(), full.As[1].get(), 1e-13, "As");
      EXPECT_TRUE(m.nVE == 0 || m.nVE == 2) << n;
    } catch (const Exception&) {
    }
  }
  EXPECT_GE(loads, 3);  // after the filters, after the reducer, whole
  // At every byte: a clean failure or a load, never a crash.
  for (size_t n = 0; n <= text.size(); ++n) {
    std::remove(cache.c_str());
    WriteFile(name, text.substr(0, n));
    try {
      M::LoadFromFile(name);
    } catch (const Exception&) {
    }
  }
}

TEST(TModeloCEGHCache, UnwritableCacheDoesNotFailTheLoad) {
  TempDir dir;
  const M want = TestModel(1, 0);
  // The cache's name is taken by a directory: nothing can replace it.
  const std::string name = dir.file("a.txt");
  WriteFile(name, ModelText(want));
  ASSERT_EQ(::mkdir(dir.file("a.bin").c_str(), 0755), 0);
  {
    StderrCapture err;
    ExpectSameModel(M::LoadFromFile(name), want, 0);
    EXPECT_NE(err.Text().find("Aviso: no se pudo escribir el cache " + dir.file("a.bin")), std::string::npos);
  }
  // A read-only directory (not read-only for the superuser).
  if (::geteuid() != 0) {
    const std::string ro = dir.file("ro");
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    WriteFile(ro + "/m.txt", ModelText(want));
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    StderrCapture err;
    ExpectSameModel(M::LoadFromFile(ro + "/m.txt"), want, 0);
    EXPECT_NE(err.Text().find("Aviso: no se pudo escribir el cache " + ro + "/m.bin"), std::string::npos);
    ::chmod(ro.c_str(), 0755);
  }
  // A text named *.bin is its own cache's name: it is read and left as it is.
  const std::string bin = dir.file("m.bin");
  WriteFile(bin, ModelText(want));
  const std::string before = ReadFile(bin);
  ExpectSameModel(M::LoadFromFile(bin), want, 0);
  EXPECT_EQ(ReadFile(bin), before);
}

TEST(TModeloCEGHCache, MissingFiles) {
  TempDir dir;
  M m;
  EXPECT_THROW_MSG(m.ReadCache(dir.file("x.bin")), Exception, "Datos sintetizador, NO Encuentro el archivo:" + dir.file("x.bin"));
  // A cache alone, without its text, does not make a model.
  WriteFile(dir.file("m.txt"), ModelText(TestModel(1, 0)));
  M::LoadFromFile(dir.file("m.txt"));
  std::remove(dir.file("m.txt").c_str());
  EXPECT_THROW_MSG(M::LoadFromFile(dir.file("m.txt")), Exception,
                   "Datos sintetizador, NO Encuentro el archivo:" + dir.file("m.txt"));
}
