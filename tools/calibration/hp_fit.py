"""Fits a Holland-Powell (ds62) solid into the program's Berman form and prints
the reference record with the fit's largest misfits.

Method: h, s, v are the dataset's values at 298.15 K and 1 bar; k0..k3 are the
least-squares fit of the dataset's 1-bar heat capacity (Landau term included)
at 298.15-2000 K in 5 K steps; vCoef1..4 are the least-squares fit of V/V0 - 1
on the grid 298.15-2000 K (50 K) x 1 bar-50 kbar (2.5 kbar). Reported: the
largest |G(Berman form) - G(dataset)| and |dV/V| on that grid, and the largest
|dCp| at 1 bar. Bragg-Williams (BW1) order-disorder terms are not evaluated.

Usage: python3 hp_fit.py NAME [NAME...]
"""
import sys

from sources import TR, berman_g, berman_v, hp_1bar, hp_entry, hp_g, hp_v, lstsq

TS = [TR] + [300.0 + 5 * i for i in range(341)]
GRID_T = [TR] + [350.0 + 50 * i for i in range(34)]
GRID_P = [1.0] + [2500.0 * i for i in range(1, 21)]


def fit(name):
    e = hp_entry(name)
    r = {"h": e["ST"][1], "s": e["ST"][2], "v": e["ST"][3], "tTrans": 0.0, "deltaHTrans": 0.0, "l1": 0.0, "l2": 0.0}
    cps = [hp_1bar(e, T)[2] for T in TS]
    k = lstsq([[1.0, T ** -0.5, T ** -2, T ** -3] for T in TS], cps)
    r.update(k0=k[0], k1=k[1], k2=k[2], k3=k[3])
    rows, rhs = [], []
    v0 = hp_v(e, TR, 1.0)
    for T in GRID_T:
        for P in GRID_P:
            rows.append([P - 1, (P - 1) ** 2, T - TR, (T - TR) ** 2])
            rhs.append(hp_v(e, T, P) / v0 - 1)
    c = lstsq(rows, rhs)
    r.update(vCoef1=c[0], vCoef2=c[1], vCoef3=c[2], vCoef4=c[3])
    dcp = max(abs(r["k0"] + r["k1"] * T ** -0.5 + r["k2"] / T ** 2 + r["k3"] / T ** 3 - cp) for T, cp in zip(TS, cps))
    dg = dv = 0.0
    for T in GRID_T:
        shift = hp_g(e, T, 1.0) - (hp_1bar(e, T)[0] - T * hp_1bar(e, T)[1])
        for P in GRID_P:
            dg = max(dg, abs(berman_g(r, T, P) - (hp_g(e, T, P) - shift)))
            dv = max(dv, abs(berman_v(r, T, P) / hp_v(e, T, P) - 1))
    return e, r, dg, dv, dcp


def cxx(r):
    return (f".h = {r['h']!r}, .s = {r['s']!r}, .v = {r['v']!r},\n"
            f"      .k0 = {r['k0']:.8g}, .k1 = {r['k1']:.8g}, .k2 = {r['k2']:.8g}, .k3 = {r['k3']:.8g},\n"
            f"      .vCoef1 = {r['vCoef1']:.6g}, .vCoef2 = {r['vCoef2']:.6g}, .vCoef3 = {r['vCoef3']:.6g}, .vCoef4 = {r['vCoef4']:.6g}")


if __name__ == "__main__":
    for name in sys.argv[1:]:
        e, r, dg, dv, dcp = fit(name)
        note = " (BW1 ordering term not evaluated)" if "BW1" in e else ""
        print(f"// {name}: max |dG| {dg:.0f} J, max |dV/V| {100 * dv:.2f} %, max |dCp| {dcp:.2f} J/K{note}")
        print("     {" + cxx(r) + "},")
