// Work arrays addressed over an arbitrary index range (v[nl] .. v[nh],
// m[nrl..nrh][ncl..nch], t[..][..][..]) and the run-time error exit.
//
// The classes own one heap block each and translate an index by subtracting
// the lower bound, so no pointer ever leaves its allocation. A matrix is one
// contiguous row-major block: m[i][nch] is immediately followed by m[i+1][ncl].
// Contents are not initialised. Objects move but do not copy (a copy of a work
// array is almost always a mistake in a kernel loop).
//
// Bounds are checked by assert() only; a range with nh < nl - 1 is the
// caller's error and ends in the allocator's run-time error exit.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace orv {

// Writes "Numerical Recipes run-time error...", the message and
// "...now exiting to system..." on standard error, one line each, and raises
// SIGABRT. Never returns: if a host's handler returns, the process aborts.
// While nrerrorRecovery is set (by a caller that can give up the work in
// progress, as the library's guarded calls do), it is called after the report
// instead of raising the signal; it must not return (it throws).
[[noreturn]] void nrerror(const char* error_text);
extern void (*nrerrorRecovery)();

namespace detail {

// Number of elements of the range lo..hi, or -1 when the range is inverted by
// more than one or too long to count.
inline std::int64_t rangeCount(std::int64_t lo, std::int64_t hi) {
  const __int128 count = static_cast<__int128>(hi) - lo + 1;
  if (count < 0 || count > INT64_MAX) return -1;
  return static_cast<std::int64_t>(count);
}

template <class T>
std::unique_ptr<T[]> allocateBlock(std::int64_t count, const char* failure) {
  if (count < 0 || static_cast<std::uint64_t>(count) >
                       static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(T)) {
    nrerror(failure);
  }
  // One element even for an empty range keeps every object releasable in the
  // same way.
  const std::size_t n = count == 0 ? 1 : static_cast<std::size_t>(count);
  std::unique_ptr<T[]> block(new (std::nothrow) T[n]);
  if (!block) nrerror(failure);
  return block;
}

inline std::int64_t productCount(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0) return -1;
  if (a != 0 && b > INT64_MAX / a) return -1;
  return a * b;
}

}  // namespace detail

// One row (or one column line of a three-index array) seen through its own
// lower bound.
template <class T>
class OffsetRow {
 public:
  OffsetRow(T* first, std::int64_t lo, std::int64_t hi) : first_(first), lo_(lo), hi_(hi) {}
  T& operator[](std::int64_t j) const {
    assert(j >= lo_ && j <= hi_);
    return first_[j - lo_];
  }
  std::int64_t lo() const { return lo_; }
  std::int64_t hi() const { return hi_; }
  // Address of element lo (contiguous up to hi).
  T* data() const { return first_; }

 private:
  T* first_;
  std::int64_t lo_, hi_;
};

template <class T>
class OffsetVector {
 public:
  OffsetVector() = default;
  // Allocates nl..nh; on failure the run-time error exit with `failure`.
  OffsetVector(std::int64_t nl, std::int64_t nh, const char* failure = "allocation failure in vector()")
      : lo_(nl), hi_(nh) {
    block_ = detail::allocateBlock<T>(detail::rangeCount(nl, nh), failure);
  }
  OffsetVector(OffsetVector&&) noexcept = default;
  OffsetVector& operator=(OffsetVector&&) noexcept = default;
  OffsetVector(const OffsetVector&) = delete;
  OffsetVector& operator=(const OffsetVector&) = delete;

  T& operator[](std::int64_t i) {
    assert(block_ && i >= lo_ && i <= hi_);
    return block_[static_cast<std::size_t>(i - lo_)];
  }
  const T& operator[](std::int64_t i) const {
    assert(block_ && i >= lo_ && i <= hi_);
    return block_[static_cast<std::size_t>(i - lo_)];
  }
  std::int64_t lo() const { return lo_; }
  std::int64_t hi() const { return hi_; }
  std::int64_t size() const { return hi_ - lo_ + 1; }
  bool allocated() const { return static_cast<bool>(block_); }
  // Address of element lo; the elements lo..hi are contiguous.
  T* data() { return block_.get(); }
  const T* data() const { return block_.get(); }
  void release() {
    block_.reset();
    lo_ = 1;
    hi_ = 0;
  }

 private:
  std::unique_ptr<T[]> block_;
  std::int64_t lo_ = 1, hi_ = 0;
};

// A matrix owns its block; a view (see makeView) addresses rows of storage
// that belongs to someone else, with a row stride of its own.
template <class T>
class OffsetMatrix {
 public:
  OffsetMatrix() = default;
  OffsetMatrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch,
               const char* failureRows = "allocation failure 1 in matrix()",
               const char* failureData = "allocation failure 2 in matrix()")
      : rlo_(nrl), rhi_(nrh), clo_(ncl), chi_(nch) {
    const std::int64_t nrow = detail::rangeCount(nrl, nrh);
    const std::int64_t ncol = detail::rangeCount(ncl, nch);
    if (nrow < 0) nrerror(failureRows);
    const std::int64_t total = ncol < 0 ? -1 : detail::productCount(nrow, ncol);
    owned_ = detail::allocateBlock<T>(total, failureData);
    base_ = owned_.get();
    stride_ = ncol;
  }
  OffsetMatrix(OffsetMatrix&&) noexcept = default;
  OffsetMatrix& operator=(OffsetMatrix&&) noexcept = default;
  OffsetMatrix(const OffsetMatrix&) = delete;
  OffsetMatrix& operator=(const OffsetMatrix&) = delete;

  // Rows nrl..nrh, columns ncl..nch over storage that starts at `first`
  // (element [nrl][ncl]) with `stride` elements from one row to the next.
  static OffsetMatrix makeView(T* first, std::int64_t stride, std::int64_t nrl, std::int64_t nrh,
                               std::int64_t ncl, std::int64_t nch) {
    OffsetMatrix m;
    m.base_ = first;
    m.stride_ = stride;
    m.rlo_ = nrl;
    m.rhi_ = nrh;
    m.clo_ = ncl;
    m.chi_ = nch;
    return m;
  }

  OffsetRow<T> operator[](std::int64_t i) {
    assert(base_ && i >= rlo_ && i <= rhi_);
    return OffsetRow<T>(base_ + (i - rlo_) * stride_, clo_, chi_);
  }
  OffsetRow<const T> operator[](std::int64_t i) const {
    assert(base_ && i >= rlo_ && i <= rhi_);
    return OffsetRow<const T>(base_ + (i - rlo_) * stride_, clo_, chi_);
  }
  std::int64_t rowLo() const { return rlo_; }
  std::int64_t rowHi() const { return rhi_; }
  std::int64_t colLo() const { return clo_; }
  std::int64_t colHi() const { return chi_; }
  std::int64_t stride() const { return stride_; }
  bool ownsData() const { return static_cast<bool>(owned_); }
  bool allocated() const { return base_ != nullptr; }
  // Address of element [rowLo][colLo].
  T* data() { return base_; }
  const T* data() const { return base_; }
  void release() {
    owned_.reset();
    base_ = nullptr;
    rlo_ = clo_ = 1;
    rhi_ = chi_ = 0;
    stride_ = 0;
  }

 private:
  std::unique_ptr<T[]> owned_;
  T* base_ = nullptr;
  std::int64_t rlo_ = 1, rhi_ = 0, clo_ = 1, chi_ = 0, stride_ = 0;
};

// t[i][j][k], row-major with depth fastest, one contiguous block.
template <class T>
class OffsetTensor3 {
 public:
  class Slice {
   public:
    Slice(T* first, std::int64_t clo, std::int64_t chi, std::int64_t dlo, std::int64_t dhi)
        : first_(first), clo_(clo), chi_(chi), dlo_(dlo), dhi_(dhi) {}
    OffsetRow<T> operator[](std::int64_t j) const {
      assert(j >= clo_ && j <= chi_);
      return OffsetRow<T>(first_ + (j - clo_) * (dhi_ - dlo_ + 1), dlo_, dhi_);
    }

   private:
    T* first_;
    std::int64_t clo_, chi_, dlo_, dhi_;
  };

  OffsetTensor3() = default;
  OffsetTensor3(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch, std::int64_t ndl,
                std::int64_t ndh)
      : rlo_(nrl), rhi_(nrh), clo_(ncl), chi_(nch), dlo_(ndl), dhi_(ndh) {
    const std::int64_t nrow = detail::rangeCount(nrl, nrh);
    const std::int64_t ncol = detail::rangeCount(ncl, nch);
    const std::int64_t ndep = detail::rangeCount(ndl, ndh);
    if (nrow < 0) nrerror("allocation failure 1 in f3tensor()");
    if (ncol < 0 || detail::productCount(nrow, ncol) < 0) nrerror("allocation failure 2 in f3tensor()");
    const std::int64_t total =
        ndep < 0 ? -1 : detail::productCount(detail::productCount(nrow, ncol), ndep);
    block_ = detail::allocateBlock<T>(total, "allocation failure 3 in f3tensor()");
  }
  OffsetTensor3(OffsetTensor3&&) noexcept = default;
  OffsetTensor3& operator=(OffsetTensor3&&) noexcept = default;
  OffsetTensor3(const OffsetTensor3&) = delete;
  OffsetTensor3& operator=(const OffsetTensor3&) = delete;

  Slice operator[](std::int64_t i) {
    assert(block_ && i >= rlo_ && i <= rhi_);
    const std::int64_t plane = (chi_ - clo_ + 1) * (dhi_ - dlo_ + 1);
    return Slice(block_.get() + (i - rlo_) * plane, clo_, chi_, dlo_, dhi_);
  }
  bool allocated() const { return static_cast<bool>(block_); }
  T* data() { return block_.get(); }
  void release() {
    block_.reset();
    rlo_ = clo_ = dlo_ = 1;
    rhi_ = chi_ = dhi_ = 0;
  }

 private:
  std::unique_ptr<T[]> block_;
  std::int64_t rlo_ = 1, rhi_ = 0, clo_ = 1, chi_ = 0, dlo_ = 1, dhi_ = 0;
};

using DVector = OffsetVector<double>;
using IVector = OffsetVector<int>;
using LVector = OffsetVector<std::uint64_t>;
using CVector = OffsetVector<unsigned char>;
using DMatrix = OffsetMatrix<double>;
using IMatrix = OffsetMatrix<int>;
using DTensor3 = OffsetTensor3<double>;

// Allocators: each gives the index range asked for or ends in nrerror with its
// own message ("allocation failure in vector()", ...).
DVector vector(std::int64_t nl, std::int64_t nh);
DVector dvector(std::int64_t nl, std::int64_t nh);
IVector ivector(std::int64_t nl, std::int64_t nh);
LVector lvector(std::int64_t nl, std::int64_t nh);
CVector cvector(std::int64_t nl, std::int64_t nh);
DMatrix matrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
DMatrix dmatrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
IMatrix imatrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
DTensor3 f3tensor(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch, std::int64_t ndl,
                  std::int64_t ndh);
// Views: s[newrl + k][newcl + j] is a[oldrl + k][oldcl + j] (columns up to the
// end of a's rows; oldch is not used). The view must not outlive a.
DMatrix submatrix(DMatrix& a, std::int64_t oldrl, std::int64_t oldrh, std::int64_t oldcl, std::int64_t oldch,
                  std::int64_t newrl, std::int64_t newcl);
// m[nrl][ncl] is a[0], row-major over the caller's flat array.
DMatrix convert_matrix(double* a, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);

// Releases; the bounds are accepted for the callers' symmetry and ignored.
void free_vector(DVector& v, std::int64_t nl, std::int64_t nh);
void free_dvector(DVector& v, std::int64_t nl, std::int64_t nh);
void free_ivector(IVector& v, std::int64_t nl, std::int64_t nh);
void free_lvector(LVector& v, std::int64_t nl, std::int64_t nh);
void free_cvector(CVector& v, std::int64_t nl, std::int64_t nh);
void free_matrix(DMatrix& m, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
void free_dmatrix(DMatrix& m, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
void free_imatrix(IMatrix& m, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
void free_f3tensor(DTensor3& t, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch,
                   std::int64_t ndl, std::int64_t ndh);
void free_submatrix(DMatrix& m, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);
void free_convert_matrix(DMatrix& m, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch);

const char* recipes_ver();

}  // namespace orv
