// Allocators over offset index ranges and the run-time error exit.
#include "core/offset_arrays.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace orv {

// Gives the numerical kernels named allocators, views and releases over the offset array classes,
// and the error exit that a bad range or failed allocation ends in. The allocators leave range
// checks to the class constructors, while submatrix and convert_matrix check for themselves
// because makeView tests nothing. Views share the storage they are given, so their release frees
// no elements.
void (*nrerrorRecovery)() = nullptr;

void nrerror(const char* error_text) {
  std::fputs("Numerical Recipes run-time error...\n", stderr);
  std::fputs(error_text ? error_text : "", stderr);
  std::fputs("\n...now exiting to system...\n", stderr);
  std::fflush(stderr);
  // The report is flushed before this call because the hook leaves by throwing, so nothing after
  // it would run.
  if (nrerrorRecovery != nullptr) nrerrorRecovery();
  std::raise(SIGABRT);
  // A handler that returns must not bring control back to a caller that
  // relies on this call not returning.
  std::abort();
}

// vector(1, 5) holds five elements with v[1] at data()[0]; vector(1, 0) is a valid empty range.
DVector vector(std::int64_t nl, std::int64_t nh) { return DVector(nl, nh, "allocation failure in vector()"); }
DVector dvector(std::int64_t nl, std::int64_t nh) { return DVector(nl, nh, "allocation failure in dvector()"); }
IVector ivector(std::int64_t nl, std::int64_t nh) { return IVector(nl, nh, "allocation failure in ivector()"); }
LVector lvector(std::int64_t nl, std::int64_t nh) { return LVector(nl, nh, "allocation failure in lvector()"); }
CVector cvector(std::int64_t nl, std::int64_t nh) { return CVector(nl, nh, "allocation failure in cvector()"); }

DMatrix matrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch) {
  return DMatrix(nrl, nrh, ncl, nch);
}
DMatrix dmatrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch) {
  return DMatrix(nrl, nrh, ncl, nch);
}
IMatrix imatrix(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch) {
  return IMatrix(nrl, nrh, ncl, nch);
}
// Depth varies fastest: for ranges 1..2, 1..3 and 0..3 the block has 24 elements, and t[2][1][0]
// is at offset 12.
DTensor3 f3tensor(std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch, std::int64_t ndl,
                  std::int64_t ndh) {
  return DTensor3(nrl, nrh, ncl, nch, ndl, ndh);
}

DMatrix submatrix(DMatrix& a, std::int64_t oldrl, std::int64_t oldrh, std::int64_t oldcl, std::int64_t /*oldch*/,
                  std::int64_t newrl, std::int64_t newcl) {
  // An empty range such as 5..4 counts 0 and passes; 5..3 gives -1 and ends here.
  if (detail::rangeCount(oldrl, oldrh) < 0) nrerror("allocation failure in submatrix()");
  const std::int64_t newrh = newrl + (oldrh - oldrl);
  // The width comes from a's last column: with colHi 6, oldcl 3 and newcl 1, newch is 4.
  const std::int64_t newch = newcl + (a.colHi() - oldcl);
  // With no rows, oldrl may lie outside a, so a[oldrl] must not be formed; the view just takes a's
  // start as its base.
  if (oldrh < oldrl) return DMatrix::makeView(a.data(), a.stride(), newrl, newrh, newcl, newch);
  return DMatrix::makeView(&a[oldrl][oldcl], a.stride(), newrl, newrh, newcl, newch);
}

DMatrix convert_matrix(double* a, std::int64_t nrl, std::int64_t nrh, std::int64_t ncl, std::int64_t nch) {
  // The column count doubles as the stride, so rows follow each other without gaps: for 1..2 by
  // 1..3, m[2][1] is a[3].
  const std::int64_t ncol = detail::rangeCount(ncl, nch);
  if (detail::rangeCount(nrl, nrh) < 0 || ncol < 0) nrerror("allocation failure in convert_matrix()");
  return DMatrix::makeView(a, ncol, nrl, nrh, ncl, nch);
}

// Releasing resets the range to the empty 1..0, so releasing the same object again does nothing.
void free_vector(DVector& v, std::int64_t, std::int64_t) { v.release(); }
void free_dvector(DVector& v, std::int64_t, std::int64_t) { v.release(); }
void free_ivector(IVector& v, std::int64_t, std::int64_t) { v.release(); }
void free_lvector(LVector& v, std::int64_t, std::int64_t) { v.release(); }
void free_cvector(CVector& v, std::int64_t, std::int64_t) { v.release(); }
void free_matrix(DMatrix& m, std::int64_t, std::int64_t, std::int64_t, std::int64_t) { m.release(); }
void free_dmatrix(DMatrix& m, std::int64_t, std::int64_t, std::int64_t, std::int64_t) { m.release(); }
void free_imatrix(IMatrix& m, std::int64_t, std::int64_t, std::int64_t, std::int64_t) { m.release(); }
void free_f3tensor(DTensor3& t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                   std::int64_t) {
  t.release();
}
// A view releases only itself; the storage it addressed stays with its owner.
void free_submatrix(DMatrix& m, std::int64_t, std::int64_t, std::int64_t, std::int64_t) { m.release(); }
void free_convert_matrix(DMatrix& m, std::int64_t, std::int64_t, std::int64_t, std::int64_t) { m.release(); }

const char* recipes_ver() { return "orventalis core recipes 2.3.1"; }

}  // namespace orv
