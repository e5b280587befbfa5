"""The silica polymorphs as the program's evaluator builds them, and the
tridymite and cristobalite rows that place the published 1-bar transitions.

The evaluator (thermo/special_solids.cpp) gives each polymorph a constant of
its own (quartz -1291 J, tridymite -2625 J, cristobalite -450 J, added to H
and G) and, above the row's transition temperature, a high form whose h, s
and volume coefficients are built in (those of Berman's B-QUARTZ, HIGH
TRIDYMITE and B-CRISTOBALITE); liquid SiO2 has a formula of its own (modes 0,
1, 3, 4). Above 390 K (tridymite) and 535 K (cristobalite) a low-form row
therefore enters only through its heat capacity: its h and s cannot move a
transition at magmatic temperatures. With Berman's LOW TRIDYMITE and
A-CRISTOBALITE rows, tridymite is 1.3 kJ below quartz at 867 C and 2.2 kJ
below cristobalite at 1470 C.

Method: each row carries its high form at every temperature (its transition
temperature above the program's range, no lambda term, so the evaluator takes
the row's own h and s; the built-in constant still applies): Berman's heat
capacity, the volume the evaluator gives every silica high form (the row's
298 K volume, as quartz's, with the high form's published coefficients), and h
and s solved from four conditions at 1 bar:
  G(tridymite) = G(quartz)        at 1140.15 K (867 C),
  G(tridymite) = G(cristobalite)  at 1743.15 K (1470 C),
  G(cristobalite) = G(liquid)     at 1986.15 K (1713 C),
  S(cristobalite) - S(tridymite) at 1743.15 K = the published entropy of
  that transition in Berman's data (HIGH TRIDYMITE to B-CRISTOBALITE).
Quartz's row, its constant and liquid SiO2 are the model's own: between them
quartz is 1.3 kJ more stable against liquid silica than the unary data imply
(it would melt at 1652 C instead of near 1440 C), so the chain of three
transitions takes up that 1.3 kJ in its entropies: the quartz-tridymite
entropy of transition falls from 1.83 to 0.24 J/K and cristobalite's entropy
of fusion rises from 4.5 to 6.1 J/K (published 4.46 +- 0.5 J/K, Richet et al.
1982, as the liquid row's own sfus). No choice of the fourth condition avoids
it: a positive entropy for each transition bounds the quartz-tridymite one by
0.26 J/K.

Usage: ORV_SHARED_DATA=/path/to/shared/data python3 silica.py
"""
import math

from sources import TR, berman_entry, berman_ref

# The evaluator's built-in values: constant, high-form h, s and volume coefficients.
BUILT_IN = {
    "quartz": (-1291.0, -908627.0, 44.207, (-1.238e-06, 7.087e-13, 0.0, 0.0)),
    "tridymite": (-2625.0, -907045.0, 45.524, (-7.4e-07, 3.735e-12, 4.829e-06, 0.0)),
    "cristobalite": (-450.0, -906377.0, 46.029, (-1.1e-06, 5.535e-12, 3.189e-06, 0.0)),
}
QUARTZ = dict(h=-910700.0, s=41.46, v=2.269, k0=80.01, k1=-240.3, k2=-3546700.0, k3=491570000.0, tTrans=848.0)
T_QZ_TR, T_TR_CR, T_CR_LIQ = 1140.15, 1743.15, 1986.15
# Above every temperature the program computes: the row's own form holds throughout.
T_ROW = 5000.0


def cp_integrals(r, t):
    k0, k1, k2, k3 = r["k0"], r["k1"], r["k2"], r["k3"]
    h = k0 * (t - TR) + 2 * k1 * (math.sqrt(t) - math.sqrt(TR)) - k2 * (1 / t - 1 / TR) - k3 / 2 * (1 / t ** 2 - 1 / TR ** 2)
    s = k0 * math.log(t / TR) - 2 * k1 * (1 / math.sqrt(t) - 1 / math.sqrt(TR)) - k2 / 2 * (1 / t ** 2 - 1 / TR ** 2) \
        - k3 / 3 * (1 / t ** 3 - 1 / TR ** 3)
    return h, s


def polymorph_hs(name, r, t):
    """H and S at 1 bar above the low form's range (the high form), as the evaluator builds them;
    a row whose transition lies above t is its own form."""
    c, hh, sh, _ = BUILT_IN[name]
    dh, ds = cp_integrals(r, t)
    if name == "quartz" and t <= r["tTrans"]:
        raise ValueError("quartz's low form is not evaluated here")
    if t <= r["tTrans"]:
        assert r.get("l1", 0.0) == 0.0 and r.get("l2", 0.0) == 0.0
        return r["h"] + c + dh, r["s"] + ds
    return hh + c + dh, sh + ds


def polymorph_g(name, r, t):
    h, s = polymorph_hs(name, r, t)
    return h - t * s


def liquid_hs(t):
    """Liquid SiO2 of the evaluator (modes 0, 1, 3, 4) at 1 bar."""
    if t < 1480.0:
        h = (-901554.0 + 127.2 * (t - TR) - 0.010777 / 2 * (t * t - TR * TR) - 431270.0 * (1 / t - 1 / TR)
             - 2927.6 * (math.sqrt(t) - math.sqrt(TR)))
        s = (48.475 + 127.2 * math.log(t / TR) - 0.010777 * (t - TR) - 215635.0 * (1 / t ** 2 - 1 / TR ** 2)
             + 2927.6 * (1 / math.sqrt(t) - 1 / math.sqrt(TR)))
    else:
        h = -823467.6514570405 + 81.373 * (t - 1480.0)
        s = 148.41614002379845 + 81.373 * math.log(t / 1480.0)
    return h, s


def liquid_g(t):
    h, s = liquid_hs(t)
    return h - t * s


LIQUID_V = 2.69  # liquid SiO2 at 1 bar, the model's row (no thermal expansion)


def volume(name, r, t):
    """1-bar volume of the form the evaluator takes at t."""
    coef = (r["vCoef3"], r["vCoef4"]) if t <= r["tTrans"] else BUILT_IN[name][3][2:]
    return r["v"] * (1 + coef[0] * (t - TR) + coef[1] * (t - TR) ** 2)


def rows():
    """The tridymite and cristobalite rows and what they give; see the module text."""
    low_tr, low_cr = berman_ref(berman_entry("LOW TRIDYMITE")), berman_ref(berman_entry("A-CRISTOBALITE"))
    high_tr, high_cr = berman_ref(berman_entry("HIGH TRIDYMITE")), berman_ref(berman_entry("B-CRISTOBALITE"))
    out = {}
    for name, low, high in (("tridymite", low_tr, high_tr), ("cristobalite", low_cr, high_cr)):
        r = dict(low, h=0.0, s=0.0, tTrans=T_ROW, deltaHTrans=0.0, l1=0.0, l2=0.0)
        r.update(vCoef1=high["vCoef1"], vCoef2=high["vCoef2"], vCoef3=high["vCoef3"], vCoef4=high["vCoef4"])
        out[name] = r
    tr, cr = out["tridymite"], out["cristobalite"]
    c_tr, c_cr = BUILT_IN["tridymite"][0], BUILT_IN["cristobalite"][0]
    # Published entropy of the tridymite-cristobalite transition (Berman's high forms).
    ds_tr_cr = cp_integrals(high_cr, T_TR_CR)[1] + high_cr["s"] - cp_integrals(high_tr, T_TR_CR)[1] - high_tr["s"]
    # Cristobalite: G = liquid at 1986.15 K and S(cr) - S(tr) = ds_tr_cr at 1743.15 K, tridymite: G = quartz at
    # 1140.15 K and G = cristobalite at 1743.15 K. G(row) = h + c + dH - T (s + dS) is linear in h and s.
    def g0(r, c, t):
        dh, ds = cp_integrals(r, t)
        return c + dh - t * ds
    gq = polymorph_g("quartz", QUARTZ, T_QZ_TR)
    # h_tr - T1 s_tr = gq - g0(tr, T1); (h_tr - h_cr) - T2 (s_tr - s_cr) = g0(cr, T2) - g0(tr, T2);
    # h_cr - T3 s_cr = liquid(T3) - g0(cr, T3); s_cr - s_tr = ds_tr_cr - (dS_cr(T2) - dS_tr(T2)).
    a1 = gq - g0(tr, c_tr, T_QZ_TR)
    a2 = g0(cr, c_cr, T_TR_CR) - g0(tr, c_tr, T_TR_CR)
    a3 = liquid_g(T_CR_LIQ) - g0(cr, c_cr, T_CR_LIQ)
    d = ds_tr_cr - (cp_integrals(cr, T_TR_CR)[1] - cp_integrals(tr, T_TR_CR)[1])
    # s_cr = s_tr + d; h_cr = a3 + T3 (s_tr + d); h_tr = a1 + T1 s_tr;
    # a1 + T1 s_tr - a3 - T3 (s_tr + d) + T2 d = a2  ->  s_tr (T1 - T3) = a2 - a1 + a3 + (T3 - T2) d
    s_tr = (a2 - a1 + a3 + (T_CR_LIQ - T_TR_CR) * d) / (T_QZ_TR - T_CR_LIQ)
    s_cr = s_tr + d
    tr.update(h=a1 + T_QZ_TR * s_tr, s=s_tr)
    cr.update(h=a3 + T_CR_LIQ * s_cr, s=s_cr)
    return out, high_tr, high_cr


def figures(out, at=(T_QZ_TR, T_TR_CR, T_CR_LIQ)):
    """Entropies of transition (J/K), Clapeyron slopes (K/bar) at 1 bar, for
    quartz-tridymite, tridymite-cristobalite and cristobalite melting, at the
    temperatures `at` (the published ones by default); the rows' entropy shift
    against Berman's high forms; Berman's own quartz-tridymite."""
    tr, cr = out["tridymite"], out["cristobalite"]
    pairs = ((at[0], "quartz", QUARTZ, "tridymite", tr), (at[1], "tridymite", tr, "cristobalite", cr))
    ds, slope = [], []
    for t, na, ra, nb, rb in pairs:
        ds.append(polymorph_hs(nb, rb, t)[1] - polymorph_hs(na, ra, t)[1])
        slope.append((volume(nb, rb, t) - volume(na, ra, t)) / ds[-1])
    ds.append(liquid_hs(at[2])[1] - polymorph_hs("cristobalite", cr, at[2])[1])
    slope.append((LIQUID_V - volume("cristobalite", cr, at[2])) / ds[-1])
    high_tr, high_qz = berman_ref(berman_entry("HIGH TRIDYMITE")), berman_ref(berman_entry("B-QUARTZ"))
    berman_ds = cp_integrals(high_tr, T_QZ_TR)[1] + high_tr["s"] - cp_integrals(high_qz, T_QZ_TR)[1] - high_qz["s"]
    berman_dv = (high_tr["v"] * (1 + high_tr["vCoef3"] * (T_QZ_TR - TR) + high_tr["vCoef4"] * (T_QZ_TR - TR) ** 2)
                 - high_qz["v"] * (1 + high_qz["vCoef3"] * (T_QZ_TR - TR) + high_qz["vCoef4"] * (T_QZ_TR - TR) ** 2))
    return {"dS": ds, "slope": slope, "shift": tr["s"] - high_tr["s"], "berman_dS": [berman_ds],
            "berman_slope": berman_dv / berman_ds}


def transitions(out):
    """The three 1-bar transition temperatures (K) of the rows: quartz-tridymite,
    tridymite-cristobalite, cristobalite-liquid (bisection of G differences)."""
    tr, cr = out["tridymite"], out["cristobalite"]

    def root(f, lo, hi):
        for _ in range(100):
            mid = 0.5 * (lo + hi)
            lo, hi = (mid, hi) if f(mid) * f(lo) > 0 else (lo, mid)
        return 0.5 * (lo + hi)
    gq = lambda t: polymorph_g("quartz", QUARTZ, t)
    gt = lambda t: polymorph_g("tridymite", tr, t)
    gc = lambda t: polymorph_g("cristobalite", cr, t)
    return (root(lambda t: gt(t) - gq(t), 900.0, 1400.0), root(lambda t: gc(t) - gt(t), 1500.0, 1900.0),
            root(lambda t: liquid_g(t) - gc(t), 1800.0, 2200.0))


def report(out):
    tr, cr = out["tridymite"], out["cristobalite"]
    lines = []
    for t, (na, ra), (nb, rb) in ((T_QZ_TR, ("quartz", QUARTZ), ("tridymite", tr)),
                                 (T_TR_CR, ("tridymite", tr), ("cristobalite", cr))):
        ha, sa = polymorph_hs(na, ra, t)
        hb, sb = polymorph_hs(nb, rb, t)
        dv = volume(nb, rb, t) - volume(na, ra, t)
        lines.append(f"{na} -> {nb} at {t - 273.15:.0f} C: dG {hb - t * sb - ha + t * sa:.2e} J, dH {hb - ha:.0f} J, "
                     f"dS {sb - sa:.3f} J/K, dV {dv:.4f} J/bar, dT/dP {dv / (sb - sa):.3g} K/bar")
    hc, sc = polymorph_hs("cristobalite", cr, T_CR_LIQ)
    hl, sl = liquid_hs(T_CR_LIQ)
    dv = LIQUID_V - volume("cristobalite", cr, T_CR_LIQ)
    lines.append(f"cristobalite -> liquid at 1713 C: dG {hl - T_CR_LIQ * sl - hc + T_CR_LIQ * sc:.2e} J, dH {hl - hc:.0f} "
                 f"J, dS {sl - sc:.3f} J/K, dV {dv:.4f} J/bar, dT/dP {dv / (sl - sc):.3g} K/bar")
    return lines


if __name__ == "__main__":
    out, high_tr, high_cr = rows()
    for name, r in out.items():
        print(name, {k: r[k] for k in ("h", "s", "v", "tTrans")})
    print("\n".join(report(out)))
    print(f"entropy shift against Berman's high forms: tridymite {out['tridymite']['s'] - high_tr['s']:.4f} J/K, "
          f"cristobalite {out['cristobalite']['s'] - high_cr['s']:.4f} J/K")
