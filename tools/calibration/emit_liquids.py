"""Prints the liquid calibration entries (C++ initialisers) that are derived or
estimated, with their provenance text; the quoted rows are kept by hand in
core/calibration_liquids.cpp. Methods and their checks: liquids.py.

Usage: python3 emit_liquids.py > liquids.inc
"""
import math

from emit_solids import FIELDS, scaled
from hp_fit import fit
from liquids import B, COMPONENTS, fusion, liquid_cp, liquid_volume, misfit
from sources import combine, hp_entry

LIQ = ("v", "dvdt", "dvdp", "d2vdtdp", "d2vdp2", "tfus", "sfus", "cp")
VOL = ("oxide-table estimate of the liquid volume terms (v within 1.3 %, dvdp within 5-150 % "
       "of the quoted SiO2, Fe2O3 and KAlSiO4 rows)")
CP = "cp: oxide sum (reproduces the quoted rows)"


def g(x):
    return float("%.10g" % x)


def ref_text(r):
    return "{" + ", ".join(f".{k} = {g(r[k])!r}" for k in FIELDS if r.get(k, 0.0) != 0.0 or k in ("h", "s", "v")) + "}"


def liq_text(l):
    return "{" + ", ".join(f".{k} = {g(l[k])!r}" if k != "eosType" else ".eosType = 2"
                           for k in ("v", "eosType", "dvdt", "dvdp", "d2vdtdp", "d2vdp2", "tfus", "sfus", "cp")) + "}"


def entry(label, tables, r, l, prov, source):
    return f'    {{"{label}", {tables},\n     {ref_text(r)},\n     {liq_text(l)},\n     {prov},\n     "{source}"}},'


def liq(comp, tf, sf, n=1.0):
    v = liquid_volume(comp)
    return {"v": n * v[0], "dvdt": n * v[1], "dvdp": n * v[2], "d2vdtdp": n * v[3], "d2vdp2": n * v[4],
            "tfus": tf, "sfus": n * sf, "cp": n * liquid_cp(comp)}


def scale_liq(l, n):
    return {k: (l[k] if k == "tfus" else n * l[k]) for k in LIQ}


rows = {}  # label -> (reference, liquid, source)
for comp, solid, sname, hpname in (("Al2O3", B("CORUNDUM"), "CORUNDUM", "corL"), ("Fe2SiO4", B("FAYALITE"), "FAYALITE", "faL"),
                                   ("Mg2SiO4", B("FORSTERITE"), "FORSTERITE", "foL"),
                                   ("CaSiO3", B("PS-WOLLASTONITE"), "PS-WOLLASTONITE", "woL")):
    parts = [(1, hp_entry(hpname))]
    tf, sf = fusion(solid, parts)
    mis = misfit(solid, tf, sf, liquid_cp(comp), parts)
    rows[comp] = (solid, liq(comp, tf, sf),
                  f"reference berman-jun92.bs: {sname}; tfus, sfus: where its G meets that of hp-ds62.txt: {hpname} "
                  f"(G within {mis / 1000:.1f} kJ of that liquid at 1000-2000 K); {CP}; {VOL}; expected accuracy: that "
                  f"misfit plus a few kJ in G at 1 bar (the SiO2 check: tfus 68 K, G 0.3 kJ off), +-1 kJ more per 10 kbar")
tfa, sfa = fusion(B("CORUNDUM"), [(1, hp_entry("corL"))])
tff, sff = fusion(B("FAYALITE"), [(1, hp_entry("faL"))])
rows["TiO2"] = (B("RUTILE"), liq("TiO2", 2143.0, 3 * sfa / 5),
                "reference berman-jun92.bs: RUTILE; tfus 2143 K, the melting point of rutile (handbook value, no data "
                "file at hand); sfus: 3 atoms x the per-atom entropy of fusion derived for Al2O3; " + CP + "; " + VOL +
                "; expected accuracy +-10 kJ in G at 1500 K")
_, picr, *_ = fit("picr")
rows["MgCr2O4"] = (picr, liq("MgCr2O4", tfa, 7 * sfa / 5),
                   "reference hp-ds62.txt: picr fitted to the Berman form (see the chromite row); tfus and per-atom "
                   "sfus those derived for Al2O3 (no MgCr2O4 liquid data at hand); " + CP + "; " + VOL +
                   "; expected accuracy +-30 kJ in G at 1500 K")
_, teph, *_ = fit("teph")
rows["MnSi0.5O2"] = (scaled(teph, 0.5), liq("MnSi0.5O2", tff, sff / 2),
                     "reference 1/2 hp-ds62.txt: teph fitted to the Berman form; tfus, sfus those derived for Fe2SiO4 "
                     "per half formula (the Mn-Fe exchange taken equal in liquid and olivine); " + CP + "; " + VOL +
                     "; expected accuracy +-5 kJ in G")
_, nio, *_ = fit("NiO")
niol = combine([(1, B("FORSTERITE")), (2, nio), (-2, B("PERICLASE"))])
rows["NiSi0.5O2"] = (scaled(niol, 0.5), liq("NiSi0.5O2", tff, sff / 2),
                     "reference 1/2 the ni-olivine estimate (forsterite + 2 NiO - 2 periclase); tfus, sfus those derived "
                     "for Fe2SiO4 per half formula; " + CP + "; " + VOL + "; expected accuracy +-15 kJ in G")
# Na2SiO3: no solid data; the ds62 liquid combination 2 neL - corL - qL as its own reference.
parts = [(2, hp_entry("neL")), (-1, hp_entry("corL")), (-1, hp_entry("qL"))]
na = {k: 0.0 for k in FIELDS}
na.update(h=sum(n * e["ST"][1] for n, e in parts), s=sum(n * e["ST"][2] for n, e in parts),
          v=0.0, k0=sum(n * e["C3"][0] for n, e in parts))
rows["Na2SiO3"] = (na, liq("Na2SiO3", 1673.15, 0.0),
                   "no Na2SiO3 solid at hand: the liquid itself is the reference, as 2 hp-ds62.txt: neL - corL - qL "
                   "(h, s, constant Cp), with sfus 0 at 1673.15 K; " + CP + "; " + VOL +
                   "; expected accuracy +-40 kJ in G (the like combination lcL - qL misses the quoted KAlSiO4 row by 40 kJ)")

FAM, V = "kZarvoFamily", "TABLE_VUXORA"
E = "PROV_ESTIMATED"
out = []
for label in ("TiO2", "Al2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2", "CaSiO3", "Na2SiO3"):
    r, l, src = rows[label]
    out.append(entry(label, FAM, r, l, E, src))
vux = "; mode-2 value not at hand: the mode-1 row stands in (mode 2 incomplete)"
out.append("    // Mode 2: only Si4O8 and part of H2O are known; the rest stands in from mode 1.")
for label, base, n in (("TiO2", "TiO2", 1), ("Al4O6", "Al2O3", 2), ("MgCr2O4", "MgCr2O4", 1), ("Fe2SiO4", "Fe2SiO4", 1),
                       ("MnSi0.5O2", "MnSi0.5O2", 1), ("Mg2SiO4", "Mg2SiO4", 1), ("NiSi0.5O2", "NiSi0.5O2", 1),
                       ("Ca2Si2O6", "CaSiO3", 2), ("NaSi0.5O1.5", "Na2SiO3", 0.5)):
    r, l, src = rows[base]
    pre = "" if n == 1 else f"{n:g} x the mode-1 {base} row, whose "
    out.append(entry(label, V, scaled(r, n), scale_liq(l, n), E, pre + src + vux))
print("\n".join(out))
