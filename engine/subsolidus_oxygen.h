// Oxygen potential R T ln fO2 (J/mol) of the current system and its
// derivatives: from the first liquid when one is present, else from a
// buffering reaction among the solids present. Mask 0 imposes the potential
// in *mu on a liquid-free assemblage by moving its solids along the reaction.
#pragma once

namespace orv {

// Returns 1 on success, 0 on failure (the reason is printed on standard
// output; derivative outputs are then not written).
int subsolidusmuO2(int mask, double* mu, double* dmudm, double* dmudt, double* dmudp, double** d2mudm2,
                   double* d2mudmdt, double* d2mudmdp, double* d2mudt2, double* d2mudtdp, double* d2mudp2);

// Imposes the oxygen potential mu (J/mol) on a liquid-free assemblage, as
// subsolidusmuO2 with mask 0 does, for a caller that releases the buffer
// where it fails: where the imposition's passes run out with the potential
// swinging about the target, it is found again from the start within a
// bracket of the target. 1 on success, 0 on failure.
int holdTheSolidsOnTheBuffer(double mu);

// While one lives, a reason for failure already printed is not printed again:
// a host that makes many short calculations (the library, one call at a
// time) keeps one for the length of a call, the console for one calculation
// and the tables written from it. One made while another lives joins it; the
// outermost forgets what was said when it ends.
class OxygenFailuresSaidOnce {
 public:
  OxygenFailuresSaidOnce();
  ~OxygenFailuresSaidOnce();
  OxygenFailuresSaidOnce(const OxygenFailuresSaidOnce&) = delete;
  OxygenFailuresSaidOnce& operator=(const OxygenFailuresSaidOnce&) = delete;
};

// The line that says the solids fix no oxygen fugacity, on the same terms.
void sayNoOxygenFugacity();

const char* subSolidusMuO2_ver();

// Passes of the imposition before it gives up.
inline constexpr int kSubsolidusImpositionPasses = 200;

}  // namespace orv
