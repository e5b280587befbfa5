// The Taylor matrix of the ordered-species liquid and its cache file.
//
// The design matrix A has one row per design point: a species row is the
// species' weight times the 210 basis functions at its point; a pair row is
// 4 phi(midpoint) - 2 phi(z_a) - 2 phi(z_b), the second difference along the
// join. taylorCoeff is the transpose of A's pseudo-inverse, so the expansion
// built from species values and pair energies reproduces the values at the
// species points and the excess W/4 at each midpoint.
//
// The cache file holds the matrix to 13 significant digits. The fitted matrix
// is rounded the same way in memory, so a run that fits and a run that reads
// compute the same numbers. A file is trusted only when it is a regular file,
// its stamp is the calibration's, its first 44100 values are finite numbers
// (further lines are not read) and they invert the design matrix; anything
// else is fitted again and rewritten, and a file that cannot be written
// leaves the fitted matrix in use. Files are written under a temporary name
// and renamed, so a concurrent reader never sees half of one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <memory>

#include "liquid/ordered_liquid.h"

namespace orv {

namespace {

struct GslMatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct GslVectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};

// Entries below this are rounding noise of the fit (2^-26).
constexpr double kEntryCutoff = 1.4901161193847656e-08;
// A cached matrix must reproduce the identity this closely; the cut-off above
// alone moves a product entry by at most about 1e-7.
constexpr double kInverseTolerance = 1e-6;
constexpr int kValueCount = kOlTerms * kOlTerms;

// The value as the cache file holds it.
double asWritten(double x) {
  if (std::fabs(x) < kEntryCutoff) return 0.0;
  char text[40];
  std::snprintf(text, sizeof text, "%20.13g", x);
  return std::strtod(text, nullptr);
}

void noticeOnce(OrderedLiquid& m, const char* what) {
  if (m.cacheNoticeGiven) return;
  m.cacheNoticeGiven = true;
  std::fprintf(stderr, "Taylor coefficients of %s: %s\n", m.calibration.module, what);
}

// Largest deviation of A · taylorCoeffᵀ from the identity.
double inverseResidual(const OrderedLiquid& m) {
  const std::vector<double> a = taylorDesignMatrix(m);
  double worst = 0.0;
  std::vector<int> nonZero;
  for (int i = 0; i < kOlTerms; ++i) {
    const double* ai = &a[static_cast<std::size_t>(i) * kOlTerms];
    nonZero.clear();
    for (int k = 0; k < kOlTerms; ++k)
      if (ai[k] != 0.0) nonZero.push_back(k);
    for (int e = 0; e < kOlTerms; ++e) {
      const double* te = &m.taylorCoeff[static_cast<std::size_t>(e) * kOlTerms];
      double sum = 0.0;
      for (int k : nonZero) sum += ai[k] * te[k];
      const double dev = std::fabs(sum - (i == e ? 1.0 : 0.0));
      if (!(dev <= worst)) worst = dev;  // a NaN wins
    }
  }
  return worst;
}

// The first `n` characters of `line` are `stamp`.
bool stampMatches(const char* line, const char* stamp) {
  const std::size_t n = std::strlen(stamp);
  return std::strlen(line) >= n && std::strncmp(line, stamp, n) == 0;
}

// One value line: a finite number, blanks around it, a line end (which the
// file's last line may lack).
bool parseValue(const char* line, bool last, double* value) {
  const std::size_t len = std::strlen(line);
  const bool ended = len > 0 && line[len - 1] == '\n';
  if (!ended && !last) return false;
  char* end = nullptr;
  *value = std::strtod(line, &end);
  if (end == line || !std::isfinite(*value)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == (ended ? '\n' : '\0');
}

// The cache file opened for reading when it is a regular file: a pipe or a
// device of that name may never end, and is fitted again and replaced.
FILE* openCacheFile() {
  const int fd = open(kTaylorCacheFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "r");
  if (f == nullptr) close(fd);
  return f;
}

bool writeCacheFile(const OrderedLiquid& m) {
  char name[] = "liquid-model-batch.inp.XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return false;
  // mkstemp's private mode would hide the file from other users of the directory.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    unlink(name);
    return false;
  }
  bool ok = std::fprintf(f, "%s\n%s\n", m.calibration.compileDate, m.calibration.compileTime) > 0;
  for (int i = 0; ok && i < kValueCount; ++i) ok = std::fprintf(f, "%20.13g\n", m.taylorCoeff[static_cast<std::size_t>(i)]) > 0;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(name, kTaylorCacheFile) == 0;
  if (!ok) unlink(name);
  return ok;
}

}  // namespace

void loadTaylor(double* row, const double* z, double weight) {
  row[0] += weight;
  for (int a = 0; a < kOlCoordinates; ++a)
    if (z[a] != 0.0) row[1 + a] += weight * z[a];
  for (int a = 0; a < kOlCoordinates; ++a) {
    if (z[a] == 0.0) continue;
    for (int b = a; b < kOlCoordinates; ++b)
      if (z[b] != 0.0) row[termOf(a, b)] += z[a] * weight * z[b];
  }
}

std::vector<double> taylorDesignMatrix(const OrderedLiquid& m) {
  std::vector<double> a(static_cast<std::size_t>(kOlTerms) * kOlTerms, 0.0);
  auto row = [&](int i) { return &a[static_cast<std::size_t>(i) * kOlTerms]; };
  for (int e = 0; e < kOlSpecies; ++e) loadTaylor(row(e), m.rsEndmembers[e], m.weights[e]);
  int next = kOlSpecies;
  for (int i = 0; i < kOlSpecies; ++i) {
    for (int j = i + 1; j < kOlSpecies; ++j) {
      double mid[kOlCoordinates];
      for (int c = 0; c < kOlCoordinates; ++c) mid[c] = 0.5 * (m.rsEndmembers[i][c] + m.rsEndmembers[j][c]);
      double* r = row(next++);
      loadTaylor(r, mid, 4.0);
      loadTaylor(r, m.rsEndmembers[i], -2.0);
      loadTaylor(r, m.rsEndmembers[j], -2.0);
    }
  }
  return a;
}

void fitTaylorCoefficients(OrderedLiquid& m) {
  // A = U diag(w) V^T, so taylorCoeff = A^-T = U diag(1/w) V^T, a singular
  // value below DBL_EPSILON counting as 0 (its column then contributes nothing).
  const std::vector<double> design = taylorDesignMatrix(m);
  std::unique_ptr<gsl_matrix, GslMatrixFree> u(gsl_matrix_alloc(kOlTerms, kOlTerms)), v(gsl_matrix_alloc(kOlTerms, kOlTerms)),
      coefficients(gsl_matrix_alloc(kOlTerms, kOlTerms));
  std::unique_ptr<gsl_vector, GslVectorFree> w(gsl_vector_alloc(kOlTerms)), work(gsl_vector_alloc(kOlTerms));
  for (int i = 0; i < kOlTerms; ++i)
    for (int k = 0; k < kOlTerms; ++k) gsl_matrix_set(u.get(), i, k, design[static_cast<std::size_t>(i) * kOlTerms + k]);
  gsl_linalg_SV_decomp(u.get(), v.get(), w.get(), work.get());
  for (int j = 0; j < kOlTerms; ++j) {
    const double wj = gsl_vector_get(w.get(), j);
    gsl_vector_view column = gsl_matrix_column(u.get(), j);
    gsl_vector_scale(&column.vector, std::fabs(wj) < DBL_EPSILON ? 0.0 : 1.0 / wj);
  }
  gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, u.get(), v.get(), 0.0, coefficients.get());
  m.taylorCoeff.assign(static_cast<std::size_t>(kValueCount), 0.0);
  for (int e = 0; e < kOlTerms; ++e)
    for (int k = 0; k < kOlTerms; ++k)
      m.taylorCoeff[static_cast<std::size_t>(e) * kOlTerms + k] = asWritten(gsl_matrix_get(coefficients.get(), e, k));
  m.coefficientsFromCache = false;
  if (!writeCacheFile(m))
    noticeOnce(m, "the cache file liquid-model-batch.inp cannot be written; the coefficients fitted in this run "
                  "are used.");
}

bool readTaylorCoefficients(OrderedLiquid& m) {
  FILE* f = openCacheFile();
  if (f == nullptr) return false;
  char line[160];
  // Another calibration's file, or none at all, is simply replaced.
  const bool ours = std::fgets(line, sizeof line, f) != nullptr && stampMatches(line, m.calibration.compileDate) &&
                    std::fgets(line, sizeof line, f) != nullptr && stampMatches(line, m.calibration.compileTime);
  if (!ours) {
    std::fclose(f);
    return false;
  }
  std::vector<double> values(static_cast<std::size_t>(kValueCount));
  bool ok = true;
  // Lines after the matrix are not read.
  for (int i = 0; ok && i < kValueCount; ++i)
    ok = std::fgets(line, sizeof line, f) != nullptr &&
         parseValue(line, std::feof(f) != 0, &values[static_cast<std::size_t>(i)]);
  std::fclose(f);
  if (ok) {
    m.taylorCoeff.swap(values);
    ok = inverseResidual(m) <= kInverseTolerance;
  }
  if (!ok) {
    noticeOnce(m, "the cache file liquid-model-batch.inp is incomplete or damaged; the coefficients are fitted again.");
    m.taylorCoeff.clear();
    return false;
  }
  m.coefficientsFromCache = true;
  return true;
}

}  // namespace orv
