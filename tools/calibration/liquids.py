"""Derives the liquid-component rows (fusion data, liquid heat capacity and
liquid volume terms) and checks each method against the rows the model quotes.

Methods
- Liquid heat capacity: sum of the oxides' liquid heat capacities of the oxide
  table (the `cp` column of bulkSystem) times the component's oxide formula.
  Check: SiO2 82.6, Fe2O3 240.9, KAlSiO4 217 reproduce exactly.
- Fusion: with the reference solid in Berman form and the Holland-Powell (ds62)
  liquid end member at 1 bar (constant Cp), tfus is the temperature at which the
  two Gibbs energies are equal (bisection in 1000-3500 K) and sfus the liquid's
  minus the solid's entropy there. Check against SiO2 (qL, high cristobalite)
  and KAlSiO4 (lcL - qL, kalsilite).
- Liquid volume at 1673 K: oxide sums of the oxide table (v, dvdt, d2vdp2), dvdp
  from the oxide sound speeds, dV/dP = -V^2 (1000/(M c^2) + T alpha^2/Cp), and
  d2vdtdp its temperature derivative. Check against the three quoted rows.

Usage: python3 liquids.py
"""
import math

from sources import TR, berman_1bar, berman_entry, berman_ref, combine, hp_1bar, hp_entry

# Oxide table: mw (from atomic weights as the program derives them), v, dvdt, c, cExtra, dcdt, cp, d2vdp2
OX = {
    "SiO2": (60.0843, 2.671, 0.0001007, 2321.75, 0, 0.39934, 82.6, 2.1995e-10),
    "TiO2": (79.8988, 2.3448, 0.0006807, 1693.6, 0, 0.81199, 109.2, 5.9857e-11),
    "Al2O3": (101.9612, 3.7616, -6.49e-05, 2738.35, 0, 0.50394, 170.3, 1.5738e-10),
    "Fe2O3": (159.6922, 4.2677, 0.0005536, 1364.53, 0, 0.38608, 240.9, 4.5542e-10),
    "Cr2O3": (151.9902, 3.7616, -6.49e-05, 2738.35, 0, 0.50394, 170.3, 1.5738e-10),
    "FeO": (71.8464, 1.3895, 0.0001532, 2399.53, 0, -0.10726, 78.8, 2.2771e-10),
    "MnO": (70.9374, 1.3895, 0.0001532, 2399.53, 0, -0.10726, 78.8, 2.2771e-10),
    "MgO": (40.3114, 1.2015, 0.0002887, 3349.96, 0, 0.27564, 94.2, -2.5979e-11),
    "NiO": (74.7094, 1.0568, 0.0001068, 2399.53, 0, -0.10726, 78, 2.2771e-10),
    "CoO": (74.9324, 1.508, 4.06e-05, 2399.53, 0, -0.10726, 84, 2.2771e-10),
    "CaO": (56.0794, 1.6671, 0.0003143, 3967.42, 0, -0.20526, 89.8, 2.8439e-10),
    "Na2O": (61.979, 2.9117, 0.0006077, 3080.69, 5800.72, -2.16757, 97.6, 3.4298e-09),
    "K2O": (94.2034, 4.6401, 0.0010432, 1682.35, 0, -2.34406, 98.5, 1.1154e-08),
    "P2O5": (141.9446, 5.74742, 0.00056308, 2990.22, 0, 0.217265, 305.27, 4.888177e-10),
}

COMPONENTS = {
    "SiO2": {"SiO2": 1}, "TiO2": {"TiO2": 1}, "Al2O3": {"Al2O3": 1}, "Fe2O3": {"Fe2O3": 1},
    "MgCr2O4": {"MgO": 1, "Cr2O3": 1}, "Fe2SiO4": {"FeO": 2, "SiO2": 1}, "MnSi0.5O2": {"MnO": 1, "SiO2": 0.5},
    "Mg2SiO4": {"MgO": 2, "SiO2": 1}, "NiSi0.5O2": {"NiO": 1, "SiO2": 0.5}, "CoSi0.5O2": {"CoO": 1, "SiO2": 0.5},
    "CaSiO3": {"CaO": 1, "SiO2": 1}, "Na2SiO3": {"Na2O": 1, "SiO2": 1}, "KAlSiO4": {"K2O": 0.5, "Al2O3": 0.5, "SiO2": 1},
    "Ca3(PO4)2": {"CaO": 3, "P2O5": 1},
}

QUOTED = {  # liquid v, dvdt, dvdp, d2vdtdp, d2vdp2, tfus, sfus, cp
    "SiO2": (2.69, 0.0, -1.89e-05, 1.3e-08, 3.6e-10, 1999, 4.46, 82.6),
    "Fe2O3": (4.213, 0.000909, -2.53e-05, 3.1e-08, 4.4e-10, 1895, 60.41, 240.9),
    "KAlSiO4": (6.8375, 0.0007265, -6.395e-05, -4.6e-08, 1.21e-09, 2023.15, 24.5, 217.0),
}


def liquid_cp(comp):
    return sum(n * OX[o][6] for o, n in COMPONENTS[comp].items())


def liquid_volume(comp, T=1673.0):
    f = COMPONENTS[comp]
    V = sum(n * OX[o][1] for o, n in f.items())
    A = sum(n * OX[o][2] for o, n in f.items())
    M = sum(n * OX[o][0] for o, n in f.items())
    Cp = liquid_cp(comp)
    N = sum(f.values())
    c = sum(n * OX[o][3] for o, n in f.items()) / N + f.get("Na2O", 0) * f.get("Al2O3", 0) * OX["Na2O"][4] / N ** 2
    dc = sum(n * OX[o][5] for o, n in f.items()) / N
    d2 = sum(n * OX[o][7] for o, n in f.items())
    alpha = A / V
    X = 1000 / (M * c * c) + T * alpha * alpha / Cp
    dvdp = -V * V * X
    dX = -2000 * dc / (M * c ** 3) + (alpha * alpha - 2 * T * alpha ** 3) / Cp  # dalpha/dT = -alpha^2
    d2vdtdp = -2 * V * A * X - V * V * dX
    return V, A, dvdp, d2vdtdp, d2


def hp_liquid_g(parts, T):
    H = S = 0.0
    for n, e in parts:
        h, s, _ = hp_1bar(e, T)
        H += n * h
        S += n * s
    return H - T * S, S


def fusion(solid, liq_parts):
    def d(T):
        hs, ss, _ = berman_1bar(solid, T)
        return (hs - T * ss) - hp_liquid_g(liq_parts, T)[0]
    lo, hi = 1000.0, 3500.0
    assert d(lo) * d(hi) < 0, "no crossing"
    for _ in range(80):
        mid = (lo + hi) / 2
        if d(lo) * d(mid) <= 0:
            hi = mid
        else:
            lo = mid
    tf = (lo + hi) / 2
    sf = hp_liquid_g(liq_parts, tf)[1] - berman_1bar(solid, tf)[1]
    return tf, sf


def model_liquid_g(solid, tf, sf, cp, T):
    hs, ss, _ = berman_1bar(solid, tf)
    H = hs + tf * sf + cp * (T - tf)
    S = ss + sf + cp * math.log(T / tf)
    return H - T * S


def misfit(solid, tf, sf, cp, liq_parts):
    return max(abs(model_liquid_g(solid, tf, sf, cp, T) - hp_liquid_g(liq_parts, T)[0]) for T in range(1000, 2001, 25))


def B(name, commented=False):
    return berman_ref(berman_entry(name, commented))


if __name__ == "__main__":
    print("== checks against the quoted rows")
    for comp, q in QUOTED.items():
        v = liquid_volume(comp)
        print(f"{comp}: cp {liquid_cp(comp):.2f} (quoted {q[7]}); v {v[0]:.4f} ({q[0]}), dvdt {v[1]:.4g} ({q[1]}), "
              f"dvdp {v[2]:.4g} ({q[2]}), d2vdtdp {v[3]:.3g} ({q[3]}), d2vdp2 {v[4]:.3g} ({q[4]})")
    qL, lcL = hp_entry("qL"), hp_entry("lcL")
    tf, sf = fusion(B("B-CRISTOBALITE"), [(1, qL)])
    print(f"SiO2 fusion from qL / high cristobalite: tfus {tf:.1f} (quoted 1999), sfus {sf:.2f} (quoted 4.46)")
    kal = B("KALSILITE")
    gap = max(abs(model_liquid_g(kal, 2023.15, 24.5, 217.0, T) - hp_liquid_g([(1, lcL), (-1, qL)], T)[0])
              for T in range(1000, 2001, 25))
    print(f"KAlSiO4: the combination lcL - qL misses the quoted row by up to {gap:.0f} J at 1000-2000 K"
          " (combinations of ds62 liquid end members are not used for fusion)")
    print("== derived rows")
    fa = B("FAYALITE")
    cases = {
        "Al2O3": (B("CORUNDUM"), [(1, hp_entry("corL"))]),
        "Fe2SiO4": (fa, [(1, hp_entry("faL"))]),
        "Mg2SiO4": (B("FORSTERITE"), [(1, hp_entry("foL"))]),
        "CaSiO3": (B("PS-WOLLASTONITE"), [(1, hp_entry("woL"))]),
    }
    out = {}
    for comp, (solid, parts) in cases.items():
        tf, sf = fusion(solid, parts)
        cp = liquid_cp(comp)
        out[comp] = (tf, sf)
        print(f"{comp}: tfus {tf:.2f} sfus {sf:.3f} cp {cp:.2f}; max |G - G(ds62 liquid)| 1000-2000 K "
              f"{misfit(solid, tf, sf, cp, parts):.0f} J")
        print("   volume", ["%.6g" % x for x in liquid_volume(comp)])
    for comp in ("TiO2", "MgCr2O4", "MnSi0.5O2", "NiSi0.5O2", "Na2SiO3"):
        print(comp, "cp %.2f" % liquid_cp(comp), "volume", ["%.6g" % x for x in liquid_volume(comp)])
    # Na2SiO3: the ds62 liquid combination 2 neL - corL - qL, as its own reference (constant Cp).
    parts = [(2, hp_entry("neL")), (-1, hp_entry("corL")), (-1, qL)]
    h = sum(n * e["ST"][1] for n, e in parts)
    s = sum(n * e["ST"][2] for n, e in parts)
    a = sum(n * e["C3"][0] for n, e in parts)
    print(f"Na2SiO3 liquid (2 neL - corL - qL): h {h} s {s} cp {a}")
    # Al2O3 per-atom entropy of fusion, for the oxide analogues
    tfa, sfa = out["Al2O3"]
    print(f"Al2O3 sfus per atom {sfa / 5:.4f}: TiO2 (3 atoms) {3 * sfa / 5:.3f}, MgCr2O4 (7 atoms) {7 * sfa / 5:.3f}")
    # Mn and Ni orthosilicate halves: the fayalite fusion per half formula
    tff, sff = out["Fe2SiO4"]
    print(f"half-fayalite analogue: tfus {tff:.2f} sfus {sff / 2:.4f}")
