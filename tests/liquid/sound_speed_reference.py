#!/usr/bin/env python3
"""Reference values of the liquid's sound-speed volume model, computed from
the oxide table alone (standard library only).

From each oxide's volume v at 1673.15 K, expansivity, sound speed c, heat
capacity and the pressure derivatives of its bulk modulus K', K'', K''',
the mode-0 start-up derives the second to fourth pressure derivatives of the
oxide's volume:

  dV/dP = -v^2 (1000 / (M c^2) + 1673.15 alpha^2 / Cp),  K = -v / (dV/dP)
  V2 = v (K' + 1) / K^2
  V3 = v (K'' K - (K' + 1)(2K' + 1)) / K^3
  V4 = v (K''' K^2 - (6K' + 4) K'' K + (K' + 1)(2K' + 1)(3K' + 1)) / K^4

A liquid composition sums them over its oxides, its sound speed being the
mole-fraction average raised by the Na2O-Al2O3 term X_Al2O3 sum X cExtra.
The volume at pressure is the [2/2] Pade form in m = P - 1 whose a and b
reproduce V2..V4; its integral over pressure is taken here by Gauss-Legendre
quadrature, not in closed form.

Prints C++ initialisers: the pressure terms pinned by
tests/core/startup_test.cpp, the record, coefficients and integrals pinned by
tests/liquid/ordered_liquid_test.cpp.
"""
import math

WEIGHT = {"H": 1.0079, "C": 12.011, "O": 15.9994, "F": 18.998403, "Na": 22.98977, "Mg": 24.305,
          "Al": 26.98154, "Si": 28.0855, "P": 30.97376, "S": 32.06, "Cl": 35.453, "K": 39.102, "Ca": 40.08,
          "Ti": 47.9, "Cr": 51.996, "Mn": 54.938, "Fe": 55.847, "Co": 58.9332, "Ni": 58.71}

# label, elements, v, dvdt, c, cExtra, dcdt, cp; then K', K'', K'''.
OXIDES = [
    ("SiO2", {"Si": 1, "O": 2}, 2.671, 0.0001007, 2321.75, 0, 0.39934, 82.6, 0.188587, 1.91476e-05, 6.26232e-10),
    ("TiO2", {"Ti": 1, "O": 2}, 2.3448, 0.0006807, 1693.6, 0, 0.81199, 109.2, -0.8548, 2.37406e-05, -1.69681e-09),
    ("Al2O3", {"Al": 2, "O": 3}, 3.7616, -6.49e-05, 2738.35, 0, 0.50394, 170.3, 0.720748, -1.22963e-05, 1.7757e-10),
    ("Fe2O3", {"Fe": 2, "O": 3}, 4.2677, 0.0005536, 1364.53, 0, 0.38608, 240.9, -0.516207, -2.77847e-05,
     9.13701e-10),
    ("Cr2O3", {"Cr": 2, "O": 3}, 3.7616, -6.49e-05, 2738.35, 0, 0.50394, 170.3, 2.8153, 1.05776e-05, 3.40393e-10),
    ("FeO", {"Fe": 1, "O": 1}, 1.3895, 0.0001532, 2399.53, 0, -0.10726, 78.8, 10.8578, 0.000326056, -9.59294e-09),
    ("MnO", {"Mn": 1, "O": 1}, 1.3895, 0.0001532, 2399.53, 0, -0.10726, 78.8, 10.5879, 0.000306443, -1.03951e-08),
    ("MgO", {"Mg": 1, "O": 1}, 1.2015, 0.0002887, 3349.96, 0, 0.27564, 94.2, -2.43032, 0.000271175, -3.12788e-08),
    ("NiO", {"Ni": 1, "O": 1}, 1.0568, 0.0001068, 2399.53, 0, -0.10726, 78, 28.8151, 0.00300134, 4.01919e-07),
    ("CoO", {"Co": 1, "O": 1}, 1.508, 4.06e-05, 2399.53, 0, -0.10726, 84, 11.2075, 0.000310096, -1.22111e-08),
    ("CaO", {"Ca": 1, "O": 1}, 1.6671, 0.0003143, 3967.42, 0, -0.20526, 89.8, 18.0476, 0.000891667, -2.0328e-08),
    ("Na2O", {"Na": 2, "O": 1}, 2.9117, 0.0006077, 3080.69, 5800.72, -2.16757, 97.6, 22.208, 0.00711102,
     3.17635e-06),
    ("K2O", {"K": 2, "O": 1}, 4.6401, 0.0010432, 1682.35, 0, -2.34406, 98.5, 4.25535, 0.000752301, 8.46257e-08),
    ("P2O5", {"P": 2, "O": 5}, 5.74742, 0.00056308, 2990.22, 0, 0.217265, 305.27, 2.6445, 4.97721e-05,
     2.73194e-10),
    ("H2O", {"H": 2, "O": 1}, 2.46318, 0.00024132, 2990.22, 0, 0.217265, 104.76, -0.653589, -7.46073e-06,
     -8.1586e-12),
    ("CO2", {"C": 1, "O": 2}, 2.46318, 0.00024132, 2990.22, 0, 0.217265, 104.76, 0.930718, 4.37796e-06,
     -4.98837e-10),
    ("SO3", {"S": 1, "O": 3}, 3.28424, 0.00032176, 2990.22, 0, 0.217265, 139.68, 2.44963, 4.33544e-05, 9.62372e-11),
    ("Cl2O-1", {"Cl": 2, "O": -1}, 0.82106, 8.044e-05, 2990.22, 0, 0.217265, 34.92, 19.2377, 0.00129928, 1.225e-07),
    ("F2O-1", {"F": 2, "O": -1}, 0.82106, 8.044e-05, 2990.22, 0, 0.217265, 34.92, 3.10454, 6.60495e-05,
     7.88912e-10),
    # The auxiliary row keeps its stored weight: its label is not a formula.
    ("FeO1_3", 76.64622, 1.6139, 0.000382, 1955.96, 0, 0.10417, 103.79, 1.47474, -7.28951e-05, -2.50008e-09),
]
TR = 1673.15


def weight(elements):
    return sum(n * WEIGHT[e] for e, n in elements.items())


def oxide(i):
    row = OXIDES[i]
    mw = row[1] if isinstance(row[1], float) else weight(row[1])
    v, dvdt, c, c_extra, dcdt, cp, k1, k2, k3 = row[2:]
    return dict(label=row[0], mw=mw, v=v, dvdt=dvdt, c=c, c_extra=c_extra, dcdt=dcdt, cp=cp, k1=k1, k2=k2, k3=k3)


def pressure_terms(i):
    o = oxide(i)
    alpha = o["dvdt"] / o["v"] if o["v"] != 0 else 0.0
    dvdp = -o["v"] ** 2 * (1000.0 / (o["mw"] * o["c"] ** 2) + TR * alpha ** 2 / o["cp"])
    k = -o["v"] / dvdp
    k1, k2, k3, v = o["k1"], o["k2"], o["k3"], o["v"]
    v2 = v * (k1 + 1) / k ** 2
    v3 = v * (k2 * k - (k1 + 1) * (2 * k1 + 1)) / k ** 3
    v4 = v * (k3 * k ** 2 - (6 * k1 + 4) * k2 * k + (k1 + 1) * (2 * k1 + 1) * (3 * k1 + 1)) / k ** 4
    return v2, v3, v4


# The 19 liquid components of mode 0 as oxides.
COMPONENTS = [{"SiO2": 1}, {"TiO2": 1}, {"Al2O3": 1}, {"Fe2O3": 1}, {"MgO": 1, "Cr2O3": 1},
              {"FeO": 2, "SiO2": 1}, {"MnO": 1, "SiO2": 0.5}, {"MgO": 2, "SiO2": 1}, {"NiO": 1, "SiO2": 0.5},
              {"CoO": 1, "SiO2": 0.5}, {"CaO": 1, "SiO2": 1}, {"Na2O": 1, "SiO2": 1},
              {"K2O": 0.5, "Al2O3": 0.5, "SiO2": 1}, {"CaO": 3, "P2O5": 1}, {"CO2": 1}, {"SO3": 1},
              {"Cl2O-1": 1}, {"F2O-1": 1}, {"H2O": 1}]
INDEX = {OXIDES[i][0]: i for i in range(len(OXIDES))}


def oxide_moles(r):
    y = [1.0 - sum(r)] + list(r)
    x = [0.0] * 19
    for j, parts in enumerate(COMPONENTS):
        for name, n in parts.items():
            x[INDEX[name]] += y[j] * n
    return x


def pade(v1, v2, v3, v4):
    d = 2 * v1 * v3 - 3 * v2 ** 2
    if d == 0:
        return 0.0, 0.0
    return (v2 * v3 - 0.5 * v1 * v4) / d, (0.25 * v2 * v4 - v3 ** 2 / 3) / d


def sums(r):
    x = oxide_moles(r)
    n = sum(x)
    f = dict(v=0.0, dvdt=0.0, c=0.0, dcdt=0.0, cp=0.0, v2=0.0, v3=0.0, v4=0.0, mw=0.0)
    for i, xi in enumerate(x):
        o, t = oxide(i), pressure_terms(i)
        for key in ("v", "dvdt", "cp", "mw"):
            f[key] += xi * o[key]
        f["c"] += xi / n * o["c"]
        f["dcdt"] += xi / n * o["dcdt"]
        f["v2"] += xi * t[0]
        f["v3"] += xi * t[1]
        f["v4"] += xi * t[2]
    f["c"] += x[INDEX["Al2O3"]] / n * sum(xi / n * oxide(i)["c_extra"] for i, xi in enumerate(x))
    return f


def record(r):
    """The 21 fields of the reference record."""
    f = sums(r)
    v, alpha = f["v"], f["dvdt"] / f["v"]
    v1 = -v ** 2 * (1000.0 / (f["mw"] * f["c"] ** 2) + TR * alpha ** 2 / f["cp"])
    a, b = pade(v1, f["v2"], f["v3"], f["v4"])
    k = -v / v1
    k1 = f["v2"] * k ** 2 / v - 1
    k2 = ((k1 + 1) * (2 * k1 + 1) + f["v3"] * k ** 3 / v) / k
    k3 = ((6 * k1 + 4) * k2 * k + f["v4"] * k ** 4 / v - (3 * k1 + 1) * (2 * k1 + 1) * (k1 + 1)) / k ** 2
    return [v, f["dvdt"], f["c"], f["dcdt"], f["cp"], f["v2"], f["v3"], f["v4"], f["mw"], alpha, v, v1,
            f["v2"], f["v3"], f["v4"], a, b, k, k1, k2, k3]


def gauss_legendre(n):
    nodes = []
    for i in range(1, n + 1):
        z = math.cos(math.pi * (i - 0.25) / (n + 0.5))
        for _ in range(100):
            p0, p1 = 1.0, z
            for j in range(2, n + 1):
                p0, p1 = p1, ((2 * j - 1) * z * p1 - (j - 1) * p0) / j
            dp = n * (z * p1 - p0) / (z * z - 1)
            z -= p1 / dp
        nodes.append((z, 2.0 / ((1 - z * z) * dp * dp)))
    return nodes


GL = gauss_legendre(20)


def integral(i, t, p, pieces=400):
    """The oxide's volume integrated over pressure from 1 bar to p at t."""
    o = oxide(i)
    alpha = o["dvdt"] / o["v"]
    e = o["v"] * math.exp(alpha * (t - TR))
    v1_ref = -o["v"] ** 2 * (1000.0 / (o["mw"] * o["c"] ** 2) + TR * alpha ** 2 / o["cp"])
    c_t = o["c"] + o["dcdt"] * (t - TR)
    v1 = -e ** 2 * (t * alpha ** 2 / o["cp"] + 1000.0 / (o["mw"] * c_t ** 2))
    v2, v3, v4 = pressure_terms(i)
    a, b = pade(v1_ref, v2, v3, v4)

    def volume(m):
        return e + (v1 * m + (a * v1 + v2 / 2) * m * m) / (1 + a * m + b * m * m)

    h = (p - 1.0) / pieces
    total = 0.0
    for k in range(pieces):
        mid = (k + 0.5) * h
        total += sum(w * volume(mid + 0.5 * h * z) for z, w in GL) * 0.5 * h
    return total


INTERIOR = [0.02 + 0.003 * k for k in range(18)]
# A basalt: TiO2, Al2O3, Fe2O3, Fe2SiO4, Mg2SiO4, CaSiO3, Na2SiO3, KAlSiO4, H2O.
BASALT = [0.01, 0.09, 0.01, 0.0, 0.06, 0.0, 0.1, 0.0, 0.0, 0.15, 0.04, 0.005, 0.0, 0.0, 0.0, 0.0, 0.0, 0.02]
INTEGRALS = [("SiO2", 1573.15, 20000.0), ("Al2O3", 1473.15, 5000.0), ("Na2O", 1773.15, 10000.0),
             ("MgO", 1373.15, 30000.0), ("H2O", 1273.15, 2000.0)]

if __name__ == "__main__":
    print("// pressure terms V2, V3, V4 of oxide rows 0..19")
    for i in range(len(OXIDES)):
        v2, v3, v4 = pressure_terms(i)
        print(f"    {{{v2!r}, {v3!r}, {v4!r}}},  // {OXIDES[i][0]}")
    for name, r in (("interior", INTERIOR), ("basalt", BASALT)):
        print(f"// record of {name}")
        print("    {" + ", ".join(repr(x) for x in record(r)) + "},")
    f = record(BASALT)
    m = 3000.0
    print("// retLiqEosParam(basalt, 1473.15, 3001): 1 + a m + b m^2, then V1ref, V2, V3, V4, a, b")
    print("    {" + ", ".join(repr(x) for x in [1 + f[15] * m + f[16] * m * m, f[11], f[12], f[13], f[14], f[15],
                                                 f[16]]) + "},")
    print("// integrals")
    for name, t, p in INTEGRALS:
        print(f"    {{{INDEX[name]}, {t!r}, {p!r}, {integral(INDEX[name], t, p)!r}}},  // {name}")
