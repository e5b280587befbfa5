// Affinity and saturating composition of every absent phase of the current
// system against reference chemical potentials of the liquid components.
#pragma once

namespace orv {

// How a saturation pass may use the estimates of the engine's run under way
// (those made since forgetSaturationEstimates()).
enum SaturationPass {
  SATURATION_ALONE,     // none: every absent solution is estimated
  SATURATION_IN_RUN,    // an estimate asked again with the very same arguments is the one made
  SATURATION_PROVEN,    // that, and a solution its model proves undersaturated is not estimated
  SATURATION_SCREENED,  // that, and a solution the screen takes for undersaturated is not estimated
};

// Affinities (J; negative: supersaturated) of the absent allowed solids into
// solidAffinity (npc; a solution's composition r after its phase row) and of
// an absent liquid into liquidAffinity (nlc: r, then the affinity). Refreshes
// aH2O. Returns 1 when something is supersaturated. A solution that a proven
// or screened pass does not estimate has in its slot a positive bound of its
// affinity: a proven bound (composition slots 0), on which any pass may end a
// run, or the screen's (the remembered composition), which is not certain, so
// a screened pass never ends a run.
int evaluateSaturationState(double* solidAffinity, double* liquidAffinity, SaturationPass pass = SATURATION_ALONE);

// The largest misfit (J) that the last fit of reference potentials (below
// the solidus, or to the whole assemblage) left in the G of a phase or end
// member present: a rounding at an equilibrium of the phases, more where
// they are not at one with one another. 0 after an evaluation against a
// liquid that no fit followed.
double referencePotentialMisfit();
// Makes the reference potentials of the last evaluation those of the whole
// assemblage: where a liquid is present, its potentials of the components it
// holds and, fitted to the solids present, those of the components it lacks
// (a small liquid far below the solidus can lose its iron, which the solids
// still hold). False when nothing fixes them.
bool fitPotentialsToTheAssemblage();
// The misfit that fit would leave (J), the last evaluation's potentials
// kept as they are: the distance of the solid end members present from the
// potentials of a liquid present, 0 without one.
double misfitToTheLiquid();

// The largest distance (J) of a solid member present from potentials fitted
// to the solids alone, the liquid and a buffer left out.
double misfitAmongTheSolids();
// Against the reference potentials of the last evaluation: the relative
// potentials dG (J: G less the potentials of what it is made of) and zero
// flags (1: made of a component without a potential) of the end members of
// solution row phaseRow, or of the liquid's components for -1. False when
// that evaluation fixed no potentials.
bool relativePotentials(int phaseRow, double* dG, int* zeroFlags);
// The affinity (J) of pure phase row phaseRow against them; false when it
// is made of a component without a potential.
bool pureAffinity(int phaseRow, double* affinity);
// The liquid component a pure phase row is one formula unit of (whitlockite's
// Ca3(PO4)2, quartz's SiO2), or -1.
int soleLiquidComponent(int phaseRow);

// The buffered minimisation holds the liquid's oxygen potential with a row of
// its own, and balances potentials that differ from the liquid's by kappa
// (the system's O2 plus that row's multiplier) times each component's share
// in the oxygen potential. Set by the engine where its multiplier belongs to
// the state (after a converged buffered minimisation with a liquid): the
// saturation test then takes the same potentials, and a phase the
// minimisation keeps is not found undersaturated.
struct OxygenMultiplier {
  bool valid = false;
  double kappa = 0.0;
};
extern OxygenMultiplier oxygenMultiplier;

// The deepest miscibility gap of the solid solutions (J): an estimate that
// far above saturation is not looked behind for a lower limb of its gap,
// since the phase stays undersaturated on any limb.
inline constexpr double kDeepestGap = 5000.0;

// Estimators of one phase (index: phase row, or -1 for the liquid). zeroFlags
// and dG hold one entry per end member. Return 1 on success with *affinity (J)
// and r written; 0 otherwise.
int getAffinityAndComposition(double t, double p, int index, int* zeroFlags, double* dG, double* affinity,
                              double* r);
int getAffinityAndCompositionGeneric(double t, double p, int index, int* zeroFlags, double* dG,
                                     double* affinity, double* r);
int getAffinityAndCompositionPyroxene(double t, double p, int index, int* zeroFlags, double* dG,
                                      double* affinity, double* r);
int getAffinityAndCompositionSpinel(double t, double p, int index, int* zeroFlags, double* dG,
                                    double* affinity, double* r);

// A solution-phase row whose operations are not all built takes no part in a
// calculation, as if suppressed. Pure phases and end-member rows are usable.
bool phaseModelAvailable(int phaseRow);
// Allowed and usable: the phase row's allowance is non-zero and its model exists.
bool phaseUsable(const int* solidsAllowed, int phaseRow);
// Phase number (index into solidsAllowed) of a phase row.
int phaseNumberOf(int phaseRow);
// Prints, once per process, the solution phases left out for want of a model.
void announceMissingPhaseModels();

const char* evaluate_saturation_ver();
const char* est_saturation_state_ver();
const char* est_satState_revised_ver();

}  // namespace orv
