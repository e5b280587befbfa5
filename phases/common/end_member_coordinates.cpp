/*
 * Lets conMoleFractions fill the mole fractions and their derivatives, then rescales them in
 * place: the values take scale and offset, the derivatives the scale alone, since the offset is
 * constant.
 */
#include "phases/common/end_member_coordinates.h"

#include "core/tables.h"
#include "phases/common/phase_contract.h"

namespace orv {

void conScaledMoleFractions(const char* function, int na, const double* scale, const double* offset,
                            int outMask, const double* m, double* r, double* x, double** dm, double*** d2m,
                            double**** d3m) {
  conMoleFractions(function, na, MASK_2, outMask, m, r, x, dm, d2m, nullptr, d3m);
  double n = 0.0;
  for (int j = 0; j < na; ++j) n += m[j];
  for (int i = 0; i < na - 1; ++i) {
    const double f = scale[i];
    // An empty composition must keep r at 0; without the test it would become offset[i].
    if (outMask & MASK_3) r[i] = n == 0.0 ? 0.0 : f * r[i] + offset[i];
    for (int j = 0; j < na; ++j) {
      if (outMask & MASK_5) dm[i][j] *= f;
      for (int k = 0; k < na; ++k) {
        if (outMask & MASK_6) d2m[i][j][k] *= f;
        if (outMask & MASK_8)
          for (int l = 0; l < na; ++l) d3m[i][j][k][l] *= f;
      }
    }
  }
}

}  // namespace orv
