/*
 * Checks a phase's mixing operations at one point against thermodynamic identities, against finite
 * differences of their own outputs, and against composition conversions. evaluate() gathers the
 * outputs into a Props record; lists of Relation objects then pair a value to be differenced with
 * the analytic derivative it must match, and compareShift() compares the two for a shift in r, T
 * or P. Mismatches pass through check(), which appends a message to a shared list instead of
 * stopping, so one run reports them together and an empty list means agreement. Phases with an
 * ordering probe also have their internal ordering state tested as a minimum of G and
 * differentiated by solving again at shifted points.
 */
#include "support/phase_conformance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <utility>

#include "core/formula.h"

namespace orv::test {

namespace {

using Vec = std::vector<double>;
// Stands for n G at a composition outside the admissible region, so that one isfinite test on a
// sum covers several points at once.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Row-pointer storage for the operations' matrix outputs.
struct Mat {
  int rows = 0, cols = 0;
  Vec data;
  std::vector<double*> ptr;
  // Elements start at zero, so an output that an operation leaves unwritten reads as zero and not
  // as an indeterminate value.
  Mat(int r = 0, int c = 0) : rows(r), cols(c), data(static_cast<std::size_t>(r * c), 0.0) { link(); }
  // A memberwise copy would carry over row pointers into the source's storage, so both copy
  // operations build their own. Declaring them also means there is no implicit move: a temporary
  // assigned to a Mat is copied and linked again.
  Mat(const Mat& o) : rows(o.rows), cols(o.cols), data(o.data) { link(); }
  Mat& operator=(const Mat& o) {
    rows = o.rows;
    cols = o.cols;
    data = o.data;
    link();
    return *this;
  }
  // Row i starts at element i * cols: a 2 by 3 matrix has its rows at offsets 0 and 3. The
  // pointers are raw addresses into data, so this must run again after anything that reallocates
  // or replaces data.
  void link() {
    ptr.clear();
    for (int i = 0; i < rows; ++i) ptr.push_back(data.data() + static_cast<std::size_t>(i * cols));
  }
  double* operator[](int i) { return ptr[static_cast<std::size_t>(i)]; }
  const double* operator[](int i) const { return ptr[static_cast<std::size_t>(i)]; }
  double** rowsPtr() { return ptr.data(); }
};

// Third-order array held as a slices of b by c matrices, where at(i, j, k) reads row j, column k
// of slice i.
struct Cube {
  std::vector<Mat> slices;
  std::vector<double**> ptr;
  Cube(int a = 0, int b = 0, int c = 0) : slices(static_cast<std::size_t>(a), Mat(b, c)) {}
  double at(int i, int j, int k) const { return slices[static_cast<std::size_t>(i)][j][k]; }
  // Rebuilds the slice table on every call, because a copied Cube still holds the source's
  // pointers in ptr until then. The result stays valid while the Cube and its slices are left in
  // place.
  double*** ptrs() {
    ptr.clear();
    for (auto& m : slices) ptr.push_back(m.rowsPtr());
    return ptr.data();
  }
};

// Every output of every mixing operation at one point.
struct Props {
  double g = 0, h = 0, s = 0, cp = 0, dcpdt = 0, v = 0, dvdt = 0, dvdp = 0, d2vdt2 = 0,
         d2vdtdp = 0, d2vdp2 = 0;
  // a, mu and aMask0 have one entry per end member (na); the other vectors have one per
  // composition variable (nr).
  Vec dg, ds, dcpdr, dvdr, d2vdrdt, d2vdrdp, a, mu, aMask0;
  // dadr is na by nr, with the end member as the row; the other three are nr by nr.
  Mat d2g, d2s, d2vdr2, dadr;
  Cube d3g;
};

// Runs each mixing operation with all the mask bits for the outputs passed here, so every relation
// can draw on one record. The operations work on a copy of rIn, which leaves the caller's point
// untouched.
Props evaluate(const PhaseUnderTest& ph, double t, double p, const Vec& rIn) {
  const int nr = ph.nr, na = ph.na;
  const auto unr = static_cast<std::size_t>(nr), una = static_cast<std::size_t>(na);
  Vec r = rIn;
  Props P;
  P.dg.assign(unr, 0.0);
  P.ds.assign(unr, 0.0);
  P.dcpdr.assign(unr, 0.0);
  P.dvdr.assign(unr, 0.0);
  P.d2vdrdt.assign(unr, 0.0);
  P.d2vdrdp.assign(unr, 0.0);
  P.a.assign(una, 0.0);
  P.mu.assign(una, 0.0);
  P.aMask0.assign(una, 0.0);
  P.d2g = Mat(nr, nr);
  P.d2s = Mat(nr, nr);
  P.d2vdr2 = Mat(nr, nr);
  P.dadr = Mat(na, nr);
  P.d3g = Cube(nr, nr, nr);
  // One mask bit goes with each output: 15 is four bits for g, dg, d2g and d3g, 7 is three bits,
  // and 1023 is ten bits for the ten volume outputs below.
  ph.ops.gmix(15, t, p, r.data(), &P.g, P.dg.data(), P.d2g.rowsPtr(), P.d3g.ptrs());
  ph.ops.hmix(1, t, p, r.data(), &P.h);
  ph.ops.smix(7, t, p, r.data(), &P.s, P.ds.data(), P.d2s.rowsPtr());
  ph.ops.cpmix(7, t, p, r.data(), &P.cp, &P.dcpdt, P.dcpdr.data());
  ph.ops.vmix(1023, t, p, r.data(), &P.v, P.dvdr.data(), P.d2vdr2.rowsPtr(), &P.dvdt, &P.dvdp,
              &P.d2vdt2, &P.d2vdtdp, &P.d2vdp2, P.d2vdrdt.data(), P.d2vdrdp.data());
  ph.ops.act(7, t, p, r.data(), P.a.data(), P.mu.data(), P.dadr.rowsPtr());
  // Mask 0 is a separate way of asking for activities, without room for mu or da/dr. The result is
  // kept apart so that checkIdentities() can compare it with the mask 7 result.
  ph.ops.act(0, t, p, r.data(), P.aMask0.data(), nullptr, nullptr);
  return P;
}

// Every output of the ordering solve at one point.
struct OrderProps {
  // With ns ordering parameters and nr composition variables, s and its pure T and P derivatives
  // have length ns, the first and mixed r-derivatives ns * nr, and d2sdr2 ns * nr * nr, flat with
  // the ordering parameter as the slowest index.
  Vec s, dsdr, dsdt, dsdp, d2sdr2, d2sdrdt, d2sdrdp, d2sdt2, d2sdtdp, d2sdp2;
};

// Solves for the ordering state and fetches its ten outputs, one for each bit of 1023.
// checkOrdering() differences whole records from this function, so each shifted point is a fresh
// solve and not an extrapolation.
OrderProps evaluateOrder(const OrderingProbe& probe, double t, double p, const Vec& r) {
  const auto ns = static_cast<std::size_t>(probe.ns), nr = static_cast<std::size_t>(probe.nr);
  OrderProps o;
  o.s.assign(ns, 0.0);
  o.dsdr.assign(ns * nr, 0.0);
  o.dsdt.assign(ns, 0.0);
  o.dsdp.assign(ns, 0.0);
  o.d2sdr2.assign(ns * nr * nr, 0.0);
  o.d2sdrdt.assign(ns * nr, 0.0);
  o.d2sdrdp.assign(ns * nr, 0.0);
  o.d2sdt2.assign(ns, 0.0);
  o.d2sdtdp.assign(ns, 0.0);
  o.d2sdp2.assign(ns, 0.0);
  probe.order(1023, t, p, r.data(), o.s.data(), o.dsdr.data(), o.dsdt.data(), o.dsdp.data(),
              o.d2sdr2.data(), o.d2sdrdt.data(), o.d2sdrdp.data(), o.d2sdt2.data(),
              o.d2sdtdp.data(), o.d2sdp2.data());
  return o;
}

// Ten significant digits, so two values that differ by less than that look equal in a failure
// message although the check failed.
std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Builds the prefix that identifies the phase and the point in each failure message.
std::string where(const PhaseUnderTest& ph, double t, double p, const Vec& r) {
  std::ostringstream out;
  out << ph.name << " T=" << fmt(t) << " P=" << fmt(p) << " r=(";
  for (std::size_t i = 0; i < r.size(); ++i) out << (i ? ", " : "") << fmt(r[i]);
  out << ")";
  return out.str();
}

// A predicate supplied with the phase takes precedence. Otherwise the phase's own test operation
// decides, with fixed arguments 1000.0 and 1.0 instead of the point's T and P, so the answer
// depends on r alone.
bool admissible(const PhaseUnderTest& ph, const Vec& r) {
  if (ph.admissible) return ph.admissible(r);
  Vec copy = r;
  return ph.ops.test(MASK_5, 1000.0, 1.0, 0, 0, nullptr, nullptr, copy.data(), nullptr) != 0;
}

// Accepts a difference up to rel times the largest of both magnitudes and scale, plus abs. scale
// carries the size of the terms behind a value, so that cancellation does not make the test
// stricter than rounding allows. With analytic 2, reference 2.0000001, scale 5, rel 1e-7 and abs
// 0, the tolerance is 5e-7 and the difference of 1e-7 passes.
void check(std::vector<std::string>& failures, const std::string& context, const std::string& what,
           double analytic, double reference, double scale, double rel, double abs) {
  const double tol = rel * std::max({std::fabs(analytic), std::fabs(reference), scale}) + abs;
  // Written as a negated <= so that a NaN in either value counts as a failure; with a plain > it
  // would pass unnoticed.
  if (!(std::fabs(analytic - reference) <= tol)) {
    failures.push_back(context + ": " + what + " analytic " + fmt(analytic) + " vs " +
                       fmt(reference) + " (tol " + fmt(tol) + ")");
  }
}

// A relation: a value `base` at shifted points, and its derivative along the
// shift at the centre, with the sum of magnitudes of the terms that make it.
template <class Rec>
struct Relation {
  std::string label;
  std::function<double(const Rec&)> base;
  // Returns the analytic derivative first and the scale for check() second. It is evaluated at the
  // centre only, so a relation may capture the centre's T as a constant.
  std::function<std::pair<double, double>(const Rec&)> derivative;
};

template <class Rec>
void compareShift(std::vector<std::string>& failures, const std::string& context,
                  const std::vector<Relation<Rec>>& relations, const Rec& centre, const Rec& plus,
                  const Rec& minus, const Rec& plusHalf, const Rec& minusHalf, double h,
                  const ConformanceOptions& o) {
  // Each relation combines two central differences so that the error term in h squared cancels.
  // For x cubed at 1 with h = 0.1, d1 is 3.01 and d2 is 3.0025, and (4 * 3.0025 - 3.01) / 3 gives
  // 3, the exact derivative.
  for (const auto& rel : relations) {
    const double fp = rel.base(plus), fm = rel.base(minus), fph = rel.base(plusHalf),
                 fmh = rel.base(minusHalf);
    const double d1 = (fp - fm) / (2.0 * h);
    // The half-step points lie h apart, hence the division by h and not by 2h.
    const double d2 = (fph - fmh) / h;
    const double fd = (4.0 * d2 - d1) / 3.0;
    const auto [analytic, scale] = rel.derivative(centre);
    // Rounding in the differenced values is magnified by 1/h, so the absolute tolerance grows with
    // it. Values near 1e5 with h = 1e-4 add about 2.2e-7 times noiseFactor.
    const double noise = o.noiseFactor * DBL_EPSILON *
                         std::max({std::fabs(fp), std::fabs(fm), std::fabs(fph), std::fabs(fmh)}) / h;
    check(failures, context, rel.label, analytic, fd, scale, o.derivativeRel,
          o.derivativeAbs + noise);
  }
}

// Returns the product and the sum of the magnitudes of its terms: row (3, -2) with d (1, 1) gives
// 1 and 5. row must hold at least d.size() values.
std::pair<double, double> dotScale(const double* row, const Vec& d) {
  double value = 0.0, scale = 0.0;
  for (std::size_t j = 0; j < d.size(); ++j) {
    value += row[j] * d[j];
    scale += std::fabs(row[j] * d[j]);
  }
  return {value, scale};
}

std::pair<double, double> dotScale(const Vec& row, const Vec& d) { return dotScale(row.data(), d); }

// Directions in r along which a central difference stays admissible, each with
// its step: rStep, or less where a bound of the admissible region is near, so
// that the step stays small against the distance to it (down to rStep / 1024).
struct Direction {
  Vec d;
  // Used on both sides of the point, so r + h d and r - h d are both admissible.
  double h;
};

// Tries each coordinate direction first and turns to sums and differences of two coordinates only
// where that one leaves the region. With the bound r0 + r1 <= 1 at r = (0.5, 0.5), a step along
// (1, 0) crosses the bound, but one along (1, -1) stays on it. A point where nothing fits yields
// an empty list.
std::vector<Direction> admissibleDirections(const PhaseUnderTest& ph, const Vec& r, double rStep) {
  const int nr = ph.nr;
  auto fits = [&](const Vec& d, double h) {
    Vec plus = r, minus = r;
    for (int j = 0; j < nr; ++j) {
      plus[static_cast<std::size_t>(j)] += h * d[static_cast<std::size_t>(j)];
      minus[static_cast<std::size_t>(j)] -= h * d[static_cast<std::size_t>(j)];
    }
    return admissible(ph, plus) && admissible(ph, minus);
  };
  // Returns 0 for a direction that does not fit even at rStep, which the callers below treat as
  // unusable.
  auto step = [&](const Vec& d) {
    if (!fits(d, rStep)) return 0.0;
    // Halves h until 32 steps fit on both sides, at most ten times. With rStep 1e-3 and a bound
    // 0.01 away, 32h is 0.032, then 0.016, then 0.008, so h ends at 2.5e-4. Near a bound the
    // higher derivatives can grow quickly, and a step comparable to the distance would spoil the
    // difference.
    double h = rStep;
    while (h > rStep / 1024.0 && !fits(d, 32.0 * h)) h /= 2.0;
    return h;
  };
  std::vector<Direction> dirs;
  for (int j = 0; j < nr; ++j) {
    Vec d(static_cast<std::size_t>(nr), 0.0);
    d[static_cast<std::size_t>(j)] = 1.0;
    if (const double h = step(d); h > 0.0) {
      // A coordinate direction that fits needs no combinations, which keeps the list at nr entries
      // in the interior.
      dirs.push_back({d, h});
      continue;
    }
    for (int k = 0; k < nr; ++k) {
      if (k == j) continue;
      for (double sign : {-1.0, 1.0}) {
        Vec e(static_cast<std::size_t>(nr), 0.0);
        e[static_cast<std::size_t>(j)] = 1.0;
        e[static_cast<std::size_t>(k)] = sign;
        // (1, 1) is reached from both of its coordinates and is kept once. (1, -1) and (-1, 1)
        // compare as different, so both can be listed.
        bool seen = false;
        for (const Direction& x : dirs) seen = seen || x.d == e;
        if (seen) continue;
        if (const double h = step(e); h > 0.0) dirs.push_back({e, h});
      }
    }
  }
  return dirs;
}

}  // namespace

// Lets a test see how many directions the r-derivative checks will use at a point. With zero,
// checkConformance() compares nothing along r there and its silence says nothing about those
// derivatives.
int admissibleDirectionCount(const PhaseUnderTest& phase, const Vec& r, const ConformanceOptions& options) {
  return static_cast<int>(admissibleDirections(phase, r, options.rStep).size());
}

namespace {

// Drops the steps: these vectors serve for projecting gradients and matrices, where only the
// direction matters.
std::vector<Vec> directionVectors(const std::vector<Direction>& dirs) {
  std::vector<Vec> out;
  for (const Direction& d : dirs) out.push_back(d.d);
  return out;
}

// A negative h gives the point on the other side. Ordering states are shifted with it as well as
// compositions.
Vec shifted(const Vec& r, const Vec& d, double h) {
  Vec out = r;
  for (std::size_t j = 0; j < r.size(); ++j) out[j] += h * d[j];
  return out;
}

// v . d and the sum of the magnitudes of its terms.
std::pair<double, double> project(const Vec& v, const Vec& d) { return dotScale(v, d); }

// d1' M d2 and the sum of the magnitudes of its terms.
std::pair<double, double> bilinear(const Mat& m, const Vec& d1, const Vec& d2) {
  double value = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < d1.size(); ++i)
    for (std::size_t j = 0; j < d2.size(); ++j) {
      const double term = d1[i] * m[static_cast<int>(i)][j] * d2[j];
      value += term;
      scale += std::fabs(term);
    }
  return {value, scale};
}

// Contracts the i, j and k indices with d1, d2 and d3 in that order; the r relations pass the
// shift direction last.
std::pair<double, double> trilinear(const Cube& c, const Vec& d1, const Vec& d2, const Vec& d3) {
  double value = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < d1.size(); ++i)
    for (std::size_t j = 0; j < d2.size(); ++j)
      for (std::size_t k = 0; k < d3.size(); ++k) {
        const double term = d1[i] * d2[j] * d3[k] * c.at(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k));
        value += term;
        scale += std::fabs(term);
      }
  return {value, scale};
}

std::string dirName(const Vec& d) {
  std::ostringstream out;
  out << "(";
  for (std::size_t j = 0; j < d.size(); ++j) out << (j ? "," : "") << d[j];
  out << ")";
  return out.str();
}

// Relations along the r-direction d. Vector and matrix outputs are taken along
// the admissible directions `dirs` only: a derivative in a direction that leaves
// the admissible region has no difference to be checked against.
std::vector<Relation<Props>> rRelations(int na, const Vec& d, const std::vector<Vec>& dirs, double t) {
  // The lambdas outlive the loops that create them, so they capture directions and indices by
  // value. With n directions the list has 7 + 3n + n * n + na entries: 20 for two directions and
  // three end members.
  std::vector<Relation<Props>> rel;
  rel.push_back({"dg/dr", [](const Props& p) { return p.g; },
                 [d](const Props& p) { return project(p.dg, d); }});
  // hmix is asked for h alone, so its gradient is put together from those of g and s through H = G
  // + T S. This ties the three operations to each other.
  rel.push_back({"dh/dr = dg/dr + T ds/dr", [](const Props& p) { return p.h; },
                 [d, t](const Props& p) {
                   Vec row(p.dg.size());
                   for (std::size_t j = 0; j < row.size(); ++j) row[j] = p.dg[j] + t * p.ds[j];
                   return project(row, d);
                 }});
  rel.push_back({"ds/dr", [](const Props& p) { return p.s; },
                 [d](const Props& p) { return project(p.ds, d); }});
  rel.push_back({"dcp/dr", [](const Props& p) { return p.cp; },
                 [d](const Props& p) { return project(p.dcpdr, d); }});
  rel.push_back({"dv/dr", [](const Props& p) { return p.v; },
                 [d](const Props& p) { return project(p.dvdr, d); }});
  rel.push_back({"d2v/drdT", [](const Props& p) { return p.dvdt; },
                 [d](const Props& p) { return project(p.d2vdrdt, d); }});
  rel.push_back({"d2v/drdP", [](const Props& p) { return p.dvdp; },
                 [d](const Props& p) { return project(p.d2vdrdp, d); }});
  // Projecting a gradient on e turns it into a single number that can be differenced along d, and
  // the analytic side is then e' M d. Only the value of the projection is needed here, hence
  // .first.
  for (const Vec& e : dirs) {
    const std::string en = std::string(" ") + dirName(e);
    rel.push_back({"d2g/dr2" + en, [e](const Props& p) { return project(p.dg, e).first; },
                   [d, e](const Props& p) { return bilinear(p.d2g, e, d); }});
    rel.push_back({"d2s/dr2" + en, [e](const Props& p) { return project(p.ds, e).first; },
                   [d, e](const Props& p) { return bilinear(p.d2s, e, d); }});
    rel.push_back({"d2v/dr2" + en, [e](const Props& p) { return project(p.dvdr, e).first; },
                   [d, e](const Props& p) { return bilinear(p.d2vdr2, e, d); }});
    // The same idea one order higher: e' (d2g) f is differenced along d and compared with d3g
    // contracted with e, f and d.
    for (const Vec& f : dirs) {
      rel.push_back({"d3g/dr3" + en + dirName(f), [e, f](const Props& p) { return bilinear(p.d2g, e, f).first; },
                     [d, e, f](const Props& p) { return trilinear(p.d3g, e, f, d); }});
    }
  }
  for (int i = 0; i < na; ++i) {
    const std::string ix = std::string("[") + std::to_string(i) + "]";
    // Row i of dadr is the gradient of activity i, so each end member gets its own relation.
    rel.push_back({"da/dr" + ix, [i](const Props& p) { return p.a[static_cast<std::size_t>(i)]; },
                   [d, i](const Props& p) { return dotScale(p.dadr[i], d); }});
  }
  return rel;
}

// A zero scale leaves the relative tolerance to the two compared values themselves, which suits a
// derivative taken straight from one output.
std::pair<double, double> plain(double v) { return {v, 0.0}; }
// The scale takes the magnitude of the factor, so it stays non-negative when the sign is turned.
std::pair<double, double> scaled(std::pair<double, double> v, double f) {
  return {v.first * f, std::fabs(f) * v.second};
}

// Differences in T at fixed P and r. The captured t is the centre temperature, which is right
// because the derivative side sees only the centre record.
std::vector<Relation<Props>> tRelations(const std::vector<Vec>& dirs, double t) {
  std::vector<Relation<Props>> rel;
  rel.push_back({"S = -dG/dT", [](const Props& p) { return p.g; }, [](const Props& p) { return plain(-p.s); }});
  rel.push_back({"Cp = dH/dT", [](const Props& p) { return p.h; }, [](const Props& p) { return plain(p.cp); }});
  rel.push_back({"Cp = T dS/dT", [](const Props& p) { return p.s; },
                 [t](const Props& p) { return plain(p.cp / t); }});
  rel.push_back({"dcp/dT", [](const Props& p) { return p.cp; }, [](const Props& p) { return plain(p.dcpdt); }});
  rel.push_back({"dv/dT", [](const Props& p) { return p.v; }, [](const Props& p) { return plain(p.dvdt); }});
  rel.push_back({"d2v/dT2", [](const Props& p) { return p.dvdt; }, [](const Props& p) { return plain(p.d2vdt2); }});
  // The mixed derivative is reached from both sides: here dv/dP is differenced in T, and
  // pRelations() differences dv/dT in P against the same output.
  rel.push_back({"d2v/dTdP (T)", [](const Props& p) { return p.dvdp; },
                 [](const Props& p) { return plain(p.d2vdtdp); }});
  for (const Vec& e : dirs) {
    const std::string en = std::string(" ") + dirName(e);
    // Exchanging the order of differentiation turns S = -dG/dT into a condition on the gradients:
    // d(dg/dr)/dT must equal -ds/dr.
    rel.push_back({"ds/dr = -d2g/drdT" + en, [e](const Props& p) { return project(p.dg, e).first; },
                   [e](const Props& p) { return scaled(project(p.ds, e), -1.0); }});
    // Follows from Cp = T dS/dT differentiated in r, so the slope of ds/dr in T is dcp/dr divided
    // by T.
    rel.push_back({"dcp/dr = T d2s/drdT" + en, [e](const Props& p) { return project(p.ds, e).first; },
                   [e, t](const Props& p) { return scaled(project(p.dcpdr, e), 1.0 / t); }});
    rel.push_back({"d2v/drdT (T)" + en, [e](const Props& p) { return project(p.dvdr, e).first; },
                   [e](const Props& p) { return project(p.d2vdrdt, e); }});
    for (const Vec& f : dirs)
      rel.push_back({"d2s/dr2 = -d3g/dr2dT" + en + dirName(f),
                     [e, f](const Props& p) { return bilinear(p.d2g, e, f).first; },
                     [e, f](const Props& p) { return scaled(bilinear(p.d2s, e, f), -1.0); }});
  }
  return rel;
}

// Differences in P at fixed T and r. V = dG/dP is used without a conversion factor, so the volume
// outputs must be in units of energy per unit of p.
std::vector<Relation<Props>> pRelations(const std::vector<Vec>& dirs, double t) {
  std::vector<Relation<Props>> rel;
  rel.push_back({"V = dG/dP", [](const Props& p) { return p.g; }, [](const Props& p) { return plain(p.v); }});
  // The two terms can nearly cancel, so the scale is the sum of their magnitudes and not the size
  // of the result.
  rel.push_back({"dH/dP = V - T dV/dT", [](const Props& p) { return p.h; },
                 [t](const Props& p) { return std::make_pair(p.v - t * p.dvdt, std::fabs(p.v) + std::fabs(t * p.dvdt)); }});
  rel.push_back({"dV/dT = -dS/dP", [](const Props& p) { return p.s; },
                 [](const Props& p) { return plain(-p.dvdt); }});
  // Follows from dS/dP = -dV/dT with one more derivative in T, and so links cpmix to the second T
  // derivative from vmix.
  rel.push_back({"dCp/dP = -T d2V/dT2", [](const Props& p) { return p.cp; },
                 [t](const Props& p) { return plain(-t * p.d2vdt2); }});
  rel.push_back({"dv/dP", [](const Props& p) { return p.v; }, [](const Props& p) { return plain(p.dvdp); }});
  rel.push_back({"d2v/dTdP (P)", [](const Props& p) { return p.dvdt; },
                 [](const Props& p) { return plain(p.d2vdtdp); }});
  rel.push_back({"d2v/dP2", [](const Props& p) { return p.dvdp; }, [](const Props& p) { return plain(p.d2vdp2); }});
  for (const Vec& e : dirs) {
    const std::string en = std::string(" ") + dirName(e);
    // Ties the volume gradient to the Gibbs gradient, so an r-dependent term present in vmix but
    // absent from gmix is reported here even if each operation agrees with its own derivatives.
    rel.push_back({"dv/dr = d2g/drdP" + en, [e](const Props& p) { return project(p.dg, e).first; },
                   [e](const Props& p) { return project(p.dvdr, e); }});
    rel.push_back({"d2v/drdT = -d2s/drdP" + en, [e](const Props& p) { return project(p.ds, e).first; },
                   [e](const Props& p) { return scaled(project(p.d2vdrdt, e), -1.0); }});
    rel.push_back({"d2v/drdP (P)" + en, [e](const Props& p) { return project(p.dvdr, e).first; },
                   [e](const Props& p) { return project(p.d2vdrdp, e); }});
    for (const Vec& f : dirs)
      rel.push_back({"d2v/dr2 = d3g/dr2dP" + en + dirName(f),
                     [e, f](const Props& p) { return bilinear(p.d2g, e, f).first; },
                     [e, f](const Props& p) { return bilinear(p.d2vdr2, e, f); }});
  }
  return rel;
}

// The point's own identities.
void checkIdentities(std::vector<std::string>& failures, const std::string& ctx,
                     const PhaseUnderTest& ph, double t, const Vec& r, const Props& P,
                     const ConformanceOptions& o) {
  // mu is divided by this product below, so the gas constant has to be in the same energy unit as
  // the mixing outputs.
  const double rt = kGasConstant * t;
  const double ir = o.identityRel, ia = o.identityAbs;
  check(failures, ctx, "G = H - T S", P.g, P.h - t * P.s, std::fabs(P.h) + std::fabs(t * P.s), ir, ia);
  for (int i = 0; i < ph.na; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    // The absolute part is only 1e-300, so very small activities are still held to the relative
    // tolerance instead of passing because they are near zero.
    check(failures, ctx, "a = exp(mu/RT) [" + std::to_string(i) + "]", P.a[ui],
          std::exp(P.mu[ui] / rt), 0.0, ir, 1e-300);
    // Both tolerances are zero, so the two ways of asking must give equal numbers, not merely
    // close ones. Phases without the flag skip this comparison.
    if (ph.maskZeroReferenced)
      check(failures, ctx, "act mask 0 = bit 1 [" + std::to_string(i) + "]", P.aMask0[ui], P.a[ui],
            0.0, 0.0, 0.0);
  }
  // The fractions that weight mu come from the phase's own function where it supplies one, and
  // otherwise from con, converting r to x.
  Vec x(static_cast<std::size_t>(ph.na), 0.0), rr = r;
  if (ph.identityFractions) x = ph.identityFractions(r);
  else ph.ops.con(4, 8, t, 1.0, nullptr, nullptr, rr.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
  double sum = 0.0, scale = 0.0;
  for (int i = 0; i < ph.na; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    // An absent end member can have an infinite mu, and zero times infinity would turn the whole
    // sum into NaN.
    if (x[ui] == 0.0) continue;
    sum += x[ui] * P.mu[ui];
    scale += std::fabs(x[ui] * P.mu[ui]);
  }
  check(failures, ctx, "sum x mu = G", sum, P.g, scale, ir, ia);
  // At fixed T and P the changes in mu weighted by x must add to zero for every r variable. Each
  // change is RT da/a, and the remainder is judged against the sum of the term magnitudes.
  for (int j = 0; j < ph.nr; ++j) {
    double gd = 0.0, gdScale = 0.0;
    for (int i = 0; i < ph.na; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      // Also avoids dividing by the activity of an end member that is absent, which may be zero.
      if (x[ui] == 0.0) continue;
      const double term = x[ui] * rt * P.dadr[i][j] / P.a[ui];
      gd += term;
      gdScale += std::fabs(term);
    }
    check(failures, ctx, "Gibbs-Duhem [" + std::to_string(j) + "]", gd, 0.0, gdScale, 1e-7, ia);
  }
  const double symRel = 1e-10;
  for (int i = 0; i < ph.nr; ++i)
    for (int j = 0; j < i; ++j) {
      const std::string ij = std::string("[") + std::to_string(i) + "][" + std::to_string(j) + "]";
      check(failures, ctx, "d2g/dr2 symmetric" + ij, P.d2g[i][j], P.d2g[j][i], 0.0, symRel, 0.0);
      check(failures, ctx, "d2s/dr2 symmetric" + ij, P.d2s[i][j], P.d2s[j][i], 0.0, symRel, 0.0);
      // The small absolute floor admits volume entries that cancel to rounding error rather than
      // to an exact zero.
      check(failures, ctx, "d2v/dr2 symmetric" + ij, P.d2vdr2[i][j], P.d2vdr2[j][i], 0.0, symRel, 1e-16);
      // Three swaps of two indices with k over its full range reach the repeated index cases too:
      // (1, 0, 1) is compared with (0, 1, 1) and (1, 1, 0).
      for (int k = 0; k < ph.nr; ++k) {
        const double a = P.d3g.at(i, j, k);
        for (double b : {P.d3g.at(j, i, k), P.d3g.at(k, j, i), P.d3g.at(i, k, j)})
          check(failures, ctx, "d3g/dr3 symmetric" + ij + std::string("[") + std::to_string(k) + "]", a, b, 0.0,
                symRel, 0.0);
      }
    }
}

// Conversions: r -> x -> r, dx/dr, derivatives of r in m, elements -> m -> x,
// and mu_i = d(nG)/dn_i.
void checkConversions(std::vector<std::string>& failures, const std::string& ctx,
                      const PhaseUnderTest& ph, double t, double p, const Vec& r, const Props& P,
                      const ConformanceOptions& o) {
  // The first mask of con names what is given and the second what is wanted. In the calls here 1
  // is elements, 2 end-member moles, 4 r, 8 x, 64 dx/dr, and 16, 32 and 128 the first, second and
  // third derivatives of r in the moles.
  const int na = ph.na, nr = ph.nr;
  const auto una = static_cast<std::size_t>(na), unr = static_cast<std::size_t>(nr);
  auto xOf = [&](const Vec& rv) {
    Vec x(una, 0.0), copy = rv;
    ph.ops.con(4, 8, t, p, nullptr, nullptr, copy.data(), x.data(), nullptr, nullptr, nullptr, nullptr);
    return x;
  };
  auto rOf = [&](const Vec& m) {
    Vec rv(unr, 0.0), copy = m;
    ph.ops.con(2, 4, t, p, nullptr, copy.data(), rv.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    return rv;
  };
  const Vec x = xOf(r);
  // The fractions go back in as mole numbers. The scale of 1 in the check makes 1e-14 an absolute
  // limit for r values below one.
  const Vec back = rOf(x);
  for (int j = 0; j < nr; ++j)
    check(failures, ctx, "r -> x -> r [" + std::to_string(j) + "]", back[static_cast<std::size_t>(j)],
          r[static_cast<std::size_t>(j)], 1.0, 1e-14, 0.0);
  // dx/dr
  {
    Mat dxdr(na, nr);
    Vec copy = r;
    ph.ops.con(4, 64, t, p, nullptr, nullptr, copy.data(), nullptr, nullptr, nullptr, dxdr.rowsPtr(), nullptr);
    for (int j = 0; j < nr; ++j) {
      Vec d(unr, 0.0);
      d[static_cast<std::size_t>(j)] = 1.0;
      // The full step is used along each coordinate, without asking whether the shifted r is
      // admissible: only the conversion is differenced here, not a mixing property. A plain
      // central difference is enough for the tolerance of 1e-8.
      const double h = o.rStep;
      const Vec xp = xOf(shifted(r, d, h)), xm = xOf(shifted(r, d, -h));
      for (int i = 0; i < na; ++i)
        check(failures, ctx, "dx/dr [" + std::to_string(i) + "][" + std::to_string(j) + "]", dxdr[i][j],
              (xp[static_cast<std::size_t>(i)] - xm[static_cast<std::size_t>(i)]) / (2 * h), 1.0, 1e-8, 1e-10);
    }
  }
  // dr/dm, d2r/dm2, d3r/dm3 at n = 1.7 moles
  {
    Vec m = x;
    // If r is a ratio of moles, its derivatives fall as 1/n, 1/n^2 and 1/n^3. A total of exactly 1
    // would hide a lost factor of n, which 1.7 brings out.
    for (double& v : m) v *= 1.7;
    struct MD {
      Vec rv;
      Mat dm;
      std::vector<Mat> d2;               // [nr] of [na][na]
      std::vector<std::vector<Mat>> d3;  // [nr][na] of [na][na]
    };
    // Evaluates r and its three orders of derivatives at the moles mv. The pointer tables are
    // local and used only for the call, so the returned record does not depend on them.
    auto derivs = [&](const Vec& mv) {
      MD out;
      out.rv.assign(unr, 0.0);
      out.dm = Mat(nr, na);
      out.d2.assign(unr, Mat(na, na));
      out.d3.assign(unr, std::vector<Mat>(una, Mat(na, na)));
      std::vector<double**> d2p;
      for (auto& mm : out.d2) d2p.push_back(mm.rowsPtr());
      // Given its full length at once, and each inner list is filled before its address is stored
      // in d3p; growth after that would leave d3p with dangling pointers.
      std::vector<std::vector<double**>> d3inner(unr);
      std::vector<double***> d3p;
      for (std::size_t i = 0; i < unr; ++i) {
        for (auto& mm : out.d3[i]) d3inner[i].push_back(mm.rowsPtr());
        d3p.push_back(d3inner[i].data());
      }
      Vec copy = mv;
      ph.ops.con(2, 4 | 16 | 32 | 128, t, p, nullptr, copy.data(), out.rv.data(), nullptr,
                 out.dm.rowsPtr(), d2p.data(), nullptr, d3p.data());
      return out;
    };
    const MD centre = derivs(m);
    const double h = o.rStep;
    // Each order is differenced from the one below: r gives dr/dm, dr/dm gives d2r and d2r gives
    // d3r, with the shifted end member l as the last index. An error in a lower order can
    // therefore also show up in the next.
    for (int l = 0; l < na; ++l) {
      // Where an end member is absent, the lower point has a mole number of -h. It is passed to
      // con as it is.
      Vec mp = m, mm = m;
      mp[static_cast<std::size_t>(l)] += h;
      mm[static_cast<std::size_t>(l)] -= h;
      const MD up = derivs(mp), dn = derivs(mm);
      for (int i = 0; i < nr; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        check(failures, ctx, "dr/dm [" + std::to_string(i) + "][" + std::to_string(l) + "]", centre.dm[i][l],
              (up.rv[ui] - dn.rv[ui]) / (2 * h), 1.0, 1e-7, 1e-10);
        for (int j = 0; j < na; ++j) {
          check(failures, ctx, "d2r/dm2", centre.d2[ui][j][l], (up.dm[i][j] - dn.dm[i][j]) / (2 * h), 1.0,
                1e-7, 1e-10);
          for (int k = 0; k < na; ++k)
            check(failures, ctx, "d3r/dm3", centre.d3[ui][static_cast<std::size_t>(j)][k][l],
                  (up.d2[ui][j][k] - dn.d2[ui][j][k]) / (2 * h), 1.0, 1e-6, 1e-10);
        }
      }
    }
  }
  // elements -> end-member moles -> x
  if (static_cast<int>(ph.formulas.size()) == na) {
    Vec m = x;
    // A total other than 1 separates the two conversions: the moles must come back as 2.5 x, while
    // the fractions must come back as x.
    for (double& v : m) v *= 2.5;
    Vec e(kElementCount, 0.0);
    for (int i = 0; i < na; ++i) {
      Vec counts(kElementCount, 0.0);
      formulaToMwStoich(ph.formulas[static_cast<std::size_t>(i)].c_str(), counts.data());
      // Sums the element amounts over the end members: with x = 0.4 an end member has 1 mole, and
      // a count of 2 for some element adds 2 to it.
      for (int k = 0; k < kElementCount; ++k) e[static_cast<std::size_t>(k)] += m[static_cast<std::size_t>(i)] * counts[static_cast<std::size_t>(k)];
    }
    Vec m2(una, 0.0), x2(una, 0.0);
    // The output mask comes from the phase here, unlike the fixed masks of the other conversions.
    ph.ops.con(1, ph.elementsOutMask, t, p, e.data(), m2.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ph.ops.con(2, 8, t, p, nullptr, m2.data(), nullptr, x2.data(), nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < na; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      check(failures, ctx, "elements -> m [" + std::to_string(i) + "]", m2[ui], m[ui], 1.0, 1e-13, 0.0);
      check(failures, ctx, "elements -> m -> x [" + std::to_string(i) + "]", x2[ui], x[ui], 1.0, 1e-13, 0.0);
    }
  }
  // mu_i = d(n G)/dn_i, differences in the end-member moles at n = 1
  for (int i = 0; i < na; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    double h = o.rStep;
    // Total Gibbs energy after adding shift moles of end member i to one mole of solution. r is
    // computed again from the changed moles and g is multiplied by the new total, since mu is the
    // derivative of n G and not of G.
    auto nG = [&](double shift) -> double {
      Vec m = x;
      m[ui] += shift;
      double n = 0.0;
      for (double v : m) n += v;
      Vec rv = rOf(m);
      if (!admissible(ph, rv)) return kInf;
      double g = 0.0;
      ph.ops.gmix(1, t, p, rv.data(), &g, nullptr, nullptr, nullptr);
      return n * g;
    };
    // An end member that cannot be both added and removed is left out, such as one with zero
    // fraction when negative amounts are inadmissible. For the others the step shrinks near a
    // bound in the same way as in admissibleDirections().
    if (!std::isfinite(nG(h) + nG(-h))) continue;
    while (h > o.rStep / 1024.0 && !std::isfinite(nG(32.0 * h) + nG(-32.0 * h))) h /= 2.0;
    const double fp = nG(h), fm = nG(-h), fph = nG(h / 2), fmh = nG(-h / 2);
    // On a face the rounding of r can put one of the points just outside.
    if (!std::isfinite(fp + fm + fph + fmh)) continue;
    // The same combination of full and half steps as in compareShift().
    const double fd = (4.0 * (fph - fmh) / h - (fp - fm) / (2 * h)) / 3.0;
    const double noise = o.noiseFactor * DBL_EPSILON * std::max(std::fabs(fp), std::fabs(fm)) / h;
    check(failures, ctx, "mu = d(nG)/dn [" + std::to_string(i) + "]", P.mu[ui], fd, 0.0, o.derivativeRel,
          o.derivativeAbs + noise);
  }
}

}  // namespace

// Expects the phase's end members in the na rows right after its own: for phaseRow 10 and na 3 the
// formulas come from rows 11 to 13. Optional parts such as the ordering probe and the admissible
// predicate are left for the caller to fill in.
PhaseUnderTest phaseFromRow(const SolidTableEntry* rows, int phaseRow) {
  const SolidTableEntry& row = rows[phaseRow];
  PhaseUnderTest ph;
  ph.name = row.label;
  ph.ops = row.ops;
  ph.na = row.na;
  ph.nr = row.nr;
  for (int i = 1; i <= row.na; ++i) ph.formulas.emplace_back(rows[phaseRow + i].formula);
  return ph;
}

// Hands the fractions to con as mole numbers, so x needs one value per end member. The fixed
// 1000.0 and 1.0 are passed for T and P.
std::vector<double> compositionFromFractions(const PhaseUnderTest& phase, const std::vector<double>& x) {
  Vec r(static_cast<std::size_t>(phase.nr), 0.0), m = x;
  phase.ops.con(2, 4, 1000.0, 1.0, nullptr, m.data(), r.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  return r;
}

// Returns the messages of every failed comparison at one point. With two usable directions the
// mixing part takes 17 evaluations: the centre, four for each direction, four in T and four in P.
std::vector<std::string> checkConformance(const PhaseUnderTest& ph, const ConformancePoint& pt,
                                          const ConformanceOptions& o) {
  std::vector<std::string> failures;
  const std::string ctx = where(ph, pt.t, pt.p, pt.r);
  const Props centre = evaluate(ph, pt.t, pt.p, pt.r);
  checkIdentities(failures, ctx, ph, pt.t, pt.r, centre, o);

  const std::vector<Direction> steps = admissibleDirections(ph, pt.r, o.rStep);
  // All the usable directions serve for projection in every shift, including those in T and P,
  // while each one in turn is the direction of the shift.
  const std::vector<Vec> dirs = directionVectors(steps);
  for (const Direction& dir : steps) {
    const Vec& d = dir.d;
    const double hr = dir.h;
    const std::string dn = ctx + " along " + dirName(d);
    const Props plus = evaluate(ph, pt.t, pt.p, shifted(pt.r, d, hr));
    const Props minus = evaluate(ph, pt.t, pt.p, shifted(pt.r, d, -hr));
    // Halving the step keeps these points between the full-step ones, and compareShift() relies on
    // exactly this ratio.
    const Props plusHalf = evaluate(ph, pt.t, pt.p, shifted(pt.r, d, hr / 2));
    const Props minusHalf = evaluate(ph, pt.t, pt.p, shifted(pt.r, d, -hr / 2));
    compareShift(failures, dn, rRelations(ph.na, d, dirs, pt.t), centre, plus, minus,
                 plusHalf, minusHalf, hr, o);
  }
  // The T step is a fraction of T, while the P step below is absolute. For a pressure smaller than
  // pStep the lower point therefore has a negative P.
  const double ht = o.tStepRel * pt.t;
  compareShift(failures, ctx + " in T", tRelations(dirs, pt.t), centre,
               evaluate(ph, pt.t + ht, pt.p, pt.r), evaluate(ph, pt.t - ht, pt.p, pt.r),
               evaluate(ph, pt.t + ht / 2, pt.p, pt.r), evaluate(ph, pt.t - ht / 2, pt.p, pt.r), ht, o);
  const double hp = o.pStep;
  compareShift(failures, ctx + " in P", pRelations(dirs, pt.t), centre,
               evaluate(ph, pt.t, pt.p + hp, pt.r), evaluate(ph, pt.t, pt.p - hp, pt.r),
               evaluate(ph, pt.t, pt.p + hp / 2, pt.r), evaluate(ph, pt.t, pt.p - hp / 2, pt.r), hp, o);

  checkConversions(failures, ctx, ph, pt.t, pt.p, pt.r, centre, o);
  // Ordering failures go in the same list after the mixing ones, so the caller gets one report.
  if (ph.probe != nullptr) {
    const auto more = checkOrdering(ph, pt, o);
    failures.insert(failures.end(), more.begin(), more.end());
  }
  return failures;
}

// A pure end member has nothing to mix, so g, h, s, cp and v of mixing and its own mu must vanish
// and its activity must be 1. The targets are constants, so only an absolute tolerance applies.
std::vector<std::string> checkEndMembers(const PhaseUnderTest& ph, double t, double p,
                                         const ConformanceOptions& o) {
  std::vector<std::string> failures;
  for (int i = 0; i < ph.na; ++i) {
    Vec x(static_cast<std::size_t>(ph.na), 0.0);
    x[static_cast<std::size_t>(i)] = 1.0;
    Vec r = compositionFromFractions(ph, x);
    const std::string ctx = where(ph, t, p, r) + " end member " + std::to_string(i);
    const Props P = evaluate(ph, t, p, r);
    const double tol = o.endMemberAbs;
    check(failures, ctx, "gmix", P.g, 0.0, 0.0, 0.0, tol);
    check(failures, ctx, "hmix", P.h, 0.0, 0.0, 0.0, tol);
    check(failures, ctx, "smix", P.s, 0.0, 0.0, 0.0, tol);
    check(failures, ctx, "cpmix", P.cp, 0.0, 0.0, 0.0, tol);
    check(failures, ctx, "vmix", P.v, 0.0, 0.0, 0.0, tol);
    // Only the end member's own entry is compared. The others are absent at this composition, and
    // their mu may be infinite.
    check(failures, ctx, "mu of the end member", P.mu[static_cast<std::size_t>(i)], 0.0, 0.0, 0.0, tol);
    check(failures, ctx, "a of the end member", P.a[static_cast<std::size_t>(i)], 1.0, 0.0, 0.0, tol);
  }
  return failures;
}

// Tests the solved ordering state in three ways: as a stationary point of G, as the lowest of a
// set of sampled states, and through its derivatives in r, T and P. Without a probe it returns an
// empty list.
std::vector<std::string> checkOrdering(const PhaseUnderTest& ph, const ConformancePoint& pt,
                                       const ConformanceOptions& o) {
  std::vector<std::string> failures;
  if (ph.probe == nullptr) return failures;
  const OrderingProbe& probe = *ph.probe;
  const std::string ctx = where(ph, pt.t, pt.p, pt.r) + " ordering";
  const auto ns = static_cast<std::size_t>(probe.ns);
  const OrderProps centre = evaluateOrder(probe, pt.t, pt.p, pt.r);
  const Vec& s = centre.s;
  // G at the fixed T, P and r with the ordering parameters left free. A result that is not finite
  // marks an infeasible state throughout this function.
  auto G = [&](const Vec& sv) { return probe.gibbsAt(pt.t, pt.p, pt.r.data(), sv.data()); };
  const double g0 = G(s);
  // Everything below compares with g0, so the checks stop here rather than report a string of
  // follow-on failures.
  if (!std::isfinite(g0)) {
    failures.push_back(ctx + ": the ordering state is not feasible");
    return failures;
  }
  {
    double g = 0.0;
    Vec r = pt.r;
    // gmix works out the ordering state for itself, so this ties its result to the probe's G at
    // the solved state.
    ph.ops.gmix(1, pt.t, pt.p, r.data(), &g, nullptr, nullptr, nullptr);
    check(failures, ctx, "gmix = G at the ordering state", g, g0, 0.0, 1e-12, 1e-9);
  }
  // Stationary with positive curvature along every feasible direction.
  const double rt = kGasConstant * pt.t;
  const double h = o.orderingStep;
  // Holds ns axes and two diagonals for each pair, ns * ns in all. Axes alone can miss a saddle:
  // for a * a + b * b - 3 * a * b the curvature is 2 along each axis but -2 along (1, 1).
  std::vector<Vec> dirs;
  for (std::size_t l = 0; l < ns; ++l) {
    Vec d(ns, 0.0);
    d[l] = 1.0;
    dirs.push_back(d);
    for (std::size_t m = l + 1; m < ns; ++m)
      for (double sign : {-1.0, 1.0}) {
        Vec e(ns, 0.0);
        e[l] = 1.0;
        e[m] = sign;
        dirs.push_back(e);
      }
  }
  for (const Vec& d : dirs) {
    const double gp = G(shifted(s, d, h)), gm = G(shifted(s, d, -h)), gph = G(shifted(s, d, h / 2)),
                 gmh = G(shifted(s, d, -h / 2));
    // A state close to a bound has no two-sided difference in this direction, so it is skipped
    // instead of reported.
    if (!std::isfinite(gp + gm + gph + gmh)) continue;
    const double slope = (4.0 * (gph - gmh) / h - (gp - gm) / (2 * h)) / 3.0;
    std::ostringstream dn;
    dn << " along (";
    for (std::size_t j = 0; j < d.size(); ++j) dn << (j ? "," : "") << d[j];
    dn << ")";
    // The target is zero and rel is zero, so the whole tolerance is absolute: a share of RT + |g0|
    // for the solver's convergence plus the rounding error of the difference.
    check(failures, ctx + dn.str(), "dG/ds = 0", slope, 0.0, 0.0, 0.0,
          o.orderingGradientRel * (rt + std::fabs(g0)) + 1e3 * DBL_EPSILON * std::fabs(g0) / h);
    const double curvature = (gp - 2.0 * g0 + gm) / (h * h);
    // Rounding in a second difference grows with 1/h^2: with |g0| = 1e4 and h = 1e-3 it comes to
    // about 2.2e-3. The curvature must exceed this and not just zero, and a NaN fails as well.
    const double noise = 1e3 * DBL_EPSILON * std::fabs(g0) / (h * h);
    if (!(curvature > noise))
      failures.push_back(ctx + dn.str() + ": curvature of G in s " + fmt(curvature) + " not positive");
  }
  // No lower G nearby or anywhere feasible.
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<double> wide(-2.0, 2.0), unit(-1.0, 1.0);
  // Allows for rounding in G, so an equally deep state is not reported as lower. For g0 = -5e4 the
  // slack is about 5e-6.
  const double slack = 1e-10 * std::fabs(g0) + 1e-8;
  for (int k = 0; k < o.orderingSamples; ++k) {
    Vec trial(ns);
    // Cycles through three ranges: k = 0 samples within 1e-3 of the solution, k = 1 within 0.05,
    // and k = 2 anywhere from -2 to 2 in each parameter. The close ones test the local minimum,
    // the wide ones look for a deeper one elsewhere.
    const double radius = k % 3 == 0 ? 1e-3 : (k % 3 == 1 ? 5e-2 : 0.0);
    for (std::size_t l = 0; l < ns; ++l) trial[l] = radius > 0.0 ? s[l] + radius * unit(rng) : wide(rng);
    const double gt = G(trial);
    if (std::isfinite(gt) && gt < g0 - slack) {
      std::ostringstream msg;
      msg << ctx << ": G " << fmt(gt) << " at s = (";
      for (std::size_t l = 0; l < ns; ++l) msg << (l ? ", " : "") << fmt(trial[l]);
      msg << ") is below G " << fmt(g0) << " at the ordering state";
      failures.push_back(msg.str());
      // One lower state is enough to refute the minimum, so the sampling ends with the first.
      break;
    }
  }
  // Derivatives of the ordering state against re-solved states, r-derivatives
  // taken along the admissible directions.
  const int nr = probe.nr;
  // rowOf() and second() index with the probe's nr, while the directions have the phase's nr
  // entries, so the two must agree.
  const auto unr = static_cast<std::size_t>(nr);
  using Rel = Relation<OrderProps>;
  // Cuts out the r-gradient of ordering parameter l: with nr = 3 and l = 1 these are elements 3 to
  // 5.
  auto rowOf = [unr](const Vec& flat, std::size_t l) {
    return Vec(flat.begin() + static_cast<long>(l * unr), flat.begin() + static_cast<long>((l + 1) * unr));
  };
  // Contracts the second r-derivatives of parameter l with e and d. With nr = 3, l = 1, i = 2 and
  // j = 0 the element is (1 * 3 + 2) * 3 + 0 = 15.
  auto second = [unr](const Vec& flat, std::size_t l, const Vec& e, const Vec& d) {
    double value = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < unr; ++i)
      for (std::size_t j = 0; j < unr; ++j) {
        const double term = flat[(l * unr + i) * unr + j] * e[i] * d[j];
        value += term;
        scale += std::fabs(term);
      }
    return std::make_pair(value, scale);
  };
  // Taken from the phase's composition limits. The ordering state at the shifted points is not
  // restricted here, since it is solved again at each of them.
  const std::vector<Direction> rsteps = admissibleDirections(ph, pt.r, o.rStep);
  const std::vector<Vec> rdirs = directionVectors(rsteps);
  for (const Direction& dir : rsteps) {
    const Vec& d = dir.d;
    std::vector<Rel> rel;
    for (std::size_t l = 0; l < ns; ++l) {
      const std::string ix = std::string("[") + std::to_string(l) + "]";
      rel.push_back({"ds/dr" + ix, [l](const OrderProps& q) { return q.s[l]; },
                     [d, l, rowOf](const OrderProps& q) { return dotScale(rowOf(q.dsdr, l), d); }});
      rel.push_back({"d2s/drdT" + ix, [l](const OrderProps& q) { return q.dsdt[l]; },
                     [d, l, rowOf](const OrderProps& q) { return dotScale(rowOf(q.d2sdrdt, l), d); }});
      rel.push_back({"d2s/drdP" + ix, [l](const OrderProps& q) { return q.dsdp[l]; },
                     [d, l, rowOf](const OrderProps& q) { return dotScale(rowOf(q.d2sdrdp, l), d); }});
      // Second derivatives are checked by projecting ds/dr on e and differencing it along d, as
      // for the mixing properties.
      for (const Vec& e : rdirs)
        rel.push_back({"d2s/dr2" + ix + std::string(" ") + dirName(e),
                       [l, e, rowOf](const OrderProps& q) { return dotScale(rowOf(q.dsdr, l), e).first; },
                       [l, e, d, second](const OrderProps& q) { return second(q.d2sdr2, l, e, d); }});
    }
    const double hr = dir.h;
    // A solve that settled in a different minimum at one of these points would appear as a large
    // mismatch, so the comparison also tests that the solution follows r continuously.
    const OrderProps p1 = evaluateOrder(probe, pt.t, pt.p, shifted(pt.r, d, hr)),
                     m1 = evaluateOrder(probe, pt.t, pt.p, shifted(pt.r, d, -hr)),
                     p2 = evaluateOrder(probe, pt.t, pt.p, shifted(pt.r, d, hr / 2)),
                     m2 = evaluateOrder(probe, pt.t, pt.p, shifted(pt.r, d, -hr / 2));
    compareShift(failures, ctx + " along " + dirName(d), rel, centre, p1, m1, p2, m2, hr, o);
  }
  for (int which = 0; which < 2; ++which) {  // T, then P
    std::vector<Rel> rel;
    for (std::size_t l = 0; l < ns; ++l) {
      const std::string ix = std::string("[") + std::to_string(l) + "]";
      // The mixed T and P derivative appears in both branches, once from ds/dP differenced in T
      // and once from ds/dT differenced in P.
      if (which == 0) {
        rel.push_back({"ds/dT" + ix, [l](const OrderProps& q) { return q.s[l]; },
                       [l](const OrderProps& q) { return plain(q.dsdt[l]); }});
        rel.push_back({"d2s/dT2" + ix, [l](const OrderProps& q) { return q.dsdt[l]; },
                       [l](const OrderProps& q) { return plain(q.d2sdt2[l]); }});
        rel.push_back({"d2s/dTdP (T)" + ix, [l](const OrderProps& q) { return q.dsdp[l]; },
                       [l](const OrderProps& q) { return plain(q.d2sdtdp[l]); }});
      } else {
        rel.push_back({"ds/dP" + ix, [l](const OrderProps& q) { return q.s[l]; },
                       [l](const OrderProps& q) { return plain(q.dsdp[l]); }});
        rel.push_back({"d2s/dP2" + ix, [l](const OrderProps& q) { return q.dsdp[l]; },
                       [l](const OrderProps& q) { return plain(q.d2sdp2[l]); }});
        rel.push_back({"d2s/dTdP (P)" + ix, [l](const OrderProps& q) { return q.dsdt[l]; },
                       [l](const OrderProps& q) { return plain(q.d2sdtdp[l]); }});
      }
      // The mixed derivatives with r were already compared by shifting r; here ds/dr is
      // differenced in T or P against the same outputs.
      for (const Vec& e : rdirs)
        rel.push_back({std::string(which == 0 ? "d2s/drdT" : "d2s/drdP") + ix + std::string(" ") + dirName(e),
                       [l, e, rowOf](const OrderProps& q) { return dotScale(rowOf(q.dsdr, l), e).first; },
                       [l, e, which, rowOf](const OrderProps& q) {
                         return dotScale(rowOf(which == 0 ? q.d2sdrdt : q.d2sdrdp, l), e);
                       }});
    }
    const double hq = which == 0 ? o.tStepRel * pt.t : o.pStep;
    const double t0 = pt.t, p0 = pt.p;
    // Shifts only the variable of this pass and solves again, leaving the other one and r at the
    // point's values.
    auto at = [&](double shift) {
      return which == 0 ? evaluateOrder(probe, t0 + shift, p0, pt.r) : evaluateOrder(probe, t0, p0 + shift, pt.r);
    };
    const OrderProps p1 = at(hq), m1 = at(-hq), p2 = at(hq / 2), m2 = at(-hq / 2);
    compareShift(failures, ctx + (which == 0 ? " in T" : " in P"), rel, centre, p1, m1, p2, m2, hq, o);
  }
  return failures;
}

// The count covers all the failures even when the list is cut at limit, and a limit of 0 gives the
// count alone.
std::string describeFailures(const std::vector<std::string>& failures, std::size_t limit) {
  std::ostringstream out;
  out << failures.size() << " failure(s)";
  for (std::size_t i = 0; i < failures.size() && i < limit; ++i) out << "\n  " << failures[i];
  return out.str();
}

}  // namespace orv::test
