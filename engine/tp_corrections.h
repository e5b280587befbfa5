// Temperature or pressure of the current state moved, phase amounts held,
// until its enthalpy, entropy or volume equals the reference value of the
// state, the oxygen buffer re-imposed at every pass. T stays within
// [298.15, 3000] K and P within [1.013, 50000] bar; a pass without heat
// capacity (or compressibility) to follow ends the correction.
#pragma once

namespace orv {

void correctTforChangeInEnthalpy();
void correctTforChangeInEntropy();
void correctPforChangeInVolume();
void correctTforChangeInVolume();

}  // namespace orv
