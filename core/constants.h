// Physical and numerical constants shared by every subsystem. Calibrations
// that carry a gas constant of their own (the fluid equations of state) keep
// it beside their coefficients.
#pragma once

namespace orv {

// Gas constant of the solution models, the liquid and the standard-state
// evaluator, J/(mol K).
inline constexpr double kGasConstant = 8.3143;

// ln 10: converts log10 fO2 into an oxygen chemical potential.
inline constexpr double kLn10 = 2.302585092994046;

}  // namespace orv
