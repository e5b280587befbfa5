"""Whitlockite and apatite from calorimetric compilations, and the liquid's
Ca3(PO4)2 component built on whitlockite as the other derived liquid rows are
built on their crystals. Neither data file holds a phosphate.

NOT SHIPPED. With these three rows whitlockite became the liquidus phase of
the example basalt (1303.5 C at 0.2 wt% P2O5): the model's quoted interaction
parameters of liquid Ca3(PO4)2 (+61.9 kJ with SiO2, +52.2 with Al2O3, +87.4
with Fe2SiO4, +37.1 with CaSiO3) go with a liquid standard state far more
stable than crystal plus a physical fusion, some 35 kJ at 1300 C, beyond
the +-15 kJ of the estimate below. The liquid row can only come from a fit to
phosphate saturation in silicate liquids; until then whitlockite, apatite and
liquid Ca3(PO4)2 stay without data and the two phosphates start suppressed
(docs/calibration.md). The values here are kept, with their sources, for
that fit.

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
  older CaO-P2O5 diagrams give 1810 C; +-30 K), plus an entropy of fusion not
  measured: 13 atoms times the per-atom entropy of fusion of CaSiO3 (the
  calcium salt of an oxyanion among the derived rows), +-30 %; +-15 kJ in G at
  1500 K.
"""
import math

from sources import TR, lstsq

WH_H, WH_S, WH_V = -4120800.0, 236.0, 10.11
AP_H, AP_S, AP_V = -6738500.0, 390.4, 15.92
AP_SCALE = 384.7 / 227.8
ALPHA, K_BAR, K_PRIME = 3.0e-5, 940000.0, 4.0
T_FUS, ATOMS = 2029.0, 13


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
    wh, ap, misfit = rows()
    print("whitlockite", wh)
    print("apatite", ap)
    print(f"Berman-form fit of the heat capacity: largest misfit {misfit:.2f} J/K over 298-1370 K")
    for t in (298.15, 1000.0, 1500.0, 2000.0):
        cp = wh["k0"] + wh["k1"] * t ** -0.5 + wh["k2"] / t ** 2 + wh["k3"] / t ** 3
        print(f"  Cp at {t:.0f} K: {cp:.1f} J/K ({cp / 13 / 24.94:.2f} x 3R per atom); Kelley form {whitlockite_cp(t):.1f}")
