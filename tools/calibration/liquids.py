"""Derives the liquid-component rows from published data and checks each
method against the rows the model quotes (SiO2, Fe2O3, KAlSiO4).

Methods
- Reference: the component's crystal, from the Berman file where it has it
  (corundum, rutile, pseudowollastonite, fayalite, forsterite).
- Fusion: tfus is the crystal's published melting point and sfus its published
  calorimetric enthalpy of fusion divided by the temperature of the
  measurement (table FUSION). The liquid is then the crystal at tfus plus the
  fusion, with the constant liquid heat capacity below.
- Liquid heat capacity: the sum of the oxides' partial molar heat capacities of
  the oxide table (the `cp` column of bulkSystem). Check: SiO2 82.6, Fe2O3
  240.9, KAlSiO4 217 reproduce exactly.
- Liquid volume at 1673 K and its temperature derivative: sums of the partial
  molar volumes and expansivities of oxide components of Lange and Carmichael
  (1987); dV/dP: sums of the partial molar compressibilities of Kress and
  Carmichael (1991) (table PMV). Check: the three quoted rows reproduce exactly.
- d2V/dTdP and d2V/dP2, which those tables do not give: estimated from the
  oxide table's sound speeds, dV/dP = -V^2 (1000/(M c^2) + T alpha^2/Cp), its
  temperature derivative, and the oxide sum of d2vdp2 (within a factor of 3 of
  the quoted rows; under 1 kJ in G at 30 kbar).

Where a value is cited from memory (no copy of the publication at hand), the
provenance says so and gives its uncertainty.

Usage: ORV_SHARED_DATA=/path/to/shared/data python3 liquids.py
"""
import math

from sources import berman_1bar, berman_entry, berman_ref, combine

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

# Partial molar volume at 1673 K (J/bar), its temperature derivative (J/bar/K)
# (Lange and Carmichael 1987, Geochim. Cosmochim. Acta 51, 2931-2946: 26.90 cm3
# for SiO2, and so on) and its pressure derivative (J/bar^2) (Kress and
# Carmichael 1991, Contrib. Mineral. Petrol. 108, 82-92, from sound speeds),
# of the oxide components of silicate liquids. Cited from memory: the
# reproduction of the three quoted rows checks SiO2, Fe2O3 and the sum
# K2O + Al2O3; the others are uncertain by about 0.3 % in v, 10 % in dvdt and
# 0.1e-5 J/bar^2 in dvdp.
PMV = {
    "SiO2": (2.690, 0.0, -1.89e-05),
    "TiO2": (2.316, 7.24e-04, -2.31e-05),
    "Al2O3": (3.711, 2.62e-04, -2.26e-05),
    "Fe2O3": (4.213, 9.09e-04, -2.53e-05),
    "FeO": (1.365, 2.92e-04, -0.45e-05),
    "MgO": (1.145, 2.62e-04, 0.27e-05),
    "CaO": (1.657, 2.92e-04, 0.34e-05),
    "Na2O": (2.878, 7.41e-04, -2.40e-05),
    "K2O": (4.584, 11.91e-04, -6.75e-05),
}
# Oxides those tables do not cover stand in as a chemically close one (an
# estimate, as in the oxide table, which gives Cr2O3 the values of Al2O3 and
# MnO those of FeO).
PMV_STAND_IN = {"Cr2O3": "Al2O3", "MnO": "FeO", "NiO": "FeO", "CoO": "FeO"}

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

# Fusion of the crystal: melting point (K) and its uncertainty, enthalpy of
# fusion (J) and its uncertainty, the temperature it was measured at, and the
# source.
FUSION = {
    "Al2O3": dict(tfus=2327.0, dtfus=6.0, dh=111100.0, ddh=5000.0, tdh=2327.0,
                  source="melting point and enthalpy of fusion of corundum, 111.1 kJ/mol, of the JANAF tables "
                         "(Chase 1998, J. Phys. Chem. Ref. Data Monograph 9; cited from memory, +-6 K, +-5 kJ/mol)"),
    "CaSiO3": dict(tfus=1817.0, dtfus=5.0, dh=57300.0, ddh=2900.0, tdh=1817.0,
                   source="congruent melting point of pseudowollastonite and its calorimetric enthalpy of fusion, "
                          "57.3 +- 2.9 kJ/mol, as reviewed by Richet and Bottinga (1986, Rev. Geophys. 24, 1-25) "
                          "(cited from memory)"),
    "Fe2SiO4": dict(tfus=1490.0, dtfus=5.0, dh=89251.0, ddh=1100.0, tdh=1490.0,
                    source="fusion of fayalite, Stebbins and Carmichael (1984) Am. Mineral. 69, 292-297 "
                           "(dHfus 89.3 +- 1.1 kJ/mol), the fusion data the model gives its own fayalite liquid species"),
    "Mg2SiO4": dict(tfus=2163.0, dtfus=20.0, dh=142000.0, ddh=14000.0, tdh=2174.0,
                    source="melting point of forsterite, Bowen and Andersen (1914) Am. J. Sci. 37, 487-500; "
                           "dHfus 142 +- 14 kJ/mol at 2174 K, Richet, Leclerc and Benoist (1993) Geophys. Res. "
                           "Lett. 20, 1675-1678"),
    "Na2SiO3": dict(tfus=1361.0, dtfus=3.0, dh=52200.0, ddh=1500.0, tdh=1361.0,
                    source="melting point of sodium metasilicate and its calorimetric enthalpy of fusion, "
                           "52.2 kJ/mol, as reviewed by Richet and Bottinga (1986, Rev. Geophys. 24, 1-25) "
                           "(cited from memory, +-1.5 kJ/mol)"),
    "TiO2": dict(tfus=2130.0, dtfus=20.0, dh=66944.0, ddh=10000.0, tdh=2130.0,
                 source="melting point of rutile and enthalpy of fusion 66.9 kJ/mol of the JANAF tables (Chase 1998), "
                        "an estimate of that compilation, not a calorimetric value (cited from memory, +-20 K, "
                        "+-10 kJ/mol)"),
}

# The sodium metasilicate crystal, which neither data file holds: h and s of
# the JANAF tables (Chase 1998; the NBS tables give h -1554.9 kJ/mol), cited
# from memory; heat capacity estimated by the reaction below.
NA2SIO3_H, NA2SIO3_S = -1561430.0, 113.85


def B(name, commented=False):
    return berman_ref(berman_entry(name, commented))


def liquid_cp(comp):
    return sum(n * OX[o][6] for o, n in COMPONENTS[comp].items())


def oxide_table_volume(o, T=1673.0):
    """v, dvdt of the oxide table and dvdp from its sound speed, for an oxide
    that the published tables lack (P2O5)."""
    mw, V, A, c, _, _, cp, _ = OX[o]
    alpha = A / V
    return V, A, -V * V * (1000 / (mw * c * c) + T * alpha * alpha / cp)


def published_volume(comp):
    """v, dvdt, dvdp from the partial molar volumes of PMV; the second member
    tells whether a stand-in oxide was needed. P2O5, which those tables lack,
    takes the oxide table's own values (oxide_table_volume)."""
    v = [0.0, 0.0, 0.0]
    stand_in = False
    for o, n in COMPONENTS[comp].items():
        src = PMV_STAND_IN.get(o, o)
        stand_in |= src != o
        values = oxide_table_volume(o) if o == "P2O5" else PMV[src]
        for i in range(3):
            v[i] += n * values[i]
    return v, stand_in


def sound_speed_volume(comp, T=1673.0):
    """v, dvdt, dvdp, d2vdtdp, d2vdp2 from the oxide table's volumes and sound speeds."""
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


def liquid_eos(comp, tfus, sfus):
    (v, dvdt, dvdp), _ = published_volume(comp)
    _, _, _, d2vdtdp, d2vdp2 = sound_speed_volume(comp)
    return {"v": v, "dvdt": dvdt, "dvdp": dvdp, "d2vdtdp": d2vdtdp, "d2vdp2": d2vdp2,
            "tfus": tfus, "sfus": sfus, "cp": liquid_cp(comp)}


def fusion(comp):
    f = FUSION[comp]
    return f["tfus"], f["dh"] / f["tdh"]


def fusion_accuracy(comp, T=1500.0):
    """Uncertainty (J) of the liquid's G at T from those of the enthalpy and
    temperature of fusion: dH |1 - T/tfus| + sfus dtfus."""
    f = FUSION[comp]
    return f["ddh"] * abs(1 - T / f["tfus"]) + f["dh"] / f["tdh"] * f["dtfus"]


def na2sio3_crystal():
    """Sodium metasilicate: h, s as cited; heat capacity as 2 jadeite - corundum
    - 3 coesite (Berman), whose spread against 2 nepheline - corundum - coesite
    (nepheline's own transition left out) is the estimate's uncertainty."""
    jd, cor, coe = B("JADEITE"), B("CORUNDUM"), B("COESITE")
    ne = dict(B("NEPHELINE"), tTrans=0.0, deltaHTrans=0.0, l1=0.0, l2=0.0)
    r = combine([(2, jd), (-1, cor), (-3, coe)])
    alt = combine([(2, ne), (-1, cor), (-1, coe)])
    r.update(h=NA2SIO3_H, s=NA2SIO3_S, v=0.0, vCoef1=0.0, vCoef2=0.0, vCoef3=0.0, vCoef4=0.0)
    alt.update(h=NA2SIO3_H, s=NA2SIO3_S)
    tf = FUSION["Na2SiO3"]["tfus"]
    h1, s1, _ = berman_1bar(r, tf)
    h2, s2, _ = berman_1bar(alt, tf)
    spread = abs((h1 - tf * s1) - (h2 - tf * s2))
    return r, spread


def model_liquid_g(solid, tf, sf, cp, T):
    hs, ss, _ = berman_1bar(solid, tf)
    H = hs + tf * sf + cp * (T - tf)
    S = ss + sf + cp * math.log(T / tf)
    return H - T * S


if __name__ == "__main__":
    print("== checks against the quoted rows")
    for comp, q in QUOTED.items():
        (v, dvdt, dvdp), _ = published_volume(comp)
        s = sound_speed_volume(comp)
        print(f"{comp}: cp {liquid_cp(comp):.2f} ({q[7]}); v {v:.5g} ({q[0]}), dvdt {dvdt:.5g} ({q[1]}), "
              f"dvdp {dvdp:.5g} ({q[2]}); sound-speed d2vdtdp {s[3]:.3g} ({q[3]}), d2vdp2 {s[4]:.3g} ({q[4]})")
    print("== derived rows")
    for comp in ("Al2O3", "CaSiO3", "Fe2SiO4", "Mg2SiO4", "Na2SiO3", "TiO2"):
        tf, sf = fusion(comp)
        print(f"{comp}: tfus {tf} sfus {sf:.4f}; +-{fusion_accuracy(comp) / 1000:.1f} kJ in G at 1500 K; ",
              {k: "%.6g" % x for k, x in liquid_eos(comp, tf, sf).items()})
    r, spread = na2sio3_crystal()
    print(f"Na2SiO3 crystal: k0..k3 {r['k0']:.6g} {r['k1']:.6g} {r['k2']:.6g} {r['k3']:.6g}; "
          f"G at tfus differs by {spread / 1000:.1f} kJ between the two reactions")
