// The assemblage of least G that holds the bulk composition, with every
// phase at one of a set of fixed compositions (a levelling): a linear
// programme in the amounts, solved by GLPK. A start for the minimisation
// from which no path of small steps leads: the assemblage of a liquid of
// another basin of the liquid model, with the solids that balance it.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// A phase at a fixed composition: a pure phase (row, no x), a solution row
// at mole fractions x of its end members, or a liquid (row -1) at mole
// fractions x of the liquid components. Liquids of one `group` become one
// liquid, the groups in increasing order.
struct FixedComposition {
  int row = -1;
  std::vector<double> x;
  int group = 0;
};

struct Levelling {
  bool ok = false;
  std::string why;             // when not ok
  std::vector<double> moles;   // per composition: formula units, or moles of liquid components
  std::vector<std::vector<double>> x;  // the compositions as valued (a buffered liquid's iron split by the buffer)
  double potential = 0.0;      // J: G, less mu(O2) n(O2) under a buffer
  // J per mole of each oxide (iron as total iron under a buffer): the plane
  // the optimum's phases lie on; 0 for an oxide the bulk lacks. Empty where
  // a share of liquid was asked for.
  std::vector<double> oxidePotentials;
};

// The compositions a sequence of levellings has valued at one T, P and
// buffer (the rounds of a basin's levelled start, the trials of one run,
// value the same spread compositions again): each is valued once. It holds
// values of the models as they stand: whoever keeps one empties it where
// they may change (a new run); it empties itself where T, P or the buffer
// differ from those it was valued at.
struct ValuedCompositions {
  struct Value {
    bool admitted = false;
    double g = 0.0;
    std::vector<double> oxides, x;
  };
  // A composition looked up as it stands, without a copy of its key.
  struct Ref {
    int row;
    const std::vector<double>& x;
  };
  struct Less {
    using is_transparent = void;
    static bool less(int ra, const std::vector<double>& a, int rb, const std::vector<double>& b) {
      return ra != rb ? ra < rb : a < b;
    }
    bool operator()(const std::pair<int, std::vector<double>>& a, const std::pair<int, std::vector<double>>& b) const {
      return less(a.first, a.second, b.first, b.second);
    }
    bool operator()(const Ref& a, const std::pair<int, std::vector<double>>& b) const {
      return less(a.row, a.x, b.first, b.second);
    }
    bool operator()(const std::pair<int, std::vector<double>>& a, const Ref& b) const {
      return less(a.first, a.second, b.row, b.x);
    }
  };
  double t = NAN, p = NAN, muO2 = NAN, log10fO2 = NAN;
  bool buffered = false;
  std::map<std::pair<int, std::vector<double>>, Value, Less> byComposition;
  int valuations = 0;  // the compositions valued, in all
  void clear() {
    t = p = muO2 = log10fO2 = NAN;
    byComposition.clear();
  }
};

// At the current system's T, P and bulk composition, the standard states
// current: under an oxygen buffer iron counts as total iron and each
// composition's G is less mu(O2) times the oxygen it holds, and a liquid's
// iron is split as the buffer splits it. Compositions the phase does not
// admit take no part.
// With `holding` at least 0, the liquids of that group hold together at
// least `share` of the bulk's moles of oxides (the assemblage of a liquid
// whose levelling alone would leave it out). With `valued`, compositions
// valued before at these conditions are not valued again.
Levelling levelTheBulk(const std::vector<FixedComposition>& compositions, int holding = -1, double share = 0.0,
                       ValuedCompositions* valued = nullptr);

// G of one formula unit (or mole of liquid components) of a phase at a fixed
// composition, as the levelling values it (under a buffer less mu(O2) times
// the oxygen it holds, a liquid's iron split by the buffer); NaN where the
// phase does not admit it.
double potentialOf(const FixedComposition& f);
// The same summed over the phases of the current system.
double potentialOfTheAssemblage();
// J: G of one formula unit of a phase at a fixed composition less that of
// its oxides on a levelling's plane (oxidePotentials): below zero, a
// composition the levelling would take up. NaN where the phase does not
// admit it or it holds an oxide the bulk lacks.
double heightAbove(const FixedComposition& f, const std::vector<double>& oxidePotentials);

// Replaces the phases of the current system by the levelled assemblage:
// liquids by group, a solution's compositions by proximity into as many
// instances as it is allowed (one, unless it may unmix), what rounding left
// of the bulk in the first liquid. Under a buffer the bulk takes the
// assemblage's oxygen. False, with the system as it was, when the amounts
// do not hold the bulk.
bool putTheLevellingInPlace(const std::vector<FixedComposition>& compositions, const Levelling& levelling);

}  // namespace orv
