#!/usr/bin/env python3
"""Melt viscosities by Giordano, Russell and Dingwell (2008) and by Shaw (1972),
written apart from the library's code from the two papers' formulas, for the
values the C host pins. Oxide weights come from the model's atomic weights."""
import math

ATOMIC = {"H": 1.0079, "C": 12.011, "O": 15.9994, "Na": 22.98977, "Mg": 24.305, "Al": 26.98154,
          "Si": 28.0855, "P": 30.97376, "K": 39.102, "Ca": 40.08, "Ti": 47.9, "Mn": 54.938, "Fe": 55.847}
OXIDES = {"SiO2": {"Si": 1, "O": 2}, "TiO2": {"Ti": 1, "O": 2}, "Al2O3": {"Al": 2, "O": 3},
          "Fe2O3": {"Fe": 2, "O": 3}, "FeO": {"Fe": 1, "O": 1}, "MnO": {"Mn": 1, "O": 1},
          "MgO": {"Mg": 1, "O": 1}, "CaO": {"Ca": 1, "O": 1}, "Na2O": {"Na": 2, "O": 1},
          "K2O": {"K": 2, "O": 1}, "P2O5": {"P": 2, "O": 5}, "H2O": {"H": 2, "O": 1}}


def mw(oxide):
    return sum(n * ATOMIC[e] for e, n in OXIDES[oxide].items())


def grd(grams, t):
    mol = {o: grams.get(o, 0.0) / mw(o) for o in OXIDES}
    fe = mol["FeO"] + 2 * mol["Fe2O3"]
    parts = [mol["SiO2"], mol["TiO2"], mol["Al2O3"], fe, mol["MnO"], mol["MgO"], mol["CaO"],
             mol["Na2O"], mol["K2O"], mol["P2O5"], mol["H2O"]]
    total = sum(parts)
    d = total / 100 if total else 1.0
    si, ti, al, fe, mn, mg, ca, na, k, p, h = (x / d for x in parts)
    b = (159.6 * (si + ti) - 173.3 * al + 72.1 * (fe + mn + p) + 75.7 * mg - 39.0 * ca
         - 84.1 * (na + h) + 141.5 * (h + math.log(1 + h)) - 2.43 * (si + ti) * (fe + mn + mg)
         - 0.91 * (si + ti + al + p) * (na + k + h) + 17.6 * al * (na + k))
    c = (2.75 * si + 15.7 * (ti + al) + 8.3 * (fe + mn + mg) + 10.2 * ca - 12.3 * (na + k)
         - 99.5 * math.log(1 + h) + 0.3 * (al + fe + mn + mg + ca - p) * (na + k + h))
    return 10 ** (-4.55 + b / (t - c))


SHAW = {"TiO2": (4.5, 1), "Al2O3": (6.7, 2), "Fe2O3": (3.4, 2), "FeO": (3.4, 1), "MgO": (3.4, 1),
        "CaO": (4.5, 1), "Na2O": (2.8, 1), "K2O": (2.8, 1), "H2O": (2.0, 1)}


def shaw(grams, t):
    cat = {o: grams.get(o, 0.0) / mw(o) * SHAW.get(o, (0, 1))[1] for o in OXIDES}
    total = sum(cat.values()) or 1.0
    x_si = cat["SiO2"] / total
    s = sum(SHAW.get(o, (0, 1))[0] * x_si * n / total for o, n in cat.items())
    if x_si < 1:
        s /= 1 - x_si
    return (s * (1e4 / t - 1.5) - 6.4) / math.log(10)


MORB = {"SiO2": 50.81, "TiO2": 1.85, "Al2O3": 14.06, "FeO": 11.84, "MnO": 0.22, "MgO": 6.71,
        "CaO": 11.12, "Na2O": 2.62, "K2O": 0.19, "P2O5": 0.20}
WET = dict(MORB, Fe2O3=1.5, H2O=3.0)

print("GRD silica 1873.15 K: %.17g" % grd({"SiO2": 100.0}, 1873.15))
print("GRD MORB 1473.15 K: %.17g" % grd(MORB, 1473.15))
print("GRD wet MORB 1373.15 K: %.17g" % grd(WET, 1373.15))
print("Shaw MORB 1473.15 K: %.17g" % shaw(MORB, 1473.15))
print("Shaw wet MORB 1373.15 K: %.17g" % shaw(WET, 1373.15))
