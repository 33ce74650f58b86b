// Reader of the CEGH synthesiser file, and the choice between the text and
// its binary cache.
//
// Layout read (the writer's, plus two older variants and two optional parts):
//   [VERSION_FORMATO_CEGH:<TAB>v]         absent in version 0 files
//   <+FUNCIONES DEFORMANTES>
//   NSS / NPP / NPFD / DurPasoSorteo lines (second token of each)
//   per series: "serieI<TAB>name" (name = first word), the level header,
//               NPP lines "paso: <TAB>j v1 .. vNPFD"; an empty line between
//   empty line
//   [NFILTROS: <TAB>n]                    only when v > 0; otherwise one filter
//   n filter sections:
//     <+FILTRO LINEAL> / NFRBG n / NSS n / [NCOLSA n] / Filtro A / header
//     NSS rows "serie: i | A(i,1..NCOLSA) | B(i,1..NFRBG) |" / empty line
//     (without the NCOLSA line, NCOLSA = NSS)
//   [nVE n, then per variable "ndV nd name reducer... EstadoInicial 0" and
//    "probs p1 .. pnd"]                   absent when the file ends first
//   [<+Raux> / "nVE n" / n rows of NCOLSA reals]; any other line ends the read
//
// Every real passes through the expression evaluator. Tokens are separated
// by TAB, LF, CR, space, comma and semicolon. Counts are checked against
// the size of the file before anything is allocated for them, so a hostile
// header fails with a clear message instead of exhausting memory.
//
// After a successful read of the text the binary cache is written beside it
// (model/cegh_model_cache.cpp) with the identity of the text as it was
// opened; a later load reads the cache when it is strictly newer than the
// text and than 2013-10-14 00:00 and records that very text (same device,
// inode, size and modification time). A text read from a pipe has no cache.
#include <sys/stat.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "model/cegh_model.h"
#include "core/errors.h"
#include "text/tokens.h"
#include "text/number_format.h"
#include "text/report.h"
#include "text/expression.h"
#include "text/text_file.h"
#include "core/thread_pool.h"

namespace tamboril {

namespace {

const char* const kMsgNoFile = "Datos sintetizador, NO Encuentro el archivo:";
// rs_errordimdiscretizacion_vare
const char* const kMsgDiscretisation =
    "Error!. El m\xEDnimo valor para una discretizaci\xF3n de una variable de estado es 2";

// A line consumed token by token with the rules of NextToken / NextInt /
// NextFloat, but moving a cursor instead of erasing the front of the text,
// so a row of many values is read in linear time.
class TLineCursor {
 public:
  explicit TLineCursor(std::string line) : s_(std::move(line)) {}
  std::string_view Token() {
    // An offset, not a view, is kept: the cursor is moved around by value.
    std::string_view rest = std::string_view(s_).substr(p_);
    const std::string_view token = NextTokenView(rest);
    p_ = s_.size() - rest.size();
    return token;
  }
  void Drop(int count = 1) {
    for (int k = 0; k < count; ++k) Token();
  }
  int32_t Int() { return StrToInt(Token()); }
  double Float() {
    const double v = EvalToReal(Token());
    if (!std::isfinite(v)) CheckFinite(v);
    return v;
  }

 private:
  std::string s_;
  size_t p_ = 0;
};

class TTextModelReader {
 public:
  TTextModelReader(TTextReader& r, const std::string& fileName, TThreadPool& pool)
      : r_(r), file_(fileName), pool_(pool) {
    // A file of S bytes holds at most S / 2 + 1 numbers (a character and a
    // separator each). A pipe's size is not known: what its header
    // declares is allocated.
    maxNumbers_ = r.SizeKnown() ? static_cast<int64_t>(r.Size()) / 2 + 1 : INT64_MAX;
  }
  void Read(TModeloSintetizadorCEGH& m);

 private:
  void CheckCount(const char* what, int64_t value, int64_t min) const {
    if (value < min)
      throw Exception("Archivo CEGH " + file_ + ": valor inv\xE1lido de " + what + ": " + FormatInt(value));
  }
  // In double precision: a product of 32-bit counts cannot overflow it.
  void CheckFits(const char* what, double numbers) const {
    if (numbers > static_cast<double>(maxNumbers_))
      throw Exception("Archivo CEGH " + file_ + ": " + what + " declara " + FormatGeneral(numbers, 15) +
                      " valores, m\xE1s de los que caben en el archivo (" +
                      FormatInt(static_cast<int64_t>(r_.Size())) + " bytes)");
  }
  TLineCursor Line() { return TLineCursor(r_.ReadLine()); }
  void ReadFilterSection(int32_t NSS, std::unique_ptr<TMatR>& a, std::unique_ptr<TMatR>& b, int32_t& order);

  TTextReader& r_;
  const std::string& file_;
  TThreadPool& pool_;
  int64_t maxNumbers_ = 0;
  int32_t ncolsa_ = 0;  // of the last filter section read
  int32_t nfrbg_ = 0;
  int32_t sections_ = 0;
};

void TTextModelReader::ReadFilterSection(int32_t NSS, std::unique_ptr<TMatR>& a, std::unique_ptr<TMatR>& b,
                                         int32_t& order) {
  r_.ReadLine();  // <+FILTRO LINEAL>
  TLineCursor l = Line();
  l.Drop();
  const int32_t nfrbg = l.Int();
  r_.ReadLine();  // the NSS line: the model's NSS is used
  std::string s = r_.ReadNonEmptyLine();
  int32_t ncolsa;
  if (s.find("NCOLSA") != std::string::npos) {
    TLineCursor c(std::move(s));
    c.Drop();
    ncolsa = c.Int();
    r_.ReadNonEmptyLine();  // Filtro A
  } else {
    ncolsa = NSS;  // older files: no NCOLSA line, order 1; s was "Filtro A"
  }
  r_.ReadLine();  // column header
  CheckCount("NFRBG", nfrbg, 0);
  CheckCount("NCOLSA", ncolsa, 1);
  // The state holds Order lags of every series: NCOLSA = NSS * Order, as
  // the writer puts it. Any other width would make the filter read and
  // shift past its state vector.
  if (ncolsa % NSS != 0)
    throw Exception("Archivo CEGH " + file_ + ": NCOLSA " + FormatInt(ncolsa) + " no es m\xFAltiplo de NSS " +
                    FormatInt(NSS));
  CheckFits("el filtro lineal", NSS * (static_cast<double>(ncolsa) + nfrbg));
  // Every filter of a model drives the same state and noise vectors.
  if (sections_ > 0 && (ncolsa != ncolsa_ || nfrbg != nfrbg_))
    throw Exception("Archivo CEGH " + file_ + ": el filtro lineal " + FormatInt(sections_ + 1) +
                    " no tiene las dimensiones del primero");
  ++sections_;
  a = std::make_unique<TMatR>(NSS, ncolsa);
  b = std::make_unique<TMatR>(NSS, nfrbg);
  order = ncolsa / NSS;
  for (int32_t i = 1; i <= NSS; ++i) {
    TLineCursor row = Line();
    row.Drop(3);  // "serie:", i, "|"
    for (int32_t c = 1; c <= ncolsa; ++c) a->At(i, c) = row.Float();
    row.Drop();  // "|"
    for (int32_t c = 1; c <= nfrbg; ++c) b->At(i, c) = row.Float();
  }
  r_.ReadLine();  // empty line after the section
  ncolsa_ = ncolsa;
  nfrbg_ = nfrbg;
}

void TTextModelReader::Read(TModeloSintetizadorCEGH& m) {
  m.Gaussian = std::make_unique<Tf_ddp_GaussianaNormal>(nullptr, 31);
  m.SeriesNames.clear();

  std::string first = r_.ReadLine();
  if (first.find("VERSION_FORMATO_CEGH") != std::string::npos) {
    TLineCursor c(std::move(first));
    c.Drop();
    m.FormatVersion = c.Int();
    r_.ReadLine();  // <+FUNCIONES DEFORMANTES>
  } else {
    m.FormatVersion = 0;
  }
  int32_t* counts[4] = {&m.NSS, &m.NPP, nullptr, &m.DurPasoSorteo};
  int32_t npfd = 0;
  counts[2] = &npfd;
  for (int32_t* target : counts) {
    TLineCursor c = Line();
    c.Drop();
    *target = c.Int();
  }
  CheckCount("NSS", m.NSS, 1);
  CheckCount("NPP", m.NPP, 1);
  CheckCount("NPFD", npfd, 1);
  CheckFits("las funciones deformantes", static_cast<double>(m.NSS) * m.NPP * npfd);

  m.Deformers.clear();
  m.Deformers.reserve(static_cast<size_t>(m.NSS));
  for (int32_t i = 1; i <= m.NSS; ++i) {
    TLineCursor head(r_.ReadNonEmptyLine());
    head.Drop();
    m.SeriesNames.emplace_back(head.Token());
    r_.ReadLine();  // probability levels
    auto& row = m.Deformers.emplace_back();
    row.reserve(static_cast<size_t>(m.NPP));
    // The series' lines are read one after another, their numbers
    // converted on the thread pool, and the results taken in line order:
    // the first failure (of reading a line, converting it, or building its
    // deformer) is the one a line-by-line read meets first.
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(m.NPP));
    std::exception_ptr readError;
    try {
      for (int32_t j = 1; j <= m.NPP; ++j) lines.push_back(r_.ReadLine());
    } catch (const Exception&) {
      readError = std::current_exception();
    }
    std::vector<TVectR> values(lines.size());
    std::vector<std::exception_ptr> errors(lines.size());
    constexpr size_t kLinesPerTask = 8;
    ParallelFor(pool_, static_cast<int64_t>((lines.size() + kLinesPerTask - 1) / kLinesPerTask), [&](int64_t t) {
      const size_t j0 = static_cast<size_t>(t) * kLinesPerTask;
      for (size_t j = j0; j < std::min(lines.size(), j0 + kLinesPerTask); ++j) {
        try {
          TLineCursor l(std::move(lines[j]));
          l.Drop(2);
          TVectR v(npfd);
          double* x = v.Data();
          for (int32_t k = 0; k < npfd; ++k) x[k] = l.Float();
          values[j] = std::move(v);
        } catch (...) {
          errors[j] = std::current_exception();
        }
      }
    });
    for (size_t j = 0; j < values.size(); ++j) {
      if (errors[j]) std::rethrow_exception(errors[j]);
      row.emplace_back(std::move(values[j]), 0, nullptr);
    }
    if (readError) std::rethrow_exception(readError);
  }
  r_.ReadLine();  // empty line after the last block

  int32_t nfilters = 1;
  if (m.FormatVersion > 0) {
    TLineCursor c = Line();
    c.Drop();
    nfilters = c.Int();
    CheckCount("NFILTROS", nfilters, 1);
    CheckFits("NFILTROS", nfilters);
  }
  if (nfilters == 1) {
    ReadFilterSection(m.NSS, m.A, m.B, m.Order);
  } else {
    m.As.clear();
    m.Bs.clear();
    m.As.reserve(static_cast<size_t>(nfilters));
    m.Bs.reserve(static_cast<size_t>(nfilters));
    for (int32_t k = 0; k < nfilters; ++k) {
      std::unique_ptr<TMatR> a, b;
      ReadFilterSection(m.NSS, a, b, m.Order);
      m.As.push_back(std::move(a));
      m.Bs.push_back(std::move(b));
    }
  }
  const int32_t ncolsa = ncolsa_;

  std::string s = r_.ReadNonEmptyLine();
  if (!r_.Eof()) {
    TLineCursor c(std::move(s));
    c.Drop();
    const int32_t nve = c.Int();
    CheckCount("nVE", nve, 0);
    CheckFits("el reductor de estado", static_cast<double>(nve) * ncolsa);
    m.nVE = nve;
    m.Reducer = std::make_unique<TMatR>(nve, ncolsa);
    m.nd.assign(static_cast<size_t>(nve), 0);
    m.probs.assign(static_cast<size_t>(nve), TDAofNReal());
    m.ReducedNames.assign(static_cast<size_t>(nve), std::string());
    for (int32_t v = 1; v <= nve; ++v) {
      const size_t vi = static_cast<size_t>(v - 1);
      TLineCursor l = Line();
      l.Drop();
      const int32_t ndv = l.Int();
      if (ndv < 2)
        throw Exception(std::string(kMsgDiscretisation) + " CEGH: " + file_ + ", variable: " +
                        std::string(l.Token()));
      CheckFits("nd", ndv);
      m.nd[vi] = ndv;
      m.ReducedNames[vi] = std::string(l.Token());
      for (int32_t col = 1; col <= ncolsa; ++col) m.Reducer->At(v, col) = l.Float();
      TLineCursor p = Line();
      p.Drop();
      auto& pv = m.probs[vi];
      pv.resize(static_cast<size_t>(ndv));
      for (int32_t d = 0; d < ndv; ++d) pv[static_cast<size_t>(d)] = p.Float();
    }
    m.BuildAmplifier();
  }

  m.Raux.reset();
  m.nRaux = 0;
  if (!r_.Eof() && r_.ReadNonEmptyLine() == "<+Raux>") {
    std::string countLine = r_.ReadNonEmptyLine();
    const int32_t nraux = NextIntParam(countLine, "nVE");
    CheckCount("nVE de Raux", nraux, 0);
    CheckFits("Raux", static_cast<double>(nraux) * ncolsa);
    m.Raux = std::make_unique<TMatR>(nraux, ncolsa);
    for (int32_t v = 1; v <= nraux; ++v) {
      TLineCursor l(r_.ReadNonEmptyLine());
      for (int32_t col = 1; col <= ncolsa; ++col) m.Raux->At(v, col) = l.Float();
    }
    m.nRaux = nraux;
  }
  // Anything else after the reducer is ignored together with the rest.
}

bool CacheIsCurrent(const std::string& text, const std::string& cache) {
  int64_t tText = 0, tCache = 0;
  if (!FileExists(cache) || !FileModTime(text, tText) || !FileModTime(cache, tCache)) return false;
  return tCache > tText && tCache > kCacheMinModTimeSeconds * 1000000000LL;
}

}  // namespace

std::string TModeloSintetizadorCEGH::CacheFileName(const std::string& fileName) {
  // Only a dot of the file's own name counts: a dot in a directory name
  // would put the cache of every model in that directory under one name.
  const size_t slash = fileName.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || dot < start) return fileName + ".bin";
  return fileName.substr(0, dot + 1) + "bin";
}

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::LoadFromFile(const std::string& fileName, TCommandContext& ctx) {
  return Load(fileName, false, ctx);
}

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::LoadFromFile(const std::string& fileName) {
  TCommandContext ctx;
  return Load(fileName, false, ctx);
}

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::LoadForRun(const std::string& fileName, TCommandContext& ctx) {
  return Load(fileName, true, ctx);
}

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::LoadForRun(const std::string& fileName) {
  TCommandContext ctx;
  return Load(fileName, true, ctx);
}

TModeloSintetizadorCEGH TModeloSintetizadorCEGH::Load(const std::string& fileName, bool preferCache,
                                                      TCommandContext& ctx) {
  // A regular file, or a pipe (process substitution) read without a cache;
  // a device is refused by the text reader below.
  struct stat st;
  const bool found = !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  const bool textExists = found;
  const std::string cache = CacheFileName(fileName);
  // A text named *.bin would be its own cache: it is read without one.
  const bool useCache = cache != fileName && found && S_ISREG(st.st_mode);
  TFileIdentity current;
  std::string cached;
  if (textExists && useCache && CacheIsCurrent(fileName, cache) && FileIdentityOf(fileName, current) &&
      ReadCacheOf(cache, current, cached)) {
    // A cache set aside must not leave a floating-point flag raised by its
    // garbage to fail the text read that follows: the flags are restored.
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    try {
      TModeloSintetizadorCEGH m;
      m.ReadCacheData(cached, cache, &ctx.Files());
      return m;
    } catch (const Exception& e) {
      // The cache is only a copy of the text: one that cannot be read whole
      // is set aside, and the text is read and cached again below.
      ctx.Warn(std::string("Aviso: se descarta el cache ") + cache + ": " + e.what());
      std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    }
  }
  if (!textExists) throw Exception(kMsgNoFile + fileName);
  // A series file given by mistake would fail deep in the reader with a
  // conversion error; say what it is instead. A pipe is not peeked at.
  if (S_ISREG(st.st_mode)) {
    TTextReader peek;
    if (peek.Open(fileName) && peek.ReadLine().find("VERSION_FORMATO_SERIES") != std::string::npos)
      throw Exception(fileName + " es un archivo de series, no un modelo CEGH.");
  }

  TModeloSintetizadorCEGH m;
  TFileIdentity read;
  bool identified = false;
  {
    TStandardFormatsScope formats;
    TTextReader r;
    if (!r.Open(fileName, &ctx.Files())) RaiseInOutError(fileName);
    // The identity of the text as opened: if it is replaced while it is
    // read, the cache written below does not pass for the new one.
    identified = r.Identity(read);
    TTextModelReader(r, fileName, ctx.Pool()).Read(m);
  }
  if (useCache && identified) {
    try {
      m.WriteCache(cache, &read);  // its own copy: the cache read above may be rewritten
      // A drawing command works on the model as the cache holds it, so its
      // results do not depend on whether the cache existed before.
      if (preferCache && ReadCacheOf(cache, read, cached)) {
        TModeloSintetizadorCEGH c;
        c.ReadCacheData(cached, cache, &ctx.Files());
        return c;
      }
    } catch (const Exception& e) {
      // The text was read correctly; a cache that cannot be written (a
      // read-only directory, a full disk) only costs speed next time.
      ctx.Warn(std::string("Aviso: no se pudo escribir el cache ") + cache + ": " + e.what());
    }
  }
  return m;
}

}  // namespace tamboril
