// Binary cache of a CEGH synthesiser file, written beside the text after
// every read of it and read instead of the text when newer.
//
// Layout (every integer 32-bit signed little-endian unless said, reals
// 64-bit IEEE little-endian, a string = byte count L + L bytes):
//    1 marker -1           (absent in caches of format 0: NSS comes first)
//    2 version             (2)
//    3 NSS  4 NPP  5 NPFD  6 DurPasoSorteo
//    7 per series: name; per step: scale, offset, NPFD 16-bit signed codes
//    8 filter count        (1 = fixed filter; absent in format 0, where it is 1)
//    9 per filter: NFRBG, NCOLSA, then per row i: A(i, 1..NCOLSA), B(i, 1..NFRBG)
//   10 nVE
//   11 nd[1..nVE]          (only when nVE > 0)
//   12 per variable: name, Reducer row (NCOLSA reals), probs (nd reals)
//   13 Raux row count, then its rows (NCOLSA reals each)
//
// A deforming function x1 <= .. <= xn is stored as scale = (xn - x1) / 65000
// (1 when |scale| < 1E-12), offset = (x1 + xn) / 2 and the codes
// round((xk - offset) / scale), which lie in -32500 .. 32500; decoding is
// code * scale + offset. Rounding to the nearest code keeps every value,
// the lowest one included, within half a step of scale.
//
// After field 13 comes the identity of the text the cache was made from
// (kIdentityMark, then device, inode, size and modification time in
// nanoseconds as 64-bit little-endian integers). A reader of the fields
// above ignores it; the loader takes a cache only when it names the very
// text being loaded, so a cache outlived by a re-identified model, shared
// by two texts of one stem, or newer than a restored older text is not used.
//
// The bytes are encoded explicitly, so the cache is the same on every host.
// It is written under a temporary name and renamed when complete, and every
// count read is checked against the bytes that remain before anything is
// allocated for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/cegh_model.h"
#include "core/errors.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace tamboril {

namespace {

const char* const kMsgNoFile = "Datos sintetizador, NO Encuentro el archivo:";
constexpr char kIdentityMark[8] = {'T', 'B', 'R', 'L', 'T', 'X', 'I', 'D'};
constexpr size_t kIdentityBytes = 8 + 4 * 8;

class TCacheOut {
 public:
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                 static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    buf.append(b, 4);
  }
  void I16(int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    buf += static_cast<char>(u & 0xFF);
    buf += static_cast<char>((u >> 8) & 0xFF);
  }
  void F64(double x) {
    if (!std::isfinite(x)) CheckFinite(x);
    const uint64_t u = std::bit_cast<uint64_t>(x);
    char b[8];
    for (int k = 0; k < 8; ++k) b[k] = static_cast<char>((u >> (8 * k)) & 0xFF);
    buf.append(b, 8);
  }
  void Str(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    buf += s;
  }
  void U64(uint64_t u) {
    char b[8];
    for (int k = 0; k < 8; ++k) b[k] = static_cast<char>((u >> (8 * k)) & 0xFF);
    buf.append(b, 8);
  }
  std::string buf;
};

class TCacheIn {
 public:
  TCacheIn(const std::string& data, const std::string& name)
      : p_(reinterpret_cast<const unsigned char*>(data.data())), e_(p_ + data.size()), name_(name) {}

  size_t Remaining() const { return static_cast<size_t>(e_ - p_); }
  int32_t I32() {
    Need(4);
    const uint32_t u = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
                       (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
    p_ += 4;
    return static_cast<int32_t>(u);
  }
  int16_t I16At(size_t k) const {
    const unsigned char* q = p_ + 2 * k;
    return static_cast<int16_t>(static_cast<uint16_t>(q[0] | (q[1] << 8)));
  }
  void Skip(size_t n) { p_ += n; }
  double F64() {
    Need(8);
    uint64_t u = 0;
    for (int k = 7; k >= 0; --k) u = (u << 8) | p_[k];
    p_ += 8;
    const double x = std::bit_cast<double>(u);
    if (!std::isfinite(x)) Fail("valor real no finito en el cache");
    return x;
  }
  std::string Str() {
    const int32_t len = Count("largo de texto", 0);
    Need(static_cast<size_t>(len));
    std::string s(reinterpret_cast<const char*>(p_), static_cast<size_t>(len));
    p_ += len;
    return s;
  }
  /// An integer count that must be at least `min`.
  int32_t Count(const char* what, int32_t min) {
    const int32_t v = I32();
    if (v < min) Fail(std::string("cuenta inv\xE1lida de ") + what + ": " + FormatInt(v));
    return v;
  }
  /// Fails unless `bytes` more bytes remain.
  /// (Computed in double precision, which cannot overflow for products of
  /// 32-bit counts and is exact far beyond any file size.)
  void Fits(const char* what, double bytes) {
    if (bytes > static_cast<double>(Remaining()))
      Fail(std::string(what) + " necesita " + FormatGeneral(bytes, 15) + " bytes y al cache le quedan " +
           FormatInt(static_cast<int64_t>(Remaining())));
  }
  void Need(size_t n) {
    if (n > Remaining()) Fail("el cache termina antes de tiempo");
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw EInOutError("Error de entrada/salida en \"" + name_ + "\": " + why);
  }

 private:
  const unsigned char* p_;
  const unsigned char* e_;
  const std::string& name_;
};

bool ReadWholeFile(const std::string& name, std::string& data) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  const bool bad = std::ferror(f);
  std::fclose(f);
  return !bad;
}

}  // namespace

std::string TModeloSintetizadorCEGH::CacheIdentityRecord(const TFileIdentity& text) {
  TCacheOut out;
  out.buf.append(kIdentityMark, 8);
  out.U64(text.Device);
  out.U64(text.Inode);
  out.U64(static_cast<uint64_t>(text.Size));
  out.U64(static_cast<uint64_t>(text.ModTimeNs));
  return out.buf;
}

namespace {
// True when the last kIdentityBytes of a cache, at `b`, are the identity
// record of `text`.
bool IdentityRecordIs(const unsigned char* b, const TFileIdentity& text) {
  if (std::memcmp(b, kIdentityMark, 8) != 0) return false;
  uint64_t f[4];
  for (int i = 0; i < 4; ++i) {
    f[i] = 0;
    for (int k = 7; k >= 0; --k) f[i] = (f[i] << 8) | b[8 + 8 * i + k];
  }
  return f[0] == text.Device && f[1] == text.Inode && static_cast<int64_t>(f[2]) == text.Size &&
         static_cast<int64_t>(f[3]) == text.ModTimeNs;
}
}  // namespace

bool TModeloSintetizadorCEGH::CacheIsOf(const std::string& cacheName, const TFileIdentity& text) {
  const int fd = ::open(cacheName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  unsigned char b[kIdentityBytes];
  const bool got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   st.st_size >= static_cast<off_t>(kIdentityBytes) &&
                   ::pread(fd, b, kIdentityBytes, st.st_size - static_cast<off_t>(kIdentityBytes)) ==
                       static_cast<ssize_t>(kIdentityBytes);
  ::close(fd);
  return got && IdentityRecordIs(b, text);
}

bool TModeloSintetizadorCEGH::ReadCacheOf(const std::string& cacheName, const TFileIdentity& text, std::string& data) {
  data.clear();
  const int fd = ::open(cacheName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kIdentityBytes);
  if (got) {
    // The bytes read are those of the file whose identity is checked: a
    // cache replaced in between is not mixed with the one checked.
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (got && done < data.size()) {
      const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      got = n > 0;
      if (got) done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  got = got && IdentityRecordIs(reinterpret_cast<const unsigned char*>(data.data()) + data.size() - kIdentityBytes, text);
  if (!got) data.clear();
  return got;
}

void TModeloSintetizadorCEGH::WriteCache(const std::string& cacheName, const TFileIdentity* text,
                                         TCommandFiles* files) const {
  const size_t npp = Deformers.empty() ? 0 : Deformers[0].size();
  const int32_t npfd = npp == 0 ? 0 : Deformers[0][0].Count();
  const int32_t nfilters = A ? 1 : static_cast<int32_t>(As.size());
  const TMatR* lastA = A ? A.get() : (As.empty() ? nullptr : As.back().get());
  const int32_t ncolsa = lastA ? lastA->ColCount() : 0;

  TCacheOut out;
  out.buf.reserve(64 + static_cast<size_t>(NSS) * npp * (16 + 2 * static_cast<size_t>(npfd)));
  out.I32(-1);
  out.I32(2);
  out.I32(NSS);
  out.I32(static_cast<int32_t>(npp));
  out.I32(npfd);
  out.I32(DurPasoSorteo);
  for (int32_t i = 0; i < NSS; ++i) {
    out.Str(SeriesNames.at(static_cast<size_t>(i)));
    const auto& row = Deformers.at(static_cast<size_t>(i));
    if (row.size() < npp) throw ERangeError();
    for (size_t j = 0; j < npp; ++j) {
      const TVectR& s = row[j].Samples();
      if (s.Count() != npfd) throw ERangeError();
      const double* x = s.Data();
      const double x1 = x[0], xn = x[npfd - 1];
      double scale = (xn - x1) / 65000;
      if (std::fabs(scale) < 1E-12) scale = 1;
      const double offset = (x1 + xn) / 2;
      out.F64(scale);
      out.F64(offset);
      for (int32_t k = 0; k < npfd; ++k) {
        long c = std::lround((x[k] - offset) / scale);
        if (c > 32767) c = 32767;
        if (c < -32768) c = -32768;
        out.I16(static_cast<int16_t>(c));
      }
    }
  }
  out.I32(nfilters);
  auto writeFilter = [&](const TMatR& a, const TMatR& b) {
    out.I32(b.ColCount());
    out.I32(a.ColCount());
    for (int32_t i = 1; i <= a.RowCount(); ++i) {
      for (int32_t c = 1; c <= a.ColCount(); ++c) out.F64(a.At(i, c));
      for (int32_t c = 1; c <= b.ColCount(); ++c) out.F64(b.At(i, c));
    }
  };
  if (A) {
    writeFilter(*A, *B);
  } else {
    for (size_t k = 0; k < As.size(); ++k) writeFilter(*As[k], *Bs[k]);
  }
  out.I32(nVE);
  for (int32_t v = 0; v < nVE; ++v) out.I32(nd.at(static_cast<size_t>(v)));
  for (int32_t v = 1; v <= nVE; ++v) {
    const size_t vi = static_cast<size_t>(v - 1);
    out.Str(ReducedNames.at(vi));
    if (!Reducer || Reducer->ColCount() != ncolsa) throw ERangeError();
    for (int32_t c = 1; c <= ncolsa; ++c) out.F64(Reducer->Get(v, c));
    const auto& pv = probs.at(vi);
    if (pv.size() < static_cast<size_t>(nd[vi])) throw ERangeError();
    for (int32_t d = 0; d < nd[vi]; ++d) out.F64(pv[static_cast<size_t>(d)]);
  }
  const int32_t nraux = Raux ? nRaux : 0;
  out.I32(nraux);
  for (int32_t v = 1; v <= nraux; ++v)
    for (int32_t c = 1; c <= ncolsa; ++c) out.F64(Raux->Get(v, c));

  if (text) out.buf += CacheIdentityRecord(*text);
  // The cache is the program's own: it is not among the files a command
  // reports as written.
  WriteWholeFile(cacheName, out.buf, false, files);
}

void TModeloSintetizadorCEGH::ReadCache(const std::string& cacheName, TCommandFiles* files) {
  Gaussian.reset();
  A.reset();
  B.reset();
  As.clear();
  Bs.clear();
  if (!FileExists(cacheName)) throw Exception(kMsgNoFile + cacheName);
  std::string data;
  if (!ReadWholeFile(cacheName, data)) RaiseInOutError(cacheName);
  ReadCacheData(data, cacheName, files);
}

void TModeloSintetizadorCEGH::ReadCacheData(const std::string& data, const std::string& cacheName,
                                            TCommandFiles* files) {
  Gaussian.reset();
  A.reset();
  B.reset();
  As.clear();
  Bs.clear();
  if (files) files->RegisterInput(cacheName);
  TCacheIn in(data, cacheName);

  Gaussian = std::make_unique<Tf_ddp_GaussianaNormal>(nullptr, 31);
  SeriesNames.clear();
  const int32_t first = in.I32();
  if (first == -1) {
    FormatVersion = in.I32();
    NSS = in.Count("NSS", 1);
  } else {
    // Caches written before the marker existed begin with NSS.
    FormatVersion = 0;
    NSS = first;
    if (NSS < 1) in.Fail("cuenta inv\xE1lida de NSS: " + FormatInt(NSS));
  }
  NPP = in.Count("NPP", 1);
  const int32_t npfd = in.Count("NPFD", 1);
  DurPasoSorteo = in.I32();
  // Each series needs its name's length, and each step two reals and NPFD codes.
  const double stepBytes = 16 + 2.0 * npfd;
  in.Fits("las funciones deformantes", NSS * (4 + NPP * stepBytes));

  Deformers.clear();
  Deformers.reserve(static_cast<size_t>(NSS));
  for (int32_t i = 0; i < NSS; ++i) {
    SeriesNames.push_back(in.Str());
    in.Fits("las funciones deformantes", NPP * stepBytes);
    auto& row = Deformers.emplace_back();
    row.reserve(static_cast<size_t>(NPP));
    for (int32_t j = 0; j < NPP; ++j) {
      const double scale = in.F64();
      const double offset = in.F64();
      TVectR v(npfd);
      double* x = v.Data();
      // A garbled scale or offset can decode beyond the double range: that
      // is damage of the cache, and the overflow flag it raised is put back
      // as it was so that it does not fail whatever is computed next.
      std::fexcept_t flags;
      std::fegetexceptflag(&flags, FE_OVERFLOW);
      bool finite = true;
      for (int32_t k = 0; k < npfd; ++k) {
        x[k] = in.I16At(static_cast<size_t>(k)) * scale + offset;
        finite = finite && std::isfinite(x[k]);
      }
      if (!finite) {
        std::fesetexceptflag(&flags, FE_OVERFLOW);
        in.Fail("valor real no finito en el cache");
      }
      in.Skip(2 * static_cast<size_t>(npfd));
      row.emplace_back(std::move(v), 0, nullptr);
    }
  }

  const int32_t nfilters = FormatVersion > 0 ? in.Count("filtros", 1) : 1;
  in.Fits("los filtros", nfilters * 8.0);
  int32_t ncolsa = 0, nfrbg = 0;
  auto readFilter = [&](int32_t k, std::unique_ptr<TMatR>& a, std::unique_ptr<TMatR>& b) {
    const int32_t fb = in.Count("NFRBG", 0);
    const int32_t fc = in.Count("NCOLSA", 1);
    if (fc % NSS != 0) in.Fail("NCOLSA " + FormatInt(fc) + " no es m\xFAltiplo de NSS " + FormatInt(NSS));
    if (k > 0 && (fb != nfrbg || fc != ncolsa)) in.Fail("un filtro no tiene las dimensiones del primero");
    in.Fits("un filtro", NSS * (static_cast<double>(fc) + fb) * 8);
    nfrbg = fb;
    ncolsa = fc;
    a = std::make_unique<TMatR>(NSS, fc);
    b = std::make_unique<TMatR>(NSS, fb);
    for (int32_t i = 1; i <= NSS; ++i) {
      for (int32_t c = 1; c <= fc; ++c) a->At(i, c) = in.F64();
      for (int32_t c = 1; c <= fb; ++c) b->At(i, c) = in.F64();
    }
    Order = fc / NSS;
  };
  if (nfilters == 1) {
    readFilter(0, A, B);
  } else {
    As.reserve(static_cast<size_t>(nfilters));
    Bs.reserve(static_cast<size_t>(nfilters));
    for (int32_t k = 0; k < nfilters; ++k) {
      std::unique_ptr<TMatR> a, b;
      readFilter(k, a, b);
      As.push_back(std::move(a));
      Bs.push_back(std::move(b));
    }
  }

  nVE = in.Count("nVE", 0);
  in.Fits("el reductor de estado", nVE * (8 + 8.0 * ncolsa));
  nd.assign(static_cast<size_t>(nVE), 0);
  for (int32_t v = 0; v < nVE; ++v) nd[static_cast<size_t>(v)] = in.Count("nd", 0);
  Reducer = std::make_unique<TMatR>(nVE, ncolsa);
  ReducedNames.assign(static_cast<size_t>(nVE), std::string());
  probs.assign(static_cast<size_t>(nVE), TDAofNReal());
  for (int32_t v = 1; v <= nVE; ++v) {
    const size_t vi = static_cast<size_t>(v - 1);
    ReducedNames[vi] = in.Str();
    in.Fits("el reductor de estado", (static_cast<double>(ncolsa) + nd[vi]) * 8);
    for (int32_t c = 1; c <= ncolsa; ++c) Reducer->At(v, c) = in.F64();
    auto& pv = probs[vi];
    pv.resize(static_cast<size_t>(nd[vi]));
    for (auto& x : pv) x = in.F64();
  }
  BuildAmplifier();

  const int32_t nraux = in.Count("filas de Raux", 0);
  Raux.reset();
  nRaux = 0;
  if (nraux > 0) {
    in.Fits("Raux", static_cast<double>(nraux) * ncolsa * 8);
    Raux = std::make_unique<TMatR>(nraux, ncolsa);
    for (int32_t v = 1; v <= nraux; ++v)
      for (int32_t c = 1; c <= ncolsa; ++c) Raux->At(v, c) = in.F64();
    nRaux = nraux;
  }
}

}  // namespace tamboril
