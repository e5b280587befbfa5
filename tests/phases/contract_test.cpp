// The shared behaviour of the solid-phase operations, exercised on the olivine
// row of the solid table: masks select outputs and nothing else is written,
// null outputs are never touched, misuse of con is reported in octal and still
// serves the legal bits, test reports table faults as a running conjunction,
// disp cuts every value to four characters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "olivine_fixture.h"

namespace orv::test {
namespace {

static_assert(MASK_1 == 1 && MASK_2 == 2 && MASK_3 == 4 && MASK_4 == 8 && MASK_5 == 16 &&
              MASK_6 == 32 && MASK_7 == 64 && MASK_8 == 128 && MASK_9 == 256 && MASK_10 == 512 &&
              MASK_11 == 1024 && MASK_12 == 2048 && MASK_13 == 4096);

constexpr double kSentinel = -12345.678;
const char* kNames[] = {"tephroite", "fayalite", "co-olivine", "ni-olivine", "monticellite", "forsterite"};
const char* kFormulas[] = {"Mn2SiO4", "Fe2SiO4", "Co2SiO4", "Ni2SiO4", "CaMgSiO4", "Mg2SiO4"};

class Contract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(olivineRow(), 0); }
  const SolidPhaseOps& ops() { return olivineRowOps(); }
  double r_[5] = {-0.6, -0.5, -0.9, -0.8, 0.1};
};

// Sentinel-filled storage with row pointers.
struct Out {
  std::vector<double> data;
  std::vector<double*> rows;
  std::vector<double**> planes;
  // (n0, n1, n2): n0 x n1 rows of n2; a matrix is (1, rows, cols).
  Out(int n0, int n1 = 1, int n2 = 1) : data(static_cast<std::size_t>(n0 * n1 * n2), kSentinel) {
    for (int i = 0; i < n0 * n1; ++i) rows.push_back(data.data() + i * n2);
    for (int i = 0; i < n0; ++i) planes.push_back(rows.data() + i * n1);
  }
  bool untouched() const {
    for (double v : data)
      if (v != kSentinel) return false;
    return true;
  }
  bool written() const {
    for (double v : data)
      if (v == kSentinel) return false;
    return true;
  }
};

std::string captured(const std::function<void()>& call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(Contract, RowCarriesTheNineOperations) {
  const SolidTableEntry& row = solids[olivineRow()];
  EXPECT_EQ(row.na, 6);
  EXPECT_EQ(row.nr, 5);
  EXPECT_TRUE(row.ops.test && row.ops.con && row.ops.act && row.ops.gmix && row.ops.hmix &&
              row.ops.smix && row.ops.cpmix && row.ops.vmix && row.ops.disp);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(solids[olivineRow() + 1 + i].label, kNames[i]);
    EXPECT_EQ(solids[olivineRow() + 1 + i].ops.gmix, nullptr);
  }
  EXPECT_EQ(ops().test(1 | 2 | 4 | 8, 0, 0, 6, 5, kNames, kFormulas, nullptr, nullptr), 1);
}

// Each bit writes its own output, with every other output null: a stray write
// would crash, a missing one leaves the sentinel.
TEST_F(Contract, EveryBitWritesExactlyItsOutput) {
  const double t = 1400.0, p = 5000.0;
  for (int bit = 0; bit < 4; ++bit) {
    Out g(1), d1(5), d2(1, 5, 5), d3(5, 5, 5);
    Out* outs[] = {&g, &d1, &d2, &d3};
    ops().gmix(1 << bit, t, p, r_, bit == 0 ? g.data.data() : nullptr, bit == 1 ? d1.data.data() : nullptr,
               bit == 2 ? d2.rows.data() : nullptr, bit == 3 ? d3.planes.data() : nullptr);
    EXPECT_TRUE(outs[bit]->written()) << "gmix bit " << bit;
  }
  for (int bit = 0; bit < 3; ++bit) {
    Out s(1), d1(5), d2(1, 5, 5);
    Out* outs[] = {&s, &d1, &d2};
    ops().smix(1 << bit, t, p, r_, bit == 0 ? s.data.data() : nullptr, bit == 1 ? d1.data.data() : nullptr,
               bit == 2 ? d2.rows.data() : nullptr);
    EXPECT_TRUE(outs[bit]->written()) << "smix bit " << bit;
  }
  for (int bit = 0; bit < 3; ++bit) {
    Out cp(1), dt(1), dr(5);
    Out* outs[] = {&cp, &dt, &dr};
    ops().cpmix(1 << bit, t, p, r_, bit == 0 ? cp.data.data() : nullptr, bit == 1 ? dt.data.data() : nullptr,
                bit == 2 ? dr.data.data() : nullptr);
    EXPECT_TRUE(outs[bit]->written()) << "cpmix bit " << bit;
  }
  for (int bit = 0; bit < 3; ++bit) {
    Out a(6), mu(6), dadr(1, 6, 5);
    Out* outs[] = {&a, &mu, &dadr};
    ops().act(1 << bit, t, p, r_, bit == 0 ? a.data.data() : nullptr, bit == 1 ? mu.data.data() : nullptr,
              bit == 2 ? dadr.rows.data() : nullptr);
    EXPECT_TRUE(outs[bit]->written()) << "act bit " << bit;
  }
  const int sizes[10] = {1, 5, 25, 1, 1, 1, 1, 1, 5, 5};
  for (int bit = 0; bit < 10; ++bit) {
    std::vector<Out> o;
    for (int k = 0; k < 10; ++k) o.emplace_back(k == 2 ? 1 : sizes[k], k == 2 ? 5 : 1, k == 2 ? 5 : 1);
    auto pick = [&](int k) { return k == bit ? o[static_cast<std::size_t>(k)].data.data() : nullptr; };
    ops().vmix(1 << bit, t, p, r_, pick(0), pick(1), bit == 2 ? o[2].rows.data() : nullptr, pick(3),
               pick(4), pick(5), pick(6), pick(7), pick(8), pick(9));
    EXPECT_TRUE(o[static_cast<std::size_t>(bit)].written()) << "vmix bit " << bit;
  }
}

TEST_F(Contract, ClearBitsLeaveTheirArraysUntouched) {
  Out a(6), mu(6), dadr(1, 6, 5);
  ops().act(MASK_4, 1200.0, 1.0, r_, a.data.data(), mu.data.data(), dadr.rows.data());
  EXPECT_TRUE(a.untouched() && mu.untouched() && dadr.untouched()) << "act mask 8 alone";
  Out v(1), dv(5), d2v(1, 5, 5), rest(7);
  ops().vmix(0, 1200.0, 1.0, r_, v.data.data(), dv.data.data(), d2v.rows.data(), &rest.data[0], &rest.data[1],
             &rest.data[2], &rest.data[3], &rest.data[4], &rest.data[5], &rest.data[6]);
  EXPECT_TRUE(v.untouched() && dv.untouched() && d2v.untouched() && rest.untouched()) << "vmix mask 0";
  Out g(1), d1(5);
  ops().gmix(MASK_2, 1200.0, 1.0, r_, g.data.data(), d1.data.data(), nullptr, nullptr);
  EXPECT_TRUE(g.untouched());
  EXPECT_TRUE(d1.written());
  // hmix does not consult its mask.
  double h0 = kSentinel, h1 = kSentinel;
  ops().hmix(0, 1200.0, 1.0, r_, &h0);
  ops().hmix(1, 1200.0, 1.0, r_, &h1);
  EXPECT_NE(h0, kSentinel);
  EXPECT_EQ(h0, h1);
  // act mask 0 with an activity array is the library's request for activities.
  Out a0(6), a1(6);
  ops().act(0, 1200.0, 1.0, r_, a0.data.data(), nullptr, nullptr);
  ops().act(MASK_1, 1200.0, 1.0, r_, a1.data.data(), nullptr, nullptr);
  EXPECT_EQ(a0.data, a1.data);
  ops().act(0, 1200.0, 1.0, r_, nullptr, nullptr, nullptr);
  char* text = nullptr;
  ops().disp(0, 1200.0, 1.0, r_, &text);
  EXPECT_EQ(text, nullptr);
}

TEST_F(Contract, MisuseOfConIsReportedInOctal) {
  double e[107] = {}, m[6] = {0.1, 0.2, 0.05, 0.05, 0.1, 0.5}, r[5], x[6];
  struct Case {
    int inp, out;
    const char* message;
  };
  const Case cases[] = {
      {2, 4 | 2, "Illegal call to conOlv with inpMask = 2 and outMask = 6\n"},
      {2, 4 | 256, "Illegal call to conOlv with inpMask = 2 and outMask = 404\n"},
      {4, 8 | 2, "Illegal call to conOlv with inpMask = 4 and outMask = 12\n"},
      {1, 1, "Illegal call to conOlv with inpMask = 1 and outMask = 1\n"},
      {1, 2 | 4, "Illegal call to conOlv with inpMask = 1 and outMask = 6\n"},
      {8, 8, "Illegal call to conOlv with inpMask = 10 and outMask = 10\n"},
      {3, 4, "Illegal call to conOlv with inpMask = 3 and outMask = 4\n"},
  };
  for (const Case& c : cases) {
    for (double& v : r) v = kSentinel;
    for (double& v : x) v = kSentinel;
    double mIn[6];
    std::copy(m, m + 6, mIn);
    double rIn[5] = {-0.8, -0.6, -0.9, -0.9, 0.1};
    const std::string text = captured([&] {
      ops().con(c.inp, c.out, 1000.0, 1.0, e, mIn, c.inp == 4 ? rIn : r, x, nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(text, c.message);
    if (c.inp == 2) {  // a legal input still serves its legal bits
      EXPECT_DOUBLE_EQ(r[1], 2.0 * 0.2 - 1.0);
    } else if (c.inp == 4) {
      EXPECT_DOUBLE_EQ(x[4], 0.1);
    } else {  // an illegal input serves nothing
      EXPECT_EQ(r[0], kSentinel);
      EXPECT_EQ(x[0], kSentinel);
      EXPECT_TRUE(std::equal(mIn, mIn + 6, m));
    }
  }
  EXPECT_EQ(captured([&] { ops().con(2, 4 | 8, 1000.0, 1.0, e, m, r, x, nullptr, nullptr, nullptr, nullptr); }), "");
}

TEST_F(Contract, TestReportsTableFaultsAsARunningConjunction) {
  // A wrong count alone prints only its own message.
  EXPECT_EQ(captured([&] { EXPECT_EQ(ops().test(1, 0, 0, 5, 5, kNames, kFormulas, nullptr, nullptr), 0); }),
            "<<olivine>> Wrong number of components!\n");
  // Once the conjunction is false every later check reports, one line per end member.
  const std::string all = captured([&] {
    EXPECT_EQ(ops().test(1 | 2 | 4, 0, 0, 7, 5, kNames, kFormulas, nullptr, nullptr), 0);
  });
  std::string expected = "<<olivine>> Wrong number of components!\n<<olivine>> Wrong number of indep variables!\n";
  for (int i = 0; i < 6; ++i)
    expected += std::string("<<olivine>> Component[") + std::to_string(i) + "] should be " + kNames[i] + " not " + kNames[i] + ".\n";
  EXPECT_EQ(all, expected);
  // A wrong formula reports from that end member on.
  const char* formulas[] = {"Mn2SiO4", "Fe2SiO4", "Co2SiO4", "NiO", "CaMgSiO4", "Mg2SiO4"};
  EXPECT_EQ(captured([&] { EXPECT_EQ(ops().test(8, 0, 0, 6, 5, kNames, formulas, nullptr, nullptr), 0); }),
            "<<olivine>> Component[3] should have formula Ni2SiO4 not NiO.\n"
            "<<olivine>> Component[4] should have formula CaMgSiO4 not CaMgSiO4.\n"
            "<<olivine>> Component[5] should have formula Mg2SiO4 not Mg2SiO4.\n");
  // Names arrays shorter than the model's count are not read past their end.
  const char* shortNames[] = {"tephroite", "fayalite"};
  const std::string missing = captured([&] { ops().test(4, 0, 0, 2, 5, shortNames, nullptr, nullptr, nullptr); });
  EXPECT_NE(missing.find("Component[2] should be co-olivine not (missing)."), std::string::npos);
  // Region checks ignore counts, names and formulas and print nothing.
  double inside[5] = {-1, -1, -1, -1, 0}, outside[5] = {-1, -1, -1, -1, 1.2};
  EXPECT_EQ(captured([&] {
              EXPECT_EQ(ops().test(16, 0, 0, 0, 0, nullptr, nullptr, inside, nullptr), 1);
              EXPECT_EQ(ops().test(16, 0, 0, 0, 0, nullptr, nullptr, outside, nullptr), 0);
            }),
            "");
  // A failed table check keeps the region checks from turning it true.
  EXPECT_EQ(captured([&] { EXPECT_EQ(ops().test(1 | 16, 0, 0, 5, 5, kNames, kFormulas, inside, nullptr), 0); }),
            "<<olivine>> Wrong number of components!\n");
}

TEST_F(Contract, DispCutsEveryValueToFourCharacters) {
  struct Case {
    double r[5];
    const char* text;
  };
  const Case cases[] = {
      {{-1, -1, -1, -1, 20.008}, "(Ca10.0Mg-9.0Fe''0.00Mn0.00Co0.00Ni0.00)2SiO4"},
      {{-1, -1, -1, -1, -0.208}, "(Ca-0.1Mg1.10Fe''0.00Mn0.00Co0.00Ni0.00)2SiO4"},
      {{-1, -1, -1, -1, 0.0}, "(Ca0.00Mg1.00Fe''0.00Mn0.00Co0.00Ni0.00)2SiO4"},
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    double r[5];
    std::copy(c.r, c.r + 5, r);
    ops().disp(1, 1000.0, 1.0, r, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    std::free(text);
  }
}

}  // namespace
}  // namespace orv::test
