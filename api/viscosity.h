// Melt viscosity by one of two published models, from oxide amounts.
#pragma once

namespace orv::api {

// log10 of the viscosity in poise (Shaw 1972) of a melt of the given oxide
// grams (nc, or any amounts proportional to them) at t (K).
double viscosityFromShaw(const double* oxideGrams, double t);
// The viscosity in Pa s (Giordano, Russell and Dingwell 2008).
double viscosityFromGRD(const double* oxideGrams, double t);

}  // namespace orv::api
