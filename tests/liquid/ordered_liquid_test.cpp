// The ordered-species liquid through the public liquid functions, in each of
// its calibrations (modes 0, 3 and 4, one process each): values against an
// evaluation written apart from the model (ordered_liquid_reference.py), every
// derivative of the ordering state and of the mixing properties and
// activities against finite differences with the ordering state re-solved,
// the thermodynamic identities, the ordering state as the true minimum and
// the other edge cases of the ordering solve, the conversions, checks, oxygen
// potential, viscosity, mode 0's sound-speed volume functions (against
// sound_speed_reference.py) and evaluations that allocate nothing. What only
// modes 3 and 4 do is in volatile_liquid_test.cpp.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/constants.h"
#include "liquid/liquid.h"
#include "liquid/liquid_yrvane.h"
#include "support/finite_difference.h"
#include "tests/liquid/liquid_fixture.h"
#include "tests/liquid/ordered_liquid_fixture.h"

// The allocations made while `allocationsCounted` is not null: this test
// program's global allocation functions count them.
namespace {
// Null means no counting, and null is its value before any constructor runs, so allocations made
// during static initialisation pass uncounted. While it points at a counter, each call of the
// operator new below adds one to it. The counter belongs to the test, so set the pointer back to
// null before that variable goes out of scope.
long* allocationsCounted = nullptr;
}  // namespace
// Replaces the global operator new for the whole test program. The library's default new[]
// forwards to it, so vectors, strings and arrays are counted alike. Memory taken with malloc
// directly is not counted.
void* operator new(std::size_t size) {
  if (allocationsCounted != nullptr) ++*allocationsCounted;
  // malloc(0) may return null, which would look like running out of memory, so a request for 0
  // bytes asks for 1. operator new must return a usable pointer or throw.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The compiler cannot tell that these replace the functions it pairs with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
// The sized form is what the compiler may call when it knows the size. It has to end in free like
// the plain form, since both release blocks that came from malloc above.
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace orv {
namespace {

using test::compositionOf;
using test::Cube;
using test::interiorComposition;
using test::kNlc;
using test::kNr;
using test::Rows;
using Vec = std::vector<double>;

// Kelvin and bar. They equal the T and P of the first pinned case, and OtherConversions depends on
// that: it compares the species at (kT, kP) with the s pinned there.
constexpr double kT = 1473.15, kP = 1000.0;
constexpr double R = kGasConstant;

class OrderedSpeciesLiquid : public test::OrderedLiquidTest {};

// ---------------------------------------------------------------------------
// Everything the public functions and the ordering solve give at one state.
struct Props {
  // Properties of mixing as the public functions return them. Here s is the entropy; the ordering
  // state is kept apart as so, further down.
  double g = 0, h = 0, s = 0, cp = 0, dcpdt = 0, v = 0, dvdt = 0, dvdp = 0, d2vdt2 = 0, d2vdtdp = 0, d2vdp2 = 0;
  // The vectors are sized with parentheses on purpose: Vec{kNr} would be a vector of one element
  // holding the number kNr, and the model would write past its end.
  Vec dgdr = Vec(kNr), dsdr = Vec(kNr), dcpdr = Vec(kNr), dvdr = Vec(kNr), d2vdrdt = Vec(kNr), d2vdrdp = Vec(kNr);
  Rows d2gdr2{kNr, kNr}, d2sdr2{kNr, kNr}, d2vdr2{kNr, kNr};
  Cube d3gdr3{kNr, kNr, kNr};
  // These have kNlc entries, one more than the composition vector, because entry 0 belongs to the
  // component whose fraction is 1 minus the sum of r. dadr therefore has a row for each component
  // and a column for each r.
  Vec a = Vec(kNlc), mu = Vec(kNlc), muT = Vec(kNlc);
  Rows dadr{kNlc, kNr};
  // The ordering state and its first and second derivatives, as order() gives them. srr is a flat
  // square matrix, and entry (k, l) sits at k * kNr + l.
  double so = 0, sT = 0, sP = 0, sTT = 0, sTP = 0, sPP = 0;
  Vec sr = Vec(kNr), srT = Vec(kNr), srP = Vec(kNr), srr = Vec(kNr * kNr);
  int error = 0;
};

// Calls the public functions one after another at the same (r, t, p) and gathers their outputs.
// Every finite-difference point in this file goes through here, so each point has its own ordering
// state solved for it, and the numeric derivatives include the response of the ordering.
Props evaluate(const Vec& r, double t, double p) {
  Props x;
  const double* rr = r.data();
  // The mask is a sum of bits, one for each output wanted: 15 = 1 + 2 + 4 + 8 asks for the value
  // and the first, second and third derivatives. An output whose bit is off is passed as null, as
  // in the calls below.
  gmixLiq(15, t, p, rr, &x.g, x.dgdr.data(), x.d2gdr2.p(), x.d3gdr3.p());
  // Kept at once, because liqERRstate is global and the calls that follow can overwrite it. The
  // end of the function reports this error if there was one, and otherwise whatever the later
  // calls left.
  int error = liqERRstate;
  hmixLiq(1, t, p, rr, &x.h, nullptr);
  smixLiq(7, t, p, rr, &x.s, x.dsdr.data(), x.d2sdr2.p(), nullptr);
  cpmixLiq(7, t, p, rr, &x.cp, &x.dcpdt, x.dcpdr.data());
  // 1023 sets the ten low bits, matching the ten pointers handed over. The eleventh output, the
  // derivative by the model parameters, has bit 1024 and is left null.
  vmixLiq(1023, t, p, rr, &x.v, x.dvdr.data(), x.d2vdr2.p(), &x.dvdt, &x.dvdp, &x.d2vdt2, &x.d2vdtdp, &x.d2vdp2,
          x.d2vdrdt.data(), x.d2vdrdp.data(), nullptr);
  actLiq(7, t, p, rr, x.a.data(), x.mu.data(), x.dadr.p(), nullptr);
  // Bit 128 asks for dmu/dT, which comes back through the argument that otherwise carries mu. That
  // is why it needs a call of its own and cannot be joined to mask 7 above.
  actLiq(128, t, p, rr, nullptr, x.muT.data(), nullptr, nullptr);
  OrderOutputs out;
  out.s = &x.so;
  out.dr = x.sr.data();
  out.dt = &x.sT;
  out.dp = &x.sP;
  out.dr2 = x.srr.data();
  out.drt = x.srT.data();
  out.drp = x.srP.data();
  out.dt2 = &x.sTT;
  out.dtp = &x.sTP;
  out.dp2 = &x.sPP;
  order(test::orderedLiquidInForce(), 1023, t, p, rr, out);
  x.error = error != 0 ? error : liqERRstate;
  return x;
}

// Moves one independent fraction and leaves the others. The first component's fraction is 1 minus
// the sum, so it takes up the change: raising r_k by h lowers it by h. The oxygen potential test
// also uses this on a vector of moles, where nothing makes up for the change.
Vec shifted(const Vec& r, int k, double h) {
  Vec out = r;
  out[static_cast<std::size_t>(k)] += h;
  return out;
}

// Five-point derivative of every field at once: points at x + 2h, x + h, x - h, x - 2h.
struct Stencil {
  // The order of the four points is fixed by the weights in d(). Exchanging two of them would give
  // a wrong derivative without any other sign.
  Props p[4];
  double h;
  // The centre point has weight 0 and is not evaluated. For f(x) = x the sum is -2h + 8h + 8h - 2h
  // = 12h, which over 12h gives 1. The truncation error falls as h to the fourth power, so steps
  // can stay large enough to keep rounding noise down.
  double d(const std::function<double(const Props&)>& f) const {
    return (-f(p[0]) + 8.0 * f(p[1]) - 8.0 * f(p[2]) + f(p[3])) / (12.0 * h);
  }
};
// The function at() takes the offset from the centre, not the absolute coordinate. Four full
// evaluations are made once, and every field is then differentiated from the same four points.
Stencil stencil(const std::function<Props(double)>& at, double h) {
  return {{at(2.0 * h), at(h), at(-h), at(-2.0 * h)}, h};
}

::testing::AssertionResult agrees(double analytic, double numeric, double scale, double rel = 1e-6) {
  // A NaN on either side makes this difference NaN, and the comparison below is then false, so a
  // NaN is reported as a disagreement.
  const double err = std::fabs(analytic - numeric);
  // The scale is a size below which the value counts as small: it sets an absolute floor of rel *
  // scale. With rel 1e-6 and scale 1e3, two derivatives near 0 may differ by 1e-3, while values
  // near 1e5 may differ by about 0.1.
  if (err <= rel * (std::fmax(std::fabs(analytic), std::fabs(numeric)) + scale)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "analytic " << analytic << " vs numeric " << numeric << " (diff " << err << ")";
}

// ---------------------------------------------------------------------------
// Values against the independent evaluation (ordered_liquid_reference.py).

struct Pinned {
  // One reference state: the composition, T and P, then the ordering state s and the properties
  // there. As s is taken by the ordering state, the entropy of mixing is called smix. The member
  // mu has 19 entries, one for each component, against 18 in r.
  Vec r;
  double t, p, s, g, smix, h, v, cp, dvdp;
  Vec mu;
};

// Modes 0 and 3 share their table; mode 4 refits ten pairs of water.
const std::vector<Pinned>& pinned() {
  // Other tests pick cases by position: 0 is the interior, 2 the carbonated basalt, 3 the
  // silica-deficient melt and 4 the one without CO2, so keep the order in both tables. In the
  // silica-deficient case r sums to 1.01, which puts the first component at -0.01. Its first
  // species is still positive, because the ordering state adds 0.2289 and gives 0.2189.
  static const std::vector<Pinned> modes0and3 = {
      // interior
      {{0.02, 0.023, 0.026000000000000002, 0.029, 0.032, 0.035, 0.038000000000000006, 0.041, 0.044, 0.047, 0.05,
       0.053000000000000005, 0.05600000000000001, 0.059, 0.062, 0.065, 0.068, 0.07100000000000001},
       1473.15, 1000.0, 0.023376936665183402, -37662.53606325412, 25.325946113895682, -353.61854556869366,
       -0.04449580191655449, 0.19691580660951757, -2.3232499780005593e-06,
       {-16217.067445930017, -48436.09950456064, -67668.32363119925, -54549.34089780644, -30491.002328633454,
        -48352.787162390625, -39906.16967441703, -47365.516826515406, -35934.03664163518, -37874.381539593465,
        -44582.00090488907, -80264.38993852209, -37384.743853138105, -14409.377065912351, -42742.408269205655,
        -35061.34058785051, -34482.577281715945, -33929.932667958485, -54575.63669542162}},
      // interior, hot and deep
      {{0.02, 0.023, 0.026000000000000002, 0.029, 0.032, 0.035, 0.038000000000000006, 0.041, 0.044, 0.047, 0.05,
       0.053000000000000005, 0.05600000000000001, 0.059, 0.062, 0.065, 0.068, 0.07100000000000001},
       1773.15, 20000.0, 0.037992660543031104, -46355.494879280464, 25.00020669429408, -2026.378379292917,
       -0.07231545869409765, 0.6035714354602193, -1.246242966261541e-06,
       {-18391.238773569778, -58338.52603193032, -76289.48769437353, -62876.168173536, -39532.71343419135,
        -57164.77731511176, -48211.68216313731, -54944.49354613153, -43805.275195244714, -45228.66118265892,
        -68211.19891035074, -93705.76654651659, -46034.36336061135, -21325.56893454404, -59454.34204327425,
        -42166.60102773391, -41469.97532344548, -40804.7872591723, -67826.70159836207}},
      // carbonated basalt
      {{0.01, 0.09, 0.01, 0.0, 0.06, 0.0, 0.1, 0.0, 0.0, 0.15, 0.04, 0.005, 0.0, 0.03, 0.0, 0.0, 0.0, 0.02},
       1523.15, 5000.0, 0.006780992604798513, -28356.899033493926, 14.865922115037222, -5713.869763974981,
       -0.012906982127821421, 3.150465880263715e-07, -1.3721256422359048e-06,
       {-8335.22214593504, -49001.00892317483, -63702.970527633704, -72308.86512417292, 11906.548036648,
        -32960.635059808454, -5120.471514819274, -34667.29160103617, 3054.0375437352886, -6373.054702110454,
        -28243.711595364806, -113148.2593277243, -74356.579560033, 37707.95934808637, -43871.57686039316,
        -7389.596413794636, -7389.596413794636, -7389.596413794636, -73658.28125185735}},
      // silica-deficient
      {{0.0, 0.1, 0.0, 0.0, 0.0, 0.0, 0.2, 0.0, 0.0, 0.3, 0.15, 0.0, 0.0, 0.26, 0.0, 0.0, 0.0, 0.0},
       1573.15, 1.0, 0.2289306447934501, -43606.89379139385, 14.987051637714556, -20030.013507523196,
       -0.43574796686384115, 1.2694253263216724, -4.3381084601798274e-06,
       {-7519.3327624265075, -18659.76184371276, -42290.13177121212, -18003.155201251502, 34294.07028343397,
        -34616.864460361496, -3200.050070224781, -23083.36202332854, 4459.204335552342, 1084.2424692328932,
        -23366.344596211842, -124085.00839598762, -6805.4258140648235, 22380.354533830126, -35437.48807295961,
        2927.031412719836, 2927.031412719836, 2927.031412719836, 4655.92330335264}},
      // CO2-free basalt
      {{0.01, 0.09, 0.01, 0.0, 0.06, 0.0, 0.1, 0.0, 0.0, 0.15, 0.04, 0.005, 0.0, 0.0, 0.0, 0.0, 0.0, 0.02},
       1473.15, 1000.0, 0.0, -26226.13862313947, 13.849327943956467, -5824.001162500001, -0.0, 0.0, 0.0,
       {-7607.869865058419, -45429.916696529384, -64017.57686005445, -70192.21519652937, 13480.188094594654,
        -29778.62157554699, -3955.544405405344, -32426.348528467366, 4404.689094594658, -5492.364405405344,
        -27538.421812974826, -111788.35029103952, -72334.4106492743, 40181.32609459465, -7962.429905405341,
        -6671.65690540534, -6671.65690540534, -6671.65690540534, -69848.04610425823}},
      // wet rhyolite
      {{0.0, 0.05, 0.0, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.02, 0.04, 0.06, 0.0, 0.01, 0.0, 0.0, 0.0, 0.12},
       1173.15, 2000.0, 0.000172782159835419, -18140.982270569162, 12.432710422984917, -3555.5480378444063,
       -0.00032887460272763435, 0.0003367045145873323, -6.239588455702223e-08,
       {-5318.274148189939, 14678.059510042454, -64074.8109725345, -3041.582531491378, 19076.363431010708,
        -27135.208901758473, 3334.6384914935297, -4199.0205740672045, 10169.785834815975, 2024.299872888314,
        -36315.76398484371, -116447.82771809929, -47764.84168547453, 46316.385736385964, -39722.42486988237,
        -7448.943599750011, -7448.943599750011, -7448.943599750011, -19574.477770213776}},
  };
  // Holds the same six states in the same order as the table above. The silica-deficient case has
  // no water, so its numbers agree with those of modes 0 and 3 except for the last one, the
  // potential of water itself, which the refitted pairs do change.
  static const std::vector<Pinned> mode4 = {
      // interior
      {{0.02, 0.023, 0.026000000000000002, 0.029, 0.032, 0.035, 0.038000000000000006, 0.041, 0.044, 0.047, 0.05,
       0.053000000000000005, 0.05600000000000001, 0.059, 0.062, 0.065, 0.068, 0.07100000000000001},
       1473.15, 1000.0, 0.02305570768274546, -37659.87414978924, 25.330533328029667, -344.1989776023329,
       -0.04388437273842342, 0.18873438498965756, -2.3271811475697947e-06,
       {-16516.433501629563, -47991.08251279587, -65714.01043901598, -53245.61843724068, -30493.26028913066,
        -48208.231588883034, -39914.29896188655, -48430.49562944179, -35943.036652384486, -37890.872160492654,
        -45178.70426017963, -79112.18606261926, -38024.06990538882, -14373.85354371542, -42625.978141946856,
        -35064.50390011181, -34485.74059397724, -33933.09598021979, -54540.90221705775}},
      // interior, hot and deep
      {{0.02, 0.023, 0.026000000000000002, 0.029, 0.032, 0.035, 0.038000000000000006, 0.041, 0.044, 0.047, 0.05,
       0.053000000000000005, 0.05600000000000001, 0.059, 0.062, 0.065, 0.068, 0.07100000000000001},
       1773.15, 20000.0, 0.03781945306992755, -46345.480684907096, 25.005631800364938, -2006.7446580900069,
       -0.07198577454753619, 0.6003938018035428, -1.2613368961796933e-06,
       {-18680.341656876226, -57900.09009933988, -74332.31004241528, -61569.6974056736, -39542.221599897995,
        -57027.63213569101, -48224.35616307511, -56008.73645338929, -43818.4186913591, -45245.84363455562,
        -68698.37901904537, -92619.13110057404, -46692.20100568877, -21292.39249387275, -59338.08506313128,
        -42176.597361382745, -41479.97165709431, -40814.78359282113, -67695.43504965113}},
      // carbonated basalt
      {{0.01, 0.09, 0.01, 0.0, 0.06, 0.0, 0.1, 0.0, 0.0, 0.15, 0.04, 0.005, 0.0, 0.03, 0.0, 0.0, 0.0, 0.02},
       1523.15, 5000.0, 0.006727732634524086, -28384.103636118292, 14.865921002319306, -5741.07606143564,
       -0.012805606779915294, 2.4422389249337385e-06, -1.365142622612774e-06,
       {-8383.566991111064, -48846.048492255744, -63120.48071128577, -71909.66951472632, 11935.347234588698,
        -32890.520223927924, -5092.645786637258, -34935.841900989704, 3081.7189054418814, -6346.615288346704,
        -28423.900547294863, -112808.92651104702, -74510.06837550981, 37748.634341467725, -43812.31394193492,
        -7360.947323754157, -7360.947323754157, -7360.947323754157, -74989.79475687668}},
      // silica-deficient
      {{0.0, 0.1, 0.0, 0.0, 0.0, 0.0, 0.2, 0.0, 0.0, 0.3, 0.15, 0.0, 0.0, 0.26, 0.0, 0.0, 0.0, 0.0},
       1573.15, 1.0, 0.2289306447934501, -43606.89379139385, 14.987051637714556, -20030.013507523196,
       -0.43574796686384115, 1.2694253263216724, -4.3381084601798274e-06,
       {-7519.3327624265075, -18659.76184371276, -42290.13177121212, -18003.155201251502, 34294.07028343397,
        -34616.864460361496, -3200.050070224781, -23083.36202332854, 4459.204335552342, 1084.2424692328932,
        -23366.344596211842, -124085.00839598762, -6805.4258140648235, 22380.354533830126, -35437.48807295961,
        2927.031412719836, 2927.031412719836, 2927.031412719836, 5121.462097695105}},
      // CO2-free basalt
      {{0.01, 0.09, 0.01, 0.0, 0.06, 0.0, 0.1, 0.0, 0.0, 0.15, 0.04, 0.005, 0.0, 0.0, 0.0, 0.0, 0.0, 0.02},
       1473.15, 1000.0, 0.0, -26256.46167313947, 13.849327943956467, -5854.3242125, -0.0, 0.0, 0.0,
       {-7649.752815058422, -45273.191646529376, -63429.923810054446, -69787.89814652939, 13510.51114459466,
        -29707.040525546985, -3925.221355405345, -32690.501478467366, 4435.012144594657, -5462.041355405345,
        -27721.290762974826, -111468.47724103954, -72490.42759927432, 40225.28914459464, -7932.106855405342,
        -6641.333855405344, -6641.333855405344, -6641.333855405344, -71333.87555425824}},
      // wet rhyolite
      {{0.0, 0.05, 0.0, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0, 0.02, 0.04, 0.06, 0.0, 0.01, 0.0, 0.0, 0.0, 0.12},
       1173.15, 2000.0, 0.0001587953051045024, -18293.273908204166, 12.432648360701329, -3707.9124838474017,
       -0.00030225193926850804, 0.0004291557351933455, -5.747564585071806e-08,
       {-5599.941529262804, 15589.111178269406, -60579.083830684285, -645.8604141562464, 19229.06632821315,
        -26734.94286798184, 3487.085741161256, -5813.928299847263, 10322.19517171527, 2176.383055916878,
        -37435.46727949326, -114552.31421273305, -48729.11467675626, 46550.46532741755, -39555.46894965961,
        -7296.280123098944, -7296.280123098944, -7296.280123098944, -20690.892904980334}},
  };
  // The choice depends on calculationMode, which the suite's set-up fixes. Call pinned() from a
  // running test, not from a static initialiser. The first call builds both tables and allocates;
  // later ones only return a reference.
  return calculationMode == CALC_MODE_ZARVO_CO2_H2O ? mode4 : modes0and3;
}

// The one test here that ties the ordering state, the properties and the potentials together to
// absolute numbers. The derivative tests only show that the outputs agree with each other, and
// would pass for a model that is consistently wrong.
TEST_F(OrderedSpeciesLiquid, ValuesAgreeWithTheIndependentEvaluation) {
  for (const Pinned& c : pinned()) {
    const Props x = evaluate(c.r, c.t, c.p);
    const std::string where = "T " + std::to_string(c.t) + " P " + std::to_string(c.p) + " s " + std::to_string(c.s);
    EXPECT_EQ(x.error, 0) << where;
    // s carries the rounding of dG/ds, a difference of standard states near 1e6 J.
    EXPECT_NEAR(x.so, c.s, 1e-9 * c.s + 1e-14) << where;
    // Relative to the pinned value, since G of mixing is far from 0 in all these cases.
    EXPECT_NEAR(x.g, c.g, 1e-9 * std::fabs(c.g)) << where;
    EXPECT_NEAR(x.s, c.smix, 1e-9 * std::fabs(c.smix)) << where;
    // Measured against G, not H, because H = G + T S is a small remainder of large terms. In the
    // first case -37662.5 + 1473.15 * 25.3259 leaves only -353.6, so H carries rounding on the
    // scale of G.
    EXPECT_NEAR(x.h, c.h, 1e-9 * std::fabs(c.g)) << where;
    // An absolute bound, as the volume of mixing is 0 in the case without CO2 and a relative one
    // would then allow no rounding at all. Cp and dV/dP below add a small constant for the same
    // reason.
    EXPECT_NEAR(x.v, c.v, 1e-9) << where;
    EXPECT_NEAR(x.cp, c.cp, 1e-7 * std::fabs(c.cp) + 1e-9) << where;
    EXPECT_NEAR(x.dvdp, c.dvdp, 1e-7 * std::fabs(c.dvdp) + 1e-14) << where;
    for (int j = 0; j < kNlc; ++j) EXPECT_NEAR(x.mu[j], c.mu[j], 1e-9 * std::fabs(c.g)) << where << " mu " << j;
  }
}

// ---------------------------------------------------------------------------
// Derivatives against finite differences, the ordering state re-solved at
// every point.

void expectDerivativesInR(const Vec& r, double t, double p) {
  // The analytic values come from one evaluation at the centre, and the numeric ones from four
  // around it for each component that is present.
  const Props x = evaluate(r, t, p);
  // ASSERT leaves only this helper, not the test that called it. The remaining cases of the
  // caller's loop are still run.
  ASSERT_EQ(x.error, 0);
  for (int k = 0; k < kNr; ++k) {
    if (r[static_cast<std::size_t>(k)] == 0.0) continue;  // an absent component cannot be taken away
    // The stencil reaches 2e-5 to either side. The smallest non-zero fraction in the derivative
    // cases is 0.005, so no point comes near a negative amount.
    const Stencil n = stencil([&](double h) { return evaluate(shifted(r, k, h), t, p); }, 1e-5);
    const std::string at = "r" + std::to_string(k + 1);
    // The last argument differs from property to property because their sizes do: joules for G,
    // fractions of a joule per bar for V, and far less for the mixed derivatives. Taking one scale
    // for all would make some of these checks empty and others fail on rounding.
    EXPECT_TRUE(agrees(x.dgdr[k], n.d([](const Props& q) { return q.g; }), 1e3)) << "dG/d" << at;
    EXPECT_TRUE(agrees(x.dsdr[k], n.d([](const Props& q) { return q.s; }), 1.0)) << "dS/d" << at;
    EXPECT_TRUE(agrees(x.dcpdr[k], n.d([](const Props& q) { return q.cp; }), 1.0)) << "dCp/d" << at;
    EXPECT_TRUE(agrees(x.dvdr[k], n.d([](const Props& q) { return q.v; }), 0.01)) << "dV/d" << at;
    EXPECT_TRUE(agrees(x.d2vdrdt[k], n.d([](const Props& q) { return q.dvdt; }), 1e-5)) << "d2V/dTd" << at;
    EXPECT_TRUE(agrees(x.d2vdrdp[k], n.d([](const Props& q) { return q.dvdp; }), 1e-6)) << "d2V/dPd" << at;
    // The derivatives of the ordering state are checked on their own as well as through the
    // properties, so a failure here points to order() rather than to the property that uses it.
    EXPECT_TRUE(agrees(x.sr[k], n.d([](const Props& q) { return q.so; }), 0.01)) << "ds/d" << at;
    EXPECT_TRUE(agrees(x.srT[k], n.d([](const Props& q) { return q.sT; }), 1e-5)) << "d2s/dTd" << at;
    EXPECT_TRUE(agrees(x.srP[k], n.d([](const Props& q) { return q.sP; }), 1e-8)) << "d2s/dPd" << at;
    for (int l = 0; l < kNr; ++l) {
      const std::string pair = at + " r" + std::to_string(l + 1);
      // Entry (k, l) is compared with the derivative along r_k of the gradient's entry l. As k and
      // l both run over the full range, the two triangles of the matrix are tested separately, and
      // a value copied to the wrong side would show.
      EXPECT_TRUE(agrees(x.d2gdr2.ptr[k][l], n.d([l](const Props& q) { return q.dgdr[l]; }), 1e4)) << "d2G " << pair;
      EXPECT_TRUE(agrees(x.d2sdr2.ptr[k][l], n.d([l](const Props& q) { return q.dsdr[l]; }), 10.0)) << "d2S " << pair;
      EXPECT_TRUE(agrees(x.d2vdr2.ptr[k][l], n.d([l](const Props& q) { return q.dvdr[l]; }), 0.1)) << "d2V " << pair;
      EXPECT_TRUE(agrees(x.srr[k * kNr + l], n.d([l](const Props& q) { return q.sr[l]; }), 0.1)) << "d2s " << pair;
      // One level deeper: d3G[k][l][m] is the change along r_k of d2G[l][m]. The stencil
      // differentiates the analytic second derivatives, which the check above has compared with
      // numbers, so the error of nested differences does not arise.
      for (int m = 0; m < kNr; ++m)
        EXPECT_TRUE(agrees(x.d3gdr3.planePtr[k][l][m], n.d([l, m](const Props& q) { return q.d2gdr2.ptr[l][m]; }), 1e5))
            << "d3G " << pair << " r" << m + 1;
    }
    // Activities span many orders of magnitude, so the floor is tied to each activity's own size.
    // A fixed one would let the smallest activities pass whatever their derivative.
    for (int j = 0; j < kNlc; ++j)
      EXPECT_TRUE(agrees(x.dadr.ptr[j][k], n.d([j](const Props& q) { return q.a[j]; }), 1e-3 * x.a[j])) << "da" << j << "/d" << at;
  }
}

// The same scheme along T with a step of 0.05 K and along P with 1 bar. The pressure stencil goes
// down to p - 2, so a case needs P well above 2 bar.
void expectDerivativesInTAndP(const Vec& r, double t, double p) {
  const Props x = evaluate(r, t, p);
  const Stencil nt = stencil([&](double h) { return evaluate(r, t + h, p); }, 0.05);
  const Stencil np = stencil([&](double h) { return evaluate(r, t, p + h); }, 1.0);
  // The numeric dG/dT lets the ordering state follow the temperature. It still equals -S at fixed
  // ordering, because dG/ds is 0 at the solution and the shift of s adds nothing to first order.
  // The same holds for V = dG/dP below.
  EXPECT_TRUE(agrees(-x.s, nt.d([](const Props& q) { return q.g; }), 1.0)) << "S = -dG/dT";
  // Cp does include the ordering's response: dS/dT taken along the re-solved state is Cp / T only
  // if the analytic Cp counts the heat of the shifting reaction.
  EXPECT_TRUE(agrees(x.cp / t, nt.d([](const Props& q) { return q.s; }), 1e-3)) << "Cp = T dS/dT";
  EXPECT_TRUE(agrees(x.dcpdt, nt.d([](const Props& q) { return q.cp; }), 1e-4)) << "dCp/dT";
  EXPECT_TRUE(agrees(x.dvdt, nt.d([](const Props& q) { return q.v; }), 1e-6)) << "dV/dT";
  EXPECT_TRUE(agrees(x.d2vdt2, nt.d([](const Props& q) { return q.dvdt; }), 1e-8)) << "d2V/dT2";
  EXPECT_TRUE(agrees(x.sT, nt.d([](const Props& q) { return q.so; }), 1e-6)) << "ds/dT";
  EXPECT_TRUE(agrees(x.sTT, nt.d([](const Props& q) { return q.sT; }), 1e-8)) << "d2s/dT2";
  EXPECT_TRUE(agrees(x.v, np.d([](const Props& q) { return q.g; }), 0.01)) << "V = dG/dP";
  EXPECT_TRUE(agrees(x.dvdp, np.d([](const Props& q) { return q.v; }), 1e-7)) << "dV/dP";
  EXPECT_TRUE(agrees(x.d2vdtdp, np.d([](const Props& q) { return q.dvdt; }), 1e-10)) << "d2V/dTdP";
  EXPECT_TRUE(agrees(x.d2vdp2, np.d([](const Props& q) { return q.dvdp; }), 1e-11)) << "d2V/dP2";
  EXPECT_TRUE(agrees(x.sP, np.d([](const Props& q) { return q.so; }), 1e-8)) << "ds/dP";
  EXPECT_TRUE(agrees(x.sTP, np.d([](const Props& q) { return q.sT; }), 1e-10)) << "d2s/dTdP";
  EXPECT_TRUE(agrees(x.sPP, np.d([](const Props& q) { return q.sP; }), 1e-12)) << "d2s/dP2";
  for (int k = 0; k < kNr; ++k) {
    // expectDerivativesInR takes this mixed derivative the other way round, from dV/dT along r.
    // Together they check that both orders of differentiation give the same analytic value; the
    // same goes for the three lines below.
    EXPECT_TRUE(agrees(x.d2vdrdt[k], nt.d([k](const Props& q) { return q.dvdr[k]; }), 1e-5)) << "d2V/drdT " << k;
    EXPECT_TRUE(agrees(x.d2vdrdp[k], np.d([k](const Props& q) { return q.dvdr[k]; }), 1e-6)) << "d2V/drdP " << k;
    EXPECT_TRUE(agrees(x.srT[k], nt.d([k](const Props& q) { return q.sr[k]; }), 1e-5)) << "d2s/drdT " << k;
    EXPECT_TRUE(agrees(x.srP[k], np.d([k](const Props& q) { return q.sr[k]; }), 1e-8)) << "d2s/drdP " << k;
  }
  for (int j = 0; j < kNlc; ++j)
    EXPECT_TRUE(agrees(x.muT[j], nt.d([j](const Props& q) { return q.mu[j]; }), 10.0)) << "dmu/dT " << j;
}

struct DerivativeCase {
  const char* name;
  Vec r;
  double t, p;
};

// A function rather than a constant, because pinned() depends on the calculation mode. The
// silica-deficient melt is used at 2000 bar, not at its pinned 1 bar, from which the pressure
// stencil would step down to -1 bar.
std::vector<DerivativeCase> derivativeCases() {
  return {{"interior", interiorComposition(), kT, kP},
          {"silica-deficient", pinned()[3].r, 1573.15, 2000.0},
          {"without CO2", pinned()[4].r, 1373.15, 5000.0}};
}

TEST_F(OrderedSpeciesLiquid, CompositionDerivativesMatchFiniteDifferences) {
  for (const DerivativeCase& c : derivativeCases()) {
    // The helper's failure messages name only the derivative. The trace adds which composition was
    // being tested.
    SCOPED_TRACE(c.name);
    expectDerivativesInR(c.r, c.t, c.p);
  }
}

TEST_F(OrderedSpeciesLiquid, TemperatureAndPressureDerivativesMatchFiniteDifferences) {
  for (const DerivativeCase& c : derivativeCases()) {
    SCOPED_TRACE(c.name);
    expectDerivativesInTAndP(c.r, c.t, c.p);
  }
}

TEST_F(OrderedSpeciesLiquid, ThermodynamicIdentitiesHold) {
  for (const DerivativeCase& c : derivativeCases()) {
    SCOPED_TRACE(c.name);
    const Props x = evaluate(c.r, c.t, c.p);
    // The three come from separate public functions, so this checks that they used the same
    // ordering state and the same reference.
    EXPECT_NEAR(x.g, x.h - c.t * x.s, 1e-9 * std::fabs(x.g));
    Vec y(kNlc);
    double sum = 0.0;
    for (int k = 0; k < kNr; ++k) sum += c.r[k];
    // y holds all 19 component fractions, the first one as the remainder. It is -0.01 for the
    // silica-deficient case, and the sums below need it with that sign.
    y[0] = 1.0 - sum;
    for (int k = 0; k < kNr; ++k) y[k + 1] = c.r[k];
    double yMu = 0.0;
    // G per mole of liquid is the sum of the potentials weighted by the component fractions, by
    // Euler's theorem. It holds over the 19 components and not over the 20 species, as the ordered
    // species is made from the others.
    for (int j = 0; j < kNlc; ++j) yMu += y[j] * x.mu[j];
    EXPECT_NEAR(yMu, x.g, 1e-9 * std::fabs(x.g)) << "sum x mu = G";
    for (int j = 0; j < kNlc; ++j) EXPECT_NEAR(x.a[j], std::exp(x.mu[j] / (R * c.t)), 1e-12 * x.a[j]);
    // Gibbs-Duhem: sum_j y_j dmu_j/dr_k = 0, with dmu = R T da / a.
    for (int k = 0; k < kNr; ++k) {
      double gd = 0.0, scale = 0.0;
      for (int j = 0; j < kNlc; ++j) {
        // An absent component has weight 0 in the sum. Skipping it also keeps its derivative and
        // its division by an activity out of the total.
        if (y[j] == 0.0) continue;
        const double dmu = R * c.t * x.dadr.ptr[j][k] / x.a[j];
        gd += y[j] * dmu;
        // The terms cancel, so the bound is taken from the sum of their magnitudes and not from
        // the result, which should be 0.
        scale += std::fabs(y[j] * dmu);
      }
      EXPECT_NEAR(gd, 0.0, 1e-9 * scale) << "Gibbs-Duhem along r" << k + 1;
    }
    // The ordering equilibrium: dG/ds = 0 makes d2G/drds + d2G/ds2 ds/dr vanish.
    OrderedLiquid& m = model();
    // The two fill functions are given a temperature but no composition: they work on the state
    // the model holds. Solving first puts that state at this case.
    test::orderingState(c.r, c.t, c.p);
    fillD2GDRDS(m, c.t);
    fillD2GDS2(m, c.t);
    // At s = 0 the solution lies on the edge of the allowed range, where dG/ds need not vanish, so
    // the identity is asked only where ordering takes place. The case without CO2 is the one left
    // out.
    if (x.so > 0.0)
      for (int k = 0; k < kNr; ++k)
        EXPECT_NEAR(m.d2gdrds[k] + m.d2gds2 * x.sr[k], 0.0, 1e-12 * std::fabs(m.d2gdrds[k]) + 1e-9);
  }
}

// With the mixing convention off the liquid reports its own properties: the
// mechanical mixture of the components' standard states is no longer taken off.
TEST_F(OrderedSpeciesLiquid, OwnPropertiesDifferByTheMechanicalMixture) {
  const Vec r = interiorComposition();
  const Props mixing = evaluate(r, kT, kP);
  // The flag belongs to the model that every test in this process shares. It is set back right
  // after the evaluation and before any check, so that no failure can leave it off for the tests
  // that follow.
  model().returnMixingProperties = 0;
  const Props own = evaluate(r, kT, kP);
  model().returnMixingProperties = 1;
  Vec y(kNlc);
  double sum = 0.0;
  for (int k = 0; k < kNr; ++k) sum += r[k];
  y[0] = 1.0 - sum;
  for (int k = 0; k < kNr; ++k) y[k + 1] = r[k];
  double g = 0.0, v = 0.0, cp = 0.0;
  for (int j = 0; j < kNlc; ++j) {
    // The standard states are read after the evaluations, when the current records stand at (kT,
    // kP). Reading them after a call at another T or P would give a different mixture.
    g += y[j] * liquid[j].current.g;
    v += y[j] * liquid[j].current.v;
    cp += y[j] * liquid[j].current.cp;
  }
  EXPECT_NEAR(own.g - mixing.g, g, 1e-9 * std::fabs(g));
  EXPECT_NEAR(own.v - mixing.v, v, 1e-12 * v);
  EXPECT_NEAR(own.cp - mixing.cp, cp, 1e-10 * cp);
  // For a potential the reference is the standard state of that one component, not the weighted
  // mixture taken off G, V and Cp above.
  for (int j = 0; j < kNlc; ++j)
    EXPECT_NEAR(own.mu[j] - mixing.mu[j], liquid[j].current.g, 1e-9 * std::fabs(liquid[j].current.g)) << j;
}

TEST_F(OrderedSpeciesLiquid, ActivityMasksAgree) {
  const Vec r = interiorComposition();
  Vec a1(kNlc), mu2(kNlc), a7(kNlc), mu7(kNlc);
  Rows d4{kNlc, kNr}, d5{kNlc, kNr}, d6{kNlc, kNr};
  actLiq(1, kT, kP, r.data(), a1.data(), nullptr, nullptr, nullptr);
  actLiq(2, kT, kP, r.data(), nullptr, mu2.data(), nullptr, nullptr);
  actLiq(4, kT, kP, r.data(), nullptr, nullptr, d4.p(), nullptr);
  actLiq(5, kT, kP, r.data(), a7.data(), nullptr, d5.p(), nullptr);
  actLiq(6, kT, kP, r.data(), nullptr, mu7.data(), d6.p(), nullptr);
  for (int j = 0; j < kNlc; ++j) EXPECT_DOUBLE_EQ(a1[j], std::exp(mu2[j] / (R * kT)));
  // Compared bit for bit: the activity derivatives may not depend on which other outputs are asked
  // for in the same call.
  EXPECT_EQ(d4.data, d5.data);
  EXPECT_EQ(d4.data, d6.data);
  // Mask 0 solves and writes nothing, but for the ordering state in modes 3 and 4.
  Vec untouched(kNlc, 7.0), a0(kNlc, 7.0);
  actLiq(0, kT, kP, r.data(), a0.data(), untouched.data(), nullptr, nullptr);
  EXPECT_EQ(untouched, Vec(kNlc, 7.0));
  Vec expected(kNlc, 7.0);
  if (volatileForm()) expected[0] = test::orderingState(r, kT, kP);
  EXPECT_EQ(a0, expected);
}

// ---------------------------------------------------------------------------
// Parameter derivatives: a few parts made active, each against the property
// recomputed with the parameter moved.

struct Slot {
  // Names one number of the parameter table. Rows below kOlPairs are pairs of species, and row
  // kOlPairs + e is species e itself. The part is 0 for enthalpy, 1 for entropy and 2 for volume,
  // and the step is in the units of that part.
  int row, part;
  double step;
};

// Returns a reference into the live table of the model in force, so an assignment through it
// changes the model. The caller has to put the old value back.
double& parameterValue(int row, int part) {
  ModelParameter& p = test::orderedLiquidInForce().calibration.parameters[row];
  return part == 0 ? p.enthalpy : part == 1 ? p.entropy : p.volume;
}
int& activeFlag(int row, int part) {
  ModelParameter& p = test::orderedLiquidInForce().calibration.parameters[row];
  return part == 0 ? p.activeH : part == 1 ? p.activeS : p.activeV;
}

TEST_F(OrderedSpeciesLiquid, ParameterDerivativesMatchFiniteDifferences) {
  // Steps of about 100 J in W: the coefficient rebuild at every point carries
  // rounding noise of a few 1e-10 J.
  const std::vector<Slot> slots = {{pairRowOf(10, 19), 0, 100.0}, {pairRowOf(10, 19), 1, 0.1},
                                   {pairRowOf(10, 19), 2, 0.1},   {pairRowOf(0, 18), 1, 0.1},
                                   {kOlPairs + 10, 0, 100.0},     {kOlPairs + 10, 1, 0.1},
                                   {kOlPairs + 10, 2, 0.1},       {kOlPairs + 19, 0, 100.0}};
  // A slot gives its derivative from the property functions only while its flag is set. All flags
  // are raised before the first call, and the object below lowers them again on every way out of
  // the test.
  for (const Slot& s : slots) activeFlag(s.row, s.part) = 1;
  struct Restore {
    std::vector<Slot> slots;
    ~Restore() {
      for (const Slot& s : slots) activeFlag(s.row, s.part) = 0;
      // The last rebuild saw a moved parameter, and no flag watches it now.
      model().coefficientsValid = false;
    }
  } restore{slots};

  const Vec r = interiorComposition();
  struct W {
    double h = 0, s = 0, v = 0, so = 0, sT = 0;
    Vec dgdr = Vec(kNr), mu = Vec(kNlc), muT = Vec(kNlc);
    double g = 0;
  };
  // Recomputes each quantity with the table as it stands at that moment, at the same (r, T, P)
  // every time. It relies on the active flags: with them set, the model notices a moved parameter
  // and does not answer from its stored coefficients.
  auto at = [&]() {
    W w;
    hmixLiq(1, kT, kP, r.data(), &w.h, nullptr);
    smixLiq(1, kT, kP, r.data(), &w.s, nullptr, nullptr, nullptr);
    vmixLiq(1, kT, kP, r.data(), &w.v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr);
    gmixLiq(3, kT, kP, r.data(), &w.g, w.dgdr.data(), nullptr, nullptr);
    actLiq(2, kT, kP, r.data(), nullptr, w.mu.data(), nullptr, nullptr);
    actLiq(128, kT, kP, r.data(), nullptr, w.muT.data(), nullptr, nullptr);
    OrderOutputs out;
    out.s = &w.so;
    out.dt = &w.sT;
    order(model(), ORDER_S | ORDER_DT, kT, kP, r.data(), out);
    return w;
  };
  // Most buffers start at 7.0, a value no derivative here is expected to have. An entry that
  // should have been written as 0 but was skipped then shows up, and so does one that should have
  // been left alone but was written.
  Vec dhdw(kOlParameters, 7.0), dsdw(kOlParameters, 7.0), dvdw(kOlParameters, 7.0), dgdw(kOlParameters),
      sw(kOlParameters), stw(kOlParameters, 7.0);
  Rows dmudw{kNlc, kOlParameters, 7.0}, dgdrdw{kNlc, kOlParameters, 7.0}, dmuTdw{kNlc, kOlParameters, 7.0};
  hmixLiq(2, kT, kP, r.data(), nullptr, dhdw.data());
  smixLiq(8, kT, kP, r.data(), nullptr, nullptr, nullptr, dsdw.data());
  vmixLiq(1024, kT, kP, r.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, dvdw.data());
  // Bit 16 returns dG/dw through the argument for mu, while bits 8, 64 and 256 below each use the
  // last, matrix argument for a different quantity. They share that argument, so each has its own
  // call.
  actLiq(16, kT, kP, r.data(), nullptr, dgdw.data(), nullptr, nullptr);
  actLiq(8, kT, kP, r.data(), nullptr, nullptr, nullptr, dmudw.p());
  actLiq(64, kT, kP, r.data(), nullptr, nullptr, nullptr, dgdrdw.p());
  actLiq(256, kT, kP, r.data(), nullptr, nullptr, nullptr, dmuTdw.p());
  OrderOutputs out;
  out.dw = sw.data();
  out.dtw = stw.data();
  order(model(), ORDER_DW | ORDER_DTW, kT, kP, r.data(), out);

  for (const Slot& s : slots) {
    // The derivative vectors hold three blocks of kOlTableRows entries: enthalpy, entropy, then
    // volume. The entropy of row 5, for example, is at kOlTableRows + 5.
    const int q = s.part * kOlTableRows + s.row;
    double& value = parameterValue(s.row, s.part);
    const double saved = value;
    W pts[4];
    // In units of the step and in the order the five-point formula below expects.
    const double offsets[4] = {2.0, 1.0, -1.0, -2.0};
    for (int i = 0; i < 4; ++i) {
      value = saved + offsets[i] * s.step;
      pts[i] = at();
    }
    // Restored before the comparison and before the next slot, so that each parameter is moved
    // alone from the stored table. The saved number is assigned back instead of undoing the steps,
    // which could leave a rounding error in the table.
    value = saved;
    auto d = [&](const std::function<double(const W&)>& f) {
      return (-f(pts[0]) + 8.0 * f(pts[1]) - 8.0 * f(pts[2]) + f(pts[3])) / (12.0 * s.step);
    };
    const std::string where = "row " + std::to_string(s.row) + " part " + std::to_string(s.part);
    EXPECT_TRUE(agrees(sw[q], d([](const W& w) { return w.so; }), 1e-9)) << "ds/dw " << where;
    if (model().calibration.servesDsdTdw)
      EXPECT_TRUE(agrees(stw[q], d([](const W& w) { return w.sT; }), 1e-11)) << "d2s/dTdw " << where;
    // The calibrations with CO2 give zeros for the parameter derivatives of
    // their potentials and mixing properties, active or not.
    auto expected = [&](double fd) { return volatileForm() ? 0.0 : fd; };
    EXPECT_TRUE(agrees(dhdw[q], expected(d([](const W& w) { return w.h; })), 1e-3)) << "dH/dw " << where;
    EXPECT_TRUE(agrees(dsdw[q], expected(d([](const W& w) { return w.s; })), 1e-6)) << "dS/dw " << where;
    EXPECT_TRUE(agrees(dvdw[q], expected(d([](const W& w) { return w.v; })), 1e-8)) << "dV/dw " << where;
    for (int j = 0; j < kNlc; ++j) {
      EXPECT_TRUE(agrees(dmudw[j][q], expected(d([j](const W& w) { return w.mu[j]; })), 1e-3))
          << "dmu/dw " << j << " " << where;
      EXPECT_TRUE(agrees(dmuTdw[j][q], expected(d([j](const W& w) { return w.muT[j]; })), 1e-5))
          << "d2mu/dTdw " << j << " " << where;
    }
    for (int l = 0; l < kNr; ++l)
      EXPECT_TRUE(agrees(dgdrdw[l][q], expected(d([l](const W& w) { return w.dgdr[l]; })), 1e-3))
          << "d2G/drdw " << l << " " << where;
    // dG/dw of the liquid itself, less the reference of the species rows.
    EXPECT_TRUE(agrees(dgdw[q], d([](const W& w) { return w.g; }), 1e-3)) << "dG/dw " << where;
  }
  // The calibration with CO2 and H2O gives no d2s/dTdw; actLiq's bit 64
  // leaves the 19th row alone.
  if (!model().calibration.servesDsdTdw) EXPECT_EQ(stw, Vec(kOlParameters, 7.0));
  EXPECT_EQ(Vec(dgdrdw[kNr], dgdrdw[kNr] + kOlParameters), Vec(kOlParameters, 7.0));
  // Inactive slots give zeros.
  const int inactive = pairRowOf(0, 1);
  // These buffers were filled with 7.0, so a 0 here shows that the entry was written, and that the
  // flags raised for other rows did not open this one.
  for (int part = 0; part < 3; ++part) {
    const int q = part * kOlTableRows + inactive;
    EXPECT_EQ(dhdw[q], 0.0);
    EXPECT_EQ(dsdw[q], 0.0);
    EXPECT_EQ(dvdw[q], 0.0);
    EXPECT_EQ(dmudw[0][q], 0.0);
  }
}

// Runs with no flag raised, and so depends on the test before it having lowered its own when both
// run in one process.
TEST_F(OrderedSpeciesLiquid, ParameterDerivativesVanishWithTheStoredTable) {
  const Vec r = interiorComposition();
  Vec dhdw(kOlParameters, 7.0), dsdw(kOlParameters, 7.0), dvdw(kOlParameters, 7.0);
  hmixLiq(2, kT, kP, r.data(), nullptr, dhdw.data());
  smixLiq(8, kT, kP, r.data(), nullptr, nullptr, nullptr, dsdw.data());
  vmixLiq(1024, kT, kP, r.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, dvdw.data());
  // The whole vector is compared. It began at 7.0, so each slot must have been set to 0 and not
  // merely passed over.
  EXPECT_EQ(dhdw, Vec(kOlParameters, 0.0));
  EXPECT_EQ(dsdw, Vec(kOlParameters, 0.0));
  EXPECT_EQ(dvdw, Vec(kOlParameters, 0.0));
  // dG/dw of every slot: a pair's is its share of the excess, below the noise cut 0.
  Vec dgdw(kOlParameters);
  actLiq(16, kT, kP, r.data(), nullptr, dgdw.data(), nullptr, nullptr);
  // Ten times the machine epsilon is about 2.2e-15: a smaller magnitude has to have been turned
  // into an exact 0.
  for (double v : dgdw) EXPECT_TRUE(v == 0.0 || std::fabs(v) >= 10.0 * DBL_EPSILON);
  // Shows that the cut does not remove real values. In the interior composition the first species
  // is about 0.204 and the second 0.02, so the enthalpy of their pair has a weight near 0.004.
  EXPECT_NE(dgdw[pairRowOf(0, 1)], 0.0);
}

// ---------------------------------------------------------------------------
// Edges of the ordering solve.

TEST_F(OrderedSpeciesLiquid, PureComponentsHaveNoMixing) {
  // The vector of zeros is pure SiO2, since the first component takes the remainder; the others
  // set one r to 1 and leave no remainder. Index 9 is CaSiO3 and 13 is CO2. Alone, neither can
  // form CaCO3, so the ordering state and its derivatives are exactly 0.
  std::vector<Vec> pure = {Vec(kNr, 0.0)};
  for (int k : {0, 6, 9, 13, 17}) pure.push_back(shifted(Vec(kNr, 0.0), k, 1.0));
  for (const Vec& r : pure) {
    const Props x = evaluate(r, kT, kP);
    EXPECT_EQ(x.error, 0);
    // The bounds are absolute because the true value is 0. G is what remains when standard states
    // near 1e6 J are taken from each other, so some rounding is left.
    EXPECT_NEAR(x.g, 0.0, 1e-5);
    EXPECT_NEAR(x.h, 0.0, 1e-5);
    EXPECT_NEAR(x.s, 0.0, 1e-8);
    EXPECT_NEAR(x.v, 0.0, 1e-10);
    EXPECT_NEAR(x.cp, 0.0, 1e-8);
    EXPECT_NEAR(x.dvdt, 0.0, 1e-12);
    EXPECT_EQ(x.so, 0.0);
    EXPECT_EQ(x.sr, Vec(kNr, 0.0));
    EXPECT_EQ(x.sT, 0.0);
    EXPECT_EQ(x.sP, 0.0);
  }
}

TEST_F(OrderedSpeciesLiquid, StartingStatesOfTheOrderingSolve) {
  OrderedLiquid& m = model();
  constexpr double kStep = 2.9802322387695312e-08;  // 2^-25
  struct Case {
    const char* name;
    Vec r;
    double expected, tol;
  };
  // The bisection ends halfway along the allowed range of s. With CaSiO3 0.1 and CO2 0.05 that
  // range is 0 to 0.05, hence 0.025. In the last case r sums to 1.01, so s must be at least 0.01
  // to keep SiO2 from going negative, and the middle of 0.01 to 0.05 is 0.03.
  const std::vector<Case> cases = {
      {"no CaSiO3", compositionOf({{"CO2", 0.1}, {"Mg2SiO4", 0.2}}), 0.0, 0.0},
      {"no CO2", compositionOf({{"CaSiO3", 0.1}, {"Mg2SiO4", 0.2}}), 0.0, 0.0},
      {"bisection", compositionOf({{"CaSiO3", 0.1}, {"CO2", 0.05}, {"Mg2SiO4", 0.2}}), 0.025, kStep},
      // Mode 0 finds it by the linear programs, modes 3 and 4 by bisection from 0.01.
      {"beyond one mole of the others", compositionOf({{"CaSiO3", 0.3}, {"CO2", 0.05}, {"Mg2SiO4", 0.66}}),
       0.5 * (0.01 + 0.05), volatileForm() ? kStep : 1e-15},
  };
  for (const Case& c : cases) {
    const double s0 = initialGuessOrdering(m, c.r.data());
    EXPECT_NEAR(s0, c.expected, c.tol) << c.name;
    // rANDsTOx returns 1 when the species fractions at (r, s) are allowed. The Newton iteration
    // needs that of its starting point, whichever way the start was found.
    EXPECT_EQ(rANDsTOx(m, c.r.data(), s0), 1) << c.name;
  }
  // Without CaSiO3 or CO2 the solve ends at s = 0 with every derivative 0.
  for (int i = 0; i < 2; ++i) {
    const Props x = evaluate(cases[static_cast<std::size_t>(i)].r, kT, kP);
    EXPECT_EQ(x.so, 0.0);
    EXPECT_EQ(x.sr, Vec(kNr, 0.0));
    EXPECT_EQ(x.srr, Vec(kNr * kNr, 0.0));
    EXPECT_EQ(x.sT, 0.0);
    EXPECT_EQ(x.sPP, 0.0);
  }
  // Species map edges: x_14 = 0 exactly is feasible, any negative fraction is not.
  const Vec edge = compositionOf({{"CaSiO3", 0.1}, {"CO2", 0.05}});
  // Here s = 0.05 turns all of the CO2 into CaCO3 and leaves CaSiO3 at 0.05. At s = 0.06 the CO2
  // would be -0.01, which the map has to refuse.
  EXPECT_EQ(rANDsTOx(m, edge.data(), 0.05), 1);
  EXPECT_EQ(m.xSpecies[14], 0.0);
  EXPECT_EQ(rANDsTOx(m, edge.data(), 0.06), 0);
  EXPECT_EQ(rANDsTOx(m, Vec(kNr, 0.0).data(), 0.0), 1);
  EXPECT_EQ(m.xSpecies[0], 1.0);
}

// dG/ds vanishes at the ordering state, and no feasible s has a lower G:
// the Newton iteration found the minimum, not another root or an edge.
TEST_F(OrderedSpeciesLiquid, OrderingStateIsTheTrueMinimum) {
  struct Case {
    const char* name;
    Vec r;
    double t, p;
  };
  const std::vector<Case> cases = {
      {"interior", test::interiorComposition(), 1473.15, 1000.0},
      {"carbonated basalt, deep", compositionOf({{"Al2O3", 0.09}, {"Fe2SiO4", 0.06}, {"Mg2SiO4", 0.1},
                                                 {"CaSiO3", 0.15}, {"Na2SiO3", 0.04}, {"CO2", 0.03}, {"H2O", 0.05}}),
       1623.15, 30000.0},
      // W(CaCO3, Na2SiO3) = -311 kJ: the most strongly ordering melt.
      {"sodic carbonatite", compositionOf({{"Na2SiO3", 0.3}, {"CaSiO3", 0.3}, {"CO2", 0.3}}), 1273.15, 5000.0},
      {"beyond one mole of the others", compositionOf({{"CaSiO3", 0.6}, {"CO2", 0.5}}), 1573.15, 1.0},
      {"wet rhyolite, cool", compositionOf({{"Al2O3", 0.05}, {"KAlSiO4", 0.06}, {"Na2SiO3", 0.04},
                                            {"CaSiO3", 0.02}, {"CO2", 0.01}, {"H2O", 0.12}}),
       1073.15, 3000.0},
  };
  OrderedLiquid& m = model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double s = test::orderingState(c.r, c.t, c.p);
    ASSERT_FALSE(std::isnan(s));
    // Besides checking that the state is allowed, this sets the model's species fractions to those
    // at s before dG/ds is taken.
    ASSERT_EQ(rANDsTOx(m, c.r.data(), s), 1);
    EXPECT_GT(s, 0.0);
    // The bound is relative to R T, the natural scale of the configurational terms: about 1e-5 J
    // at these temperatures.
    EXPECT_LT(std::fabs(fillDGDS(m, c.r.data(), s, c.t)), 1e-9 * R * c.t);
    double sum = 0.0;
    for (double v : c.r) sum += v;
    // SiO2 is 1 - sum + s, so s has to be at least sum - 1, and it cannot exceed the scarcer of
    // the two reactants. For CaSiO3 0.6 and CO2 0.5 the sum is 1.1 and s runs from 0.1 to 0.5.
    const double lo = std::fmax(0.0, sum - 1.0), hi = std::fmin(c.r[9], c.r[13]);  // CaSiO3, CO2
    // The closed form uses the current standard states, which stand at this case's T and P because
    // the ordering state has just been solved there.
    const double g = test::closedForm(c.r, s, c.t).g;
    // The scan has 401 points and includes both ends, where a species can be 0. The closed form
    // leaves the logarithm of such a species out.
    for (int i = 0; i <= 400; ++i) {
      const double si = lo + (hi - lo) * i / 400.0;
      EXPECT_GE(test::closedForm(c.r, si, c.t).g, g - 1e-9 * std::fabs(g)) << "s = " << si;
    }
  }
}

// A d2G/ds2 of exactly 0 at the start: the calibration with CO2 and H2O
// takes no step and gives the state with zero derivatives, the others cannot
// solve and say so in the words of the run-time error exit. An infinite
// d2G/ds2 is refused by all: its Newton step would be NaN.
TEST_F(OrderedSpeciesLiquid, FlatOrInfiniteOrderingCurvature) {
  OrderedLiquid& m = model();
  const Vec r = interiorComposition();
  // Solving for a composition slightly different from r keeps the model from answering the call
  // under test out of its last solve, while the coefficients at (kT, kP) stay ready to be altered.
  const Vec other = shifted(r, 0, 0.001);
  const std::string report =
      "Numerical Recipes run-time error...\nSingular matrix in routine LUDCMP\n...now exiting to system...\n";
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "infinite");
    test::orderingState(other, kT, kP);  // coefficient sets at (kT, kP), another r solved
    const double start = initialGuessOrdering(m, r.data());
    ASSERT_EQ(rANDsTOx(m, r.data(), start), 1);
    // m.g.ss is the coefficient of s squared in G, so it enters d2G/ds2 twice. Setting it to 0
    // leaves the configurational part X alone in d2gds2, which the next lines use to choose a
    // value that makes the total 0.
    const double saved = m.g.ss;
    m.g.ss = 0.0;
    fillD2GDS2(m, kT);
    // -X/2 exactly cancels the configurational curvature X at the start.
    m.g.ss = flat ? -0.5 * m.d2gds2 : HUGE_VAL;
    double s = -1.0, dsdt = 7.0;
    Vec dsdr(kNr, 7.0);
    OrderOutputs out;
    out.s = &s;
    out.dr = dsdr.data();
    out.dt = &dsdt;
    testing::internal::CaptureStderr();
    const OrderStatus status = order(m, ORDER_S | ORDER_DR | ORDER_DT, kT, kP, r.data(), out);
    const std::string said = testing::internal::GetCapturedStderr();
    // The coefficient is put back before any check can fail. Every later evaluation at this T and
    // P would otherwise use the altered one.
    m.g.ss = saved;
    m.coefficientsValid = false;  // the next call rebuilds
    if (flat && m.calibration.pseudoInverseStep) {
      EXPECT_EQ(status, OrderStatus::ok);
      EXPECT_EQ(s, start);
      EXPECT_EQ(dsdr, Vec(kNr, 0.0));
      EXPECT_EQ(dsdt, 0.0);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(status, OrderStatus::singular);
      EXPECT_EQ(said, report);
      // A solve that fails must leave the caller's outputs as they were: s still has the -1 it was
      // given.
      EXPECT_EQ(s, -1.0);
    }
    // Confirms that the model is usable again after the failure, once its coefficients have been
    // rebuilt.
    EXPECT_FALSE(std::isnan(test::orderingState(r, kT, kP)));
  }
}

TEST_F(OrderedSpeciesLiquid, InfeasibleCompositionIsAnErrorReturnedToTheCaller) {
  const Vec good = interiorComposition();
  Vec bad = good;
  bad[0] = -0.01;  // TiO2 negative: no ordering state helps
  Vec nan = good;
  nan[3] = std::nan("");
  // The NaN has to be caught like the negative fraction. A test of the form "x < 0" is false for
  // NaN, so changing how the check is written can let it through.
  for (const Vec* r : {&bad, &nan}) {
    double g = 7.0;
    Vec dgdr(kNr, 7.0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    gmixLiq(3, kT, kP, r->data(), &g, dgdr.data(), nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(liqERRstate, LIQ_ERR_NEGATIVE_FRACTION);
    // The public function sets the requested outputs to 0 on failure, so the 7.0 put in beforehand
    // must be gone. This differs from order(), which leaves them untouched.
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(dgdr, Vec(kNr, 0.0));
    EXPECT_NE(out.find("Initial guess to ordering state iteration is infeasible"), std::string::npos);
    // Bit 64 is asked without a composition: the answer concerns the solve made last. Bit 16 below
    // tests the composition it is given.
    EXPECT_EQ(testLiq(64, kT, kP, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(testLiq(16, kT, kP, 0, 0, nullptr, nullptr, r->data(), nullptr), 0);
    testing::internal::GetCapturedStderr();
  }
  // The simplex line when the linear programs find no feasible state for a
  // solve (mode 0; the calibrations with CO2 say nothing); a test of the
  // composition, which the engine makes of every trial, says nothing.
  const char* simplexLine = "Simplex method suceeded but failed to find feasible solution in initialGuessOrdering.";
  testing::internal::CaptureStderr();
  testLiq(16, kT, kP, 0, 0, nullptr, nullptr, bad.data(), nullptr);
  EXPECT_EQ(test::countOf(testing::internal::GetCapturedStderr(), simplexLine), 0);
  double gBad = 0.0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  gmixLiq(1, kT, kP, bad.data(), &gBad, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::countOf(testing::internal::GetCapturedStderr(), simplexLine), volatileForm() ? 0 : 1);
  // The next good call works and clears the state.
  double g = 0.0;
  gmixLiq(1, kT, kP, good.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
  // The two bits of the last solve are asked together, and the result is 1 only if both hold. The
  // failure above must leave no trace in either.
  EXPECT_EQ(testLiq(64 | 128, kT, kP, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_NE(g, 0.0);
}

// A solve that stops at its iteration limit far from the root is reported,
// flagged and not kept: the next call solves again.
TEST_F(OrderedSpeciesLiquid, UnconvergedSolveIsReportedAndNotCached) {
  OrderedLiquid& m = model();
  const Vec r = pinned()[3].r;  // the linear programs' start is far from the root
  // One step cannot reach the root from this start. The limit is a field of the shared model and
  // is restored below, before the checks.
  m.iterationLimit = 1;
  double g = 0.0;
  testing::internal::CaptureStderr();
  // The 7 K offset gives a temperature not used elsewhere in these tests, so no stored solve can
  // answer the call.
  gmixLiq(1, kT + 7.0, kP, r.data(), &g, nullptr, nullptr, nullptr);
  const int first = liqERRstate;
  // Read between two identical calls. If the failed solve had been kept, the second call would use
  // it and the counter would stand still.
  const long solves = m.solves;
  gmixLiq(1, kT + 7.0, kP, r.data(), &g, nullptr, nullptr, nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  m.iterationLimit = 200;
  EXPECT_EQ(first, LIQ_ERR_ORDERING);
  EXPECT_EQ(liqERRstate, LIQ_ERR_ORDERING);
  EXPECT_EQ(m.solves, solves + 1) << "a failed solve is solved again";
  EXPECT_EQ(test::countOf(said, "ERROR in LIQUID (function ORDER). Failed to converge!"), 2);
  EXPECT_NE(said.find(" Iteration limit (   1) exceeded."), std::string::npos);
  EXPECT_EQ(testLiq(64, kT, kP, 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
  // A solve that has not converged still delivers a G, that of its last iterate, with the error
  // flag set. It is saved because the next call writes to g.
  const double lastIterate = g;
  gmixLiq(1, kT + 7.0, kP, r.data(), &g, nullptr, nullptr, nullptr);
  EXPECT_EQ(liqERRstate, 0);
  EXPECT_EQ(testLiq(64, kT, kP, 0, 0, nullptr, nullptr, nullptr, nullptr), 1);
  // At fixed composition the equilibrium ordering has the lowest G, so stopping at another s can
  // only give a higher value. A result below it would mean that the final solve had missed the
  // minimum.
  EXPECT_GT(lastIterate, g) << "the last iterate lies above the minimum";
}

// A temperature that is not a number has no standard states: an error state,
// zeros, and the process carries on.
TEST_F(OrderedSpeciesLiquid, TemperatureThatIsNotANumberIsAnError) {
  // Begins at 7 so that the 0 expected at the end must have been written by the call.
  double g = 7.0;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  gmixLiq(1, std::nan(""), kP, interiorComposition().data(), &g, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(liqERRstate, 0);
  EXPECT_EQ(g, 0.0);
}

// The engine evaluates the liquid in its inner loops: once set up, no
// evaluation allocates, whatever it is asked for (the parameter derivatives
// included), at a new composition or a new temperature alike.
TEST_F(OrderedSpeciesLiquid, EvaluationsAllocateNothing) {
  // One vector, as long as the longest output, serves as a place for many results. Their values
  // overwrite one another and are not looked at, as only the allocations matter here.
  Vec v(kOlParameters), m = test::basaltMoles(), x(20);
  Rows rows{kNlc, kOlParameters}, nr{kNlc, kNr};
  Cube cube{kNr, kNr, kNr};
  double a[8];
  // Asks each function for all its outputs, including those by the model parameters. A new public
  // function or a new mask bit should be added here, or its allocations go unnoticed.
  auto everything = [&](const Vec& r, double t) {
    gmixLiq(15, t, kP, r.data(), &a[0], v.data(), nr.p(), cube.p());
    hmixLiq(3, t, kP, r.data(), &a[0], v.data());
    smixLiq(15, t, kP, r.data(), &a[0], v.data(), nr.p(), v.data());
    cpmixLiq(7, t, kP, r.data(), &a[0], &a[1], v.data());
    vmixLiq(2047, t, kP, r.data(), &a[0], v.data(), nr.p(), &a[1], &a[2], &a[3], &a[4], &a[5], v.data(), v.data(),
            v.data());
    actLiq(7, t, kP, r.data(), v.data(), v.data(), nr.p(), nullptr);
    for (int mask : {8, 16, 64, 128, 256}) actLiq(mask, t, kP, r.data(), nullptr, v.data(), nullptr, rows.p());
    muO2Liq(1023, t, kP, m.data(), &a[0], v.data(), &a[1], &a[2], rows.p(), v.data(), v.data(), &a[3], &a[4], &a[5]);
    conLiq(4, 136, t, kP, nullptr, nullptr, const_cast<double*>(r.data()), x.data(), nullptr, nullptr, nullptr);
  };
  everything(pinned()[2].r, kT);  // the first use sets everything up
  const Vec r = interiorComposition();
  // The composition and all the buffers exist before counting begins, and so do the static tables
  // behind pinned(). What is counted after this comes from the evaluations alone.
  long count = 0;
  allocationsCounted = &count;
  everything(r, kT);
  // The temperature change makes the model rebuild its coefficients, so that path is covered too.
  // The call before it covers a new composition at a known temperature.
  everything(r, kT + 11.0);
  // Switched off before the check, because the test framework may allocate while it compares or
  // reports.
  allocationsCounted = nullptr;
  EXPECT_EQ(count, 0);
}

TEST_F(OrderedSpeciesLiquid, RepeatedCallsReuseTheSolveAndTheCoefficients) {
  OrderedLiquid& m = model();
  const Vec r = interiorComposition();
  double g1 = 0.0, g2 = 0.0;
  gmixLiq(1, kT + 3.0, kP, r.data(), &g1, nullptr, nullptr, nullptr);
  // Taken after the first call, which may have had to rebuild and solve. The second asks for more
  // outputs at the same point and may not raise any of the three.
  const long rebuilds = m.rebuilds, solves = m.solves, iterations = m.iterations;
  Vec dgdr(kNr);
  Rows d2{kNr, kNr};
  gmixLiq(7, kT + 3.0, kP, r.data(), &g2, dgdr.data(), d2.p(), nullptr);
  EXPECT_EQ(g1, g2);
  EXPECT_EQ(m.rebuilds, rebuilds);
  EXPECT_EQ(m.solves, solves);
  EXPECT_EQ(m.iterations, iterations);
  // testLiq moves the species state; the cached solve puts it back.
  EXPECT_EQ(testLiq(16, kT, kP, 0, 0, nullptr, nullptr, pinned()[3].r.data(), nullptr), 1);
  Vec again(kNr);
  gmixLiq(2, kT + 3.0, kP, r.data(), nullptr, again.data(), nullptr, nullptr);
  // Exact equality shows that the species state was restored completely after testLiq had moved
  // it, and the counter below that this took no new solve.
  EXPECT_EQ(again, dgdr);
  EXPECT_EQ(m.solves, solves);
  // A new composition at the same T and P: a solve, no rebuild.
  gmixLiq(1, kT + 3.0, kP, pinned()[2].r.data(), &g1, nullptr, nullptr, nullptr);
  EXPECT_EQ(m.rebuilds, rebuilds);
  EXPECT_EQ(m.solves, solves + 1);
  // A new temperature: a rebuild.
  gmixLiq(1, kT + 4.0, kP, pinned()[2].r.data(), &g1, nullptr, nullptr, nullptr);
  EXPECT_EQ(m.rebuilds, rebuilds + 1);
}

// ---------------------------------------------------------------------------
// Conversions, checks and display.

TEST_F(OrderedSpeciesLiquid, FerricFerrousSplitRoundTripsAndMatchesTheQuotedValues) {
  // Builds a fresh composition for each case, since conLiq rewrites the oxide amounts in place.
  // All the iron starts as FeO: 0.1 mole.
  auto oxides = [] {
    Vec ox(kOxideCount, 0.0);
    ox[test::oxideRow("SiO2")] = 0.8;
    ox[test::oxideRow("Al2O3")] = 0.15;
    ox[test::oxideRow("FeO")] = 0.1;
    ox[test::oxideRow("CaO")] = 0.1;
    ox[test::oxideRow("Na2O")] = 0.05;
    ox[test::oxideRow("K2O")] = 0.02;
    return ox;
  };
  const int feo = test::oxideRow("FeO"), fe2o3 = test::oxideRow("Fe2O3");
  struct Case {
    double p, ratio, tol;
  };
  // A ratio of 0 means that no quoted value is compared. The case at 50000 bar checks only the
  // iron balance and the round trip, at the pressure where the two forms of the pressure term
  // meet.
  for (const Case& c : std::vector<Case>{{1.0, 1.025e-1, 1e-3}, {60000.0, 1.68e-2, 5e-3}, {50000.0, 0.0, 0.0}}) {
    Vec ox = oxides();
    double logfo2 = -8.0;
    // Input mask 65 = 64 + 1 supplies the oxides together with log10 fO2, and output mask 1 writes
    // the oxides back with the iron split. The reverse call below gives the oxides and asks for
    // log10 fO2 with 64.
    conLiq(65, 1, 1473.15, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
    // One Fe2O3 holds two iron atoms, so the amounts have to add up to the 0.1 put in. At 1 bar
    // that is 0.0830 + 2 * 0.0085 = 0.1000.
    EXPECT_NEAR(ox[feo] + 2.0 * ox[fe2o3], 0.1, 1e-15);
    if (c.p == 1.0) {
      EXPECT_NEAR(ox[fe2o3], 8.51e-3, 1e-5);
      EXPECT_NEAR(ox[feo], 8.30e-2, 1e-4);
    }
    if (c.ratio > 0.0) EXPECT_NEAR(ox[fe2o3] / ox[feo], c.ratio, c.tol * c.ratio);
    double back = 0.0;
    conLiq(1, 64, 1473.15, c.p, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &back);
    EXPECT_NEAR(back, -8.0, 1e-12);
  }
  // No iron: the fold leaves the composition; no ferric iron: log10 fO2 0, flagged.
  Vec ox = oxides();
  ox[feo] = 0.0;
  const Vec before = ox;
  double logfo2 = -8.0;
  conLiq(65, 1, 1473.15, 1.0, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
  EXPECT_EQ(ox, before);
  ox = oxides();
  conLiq(1, 64, 1473.15, 1.0, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
  EXPECT_EQ(logfo2, 0.0);
  EXPECT_EQ(liqERRstate, LIQ_ERR_REDOX_UNDEFINED);
  // Negative iron of either valence has no fO2 (the log of a negative ratio,
  // or of a positive one when both are negative): undefined, not a number.
  for (const auto& [ferrous, ferric] : {std::pair{0.08, -0.01}, std::pair{-0.08, 0.01}, std::pair{-0.08, -0.01}}) {
    ox = oxides();
    ox[feo] = ferrous;
    ox[fe2o3] = ferric;
    logfo2 = -8.0;
    conLiq(1, 64, 1473.15, 1.0, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &logfo2);
    EXPECT_EQ(logfo2, 0.0) << ferrous << " " << ferric;
    EXPECT_EQ(liqERRstate, LIQ_ERR_REDOX_UNDEFINED);
  }
}

TEST_F(OrderedSpeciesLiquid, OtherConversions) {
  const Vec r = pinned()[0].r;
  Vec x(20, 7.0);
  // Input 4 gives r, and output 136 = 128 + 8 asks for the fractions of all 20 species, so x needs
  // room for 20 and not 19.
  conLiq(4, 136, kT, kP, nullptr, nullptr, const_cast<double*>(r.data()), x.data(), nullptr, nullptr, nullptr);
  const double s = pinned()[0].s;
  EXPECT_NEAR(x[19], s, 1e-9 * s);
  EXPECT_NEAR(x[10], r[9] - s, 1e-9 * s);
  EXPECT_NEAR(x[14], r[13] - s, 1e-9 * s);
  // The reaction does not change the total: s is added to SiO2 and CaCO3 and taken from CaSiO3 and
  // CO2. The species fractions therefore still sum to 1.
  double sum = 0.0;
  for (double v : x) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-14);
  Vec m = {1.0, 1.0};
  m.resize(kNlc, 0.0);
  Vec rr(kNr, 7.0), xx(kNlc, 7.0);
  // From moles (mask 2) to both r and the component fractions (12 = 4 + 8). With one mole each of
  // the first two components both results are 0.5. Without bit 128 the fractions are those of the
  // 19 components, and xx has just that many.
  conLiq(2, 12, kT, kP, nullptr, m.data(), rr.data(), xx.data(), nullptr, nullptr, nullptr);
  EXPECT_EQ(rr[0], 0.5);
  EXPECT_EQ(xx[1], 0.5);
  Vec ox(kOxideCount, 0.1);
  const std::string out = test::stdoutOf([&] {
    conLiq(2, 128, kT, kP, nullptr, m.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    conLiq(3, 1, kT, kP, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  // A call with masks that do not fit prints a line and changes nothing.
  EXPECT_EQ(ox, Vec(kOxideCount, 0.1));
  const std::string name = std::string("conLiq") + model().calibration.suffix;
  // The message prints the masks in octal, so the output mask 128 appears as 200. The input masks
  // 2 and 3 look the same either way.
  EXPECT_EQ(out, "Illegal call to " + name + " with inpMask = 2 and outMask = 200\n" + "Illegal call to " + name +
                     " with inpMask = 3 and outMask = 1\n");
}

TEST_F(OrderedSpeciesLiquid, ChecksAndDisplay) {
  const Vec r = interiorComposition();
  const char* names[kNlc];
  const char* formulas[kNlc];
  for (int i = 0; i < kNlc; ++i) {
    names[i] = bulkSystem[i].label;
    formulas[i] = liquid[i].label;
  }
  struct Case {
    int mask, na;
    bool wrongName;
    int expected;
    const char* output;
  };
  // The second row shows that two failing or passing count checks still print a single line. In
  // the row with 1 | 16 the composition is good, but the wrong count alone makes the result 0. An
  // unassigned bit, 256, counts as passed.
  const std::vector<Case> cases = {
      {1, 18, false, 0, "<<liquid>> Wrong number of components!\n"},
      {1 | 2, 18, false, 0, "<<liquid>> Wrong number of components!\n"},
      {4, 19, true, 0, "<<liquid>> Oxide[2] should be Al2O3 not Corundum.\n"},
      {1 | 2 | 4 | 8 | 16, 19, false, 1, ""},
      {1 | 16, 18, false, 0, "<<liquid>> Wrong number of components!\n"},
      {256, 19, false, 1, ""},
  };
  for (const Case& c : cases) {
    // Set on every pass, because the array is shared by all the cases and the wrong name would
    // otherwise remain for the later ones.
    names[2] = c.wrongName ? "Corundum" : bulkSystem[2].label;
    int result = -1;
    const std::string out =
        test::stdoutOf([&] { result = testLiq(c.mask, kT, kP, c.na, 18, names, formulas, r.data(), nullptr); });
    EXPECT_EQ(result, c.expected) << c.mask;
    EXPECT_EQ(out, c.output) << c.mask;
  }
  // A liquid without moles: pure component 0 in mode 0, no liquid in modes 3 and 4.
  EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, Vec(kNlc, 0.0).data()), volatileForm() ? 0 : 1);
  // A liquid of negative moles, whose fractions over its negative total are a
  // basalt's, is no liquid: the engine's steps once drew a melt there.
  Vec basalt = test::basaltMoles(), overdrawn = basalt;
  // Dividing by the negative total would give back the basalt's fractions, all positive or 0. Only
  // a test of the moles themselves can tell the two liquids apart.
  for (double& v : overdrawn) v = -v;
  EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, basalt.data()), 1);
  EXPECT_EQ(testLiq(32, kT, kP, 0, 0, nullptr, nullptr, nullptr, overdrawn.data()), 0);

  // A pointer value that is never followed. With mask 0 dispLiq must leave it alone, which null
  // could not show as clearly, since a function might set null itself.
  char* text = reinterpret_cast<char*>(0x1);
  dispLiq(0, kT, kP, r.data(), &text);
  EXPECT_EQ(text, reinterpret_cast<char*>(0x1));
  dispLiq(1, kT, kP, Vec(kNr, 0.0).data(), &text);
  EXPECT_STREQ(text, "wt% ox: SiO2 100.00");
  // The string belongs to the caller, who releases it with free. Each call of dispLiq with mask 1
  // makes a new one, so it has to be freed before text is used again.
  std::free(text);
  dispLiq(1, kT, kP, r.data(), &text);
  EXPECT_EQ(std::strncmp(text, "wt% ox: SiO2 ", 13), 0);
  EXPECT_NE(std::strstr(text, " Cl2O-1 "), nullptr);
  std::free(text);
}

TEST_F(OrderedSpeciesLiquid, ViscosityOfTheQuotedCompositions) {
  double v = 0.0;
  visLiq(1, 1473.15, kP, Vec(kNr, 0.0).data(), &v);
  // The model works in natural logarithms and returns log10. For pure SiO2 only the constant is
  // left: -6.4 / 2.3026 = -2.78.
  EXPECT_DOUBLE_EQ(v, -6.4 / kLn10);
  visLiq(1, 1473.15, kP, compositionOf({{"Al2O3", 0.5}}).data(), &v);
  // Worked through: 10000 / 1473.15 = 6.788, less 1.5 is 5.288, times 67 / 30 is 11.81, less 6.4
  // is 5.41, and over ln 10 gives about 2.35.
  EXPECT_NEAR(v, ((10000.0 / 1473.15 - 1.5) * 67.0 / 30.0 - 6.4) / kLn10, 1e-12);
  double untouched = 7.0;
  visLiq(0, 1473.15, kP, Vec(kNr, 0.0).data(), &untouched);
  EXPECT_EQ(untouched, 7.0);
}

// ---------------------------------------------------------------------------
// Oxygen chemical potential.

TEST_F(OrderedSpeciesLiquid, OxygenPotentialDerivativesMatchFiniteDifferences) {
  Vec m = test::basaltMoles();
  struct O {
    double mu, mT, mP, mTT, mTP, mPP;
    Vec dm = Vec(kNlc), dmT = Vec(kNlc), dmP = Vec(kNlc);
    Rows dmm{kNlc, kNlc};
  };
  // Each mask bit in 1023 goes with one of the ten outputs. The moles are passed in rather than
  // captured, because the stencils below change them one at a time.
  auto at = [](const Vec& mm, double t, double p) {
    O o;
    muO2Liq(1023, t, p, mm.data(), &o.mu, o.dm.data(), &o.mT, &o.mP, o.dmm.p(), o.dmT.data(), o.dmP.data(), &o.mTT,
            &o.mTP, &o.mPP);
    return o;
  };
  // One pressure on each side of 50000 bar, as the pressure term has a different form above it.
  for (double p : {1000.0, 70000.0}) {
    const O o = at(m, kT, p);
    auto d = [](const std::function<double(double)>& f, double h) { return test::fivePointDerivative(f, 0.0, h); };
    EXPECT_TRUE(agrees(o.mT, d([&](double h) { return at(m, kT + h, p).mu; }, 0.1), 1.0));
    EXPECT_TRUE(agrees(o.mP, d([&](double h) { return at(m, kT, p + h).mu; }, 10.0), 1e-3));
    EXPECT_TRUE(agrees(o.mTT, d([&](double h) { return at(m, kT + h, p).mT; }, 0.1), 1e-3));
    EXPECT_TRUE(agrees(o.mTP, d([&](double h) { return at(m, kT, p + h).mT; }, 10.0), 1e-6));
    EXPECT_TRUE(agrees(o.mPP, d([&](double h) { return at(m, kT, p + h).mP; }, 10.0), 1e-9));
    double homogeneity = 0.0;
    for (int j = 0; j < kNlc; ++j) {
      // The potential depends only on the proportions of the components, so doubling all the moles
      // leaves it unchanged. The sum of m_j dmu/dm_j must then be 0, which is checked after the
      // loop.
      homogeneity += m[j] * o.dm[j];
      // A component that is absent cannot be stepped to a negative amount. Its analytic derivative
      // has already gone into the sum above, with weight 0.
      if (m[j] == 0.0) continue;
      // The step follows the amount itself, so the lowest point of the stencil is still 0.998 of
      // m_j and stays positive however scarce the component is.
      const double h = 1e-3 * m[j];
      auto shiftedM = [&](double e) { return shifted(m, j, e); };
      EXPECT_TRUE(agrees(o.dm[j], d([&](double e) { return at(shiftedM(e), kT, p).mu; }, h), 1e3)) << j;
      EXPECT_TRUE(agrees(o.dmT[j], d([&](double e) { return at(shiftedM(e), kT, p).mT; }, h), 1.0)) << j;
      // The pressure term does not contain the composition, so this mixed derivative is an exact 0
      // and not merely a small number.
      EXPECT_EQ(o.dmP[j], 0.0);
      for (int k = 0; k < kNlc; ++k)
        EXPECT_TRUE(agrees(o.dmm.ptr[j][k], d([&](double e) { return at(shiftedM(e), kT, p).dm[k]; }, h), 1e4)) << j << k;
    }
    EXPECT_NEAR(homogeneity, 0.0, 1e-8 * std::fabs(o.mu));
  }
  // Both pressure forms meet at 50000 bar.
  const O below = at(m, kT, std::nextafter(50000.0, 0.0)), at50 = at(m, kT, 50000.0);
  EXPECT_NEAR(below.mu, at50.mu, 1e-9 * std::fabs(at50.mu));
  EXPECT_NEAR(at50.mTP, 0.0, 1e-15);
  // No ferric iron, or a negative amount of it: zeros, flagged.
  for (double ferric : {0.0, -0.01}) {
    Vec noFerric = m;
    noFerric[3] = ferric;
    const O none = at(noFerric, kT, kP);
    EXPECT_EQ(none.mu, 0.0) << ferric;
    EXPECT_EQ(none.mT, 0.0) << ferric;
    EXPECT_EQ(none.dm, Vec(kNlc, 0.0)) << ferric;
    EXPECT_EQ(liqERRstate, LIQ_ERR_REDOX_UNDEFINED);
  }
}

// ---------------------------------------------------------------------------
// Sound-speed volume functions.

// Against an evaluation from the oxide table alone (sound_speed_reference.py):
// the reference record of two compositions holding Al2O3 and Na2O, the
// rational pressure form and the integrals of five oxides.
TEST_F(OrderedSpeciesLiquid, SoundSpeedVolumeFunctionsAgreeWithTheIndependentEvaluation) {
  if (volatileForm()) GTEST_SKIP() << "the sound-speed volume functions are mode 0's";
  OrderedLiquid& m = model();
  // The same composition as the pinned case without CO2.
  const Vec basalt = {0.01, 0.09, 0.01, 0.0, 0.06, 0.0, 0.1, 0.0, 0.0, 0.15, 0.04, 0.005, 0.0, 0.0, 0.0, 0.0, 0.0,
   0.02};
  const std::vector<std::pair<Vec, Vec>> records = {
      {interiorComposition(),
    {3.639738530000001, 0.0003401371700000001, 2810.641643224641, 0.0822819941822883, 155.29643999999996,
     7.753913421669022e-10, -2.817894318844019e-14, -5.2412866675231016e-18, 100.082014688, 9.345099028308498e-05,
     3.639738530000001, -1.8002586069000006e-05, 7.753913421669022e-10, -2.817894318844019e-14,
     -5.2412866675231016e-18, 8.747612425535031e-05, 1.6229681698821426e-09, 202178.64900351944, 7.708058575999797,
     0.0003905957966550579, -4.615316013839937e-08}},
      {basalt,
    {3.5722798499999997, 0.00024896015, 2678.7157920247478, 0.21734066006600664, 139.12720000000002,
     4.4512368863238704e-10, -7.037208807652335e-15, -1.2667134444235464e-18, 92.26999749999997,
     6.969223029937031e-05, 3.5722798499999997, -2.00196237703586e-05, 4.4512368863238704e-10, -7.037208807652335e-15,
     -1.2667134444235464e-18, 5.0575594124482884e-05, 5.036722711069615e-10, 178438.91029007142, 2.967476454850353,
     9.147024786989325e-05, -8.669978487567175e-09}},
  };
  for (const auto& [r, expected] : records)
    for (int f = 0; f < 21; ++f) {
      // The record has 21 fields and is owned by the model, so the pointer is for reading right
      // away. The failure message counts the fields from 1, the index from 0.
      const double* record = getEosRefParameters(m, r.data());
      EXPECT_NEAR(record[f], expected[f], 1e-12 * std::fabs(expected[f])) << "field " << f + 1;
    }
  // The denominator first, then V1ref, V2, V3, V4, a and b. The entries hang together: at 3001 bar
  // the pressure above 1 bar is 3000, and 1 + 5.05756e-5 * 3000 + 5.03672e-10 * 3000 * 3000 =
  // 1.15626.
  const Vec form = {1.1562598328134113, -2.00196237703586e-05, 4.4512368863238704e-10, -7.037208807652335e-15,
   -1.2667134444235464e-18, 5.0575594124482884e-05, 5.036722711069615e-10};
  double v1Ref = 0, v2 = 0, v3 = 0, v4 = 0, a = 0, b = 0;
  const double denominator = retLiqEosParam(m, basalt.data(), 1473.15, 3001.0, &v1Ref, &v2, &v3, &v4, &a, &b);
  const double got[7] = {denominator, v1Ref, v2, v3, v4, a, b};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(got[k], form[k], 1e-12 * std::fabs(form[k])) << k;
  struct Integral {
    int oxide;
    double t, p, value;
  };
  for (const Integral& c : std::vector<Integral>{
    {0, 1573.15, 20000.0, 48951.774370413936},  // SiO2
    {2, 1473.15, 5000.0, 18621.003848827684},  // Al2O3
    {11, 1773.15, 10000.0, 29045.283802916692},  // Na2O
    {7, 1373.15, 30000.0, 31731.10666335253},  // MgO
    {14, 1273.15, 2000.0, 4659.827352315264},  // H2O
       }) {
    // Cleared first, as an error left by an earlier call would otherwise be taken for one of this
    // integral.
    liqERRstate = 0;
    EXPECT_NEAR(integralV_QWsp(c.oxide, c.t, c.p), c.value, 1e-12 * c.value) << bulkSystem[c.oxide].label;
    EXPECT_EQ(liqERRstate, 0);
  }
  // A composition without oxides (1.5 SiO2 - 0.5 Fe2SiO4: SiO2 + 2 FeO taken
  // away) has a record of zeros, the pressure terms V3 and V4 repeated in it
  // included: nothing of the previous composition is left behind.
  const Vec empty = compositionOf({{"Fe2SiO4", -0.5}});
  const double* record = getEosRefParameters(m, empty.data());
  EXPECT_EQ(Vec(record, record + 21), Vec(21, 0.0));
}

TEST_F(OrderedSpeciesLiquid, SoundSpeedVolumeIntegralIsThatOfItsIntegrand) {
  if (volatileForm()) GTEST_SKIP() << "the sound-speed volume functions are mode 0's";
  // The integral starts at 1 bar, so with P = 1 its range is empty and the result has to be
  // exactly 0 for each oxide.
  for (int o = 0; o < kOxideCount; ++o) EXPECT_EQ(integralV_QWsp(o, kT, 1.0), 0.0) << o;
  // V(p) = E + (V1 m + (a V1 + V2/2) m^2) / (1 + a m + b m^2), integrated by Simpson's rule.
  for (int o = 0; o < kOxideCount; ++o) {
    const OxideEntry& ox = bulkSystem[o];
    // An oxide without a volume has nothing to integrate, and the thermal expansion below divides
    // by v.
    if (ox.v == 0.0) continue;
    const double t = 1573.15, p = 20000.0;
    const double alpha = ox.dvdt / ox.v, e = ox.v * std::exp(alpha * (t - 1673.15));
    // The isothermal dV/dP at the reference temperature 1673.15 K: the sound speed gives the
    // adiabatic part, and the term with alpha squared over cp turns it into the isothermal one.
    // The factor 1000 converts the units.
    const double v1Ref = -ox.v * ox.v * (1000.0 / (ox.mw * ox.c * ox.c) + 1673.15 * alpha * alpha / ox.cp);
    const double cT = ox.c + ox.dcdt * (t - 1673.15);
    // The same relation at the temperature asked for, with the volume and the sound speed carried
    // there. The coefficients a and b below use the reference value v1Ref, while the integrand
    // uses this one.
    const double v1 = -e * e * (t * alpha * alpha / ox.cp + 1000.0 / (ox.mw * cT * cT));
    const double v2 = eosModelParameters[o].d2vdp2, v3 = eosModelParameters[o].d3vdp3, v4 = eosModelParameters[o].d4vdp4;
    // When d is 0 the coefficients a and b are taken as 0, the denominator of the volume becomes
    // 1, and what remains is a quadratic in pressure.
    const double d = 2.0 * v1Ref * v3 - 3.0 * v2 * v2;
    const double a = d != 0.0 ? (v2 * v3 - 0.5 * v1Ref * v4) / d : 0.0;
    const double b = d != 0.0 ? (0.25 * v2 * v4 - v3 * v3 / 3.0) / d : 0.0;
    auto volume = [&](double m) { return e + (v1 * m + (a * v1 + v2 / 2.0) * m * m) / (1.0 + a * m + b * m * m); };
    // Simpson's rule needs an even number of intervals. With 20000 of them over 19999 bar each is
    // just under 1 bar wide.
    const int n = 20000;
    const double h = (p - 1.0) / n;
    double sum = volume(0.0) + volume(p - 1.0);
    // The two ends have weight 1 and were added above. Inside, odd points count 4 and even points
    // 2, and the factor h / 3 is applied in the comparison.
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * volume(i * h);
    liqERRstate = 0;
    const double closed = integralV_QWsp(o, t, p);
    if (liqERRstate != 0) continue;  // a pole between 1 bar and p: no integral
    EXPECT_NEAR(closed, sum * h / 3.0, 1e-8 * std::fabs(closed)) << bulkSystem[o].label;
  }
  // Pure SiO2: the reference volume and molar mass of SiO2, K = -V / V1ref.
  OrderedLiquid& m = model();
  const double* ref = getEosRefParameters(m, Vec(kNr, 0.0).data());
  EXPECT_NEAR(ref[0], bulkSystem[0].v, 1e-12 * bulkSystem[0].v);
  EXPECT_NEAR(ref[8], bulkSystem[0].mw, 1e-12 * bulkSystem[0].mw);
  // Field 17 is the bulk modulus, -V / (dV/dP), formed from the reference volume in field 0 and
  // its pressure derivative in field 11.
  EXPECT_DOUBLE_EQ(ref[17], -ref[0] / ref[11]);
  double v1Ref, v2, v3, v4, a, b;
  const double denominator = retLiqEosParam(m, Vec(kNr, 0.0).data(), kT, 2001.0, &v1Ref, &v2, &v3, &v4, &a, &b);
  EXPECT_DOUBLE_EQ(v1Ref, ref[11]);
  // At 2001 bar the form is evaluated at 2000, the pressure above 1 bar. Using P itself in place
  // of P - 1 would fail here.
  EXPECT_DOUBLE_EQ(denominator, 1.0 + a * 2000.0 + b * 2000.0 * 2000.0);
}

}  // namespace
}  // namespace orv
