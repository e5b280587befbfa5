"""Whitlockite and apatite from calorimetric compilations, and the liquid's
Ca3(PO4)2 component built on whitlockite as the other derived liquid rows are
built on their crystals. Neither data file holds a phosphate.

With a liquid row of crystal plus a physical fusion (13 atoms times the
per-atom entropy of fusion of CaSiO3, 82 J/K) whitlockite became the liquidus
phase of the example basalt (1303.5 C at 0.2 wt% P2O5): the model's quoted
interaction parameters of liquid Ca3(PO4)2 (+61.9 kJ with SiO2, +52.2 with
Al2O3, +87.4 with Fe2SiO4, +37.1 with CaSiO3) go with a liquid far more
stable than that. No calorimetric fusion is at hand, so the liquid's entropy
of fusion is derived instead from where phosphate saturates in silicate
liquids: the apatite saturation of Harrison and Watson (1984), taken for
whitlockite in these anhydrous liquids (see `hw84`), at one point, an
andesite liquid enriched in P2O5 to saturation at 1050 C. The
affinity of whitlockite there, with a trial sfus, comes from the engine test
Experiments.PhosphateSaturatesWhereHarrisonAndWatsonPutIt; it is linear in
sfus with slope (tfus - T), which fixes sfus.

Sources (no copy at hand: cited from memory, uncertainties stated):
- beta-Ca3(PO4)2 (whitlockite): enthalpy of formation -4120.8 kJ/mol and
  third-law entropy 236.0 J/(mol K) (NBS tables, Wagman et al. 1982, as
  compiled by Robie and Hemingway 1995; +-5 kJ, +-2 J/K); heat capacity
  201.84 + 0.16610 T - 2.092e6 T^-2 J/(mol K) over 298-1373 K (drop
  calorimetry of Southard 1941, as compiled by Kelley 1960; it gives the
  tables' 227.8 J/K at 298 K), fitted here to the Berman form.
- Ca5(PO4)3OH (hydroxylapatite): -6738.5 kJ/mol and 390.4 J/(mol K) (half
  of the tables' Ca10(PO4)6(OH)2, -13477 kJ and 780.7 J/K; +-5 kJ, +-4
  J/K); heat capacity whitlockite's scaled by the ratio of the two at 298 K
  (384.7 / 227.8, equal to the ratio of their atoms, 22 / 13); +-5 %.
- Volumes from the cells (cited from memory, +-0.5 %): beta-Ca3(PO4)2
  a 10.439, c 37.375 A, Z 21: 10.11 J/bar; hydroxylapatite a 9.418, c 6.881
  A, two formula units of Ca5: 15.92 J/bar. Volume coefficients of apatite's
  thermal expansion (3.0e-5 /K) and bulk modulus (94 GPa, K' 4) for both (from
  memory, +-20 %): under 0.3 kJ in G at 10 kbar.
- Liquid Ca3(PO4)2: whitlockite (its beta to alpha transitions left out) to
  the congruent melting point of tricalcium phosphate, 1756 C (2029 K; the
  older CaO-P2O5 diagrams give 1810 C; +-30 K), plus the entropy of fusion
  derived above; the saturation law (cited from memory) holds to about +-30 %
  in P2O5, and whitlockite's solubility in dry liquids is taken as apatite's:
  +-8 kJ in G near 1050 C; the law's dependence on the liquid's silica,
  which the model's interaction parameters do not follow, adds more away
  from andesitic liquids.
"""
import math

from sources import TR, lstsq

WH_H, WH_S, WH_V = -4120800.0, 236.0, 10.11
AP_H, AP_S, AP_V = -6738500.0, 390.4, 15.92
AP_SCALE = 384.7 / 227.8
ALPHA, K_BAR, K_PRIME = 3.0e-5, 940000.0, 4.0
T_FUS, ATOMS = 2029.0, 13
R = 8.3143


# The saturation point: an andesite liquid (USGS standard AGV-1, all iron as
# FeO, its own P2O5 left out; cited from memory, +-0.5 wt% per oxide) with P2O5
# raised to apatite saturation at 1050 C, where phosphates saturate in
# evolving calc-alkaline and tholeiitic liquids; the trial entropy of fusion
# and the affinity (J) of whitlockite against that liquid with it, as printed
# by Experiments.PhosphateSaturatesWhereHarrisonAndWatsonPutIt.
ANDESITE = {"SiO2": 59.0, "TiO2": 1.05, "Al2O3": 17.1, "FeO": 6.1, "MnO": 0.09, "MgO": 1.5, "CaO": 4.9,
            "Na2O": 4.3, "K2O": 2.9}
T_SAT = 1323.15
SFUS_TRIAL, AFFINITY_TRIAL = 82.0, 45305.5


def hw84(sio2_fraction, t):
    """P2O5 (wt%) of a liquid saturated in apatite: ln D = (8400 + (SiO2 - 0.5)
    2.64e4) / T - (3.1 + 12.4 (SiO2 - 0.5)), SiO2 the liquid's weight
    fraction, D = 42 / P2O5 (Harrison and Watson 1984, Geochim. Cosmochim. Acta
    48, 1467-1477; cited from memory)."""
    ln_d = (8400.0 + (sio2_fraction - 0.5) * 2.64e4) / t - (3.1 + 12.4 * (sio2_fraction - 0.5))
    return 42.0 / math.exp(ln_d)


def saturated(grams, t):
    """Grams of oxides: the rock with P2O5 at its apatite saturation at t (K),
    SiO2 taken from the composition it makes (a fixed point)."""
    p = 0.0
    for _ in range(100):
        total = sum(grams.values()) + p
        p = hw84(grams["SiO2"] / total, t) * total / 100.0
    return dict(grams, P2O5=p)


def saturated_andesite():
    return saturated(ANDESITE, T_SAT)


def affinity_sigma(t, relative=0.3):
    """One standard deviation (kJ) of whitlockite's affinity against a liquid
    the law puts at saturation at t (K): RT ln 1.3 for its +-30 % in P2O5."""
    return R * t * math.log(1.0 + relative) / 1000.0


# The rocks of the constraint table (constraints.tsv, bulk.tsv: "<rock>+P<T C>")
# as bulk.tsv gives them, without their own P2O5, and the temperatures (C) at
# which their apatite saturation is a line.
TABLE_ROCKS = {
    "VG-2": ({"SiO2": 50.81, "TiO2": 1.85, "Al2O3": 14.06, "FeO": 11.84, "MnO": 0.22, "MgO": 6.71, "CaO": 11.12,
              "Na2O": 2.62, "K2O": 0.19}, (1100,)),
    "AGV-1": ({"SiO2": 58.84, "TiO2": 1.05, "Al2O3": 17.15, "FeO": 6.09, "MnO": 0.09, "MgO": 1.53, "CaO": 4.94,
               "Na2O": 4.26, "K2O": 2.92}, (1050, 950)),
    "VG-568": ({"SiO2": 76.71, "TiO2": 0.12, "Al2O3": 12.06, "FeO": 1.23, "MnO": 0.03, "CaO": 0.50, "Na2O": 3.75,
                "K2O": 4.89}, (900,)),
}


def table_lines():
    """The bulk.tsv compositions and the sigma of each line's affinity (kJ)."""
    return [(f"{rock}+P{tc}", saturated(grams, tc + 273.15), affinity_sigma(tc + 273.15))
            for rock, (grams, temperatures) in TABLE_ROCKS.items() for tc in temperatures]


def liquid_sfus():
    """sfus that puts the liquid at whitlockite saturation at the point (the
    trial value while its affinity is not yet measured)."""
    if AFFINITY_TRIAL is None:
        return SFUS_TRIAL
    return SFUS_TRIAL - AFFINITY_TRIAL / (T_FUS - T_SAT)


def whitlockite_cp(t):
    return 201.84 + 0.16610 * t - 2.092e6 / t ** 2


def berman_cp_fit():
    """k0..k3 of the Berman form, least squares over the measured range, and the largest misfit."""
    ts = [TR] + [300.0 + 5 * i for i in range(215)]  # to 1370 K
    k = lstsq([[1.0, t ** -0.5, t ** -2, t ** -3] for t in ts], [whitlockite_cp(t) for t in ts])
    misfit = max(abs(k[0] + k[1] * t ** -0.5 + k[2] / t ** 2 + k[3] / t ** 3 - whitlockite_cp(t)) for t in ts)
    return k, misfit


def volume_coefficients():
    """vCoef1..4 of (P-1), (P-1)^2, (T-Tr), (T-Tr)^2 from alpha, K and K'."""
    return -1.0 / K_BAR, (1.0 + K_PRIME) / (2.0 * K_BAR ** 2), ALPHA, 0.0


def rows():
    k, misfit = berman_cp_fit()
    v1, v2, v3, v4 = volume_coefficients()
    base = dict(k0=k[0], k1=k[1], k2=k[2], k3=k[3], tTrans=0.0, deltaHTrans=0.0, l1=0.0, l2=0.0,
                vCoef1=v1, vCoef2=v2, vCoef3=v3, vCoef4=v4)
    wh = dict(base, h=WH_H, s=WH_S, v=WH_V)
    ap = dict(base, h=AP_H, s=AP_S, v=AP_V)
    for c in ("k0", "k1", "k2", "k3"):
        ap[c] = AP_SCALE * base[c]
    return wh, ap, misfit


if __name__ == "__main__":
    print("saturation point (grams):", {k: round(v, 4) for k, v in saturated_andesite().items()})
    for name, grams, sigma in table_lines():
        print(f"{name}: P2O5 {grams['P2O5']:.4f} g on {sum(grams.values()) - grams['P2O5']:.2f} g, "
              f"sigma {sigma:.2f} kJ")
    wh, ap, misfit = rows()
    print("whitlockite", wh)
    print("apatite", ap)
    print(f"Berman-form fit of the heat capacity: largest misfit {misfit:.2f} J/K over 298-1370 K")
    for t in (298.15, 1000.0, 1500.0, 2000.0):
        cp = wh["k0"] + wh["k1"] * t ** -0.5 + wh["k2"] / t ** 2 + wh["k3"] / t ** 3
        print(f"  Cp at {t:.0f} K: {cp:.1f} J/K ({cp / 13 / 24.94:.2f} x 3R per atom); Kelley form {whitlockite_cp(t):.1f}")
