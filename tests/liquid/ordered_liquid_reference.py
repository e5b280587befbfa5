#!/usr/bin/env python3
"""Reference values of the ordered-species liquid (modes 0 and 3 share one
table; mode 4 refits ten pairs of water), computed without its Taylor
machinery.

The fitted quadratic of the model takes each species' value at the species'
point and has the second difference W_ij along the join of species i and j;
the unique quadratic with those properties is sum_e x_e G_e +
sum_{i<j} W_ij x_i x_j in the species fractions x, which are linear in (r, s).
The carbonate species' standard state is CaSiO3 + CO2 - SiO2 plus
dH + dV (P - 1), so the mixing properties need no standard state at all:

  G_mix(r, s) = s (dH + dV (P - 1)) + sum W_ij x_i x_j
                + R T (sum x ln x + x_w ln x_w + (1 - x_w) ln(1 - x_w))

minimised over the feasible s. Standard library only; prints C++ initialisers
that tests/liquid/ordered_liquid_test.cpp pins: `ordered_liquid_reference.py`
for modes 0 and 3, `ordered_liquid_reference.py 4` for mode 4.
"""
import math
import sys

R = 8.3143
DH = -17574.497522747       # carbonate reaction enthalpy, J
DV = -1.9034060173857       # and volume, J/bar

NAMES = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2",
         "CoSi0.5O2", "CaSiO3", "Na2SiO3", "KAlSiO4", "Ca3(PO4)2", "CO2", "SO3", "Cl2O-1", "F2O-1", "H2O",
         "CaCO3"]
IDX = {n: i for i, n in enumerate(NAMES)}

# Pair enthalpies (J), by the earlier species of each pair.
PAIRS = {
    "SiO2": {"TiO2": 26266.7, "Al2O3": -39120.0, "Fe2O3": 8110.3, "MgCr2O4": 27886.3, "Fe2SiO4": 23660.9,
             "MnSi0.5O2": 18393.9, "Mg2SiO4": 3421.0, "NiSi0.5O2": 25197.4, "CoSi0.5O2": 14802.8,
             "CaSiO3": -863.7, "Na2SiO3": -99039.0, "KAlSiO4": -33921.7, "Ca3(PO4)2": 61891.6,
             "H2O": 30967.3, "CaCO3": 63281.2},
    "TiO2": {"Al2O3": -29449.8, "Fe2O3": -84756.9, "MgCr2O4": -72303.4, "Fe2SiO4": 5209.1,
             "MnSi0.5O2": -16123.5, "Mg2SiO4": -4178.3, "NiSi0.5O2": 3614.8, "CoSi0.5O2": -1640.0,
             "CaSiO3": -35372.5, "Na2SiO3": -15415.6, "KAlSiO4": -48094.6, "Ca3(PO4)2": 25938.8,
             "CO2": -19265.7, "H2O": 81879.1, "CaCO3": -79202.7},
    "Al2O3": {"Fe2O3": -17089.4, "MgCr2O4": -31770.3, "Fe2SiO4": -30509.0, "MnSi0.5O2": -53874.9,
              "Mg2SiO4": -32880.3, "NiSi0.5O2": 2985.2, "CoSi0.5O2": -2677.4, "CaSiO3": -57917.9,
              "Na2SiO3": -130785.0, "KAlSiO4": -25859.2, "Ca3(PO4)2": 52220.8, "H2O": -16098.1,
              "CaCO3": 46716.1},
    "Fe2O3": {"MgCr2O4": 21605.9, "Fe2SiO4": -179064.9, "MnSi0.5O2": 3907.9, "Mg2SiO4": -71518.6,
              "NiSi0.5O2": 408.7, "CoSi0.5O2": -223.7, "CaSiO3": 12076.6, "Na2SiO3": -149662.2,
              "KAlSiO4": 57555.9, "Ca3(PO4)2": -4213.9, "CO2": -3186.9, "H2O": 31405.5, "CaCO3": 65508.7},
    "MgCr2O4": {"Fe2SiO4": -82971.8, "MnSi0.5O2": 182.4, "Mg2SiO4": 46049.2, "NiSi0.5O2": -266.0,
                "CoSi0.5O2": -384.0, "CaSiO3": 30704.7, "Na2SiO3": 113646.0, "KAlSiO4": 75709.1,
                "Ca3(PO4)2": 5341.8},
    "Fe2SiO4": {"MnSi0.5O2": -6823.9, "Mg2SiO4": -37256.7, "NiSi0.5O2": -17019.8, "CoSi0.5O2": -11746.3,
                "CaSiO3": -12970.8, "Na2SiO3": -90533.8, "KAlSiO4": 23649.4, "Ca3(PO4)2": 87410.3,
                "CO2": -32464.5, "H2O": 28873.6, "CaCO3": -72996.8},
    "MnSi0.5O2": {"Mg2SiO4": -13040.1, "NiSi0.5O2": 785.8, "CoSi0.5O2": -50.6, "CaSiO3": 2934.6,
                  "Na2SiO3": -15780.8, "KAlSiO4": 23727.4},
    "Mg2SiO4": {"NiSi0.5O2": -21175.5, "CoSi0.5O2": -14994.9, "CaSiO3": -31731.9, "Na2SiO3": -41876.9,
                "KAlSiO4": 22323.1, "Ca3(PO4)2": -23208.8, "CO2": -40853.6, "H2O": 35633.7,
                "CaCO3": -24872.6},
    "NiSi0.5O2": {"CoSi0.5O2": 258.9, "CaSiO3": 7027.5, "Na2SiO3": -3647.8, "KAlSiO4": 4261.4},
    "CoSi0.5O2": {"CaSiO3": -26685.7, "Na2SiO3": 531.2, "KAlSiO4": 265.7},
    "CaSiO3": {"Na2SiO3": -13247.1, "KAlSiO4": 17111.1, "Ca3(PO4)2": 37070.3, "CO2": 30012.5,
               "H2O": 20374.6, "CaCO3": 37534.1},
    "Na2SiO3": {"KAlSiO4": 6522.8, "Ca3(PO4)2": 15571.9, "H2O": -96937.6, "CaCO3": -311011.3},
    "KAlSiO4": {"Ca3(PO4)2": 17100.6, "H2O": 10374.2, "CaCO3": -27865.0},
    "Ca3(PO4)2": {"CO2": -3472.8, "H2O": 43451.3, "CaCO3": 2011.9},
    "CO2": {"H2O": 23255.4},
    "H2O": {"CaCO3": 7873.0},
}
# Mode 4 (the calibration with CO2 and H2O): these pairs with H2O replace mode 3's.
WATER_PAIRS_MODE_4 = {"SiO2": 27357.0, "TiO2": 88199.2, "Al2O3": 11768.4, "Fe2O3": 50105.2, "Fe2SiO4": 30936.5,
                      "Mg2SiO4": 20909.9, "CaSiO3": 9715.0, "Na2SiO3": -82460.1, "KAlSiO4": 1057.2,
                      "Ca3(PO4)2": 44133.3}
MODE = int(sys.argv[1]) if len(sys.argv) > 1 else 0
if MODE == 4:
    for a, h in WATER_PAIRS_MODE_4.items():
        PAIRS[a]["H2O"] = h
W = [[0.0] * 20 for _ in range(20)]
for a, row in PAIRS.items():
    for b, h in row.items():
        W[IDX[a]][IDX[b]] = W[IDX[b]][IDX[a]] = h
WATER, CASIO3, CO2, CACO3 = IDX["H2O"], IDX["CaSiO3"], IDX["CO2"], IDX["CaCO3"]
SLOPE = [0.0] * 20
SLOPE[0], SLOPE[CASIO3], SLOPE[CO2], SLOPE[CACO3] = 1.0, -1.0, -1.0, 1.0


def species(r, s):
    x = [0.0] * 20
    x[0] = 1.0 - sum(r) + s
    for k in range(18):
        x[k + 1] = r[k]
    x[CASIO3] -= s
    x[CO2] -= s
    x[CACO3] = s
    return x


def xlnx(v):
    return v * math.log(v) if v > 0.0 else 0.0


def ideal(x):
    w = x[WATER]
    water = xlnx(w) + xlnx(1.0 - w) if 0.0 < w < 1.0 else 0.0
    return sum(xlnx(v) for v in x) + water


def dideal(x):
    """d(ideal)/dx_i, x independent (species absent: 0)."""
    d = [math.log(v) + 1.0 if v > 0.0 else 0.0 for v in x]
    w = x[WATER]
    if 0.0 < w < 1.0:
        d[WATER] += math.log(w) - math.log(1.0 - w)
    return d


def gmix(r, s, t, p):
    x = species(r, s)
    excess = sum(W[i][j] * x[i] * x[j] for i in range(20) for j in range(i + 1, 20))
    return s * (DH + DV * (p - 1.0)) + excess + R * t * ideal(x)


def dgds(r, s, t, p):
    x = species(r, s)
    d = dideal(x)
    return DH + DV * (p - 1.0) + sum(SLOPE[i] * (sum(W[i][k] * x[k] for k in range(20) if k != i) + R * t * d[i])
                                     for i in range(20) if SLOPE[i] != 0.0)


def d2gds2(r, s, t):
    x = species(r, s)
    q = sum(W[i][j] * SLOPE[i] * SLOPE[j] for i in range(20) for j in range(i + 1, 20))
    return 2.0 * q + R * t * sum(SLOPE[i] ** 2 / x[i] for i in range(20) if SLOPE[i] != 0.0 and x[i] > 0.0)


def solve(r, t, p):
    lo = max(0.0, sum(r) - 1.0)
    hi = min(r[CASIO3 - 1], r[CO2 - 1])
    if hi <= lo:
        return lo
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if dgds(r, mid, t, p) > 0.0:
            hi = mid
        else:
            lo = mid
    return 0.5 * (lo + hi)


def properties(r, t, p):
    s = solve(r, t, p)
    x = species(r, s)
    g = gmix(r, s, t, p)
    entropy = -R * ideal(x)
    fss = d2gds2(r, s, t) if s > 0.0 else 0.0
    # dG/ds at fixed composition: its T and P derivatives.
    fst = R * sum(SLOPE[i] * dideal(x)[i] for i in range(20) if SLOPE[i] != 0.0) if s > 0.0 else 0.0
    cp = t * fst * fst / fss if s > 0.0 else 0.0
    dvdp = -DV * DV / fss if s > 0.0 else 0.0
    # Chemical potentials: G + sum_l (z_j,l - r_l) dG/dr_l at fixed s.
    d = dideal(x)
    dgdx = [sum(W[i][k] * x[k] for k in range(20) if k != i) + R * t * d[i] for i in range(20)]
    dgdr = [dgdx[l + 1] - dgdx[0] for l in range(18)]
    mu = [g + sum(((1.0 if j == l + 1 else 0.0) - r[l]) * dgdr[l] for l in range(18)) for j in range(19)]
    return dict(s=s, g=g, s_mix=entropy, h=g + t * entropy, v=DV * s, cp=cp, dvdp=dvdp, mu=mu)


def composition(pairs):
    r = [0.0] * 18
    for name, value in pairs.items():
        r[IDX[name] - 1] = value
    return r


CASES = [
    ("interior", [0.02 + 0.003 * k for k in range(18)], 1473.15, 1000.0),
    ("interior, hot and deep", [0.02 + 0.003 * k for k in range(18)], 1773.15, 20000.0),
    ("carbonated basalt", composition({"TiO2": 0.01, "Al2O3": 0.09, "Fe2O3": 0.01, "Fe2SiO4": 0.06,
                                       "Mg2SiO4": 0.1, "CaSiO3": 0.15, "Na2SiO3": 0.04, "KAlSiO4": 0.005,
                                       "CO2": 0.03, "H2O": 0.02}), 1523.15, 5000.0),
    ("silica-deficient", composition({"Mg2SiO4": 0.2, "Na2SiO3": 0.15, "Al2O3": 0.1, "CaSiO3": 0.3,
                                      "CO2": 0.26}), 1573.15, 1.0),
    ("CO2-free basalt", composition({"TiO2": 0.01, "Al2O3": 0.09, "Fe2O3": 0.01, "Fe2SiO4": 0.06,
                                     "Mg2SiO4": 0.1, "CaSiO3": 0.15, "Na2SiO3": 0.04, "KAlSiO4": 0.005,
                                     "H2O": 0.02}), 1473.15, 1000.0),
    ("wet rhyolite", composition({"Al2O3": 0.05, "Fe2SiO4": 0.01, "CaSiO3": 0.02, "Na2SiO3": 0.04,
                                  "KAlSiO4": 0.06, "CO2": 0.01, "H2O": 0.12}), 1173.15, 2000.0),
]

if __name__ == "__main__":
    for name, r, t, p in CASES:
        v = properties(r, t, p)
        print(f"    // {name}")
        print("    {{" + ", ".join(repr(x) for x in r) + "},")
        print(f"     {t!r}, {p!r}, {v['s']!r}, {v['g']!r}, {v['s_mix']!r}, {v['h']!r}, {v['v']!r}, {v['cp']!r},"
              f" {v['dvdp']!r},")
        print("     {" + ", ".join(repr(m) for m in v["mu"]) + "}},")
