"""Prints the solid calibration entries (C++ initialisers) that are transcribed,
derived or estimated from the data files, with their provenance text. The
rows the model quotes are kept by hand in core/calibration_solids.cpp.

Usage: python3 emit_solids.py > solids.inc   (then paste into the data file)
"""
import math

from hp_fit import fit
import feldspars
import fitted_values
import phosphates
import silica
from sources import berman_entry, berman_ref, combine

B = lambda name, commented=False: berman_ref(berman_entry(name, commented))
FIELDS = ("h", "s", "v", "k0", "k1", "k2", "k3", "tTrans", "deltaHTrans", "l1", "l2",
          "vCoef1", "vCoef2", "vCoef3", "vCoef4")


def scaled(r, n):
    out = dict(r)
    for k in ("h", "s", "v", "k0", "k1", "k2", "k3", "deltaHTrans"):
        out[k] = n * r[k]
    out["l1"], out["l2"] = math.sqrt(n) * r["l1"], math.sqrt(n) * r["l2"]
    return out


def fmt(x):
    return repr(float(x)) if x == x else "0.0"


def ref_text(r, extra=""):
    parts = [f".{k} = {float('%.10g' % r[k])!r}" for k in FIELDS if r.get(k, 0.0) != 0.0 or k in ("h", "s", "v")]
    return "{" + ", ".join(parts) + extra + "}"


def entry(phase, label, tables, r, prov, source):
    r, note = fitted_values.solid(phase, label, r)
    source += note
    ph = "nullptr" if phase is None else f'"{phase}"'
    return f'    {{{ph}, "{label}", {tables},\n     {ref_text(r)},\n     {prov},\n     "{source}"}},'


def sanidine_disorder():
    """Enthalpy, entropy and volume of the evaluator's K-feldspar disorder
    (thermo/special_solids.cpp: Cp = 282.98 - 0.15733 T + 3.477e-5 T^2
    + 3621000 T^-2 - 4830 T^-1/2 from 298.15 K to 1436 K, where it is complete;
    volume H / 410630 bar), which makes Berman's microcline the sanidine of the
    feldspars."""
    t1, t2 = 298.15, 1436.0
    h = (282.98 * (t2 - t1) - 0.15733 / 2 * (t2 ** 2 - t1 ** 2) + 3.477e-5 / 3 * (t2 ** 3 - t1 ** 3)
         - 3621000.0 * (1 / t2 - 1 / t1) - 2 * 4830.0 * (math.sqrt(t2) - math.sqrt(t1)))
    s = (282.98 * math.log(t2 / t1) - 0.15733 * (t2 - t1) + 3.477e-5 / 2 * (t2 ** 2 - t1 ** 2)
         - 3621000.0 / 2 * (1 / t2 ** 2 - 1 / t1 ** 2) + 2 * 4830.0 * (1 / math.sqrt(t2) - 1 / math.sqrt(t1)))
    return h, s, h / 410630.0


def less_disorder(r, h, s, v):
    """The row r with an enthalpy, entropy and volume (J, J/K, J/bar) taken off;
    the volume coefficients keep the absolute volume derivatives."""
    out = dict(r, h=r["h"] - h, s=r["s"] - s, v=r["v"] - v)
    for c in ("vCoef1", "vCoef2", "vCoef3", "vCoef4"):
        out[c] = r[c] * r["v"] / out["v"]
    return out


# Largest affinity (J) of the equal-exchange na-leucite row against liquids of
# the nepheline-silica join at their published 1-bar liquidus temperatures:
# NaAlSi2O6 liquid at 1068.0 C (printed by the engine test
# Experiments.NaLeuciteSaturatesNoLiquidOfTheNephelineSilicaJoin with that
# row and this calibration's liquid).
NA_LEUCITE_JOIN_AFFINITY, NA_LEUCITE_JOIN_T = 11021.0, 1341.15

FIT = {}


def hp(name):
    if name not in FIT:
        e, r, dg, dv, dcp = fit(name)
        FIT[name] = (r, f"hp-ds62.txt: {name}, fitted to the Berman form over 298-2000 K and 1 bar-50 kbar "
                        f"(largest misfit: G {dg:.0f} J, V {100 * dv:.1f} %, Cp {dcp:.1f} J/K)"
                        + ("; its Bragg-Williams ordering term left out" if "BW1" in e else ""))
    return FIT[name]


def ordering_entropy(t, titanate):
    """Configurational entropy (J/K) of a pure pseudobrookite-type end member at
    its own M1-M2 ordering at t, in the solution model's energies: G(s) = -11000 s
    - 1500 s^2 + R T [c1 ln c1 + t1 ln t1 + 2 c2 ln c2 + 2 t2 ln t2]."""
    R = 8.3143

    def sites(s):
        return ((1 + s) / 2, (1 - s) / 2, (1 - s) / 4, (3 + s) / 4) if titanate else \
               ((1 + s) / 2, (1 - s) / 2, (3 - s) / 4, (1 + s) / 4)

    def bracket(s):
        c1, t1, c2, t2 = sites(s)
        return sum(m * x * math.log(x) for m, x in ((1, c1), (1, t1), (2, c2), (2, t2)))

    def slope(s):
        c1, t1, c2, t2 = sites(s)
        return -11000 - 3000 * s + 0.5 * R * t * (math.log(c1) - math.log(t1) - math.log(c2) + math.log(t2))

    lo, hi = -1 + 1e-15, 1 - 1e-15  # the slope rises from -inf to +inf: bisect
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if slope(mid) < 0 else (lo, mid)
    return -R * bracket(0.5 * (lo + hi))


def ortho_oxide_entries():
    """The three end members of the orthorhombic oxide, estimated from their
    oxides: no calorimetric row is at hand in the data files."""
    E = "PROV_ESTIMATED"
    t_ref = 1300.0
    s_pb, s_ti = ordering_entropy(t_ref, False), ordering_entropy(t_ref, True)
    v = 5.48  # J/bar: cells near 3.73 x 9.8 x 10.0 A, Z = 4 (cited from memory, +-1 %)
    out = ["    // Orthorhombic oxide: estimates, see docs/calibration.md"]
    common = (f"G of disorder taken constant at its {t_ref:.0f} K value; heat capacity the oxides' (Neumann-Kopp); "
              f"v {v} J/bar from the cell volume (about 364 A^3, Z = 4, cited from memory, +-1 %) with the oxides' "
              "volume-weighted coefficients")
    pb_source = (f"dH so that it forms from hematite and rutile at 858 K (585 C, the lower stability limit of "
                 f"pseudobrookite, Haggerty and Lindsley 1970, cited from memory, +-20 K)")
    fpb_source = (f"dH so that it forms from ilmenite and rutile at 1413 K (1140 C, the lower stability limit of "
                  f"ferropseudobrookite, Lindsley 1965 and Haggerty and Lindsley 1970, cited from memory, +-20 K)")
    ka_source = ("dH from the calorimetric enthalpies of formation of karrooite, geikielite and rutile (Robie, "
                 "Hemingway and Fisher 1978, cited from memory, +-3 kJ) and 2.3 J/K of dS from their third-law "
                 "entropies (the vibrational part)")
    # label, Berman oxide, its name in the text, dH, dS, how dH was set
    for label, oxide, name, dh, ds, how in (
            ("pseudobrookite", "HEMATITE", "hematite", 858.0 * s_pb, s_pb, pb_source),
            ("ferropseudobrookite", "ILMENITE", "ilmenite", 1413.0 * s_ti, s_ti, fpb_source),
            ("karrooite", "GEIKELITE", "geikielite", 7000.0, 2.3 + s_ti, ka_source)):
        conf = s_pb if label == "pseudobrookite" else s_ti
        r = combine([(1, B(oxide)), (1, B("RUTILE"))])
        r.update(h=r["h"] + dh, s=r["s"] + ds, v=v)
        out.append(entry("ortho-oxide", label, "TABLE_ALL", r, E,
                         f"estimated as {name} + rutile (berman-jun92.bs: {oxide}, RUTILE) + dH - T dS: dH = "
                         f"{dh:.0f} J, dS = {ds:.3f} J/K, with {conf:.3f} J/K the model's configurational entropy "
                         f"of the end member at {t_ref:.0f} K; {how}; " + common + "; expected accuracy +-5 kJ in G"))
    return out


def silica_entries():
    """Tridymite and cristobalite: each row its high form, h and s placing the
    published 1-bar transitions with the model's quartz, constants and liquid
    SiO2 (method and checks: silica.py); the fit to the constraint table then
    weighs those transitions against their published entropies."""
    rows, high_tr, _ = silica.rows()
    f = silica.figures(rows)
    fitted = {name: fitted_values.solid(name, name, r)[0] for name, r in rows.items()}
    tt = silica.transitions(fitted)
    ff = silica.figures(fitted, tt)
    out = ["    // Silica: each row is its high form at every temperature; see silica.py"]
    for name, low, high, form in (("tridymite", "LOW TRIDYMITE", "HIGH TRIDYMITE", "high tridymite"),
                                  ("cristobalite", "A-CRISTOBALITE", "B-CRISTOBALITE", "beta-cristobalite")):
        r = rows[name]
        out.append(entry(name, name, "TABLE_ALL", r, "PROV_ESTIMATED",
                         f"{form} at every temperature (tTrans {silica.T_ROW:.0f} K, above the program's "
                         f"range, no lambda term: the evaluator takes this row's h and s, with its own constant "
                         f"{silica.BUILT_IN[name][0]:.0f} J); heat capacity berman-jun92.bs: {low} (the same as {high}); "
                         f"v its 298 K volume, as the evaluator gives every silica high form (quartz's too), with "
                         f"{high}'s volume coefficients; h and s derived so that at 1 bar quartz-tridymite falls at 867 C, "
                         f"tridymite-cristobalite at 1470 C and cristobalite melts to the model's liquid SiO2 at 1713 C "
                         f"(Fenner 1913; cited from memory, +-10 K), with the tridymite-cristobalite entropy of "
                         f"transition of berman-jun92.bs (HIGH TRIDYMITE to B-CRISTOBALITE, {f['dS'][1]:.3f} J/K); the "
                         f"model's quartz (row and constant) is 1.3 kJ more stable against its liquid than the unary "
                         f"data imply, which lowers both rows' entropy by {-f['shift']:.2f} J/K against Berman's high "
                         f"forms: quartz-tridymite dS {f['dS'][0]:.2f} J/K (Berman {f['berman_dS'][0]:.2f}), "
                         f"cristobalite's entropy of fusion {f['dS'][2]:.2f} J/K (published 4.46 +- 0.5, Richet et al. "
                         f"1982, cited from memory); the fit below, which weighs the three transitions against those "
                         f"published entropies, gives the transitions at {tt[0] - 273.15:.1f}, {tt[1] - 273.15:.1f} "
                         f"and {tt[2] - 273.15:.1f} C, dS {ff['dS'][0]:.2f}, {ff['dS'][1]:.2f} and {ff['dS'][2]:.2f} "
                         f"J/K and Clapeyron slopes at 1 bar of {ff['slope'][0]:+.2f}, {ff['slope'][1]:+.2f} and "
                         f"{ff['slope'][2]:+.3f} K/bar (Berman's data give quartz-tridymite {f['berman_slope']:+.2f}), "
                         f"so that tridymite gives way to quartz within a few hundred bar; expected accuracy +-0.5 kJ "
                         f"in G at 1 bar between 867 and 1713 C, poorer with pressure (the slopes)"))
    return out


def main():
    ALL, NV = "TABLE_ALL", "TABLE_ALL_BUT_VUXORA"
    T, D, E = "PROV_TRANSCRIBED", "PROV_DERIVED", "PROV_ESTIMATED"
    out = []
    tr = lambda phase, label, name, tables=ALL, note="": out.append(
        entry(phase, label, tables, B(name), T, f"berman-jun92.bs: {name}" + (f" ({note})" if note else "")))

    out.append("    // Olivine")
    r, src = hp("teph")
    out.append(entry("olivine", "tephroite", ALL, r, E, src))
    tr("olivine", "fayalite", "FAYALITE")
    nio, nsrc = hp("NiO")
    r = combine([(1, B("FORSTERITE")), (2, nio), (-2, B("PERICLASE"))])
    out.append(entry("olivine", "ni-olivine", ALL, r, E,
                     "estimated by the exchange forsterite + 2 NiO - 2 periclase (berman-jun92.bs: FORSTERITE, "
                     "PERICLASE; NiO from hp-ds62.txt: NiO, fitted), the Ni-Mg exchange energy taken as zero; "
                     "expected accuracy +-15 kJ in G"))
    tr("olivine", "monticellite", "MONTICELLITE")
    out.append("    // Titanite, garnet, melilite")
    tr("sphene", "sphene", "SPHENE")
    for lab, name in (("almandine", "ALMANDINE"), ("grossular", "GROSSULAR"), ("pyrope", "PYROPE")):
        tr("garnet", lab, name)
    tr("melilite", "akermanite", "AKERMANITE")
    tr("melilite", "gehlenite", "GEHLENITE", note="its disorder heat capacity is the evaluator's gehlenite term")
    tr("melilite", "iron-akermanite", "AKERMANITE",
       note="the evaluator adds 1/2 fayalite - 1/2 forsterite to reach Ca2FeSi2O7")
    tr("melilite", "soda-melilite", "GEHLENITE",
       note="the evaluator adds 2 albite - 2 anorthite to reach Na2Si3O7")
    out.append("    // Pyroxenes (orthopyroxene and clinopyroxene alike)")
    tr(None, "diopside", "DIOPSIDE")
    out.append(entry(None, "clinoenstatite", ALL, scaled(B("CLINOENSTATITE", True), 2), D,
                     "2 x berman-jun92.bs: CLINOENSTATITE (the MgSiO3 entry, commented out in the file)"))
    tr(None, "hedenbergite", "HEDENBERGITE")
    cats, cor, gk, hem = B("CA-AL PYROXENE"), B("CORUNDUM"), B("GEIKELITE"), B("HEMATITE")
    px = "; expected accuracy +-10 kJ in G"
    out.append(entry(None, "alumino-buffonite", ALL, combine([(1, cats), (-0.5, cor), (0.5, gk)]), E,
                     "estimated as CaTs - 1/2 corundum + 1/2 geikielite (berman-jun92.bs: CA-AL PYROXENE, CORUNDUM, "
                     "GEIKELITE), the exchange energy taken as zero" + px))
    out.append(entry(None, "buffonite", ALL, combine([(1, cats), (-1, cor), (0.5, gk), (0.5, hem)]), E,
                     "estimated as CaTs - corundum + 1/2 geikielite + 1/2 hematite (berman-jun92.bs: CA-AL PYROXENE, "
                     "CORUNDUM, GEIKELITE, HEMATITE), the exchange energy taken as zero" + px))
    out.append(entry(None, "essenite", ALL, combine([(1, cats), (-0.5, cor), (0.5, hem)]), E,
                     "estimated as CaTs - 1/2 corundum + 1/2 hematite (berman-jun92.bs: CA-AL PYROXENE, CORUNDUM, "
                     "HEMATITE), the exchange energy taken as zero" + px))
    tr(None, "jadeite", "JADEITE")
    r, src = hp("acm")
    out.append(entry("aegirine", "aegirine", ALL, r, E, src))
    out.append("    // Amphiboles")
    ath = B("ANTHOPHYLLITE")
    for phase, h, v in (("cummingtonite", -12067517.0, 26.33), (None, -12067920.38, 26.34)):
        r = dict(ath, h=h, v=v)
        out.append(entry(phase, "cummingtonite", ALL, r, E,
                         "h and v: the model's calibration row; s, heat capacity and volume coefficients: "
                         "berman-jun92.bs: ANTHOPHYLLITE (same formula); expected accuracy +-3 kJ in G"))
    grun, gsrc = hp("grun")
    for phase, h in (("cummingtonite", -9623300.0), (None, -9623550.0)):
        r = dict(grun, h=h)
        out.append(entry(phase, "grunerite", ALL, r, E, "h: the model's calibration row; the rest " + gsrc))
    tr(None, "tremolite", "TREMOLITE")
    tr("hornblende", "pargasite", "PARGASITE")
    tr("hornblende", "ferropargasite", "FEPARGASITE")
    out.append(entry("hornblende", "magnesiohastingsite", ALL,
                     combine([(1, B("PARGASITE")), (0.5, hem), (-0.5, cor)]), E,
                     "estimated as pargasite + 1/2 hematite - 1/2 corundum (berman-jun92.bs: PARGASITE, HEMATITE, "
                     "CORUNDUM), the exchange energy taken as zero; expected accuracy +-15 kJ in G"))
    out.append("    // Micas")
    tr("biotite", "annite", "ANNITE")
    tr("biotite", "phlogopite", "PHLOGOPITE")
    tr("muscovite", "muscovite", "MUSCOVITE")
    out.append("    // Feldspars: each model's end members in its own frame; see feldspars.py")
    vux = "mode-2 value not at hand: the mode-1 value stands in (mode 2 incomplete)"
    an, kfs = B("ANORTHITE"), B("K-FELDSPAR")
    d_an, d_san, check = feldspars.offsets()
    pair = ("one published two-feldspar tie line, plagioclase Ab70 An27 Or3 with alkali feldspar Ab35 An2 Or63 at "
            "800 C and 1 kbar (the experimental ternary feldspar solvus of Seck 1971 and Elkins and Grove 1990; a "
            "representative pair cited from memory, +-2 mol% in each minor component), by equal potentials of "
            "{what} in the two phases with their quoted excess terms (the albite potentials, which need no offset, "
            f"then differ by {abs(check):.0f} J); expected accuracy +-7 kJ in G")
    afs_an = dict(an, h=an["h"] + d_an)
    plg_san = dict(kfs, h=kfs["h"] + d_san)
    afs_an_src = (f"berman-jun92.bs: ANORTHITE + {d_an:.0f} J of h: the anorthite of the alkali-feldspar model's frame "
                  "(its Ab-An excess, -19.5 kJ, is not plagioclase's), from " + pair.format(what="anorthite"))
    plg_san_src = (f"berman-jun92.bs: K-FELDSPAR (the evaluator adds its disorder term) + {d_san:.0f} J of h: the "
                   "sanidine of the plagioclase model's frame (its Ab-Or excess, -6.5 kJ, describes a little Or in "
                   "plagioclase, not alkali feldspar), from " + pair.format(what="sanidine"))
    out.append(entry("alkali-feldspar", "anorthite", "TABLE_VUXORA", afs_an, E, afs_an_src + "; " + vux))
    out.append(entry("alkali-feldspar", "sanidine", "TABLE_VUXORA", kfs, E, "berman-jun92.bs: K-FELDSPAR; " + vux))
    out.append(entry("plagioclase", "anorthite", "TABLE_VUXORA", an, E, "berman-jun92.bs: ANORTHITE; " + vux))
    out.append(entry("plagioclase", "sanidine", "TABLE_VUXORA", plg_san, E, plg_san_src + "; " + vux))
    tr(None, "albite", "ALBITE", note="the evaluator adds its ordering term")
    out.append(entry("alkali-feldspar", "anorthite", NV, afs_an, E, afs_an_src))
    tr("alkali-feldspar", "sanidine", "K-FELDSPAR", NV,
       note="the evaluator adds its disorder term; the alkali-feldspar model's Ab-Or excess is the published "
            "binary one, so its sanidine is the crystal")
    tr("plagioclase", "anorthite", "ANORTHITE", NV)
    out.append(entry("plagioclase", "sanidine", NV, plg_san, E, plg_san_src))
    out.extend(silica_entries())
    out.append("    // Nepheline and kalsilite")
    out.append(entry(None, "na-nepheline", ALL, scaled(B("NEPHELINE"), 4), D,
                     "4 x berman-jun92.bs: NEPHELINE (its second transition, T3 at 1180.15 K, has no field and is left out)"))
    q = "-8436178.56"
    out.append(entry("kalsilite", "k-nepheline", ALL,
                     dict(h=4 * B("KALSILITE")["h"], s=535.8612, v=24.215752, k0=744.0, k1=0.0, k2=-52426800.0,
                          k3=8555720000.0, tTrans=800.15, deltaHTrans=4616.0, l1=-0.14192908, l2=0.00043364,
                          vCoef1=-2.05e-06, vCoef2=5.2e-12, vCoef3=3.1802e-05, vCoef4=2.13e-08), E,
                     "the model's k-nepheline row under nepheline, whose h differs under kalsilite: h = 4 x berman-jun92.bs: "
                     "KALSILITE; expected accuracy +-11 kJ in G (the gap to the nepheline value " + q + ")"))
    out.append(entry(None, "ca-nepheline", "TABLE_VUXORA", an, E, "berman-jun92.bs: ANORTHITE; " + vux))
    tr(None, "vc-nepheline", "ALBITE", note="the evaluator adds 1/2 of its built-in na-nepheline")
    tr(None, "ca-nepheline", "ANORTHITE", NV, note="the evaluator adds 1/2 of its built-in na-nepheline and a constant")
    out.append("    // Leucite")
    lc = B("ALEUCITE")
    out.append(entry("leucite", "leucite", "TABLE_VUXORA", lc, E, "berman-jun92.bs: ALEUCITE; " + vux))
    tr("leucite", "leucite", "ALEUCITE", NV)
    r, src = hp("anl")
    out.append(entry("leucite", "analcime", ALL, r, E, src))
    hd, sd, vd = sanidine_disorder()
    r = less_disorder(combine([(1, lc), (1, B("ALBITE")), (-1, kfs)]), hd, sd, vd)
    penalty = NA_LEUCITE_JOIN_AFFINITY + 8.3143 * NA_LEUCITE_JOIN_T * math.log(10.0)
    r["h"] += penalty
    out.append(entry("leucite", "na-leucite", ALL, r, E,
                     "estimated as leucite + albite - sanidine, the feldspars' end members as the evaluator takes them "
                     "(berman-jun92.bs: ALEUCITE, ALBITE, K-FELDSPAR with the evaluator's K-feldspar disorder, "
                     f"h {hd:.1f} J, s {sd:.4f} J/K, v {vd:.6f} J/bar, complete above 1436 K and taken whole), "
                     f"plus {penalty:.0f} J of h for the Na-K exchange, which is far less favourable to Na in leucite "
                     "than in feldspar: na-leucite is no phase of the nepheline-silica join at 1 bar (albite melts "
                     "congruently at 1118 C; Greig and Barth 1938, cited from memory), where the equal-exchange row "
                     f"saturated a liquid of NaAlSi2O6 composition at the nepheline-albite eutectic, 1068 C, by "
                     f"{NA_LEUCITE_JOIN_AFFINITY:.0f} J (and albite liquid at 1118 C by 8706 J; the affinities of the "
                     "test Experiments.NaLeuciteSaturatesNoLiquidOfTheNephelineSilicaJoin), so h takes that and RT ln "
                     "10 more: na-leucite reaches no more than a tenth of saturation there, as natural leucite holds "
                     "a tenth or less of the Na/(Na+K) of its liquid (Na2O under about 0.5 wt%; cited from memory); "
                     "expected accuracy +-10 kJ in G"))
    out.append("    // Oxides")
    out.append(entry(None, "corundum", "TABLE_VUXORA", cor, E, "berman-jun92.bs: CORUNDUM; " + vux))
    tr(None, "corundum", "CORUNDUM", NV)
    tr("sillimanite", "sillimanite", "SILLIMANITE")
    out.append(entry("rutile", "rutile", "TABLE_VUXORA", B("RUTILE"), E, "berman-jun92.bs: RUTILE; " + vux))
    tr("rutile", "rutile", "RUTILE", NV)
    pv = B("PEROVSKITE", True)
    lime, ru, ilm = B("LIME"), B("RUTILE"), B("ILMENITE")
    r = dict(pv, k0=lime["k0"] + ru["k0"], k1=lime["k1"] + ru["k1"], k2=lime["k2"] + ru["k2"], k3=lime["k3"] + ru["k3"],
             vCoef1=ilm["vCoef1"], vCoef2=ilm["vCoef2"], vCoef3=ilm["vCoef3"], vCoef4=ilm["vCoef4"])
    out.append(entry("perovskite", "perovskite", ALL, r, E,
                     "h, s, v: berman-jun92.bs: PEROVSKITE (entry commented out in the file, from Robie et al. 1978); "
                     "heat capacity: sum of LIME and RUTILE (Neumann-Kopp); volume coefficients: ILMENITE's, as the "
                     "entry itself takes them; expected accuracy +-5 kJ in G at 1500 K"))
    r, src = hp("picr")
    r = combine([(1, r), (0.5, B("FAYALITE")), (-0.5, B("FORSTERITE"))])
    out.append(entry("spinel", "chromite", ALL, r, E,
                     "estimated as picrochromite + 1/2 fayalite - 1/2 forsterite (berman-jun92.bs: FAYALITE, FORSTERITE; "
                     "MgCr2O4 from " + src + "), the Fe-Mg exchange energy taken as in olivine; expected accuracy +-10 kJ in G"))
    tr("spinel", "hercynite", "HERCYNITE")
    tr("spinel", "magnetite", "MAGNETITE")
    tr("spinel", "spinel", "SPINEL")
    r, src = hp("usp")
    out.append(entry("spinel", "ulvospinel", ALL, r, E, src))
    for lab, name in (("geikielite", "GEIKELITE"), ("hematite", "HEMATITE")):
        out.append(entry("rhm-oxide", lab, "TABLE_VUXORA", B(name), E, f"berman-jun92.bs: {name}; " + vux))
        tr("rhm-oxide", lab, name, NV)
    tr("rhm-oxide", "ilmenite", "ILMENITE")
    r, src = hp("pnt")
    out.append(entry("rhm-oxide", "pyrophanite", "TABLE_VUXORA", r, E, src + "; " + vux))
    out.append(entry("rhm-oxide", "pyrophanite", NV, r, E, src))
    out.extend(ortho_oxide_entries())
    out.append("    // Phosphates: calorimetric compilations; see phosphates.py")
    wh, ap, misfit = phosphates.rows()
    vol = ("v from the cell (cited from memory, +-0.5 %); volume coefficients from apatite's thermal expansion "
           "3.0e-5 /K and bulk modulus 94 GPa, K' 4 (cited from memory, +-20 %)")
    out.append(entry("whitlockite", "whitlockite", ALL, wh, E,
                     "beta-Ca3(PO4)2: h -4120.8 kJ and s 236.0 J/K of the NBS tables (Wagman et al. 1982) as compiled "
                     "by Robie and Hemingway (1995) (cited from memory, +-5 kJ, +-2 J/K); heat capacity 201.84 + "
                     "0.16610 T - 2.092e6/T^2 of Southard (1941) as compiled by Kelley (1960) over 298-1373 K (cited "
                     f"from memory), fitted to the Berman form (largest misfit {misfit:.1f} J/K); " + vol +
                     "; expected accuracy +-5 kJ in G at 1500 K"))
    out.append(entry("apatite", "apatite", ALL, ap, E,
                     "hydroxylapatite Ca5(PO4)3OH: h -6738.5 kJ and s 390.4 J/K, half the Ca10(PO4)6(OH)2 of the NBS "
                     "tables (Wagman et al. 1982) as compiled by Robie and Hemingway (1995) (cited from memory, +-5 kJ, "
                     "+-4 J/K); heat capacity the whitlockite row's times 384.7/227.8, the ratio of the two at 298 K "
                     "(equal to that of their atoms), +-5 %; " + vol + "; expected accuracy +-8 kJ in G at 1500 K"))
    out.append("    // Lime, periclase, carbonates, diamond")
    tr("lime", "lime", "LIME")
    tr("periclase", "periclase", "PERICLASE")
    tr("calcite", "calcite", "CALCITE")
    for lab, name in (("aragonite", "arag"), ("siderite", "sid"), ("spurrite", "spu"), ("tilleyite", "ty")):
        r, src = hp(name)
        out.append(entry(lab, lab, ALL, r, E, src))
    tr("magnesite", "magnesite", "MAGNESITE")
    tr("dolomite", "dolomite", "DOLOMITE", note="its order-disorder term (D1, D2) has no field and is left out")
    missed = [n for n in fitted_values.unused() if n.startswith("solid ")]
    if missed:
        raise SystemExit(f"fitted values no row took: {missed}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
