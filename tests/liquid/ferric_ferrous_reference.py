#!/usr/bin/env python3
"""Reference values of the liquid's ferric-ferrous relation (Kress and
Carmichael 1991), evaluated from its published form in SI units (standard
library only):

  ln(X_Fe2O3 / X_FeO) = a ln fO2 + b/T + c + e [1 - T0/T - ln(T/T0)]
                        + f P/T + g (T - T0) P/T + h P^2/T + sum_i d_i X_i

with P in Pa, X the oxide mole fractions with all iron counted as FeO. The
calibrations of modes 0, 3 and 4 freeze the pressure terms at 5 GPa and
continue them linearly in P above it, with the slope a ln(10) 0.0608966/T per
bar; modes 1 and 2 keep the low-pressure form at every pressure. The oxygen
chemical potential is R T ln fO2 with R = 8.3143 J/(mol K).

Prints C++ initialisers pinned by tests/liquid/liquid_dispatch_test.cpp.
"""
import math

A, B, C, E = 0.196, 11492.0, -6.675, -3.364
F, G, H = -7.01e-7, -1.54e-10, 3.85e-17  # K/Pa, 1/Pa, K/Pa^2
T0 = 1673.15
CAP = 5e9  # Pa
D = {"Al2O3": -2.243, "FeO": -1.828, "CaO": 3.201, "Na2O": 5.854, "K2O": 6.215}
R = 8.3143


def pressure_part(t, p_bar, continued):
    p = p_bar * 1e5
    if continued and p >= CAP:
        frozen = F * CAP / t + G * (t - T0) * CAP / t + H * CAP * CAP / t
        return frozen - A * math.log(10.0) * 0.0608966 * (p_bar - CAP / 1e5) / t
    return F * p / t + G * (t - T0) * p / t + H * p * p / t


def right_side(t, p_bar, oxides, continued):
    """Everything but a ln fO2, for oxide moles with FeO and Fe2O3."""
    folded = dict(oxides)
    folded["FeO"] = oxides.get("FeO", 0.0) + 2.0 * oxides.get("Fe2O3", 0.0)
    folded["Fe2O3"] = 0.0
    n = sum(folded.values())
    composition = sum(D.get(name, 0.0) * moles / n for name, moles in folded.items())
    return (B / t + C + E * (1.0 - T0 / t - math.log(t / T0)) + pressure_part(t, p_bar, continued)
            + composition)


def split(t, p_bar, log10fo2, oxides, continued):
    iron = oxides["FeO"] + 2.0 * oxides.get("Fe2O3", 0.0)
    ratio = math.exp(A * math.log(10.0) * log10fo2 + right_side(t, p_bar, oxides, continued))
    ferric = iron * ratio / (1.0 + 2.0 * ratio)
    return ferric, iron - 2.0 * ferric


def log10fo2(t, p_bar, oxides, continued):
    ln_fo2 = (math.log(oxides["Fe2O3"] / oxides["FeO"]) - right_side(t, p_bar, oxides, continued)) / A
    return ln_fo2 / math.log(10.0)


# Liquid components (modes 0, 1, 3, 4) as oxides.
COMPONENTS = [{"SiO2": 1}, {"TiO2": 1}, {"Al2O3": 1}, {"Fe2O3": 1}, {"MgO": 1, "Cr2O3": 1},
              {"FeO": 2, "SiO2": 1}, {"MnO": 1, "SiO2": 0.5}, {"MgO": 2, "SiO2": 1}, {"NiO": 1, "SiO2": 0.5},
              {"CoO": 1, "SiO2": 0.5}, {"CaO": 1, "SiO2": 1}, {"Na2O": 1, "SiO2": 1},
              {"K2O": 0.5, "Al2O3": 0.5, "SiO2": 1}, {"CaO": 3, "P2O5": 1}, {"CO2": 1}, {"SO3": 1},
              {"Cl2O-1": 1}, {"F2O-1": 1}, {"H2O": 1}]


def mu_o2(t, p_bar, moles, continued):
    oxides = {}
    for m, parts in zip(moles, COMPONENTS):
        for name, n in parts.items():
            oxides[name] = oxides.get(name, 0.0) + m * n
    return R * t * math.log(10.0) * log10fo2(t, p_bar, oxides, continued)


OXIDES = {"SiO2": 0.8, "Al2O3": 0.15, "FeO": 0.1, "CaO": 0.1, "Na2O": 0.05, "K2O": 0.02}
SPLIT = {"SiO2": 0.8, "Al2O3": 0.15, "Fe2O3": 0.012, "FeO": 0.076, "CaO": 0.1, "Na2O": 0.05, "K2O": 0.02}
MOLES = [0.5, 0.01, 0.08, 0.01, 0.002, 0.05, 0.003, 0.1, 0.0, 0.0, 0.12, 0.03, 0.01, 0.002, 0.0, 0.0, 0.0, 0.0,
         0.02]
STATES = [(1473.15, 1.0, -8.0), (1273.15, 30000.0, -10.5), (1873.15, 49999.0, -6.0), (1673.15, 50000.0, -7.0),
          (1573.15, 80000.0, -9.0)]

if __name__ == "__main__":
    print("// T, P, log10 fO2; then for the continued and the low-pressure form:")
    print("// Fe2O3 and FeO of the split, log10 fO2 of SPLIT, mu O2 of MOLES")
    for t, p, fo2 in STATES:
        values = [t, p, fo2]
        for continued in (True, False):
            values += list(split(t, p, fo2, OXIDES, continued))
            values += [log10fo2(t, p, SPLIT, continued), mu_o2(t, p, MOLES, continued)]
        print("    {" + ", ".join(repr(v) for v in values) + "},")
