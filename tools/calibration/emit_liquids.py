"""Prints the liquid calibration entries (C++ initialisers) that are derived or
estimated, with their provenance text; the quoted rows are kept by hand in
core/calibration_liquids.cpp. Methods and their checks: liquids.py.

Usage: ORV_SHARED_DATA=/path/to/shared/data python3 emit_liquids.py > liquids.inc
"""
import fitted_values
import phosphates
from emit_solids import FIELDS, scaled
from hp_fit import fit
from liquids import B, FUSION, fusion, fusion_accuracy, liquid_eos, na2sio3_crystal, published_volume
from sources import combine

LIQ = ("v", "dvdt", "dvdp", "d2vdtdp", "d2vdp2", "tfus", "sfus", "cp")
CP = "cp: oxide sum (reproduces the quoted rows)"
VOL = ("v, dvdt, dvdp: oxide sums of the partial molar volumes of Lange and Carmichael (1987) and "
       "compressibilities of Kress and Carmichael (1991) (reproduce the quoted rows; cited from memory, +-0.3 % in v)")
STAND_IN = "; the oxide {o} stands in for {s}, which those tables lack"
SECOND = ("estimated: d2vdtdp, d2vdp2 from the oxide table's sound speeds (within a factor of 3 of the quoted rows, "
          "under 1 kJ in G at 30 kbar)")


def g(x):
    return float("%.10g" % x)


def ref_text(r):
    return "{" + ", ".join(f".{k} = {g(r[k])!r}" for k in FIELDS if r.get(k, 0.0) != 0.0 or k in ("h", "s", "v")) + "}"


def liq_text(l):
    return "{" + ", ".join(f".{k} = {g(l[k])!r}" if k != "eosType" else ".eosType = 2"
                           for k in ("v", "eosType", "dvdt", "dvdp", "d2vdtdp", "d2vdp2", "tfus", "sfus", "cp")) + "}"


def entry(label, tables, r, l, prov, source):
    return f'    {{"{label}", {tables},\n     {ref_text(r)},\n     {liq_text(l)},\n     {prov},\n     "{source}"}},'


def volume_text(comp):
    _, stand_in = published_volume(comp)
    text = VOL
    if stand_in:
        text += {"MgCr2O4": STAND_IN.format(o="Al2O3", s="Cr2O3"), "MnSi0.5O2": STAND_IN.format(o="FeO", s="MnO"),
                 "NiSi0.5O2": STAND_IN.format(o="FeO", s="NiO")}[comp]
    return text + "; " + SECOND


def scale_liq(l, n):
    return {k: (l[k] if k == "tfus" else n * l[k]) for k in LIQ}


def fusion_text(comp):
    tf, sf = fusion(comp)
    return f"tfus {tf:g} K, sfus {sf:.2f} J/K: {FUSION[comp]['source']}"


rows = {}  # label -> (reference, liquid, provenance, source)
for comp, crystal in (("Al2O3", "CORUNDUM"), ("CaSiO3", "PS-WOLLASTONITE"), ("Fe2SiO4", "FAYALITE"),
                      ("Mg2SiO4", "FORSTERITE")):
    tf, sf = fusion(comp)
    rows[comp] = (B(crystal), liquid_eos(comp, tf, sf), "PROV_DERIVED",
                  f"reference berman-jun92.bs: {crystal}; {fusion_text(comp)}; {CP}; {volume_text(comp)}; "
                  f"expected accuracy +-{fusion_accuracy(comp) / 1000:.1f} kJ in G at 1500 K from the fusion data, "
                  f"more where the liquid's constant heat capacity is extrapolated far below tfus")
tf, sf = fusion("TiO2")
rows["TiO2"] = (B("RUTILE"), liquid_eos("TiO2", tf, sf), "PROV_ESTIMATED",
                f"reference berman-jun92.bs: RUTILE; {fusion_text('TiO2')}; {CP}; {volume_text('TiO2')}; "
                f"expected accuracy +-{fusion_accuracy('TiO2') / 1000:.0f} kJ in G at 1500 K")
na, spread = na2sio3_crystal()
tf, sf = fusion("Na2SiO3")
rows["Na2SiO3"] = (na, liquid_eos("Na2SiO3", tf, sf), "PROV_ESTIMATED",
                   "reference: sodium metasilicate, h and s of the JANAF tables (Chase 1998; cited from memory, the NBS "
                   "tables give h 6.5 kJ/mol higher), heat capacity estimated as 2 berman-jun92.bs: JADEITE - CORUNDUM "
                   "- 3 COESITE (G at tfus within "
                   f"{spread / 1000:.1f} kJ of 2 NEPHELINE - CORUNDUM - COESITE), volume not used by the liquid; "
                   f"{fusion_text('Na2SiO3')}; {CP}; {volume_text('Na2SiO3')}; expected accuracy +-10 kJ in G at "
                   "1500 K (the compilations' h 6.5 kJ apart, the heat capacity 2.4 kJ, the fusion 0.3 kJ)")
# Analogues where the compound's fusion has no calorimetric value at hand.
tfa, sfa = fusion("Al2O3")
_, picr, *_ = fit("picr")
rows["MgCr2O4"] = (picr, liquid_eos("MgCr2O4", tfa, 7 * sfa / 5), "PROV_ESTIMATED",
                   "reference hp-ds62.txt: picr fitted to the Berman form (see the chromite row); tfus and per-atom sfus "
                   "those of Al2O3 (no MgCr2O4 fusion data at hand); " + CP + "; " + volume_text("MgCr2O4") +
                   "; expected accuracy +-30 kJ in G at 1500 K")
tff, sff = fusion("Fe2SiO4")
_, teph, *_ = fit("teph")
rows["MnSi0.5O2"] = (scaled(teph, 0.5), liquid_eos("MnSi0.5O2", 1618.0, sff / 2), "PROV_ESTIMATED",
                     "reference 1/2 hp-ds62.txt: teph fitted to the Berman form; tfus 1618 K, the congruent melting "
                     "point of tephroite in the MnO-SiO2 system of Glasser (1958) (cited from memory, +-10 K); sfus "
                     "that of Fe2SiO4 (fayalite fusion) per half formula, no calorimetric value at hand; " + CP + "; " +
                     volume_text("MnSi0.5O2") + "; expected accuracy +-5 kJ in G")
_, nio, *_ = fit("NiO")
niol = combine([(1, B("FORSTERITE")), (2, nio), (-2, B("PERICLASE"))])
rows["NiSi0.5O2"] = (scaled(niol, 0.5), liquid_eos("NiSi0.5O2", tff, sff / 2), "PROV_ESTIMATED",
                     "reference 1/2 the ni-olivine estimate (forsterite + 2 NiO - 2 periclase); tfus, sfus those of "
                     "Fe2SiO4 (fayalite fusion) per half formula: Ni2SiO4 melts incongruently, so the compound has no "
                     "fusion of its own; " + CP + "; " + volume_text("NiSi0.5O2") + "; expected accuracy +-15 kJ in G")

wh, _, cp_misfit = phosphates.rows()
sf_p = phosphates.liquid_sfus()
sat = phosphates.saturated_andesite()
rows["Ca3(PO4)2"] = (wh, liquid_eos("Ca3(PO4)2", phosphates.T_FUS, sf_p), "PROV_ESTIMATED",
                     "reference the whitlockite row (beta-Ca3(PO4)2: h and s of the NBS tables as compiled by Robie "
                     "and Hemingway 1995, heat capacity of Southard 1941 fitted to the Berman form, largest misfit "
                     f"{cp_misfit:.1f} J/K; cited from memory, see phosphates.py), its beta-alpha transitions left out; "
                     f"tfus {phosphates.T_FUS:g} K, the congruent melting point of tricalcium phosphate, 1756 C (cited "
                     "from memory; the older CaO-P2O5 diagrams give 1810 C; +-30 K); sfus "
                     f"{sf_p:.2f} J/K, no calorimetric value at hand: derived so that whitlockite saturates an andesite "
                     f"liquid (AGV-1, cited from memory) at 1050 C with {sat['P2O5']:.2f} g of P2O5 per "
                     f"{sum(sat.values()) - sat['P2O5']:.2f} g, where the apatite saturation of Harrison and Watson (1984; cited from memory, +-30 % in P2O5) "
                     "puts phosphate saturation, whitlockite's solubility in a dry liquid taken as apatite's; the "
                     "model's interaction parameters of Ca3(PO4)2 go with a liquid far more stable than a physical "
                     "fusion gives (13 atoms times CaSiO3's per-atom entropy of fusion, 82 J/K, made whitlockite the "
                     "basalt's liquidus phase); " + CP + "; " + VOL + "; P2O5, which those tables lack, takes the "
                     "oxide table's own volume and expansivity, and its compressibility from the table's sound speed; "
                     + SECOND + "; expected accuracy +-8 kJ in G near 1050 C, more far from andesitic liquids")

# The fitted values, into the rows and so into the mode-2 rows that stand in.
for label, (r, l, prov, src) in list(rows.items()):
    r, l, note = fitted_values.liquid(label, r, l)
    rows[label] = (r, l, prov, src + note)
missed = [n for n in fitted_values.unused() if n.startswith("liquid ")]
if missed:
    raise SystemExit(f"fitted values no row took: {missed}")

FAM, V = "kZarvoFamily", "TABLE_VUXORA"
out = []
for label in ("TiO2", "Al2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2", "CaSiO3", "Na2SiO3",
              "Ca3(PO4)2"):
    r, l, prov, src = rows[label]
    out.append(entry(label, FAM, r, l, prov, src))
vux = "; mode-2 value not at hand: the mode-1 row stands in (mode 2 incomplete)"
out.append("    // Mode 2: only Si4O8 and part of H2O are known; the rest stands in from mode 1.")
for label, base, n in (("TiO2", "TiO2", 1), ("Al4O6", "Al2O3", 2), ("MgCr2O4", "MgCr2O4", 1), ("Fe2SiO4", "Fe2SiO4", 1),
                       ("MnSi0.5O2", "MnSi0.5O2", 1), ("Mg2SiO4", "Mg2SiO4", 1), ("NiSi0.5O2", "NiSi0.5O2", 1),
                       ("Ca2Si2O6", "CaSiO3", 2), ("NaSi0.5O1.5", "Na2SiO3", 0.5), ("Ca3(PO4)2", "Ca3(PO4)2", 1)):
    r, l, _, src = rows[base]
    pre = "" if n == 1 else f"{n:g} x the mode-1 {base} row, whose "
    out.append(entry(label, V, scaled(r, n), scale_liq(l, n), "PROV_ESTIMATED", pre + src + vux))
print("\n".join(out))
