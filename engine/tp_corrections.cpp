/*
 * Adjusts T, or P for one of the volume cases, until the enthalpy, entropy or volume summed over
 * the system's phases returns to its reference value. Four thin entry points pick the case and
 * share one Newton loop working in place on tovrinState. While an oxygen buffer is set, each pass
 * first brings the phases to the fO2 of the current T and P, so the sum and its derivative belong
 * to the buffered state.
 */
#include "engine/tp_corrections.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/engine_state.h"
#include "engine/line_search.h"
#include "engine/subsolidus_oxygen.h"
#include "liquid/liquid.h"
#include "thermo/oxygen_buffers.h"

namespace orv {

namespace {

// The two volume cases share refVolume and differ in which variable is moved.
enum class Form { Enthalpy, Entropy, VolumeP, VolumeT };

void correct(Form form, const char* releaseMessage) {
  TovrinState& st = *tovrinState;
  const bool liquidPresent = st.liquidMass != 0.0;
  const double ref = form == Form::Enthalpy ? st.refEnthalpy : form == Form::Entropy ? st.refEntropy : st.refVolume;
  // A reference that is NaN or infinite leaves T, P and the compositions untouched.
  if (!std::isfinite(ref)) return;
  const SystemSumPair pair = form == Form::Enthalpy  ? SUM_ENTHALPY_CP
                             : form == Form::Entropy ? SUM_ENTROPY_CP
                             : form == Form::VolumeP ? SUM_VOLUME_DVDP
                                                     : SUM_VOLUME_DVDT;
  const double tol = 10.0 * DBL_EPSILON;
  std::vector<double> ox(static_cast<std::size_t>(nc));
  for (int pass = 0; pass < 50; ++pass) {
    if (st.fo2Path != FO2_NONE) {
      st.log10fO2 = getlog10fo2(st.fo2Path, st.T, st.P);
      if (liquidPresent) {
        for (int l = 0; l < st.nLiquids; ++l) {
          liquidOxides(st.liquidComp[l].data(), ox.data());
          conLiq(65, 1, st.T, st.P, ox.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &st.log10fO2);
          for (int j = 0; j < nlc; ++j) {
            double c = 0.0;
            // Oxides go back to liquid components here; ox is a separate copy, so overwriting
            // liquidComp[l] cannot disturb the sum.
            for (int k = 0; k < nc; ++k)
              c += bulkSystem[k].liqStoich[static_cast<std::size_t>(j)] * ox[static_cast<std::size_t>(k)];
            st.liquidComp[l][j] = c;
          }
        }
      } else {
        double mu = kGasConstant * st.T * kLn10 * st.log10fO2;
        if (!holdTheSolidsOnTheBuffer(mu)) {
          std::printf("%s\n", releaseMessage);
          // The path is saved before it is cleared; later passes then skip the buffer block and
          // solve unbuffered.
          st.fo2PathReleased = st.fo2Path;
          st.fo2Path = FO2_NONE;
        }
      }
    }
    double D = 0.0;
    const double X = systemSum(pair, st.liquidComp, liquidPresent ? st.nLiquids : 0, st.solidComp, st.nSolidInstances,
                               st.T, st.P, &D);
    const double r = X - ref;
    double next = 0.0;
    switch (form) {
      case Form::Enthalpy: next = st.T - r / D; break;
      // The derivative of entropy is Cp/T, hence the extra T: r = 2, T = 1000 and D = 400 lower T
      // by 5.
      case Form::Entropy: next = st.T - r * st.T / D; break;
      case Form::VolumeP: next = st.P - r / D; break;
      case Form::VolumeT: next = st.T - r / D; break;
    }
    // Nothing present, or a vanishing heat capacity: no direction to follow.
    if (!std::isfinite(next)) return;
    if (form == Form::VolumeP)
      st.P = std::fmin(std::fmax(next, kPFreeMin), kPFreeMax);
    else
      st.T = std::fmin(std::fmax(next, kTFreeMin), kTFreeMax);
    // r was measured before the step above, so even the accepting pass moves T or P once more.
    if (std::fabs(r) <= tol * std::fabs(ref)) return;
  }
}

}  // namespace

void correctTforChangeInEnthalpy() {
  correct(Form::Enthalpy, "Failure to impose fo2 buffer in subsolidus.  Releasing buffer constraint from system.");
}

void correctTforChangeInEntropy() {
  correct(Form::Entropy, "Failure to impose fo2 buffer in subsolidus.  Releasing buffer constraint on the system.");
}

void correctPforChangeInVolume() {
  correct(Form::VolumeP, "Failure to impose fo2 buffer in subsolidus.  Releasing buffer constraint from the system.");
}

void correctTforChangeInVolume() {
  correct(Form::VolumeT, "Failure to impose fo2 buffer in subsolidus.  Releasing buffer constraint from the system.");
}

}  // namespace orv
