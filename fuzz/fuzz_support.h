// Helpers shared by the fuzz targets of the readers: a bound on the memory
// one input may make the reader hold, a private directory for the files a
// target writes, and the checks every model that loads must pass (a model
// is either whole and finite or not returned). Any violation aborts, which
// libFuzzer reports as a finding.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/cegh_model.h"
#include "core/errors.h"

namespace tamboril::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

#define TAMBORIL_FUZZ_CHECK(cond)               \
  do {                                          \
    if (!(cond)) ::tamboril::fuzz::Fail(#cond); \
  } while (0)

/// While it lives, the bytes allocated on the heap beyond what was
/// allocated at its start may not exceed 1 MB plus 64 times the input's
/// size: a reader keeps at most a few copies of its input plus the values
/// they describe, and a header declaring huge counts must fail before
/// allocating for them. (libFuzzer's -malloc_limit_mb only sees single
/// allocations of at least a megabyte; this sees the sum.)
class TAllocationBound {
 public:
  explicit TAllocationBound(size_t inputSize) {
    static const bool installed = [] {
      return __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
    }();
    if (!installed) Fail("cannot install the allocation hooks");
    current_ = 0;
    limit_ = (1u << 20) + 64 * inputSize;
    active_ = true;
  }
  ~TAllocationBound() { active_ = false; }
  TAllocationBound(const TAllocationBound&) = delete;
  TAllocationBound& operator=(const TAllocationBound&) = delete;

 private:
  static void OnMalloc(const volatile void*, size_t size) {
    if (!active_) return;
    current_ += static_cast<ptrdiff_t>(size);
    if (current_ > static_cast<ptrdiff_t>(limit_)) {
      active_ = false;
      Fail("the reader holds more heap than its input justifies");
    }
  }
  static void OnFree(const volatile void* p) {
    if (active_ && p)
      current_ -= static_cast<ptrdiff_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
  }
  static inline bool active_ = false;
  static inline ptrdiff_t current_ = 0;
  static inline size_t limit_ = 0;
};

/// A directory of this process's own, created once (on /dev/shm when it
/// exists, so the file traffic of each input stays in memory) and removed
/// with its files when the run ends normally.
inline const std::string& PrivateDir() {
  static const std::string dir = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/tamboril-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) Fail("mkdtemp");
    return tmpl;
  }();
  static const bool cleanup = [] {
    return std::atexit([] {
             std::error_code ec;
             std::filesystem::remove_all(dir, ec);
           }) == 0;
  }();
  (void)cleanup;
  return dir;
}

/// Writes the bytes to `name`, replacing it.
inline void WriteBytes(const std::string& name, std::string_view bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) Fail("cannot create a file in the private directory");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Fail("short write");
  if (std::fclose(f) != 0) Fail("close");
}

inline void CheckMatrix(const TMatR& m, int32_t rows, int32_t cols) {
  TAMBORIL_FUZZ_CHECK(m.RowCount() == rows);
  TAMBORIL_FUZZ_CHECK(m.ColCount() == cols);
  for (int32_t i = 1; i <= rows; ++i)
    for (int32_t j = 1; j <= cols; ++j) TAMBORIL_FUZZ_CHECK(std::isfinite(m.At(i, j)));
}

/// The shape and values of a loaded model: every count backed by its
/// lists, every filter of the same size, every real finite, every
/// deforming function ascending.
inline void CheckModel(const TModeloSintetizadorCEGH& m) {
  TAMBORIL_FUZZ_CHECK(m.NSS >= 1 && m.NPP >= 1);
  TAMBORIL_FUZZ_CHECK(m.Gaussian != nullptr);
  TAMBORIL_FUZZ_CHECK(m.SeriesNames.size() == static_cast<size_t>(m.NSS));
  TAMBORIL_FUZZ_CHECK(m.Deformers.size() == static_cast<size_t>(m.NSS));
  const int32_t npfd = m.Deformers[0].empty() ? 0 : m.Deformers[0][0].Count();
  TAMBORIL_FUZZ_CHECK(npfd >= 1);
  for (const auto& row : m.Deformers) {
    TAMBORIL_FUZZ_CHECK(row.size() == static_cast<size_t>(m.NPP));
    for (const auto& d : row) {
      const TVectR& s = d.Samples();
      TAMBORIL_FUZZ_CHECK(s.Count() == npfd);
      for (int32_t k = 1; k <= npfd; ++k) {
        TAMBORIL_FUZZ_CHECK(std::isfinite(s[k]));
        if (k > 1) TAMBORIL_FUZZ_CHECK(s[k - 1] <= s[k]);
      }
    }
  }
  TAMBORIL_FUZZ_CHECK((m.A != nullptr) == (m.B != nullptr));
  TAMBORIL_FUZZ_CHECK(m.As.size() == m.Bs.size());
  TAMBORIL_FUZZ_CHECK((m.A != nullptr) != !m.As.empty());
  const TMatR& a0 = m.A ? *m.A : *m.As.at(0);
  const TMatR& b0 = m.B ? *m.B : *m.Bs.at(0);
  const int32_t ncolsa = a0.ColCount();
  const int32_t nfrbg = b0.ColCount();
  TAMBORIL_FUZZ_CHECK(ncolsa >= 1 && nfrbg >= 0);
  TAMBORIL_FUZZ_CHECK(ncolsa % m.NSS == 0 && m.Order == ncolsa / m.NSS);
  if (m.A) {
    CheckMatrix(*m.A, m.NSS, ncolsa);
    CheckMatrix(*m.B, m.NSS, nfrbg);
  }
  for (size_t k = 0; k < m.As.size(); ++k) {
    TAMBORIL_FUZZ_CHECK(m.As[k] && m.Bs[k]);
    CheckMatrix(*m.As[k], m.NSS, ncolsa);
    CheckMatrix(*m.Bs[k], m.NSS, nfrbg);
  }
  TAMBORIL_FUZZ_CHECK(m.nVE >= 0);
  TAMBORIL_FUZZ_CHECK(m.nd.size() == static_cast<size_t>(m.nVE));
  TAMBORIL_FUZZ_CHECK(m.probs.size() == static_cast<size_t>(m.nVE));
  TAMBORIL_FUZZ_CHECK(m.ReducedNames.size() == static_cast<size_t>(m.nVE));
  if (m.nVE > 0) {
    TAMBORIL_FUZZ_CHECK(m.Reducer && m.Amplifier);
    CheckMatrix(*m.Reducer, m.nVE, ncolsa);
    CheckMatrix(*m.Amplifier, ncolsa, m.nVE);
    for (size_t v = 0; v < m.probs.size(); ++v) {
      TAMBORIL_FUZZ_CHECK(m.probs[v].size() == static_cast<size_t>(m.nd[v]));
      for (double p : m.probs[v]) TAMBORIL_FUZZ_CHECK(std::isfinite(p));
    }
  }
  TAMBORIL_FUZZ_CHECK(m.nRaux >= 0);
  if (m.nRaux > 0) {
    TAMBORIL_FUZZ_CHECK(m.Raux != nullptr);
    CheckMatrix(*m.Raux, m.nRaux, ncolsa);
  }
}

/// Runs the model a few steps as the variance test and the synthesis do
/// (noise, output, state shift, back to real values) and maps a value to
/// Gaussian space and back, so that a model that loads but cannot be run
/// is found. The run may fail only with one of the system's errors.
inline void ExerciseModel(TModeloSintetizadorCEGH& m) {
  try {
    TVectR X = m.NewStateVector(), Y = m.NewOutputVector(), R = m.NewNoiseVector();
    const int32_t filters = m.A ? 1 : static_cast<int32_t>(m.As.size());
    for (int32_t t = 0; t < 3; ++t) {
      m.DrawNoise(R);
      m.ComputeOutput(Y, X, R, t % filters);
      m.ShiftState(X, Y);
      for (int32_t i = 1; i <= m.NSS; ++i) {
        const int32_t j = t % m.NPP + 1;
        (void)m.ToGaussian(i, j, m.FromGaussian(i, j, Y[i]));
      }
    }
    CheckFloatingPoint();
  } catch (const Exception&) {
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  ClearFloatingPoint();
}

/// Two loads of the same model (text and cache) have the same shape.
inline void CheckSameShape(const TModeloSintetizadorCEGH& x, const TModeloSintetizadorCEGH& y) {
  TAMBORIL_FUZZ_CHECK(x.NSS == y.NSS && x.NPP == y.NPP && x.DurPasoSorteo == y.DurPasoSorteo);
  TAMBORIL_FUZZ_CHECK(x.SeriesNames == y.SeriesNames);
  TAMBORIL_FUZZ_CHECK(x.Deformers[0][0].Count() == y.Deformers[0][0].Count());
  TAMBORIL_FUZZ_CHECK((x.A != nullptr) == (y.A != nullptr) && x.As.size() == y.As.size());
  TAMBORIL_FUZZ_CHECK(x.Order == y.Order && x.nVE == y.nVE && x.nd == y.nd && x.nRaux == y.nRaux);
  TAMBORIL_FUZZ_CHECK(x.ReducedNames == y.ReducedNames);
}

}  // namespace tamboril::fuzz
