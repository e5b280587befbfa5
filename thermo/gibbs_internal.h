// Pieces of the standard-state evaluator shared between the thermo sources;
// not part of the library's interface.
#pragma once

#include "core/constants.h"
#include "core/tables.h"
#include "thermo/jet.h"

namespace orv::gibbs_detail {

inline constexpr double kTr = 298.15;

// Heat capacity at t and its integrals from t1 to t: dh = ∫Cp, ds = ∫Cp/x.
struct CpTerms {
  double dh = 0.0, ds = 0.0, cp = 0.0, dcpdt = 0.0, d2cpdt2 = 0.0;
};

// Cp = k0 + k1 x^-1/2 + k2 x^-2 + k3 x^-3.
CpTerms bermanTerms(double k0, double k1, double k2, double k3, double t1, double t);

// Cp = Σ c x^e (any real e; the logarithmic integrals are taken where due).
struct PowerTerm {
  double c;
  double e;
};
CpTerms powerTerms(const PowerTerm* terms, int n, double t1, double t);

// G(T) of a heat-capacity law integrated from t1, with h1 and s1 there.
jet::Jet gibbsOfCpLaw(const CpTerms& terms, double h1, double s1, double t);
// H(T) and S(T) increments of a heat-capacity law, as T-jets.
jet::Jet enthalpyJet(const CpTerms& terms);
jet::Jet entropyJet(const CpTerms& terms, double t);

// Adds every property of the Gibbs energy g(T, P) to *out.
void addJet(ThermoData* out, const jet::Jet& g, double t);

// The generic solid path: heat capacity by cpType with its transition, then
// the volume equation of state. No named adjustment.
void genericSolid(const EndMemberRef& r, double t, double p, ThermoData* out);

// Solid names with formulas of their own, evaluated instead of the generic
// path. Returns -1 when the name is not one of them, else 1 or 0 as gibbs.
int specialSolid(const char* name, const EndMemberRef* r, double t, double p, ThermoData* out);
// Adjustments of named end members after the generic path. Returns 1 or 0.
int namedAdjustment(const char* name, double t, double p, ThermoData* out);

// The liquid components, gases and fluid species with formulas of their own.
// Returns 1 with *result written, or 0 with *result zeroed and a message on
// standard error (on standard output, in its historical wording, when a
// combined liquid species lacks a partner row).
int gibbsSpecialSpecies(const char* name, const EndMemberRef* reference,
                        const LiquidEosRef* liquidEos, ThermoData* fusionCache,
                        ThermoData* result, double t, double p);

// Liquid volume forms applied to one-bar properties g1, s1, cp1, dcp1dt.
// Return 1, or 0 (result zeroed, message written) when no value exists.
int liquidVolumePolynomial(const LiquidEosRef& e, const ThermoData& oneBar, double t, double p,
                           ThermoData* result);
int liquidVolumeBirchMurnaghan(const char* name, const LiquidEosRef& e,
                               const ThermoData& oneBar, double t, double p,
                               ThermoData* result);
int liquidVolumeSoundSpeed(const char* name, const LiquidEosRef& e, const ThermoData& oneBar,
                           double t, double p, ThermoData* result);

// Zeroes *result, writes the message to standard error and returns 0.
int failGibbs(ThermoData* result, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace orv::gibbs_detail
