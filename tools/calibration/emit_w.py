"""Prints the regular-solution interaction tables (zarvoModelParameters and
vuxoraModelParameters, 171 pair rows each) as C++ rows.

Mode 1: each pair enthalpy is the one of the same pair in the published pair
list of the CO2-bearing (Velquarine 1.1.0) calibration, whose pairs of these 19
components equal the mode-1 values wherever both are known (W(SiO2, TiO2),
W(SiO2, H2O), W(Na2SiO3, H2O)). Mode 2: the two known pairs; every other pair 0.

Usage: python3 emit_w.py
"""
import sys

MODE1 = ["SiO2", "TiO2", "Al2O3", "Fe2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2",
         "CoSi0.5O2", "CaSiO3", "Na2SiO3", "KAlSiO4", "Ca3(PO4)2", "CO2", "SO3", "Cl2O-1", "F2O-1", "H2O"]
MODE2 = ["Si4O8", "TiO2", "Al4O6", "Fe2O3", "MgCr2O4", "Fe2SiO4", "MnSi0.5O2", "Mg2SiO4", "NiSi0.5O2",
         "CoSi0.5O2", "Ca2Si2O6", "NaSi0.5O1.5", "KAlSiO4", "Ca3(PO4)2", "CO2", "SO3", "Cl2O-1", "F2O-1", "H2O"]

# Pair enthalpies (J) of the CO2-bearing calibration, by the earlier component of each pair.
PAIRS = """
SiO2: TiO2 26266.7; Al2O3 -39120.0; Fe2O3 8110.3; MgCr2O4 27886.3; Fe2SiO4 23660.9; MnSi0.5O2 18393.9; Mg2SiO4 3421.0; NiSi0.5O2 25197.4; CoSi0.5O2 14802.8; CaSiO3 -863.7; Na2SiO3 -99039.0; KAlSiO4 -33921.7; Ca3(PO4)2 61891.6; H2O 30967.3; CaCO3 63281.2
TiO2: Al2O3 -29449.8; Fe2O3 -84756.9; MgCr2O4 -72303.4; Fe2SiO4 5209.1; MnSi0.5O2 -16123.5; Mg2SiO4 -4178.3; NiSi0.5O2 3614.8; CoSi0.5O2 -1640.0; CaSiO3 -35372.5; Na2SiO3 -15415.6; KAlSiO4 -48094.6; Ca3(PO4)2 25938.8; CO2 -19265.7; H2O 81879.1; CaCO3 -79202.7
Al2O3: Fe2O3 -17089.4; MgCr2O4 -31770.3; Fe2SiO4 -30509.0; MnSi0.5O2 -53874.9; Mg2SiO4 -32880.3; NiSi0.5O2 2985.2; CoSi0.5O2 -2677.4; CaSiO3 -57917.9; Na2SiO3 -130785.0; KAlSiO4 -25859.2; Ca3(PO4)2 52220.8; H2O -16098.1; CaCO3 46716.1
Fe2O3: MgCr2O4 21605.9; Fe2SiO4 -179064.9; MnSi0.5O2 3907.9; Mg2SiO4 -71518.6; NiSi0.5O2 408.7; CoSi0.5O2 -223.7; CaSiO3 12076.6; Na2SiO3 -149662.2; KAlSiO4 57555.9; Ca3(PO4)2 -4213.9; CO2 -3186.9; H2O 31405.5; CaCO3 65508.7
MgCr2O4: Fe2SiO4 -82971.8; MnSi0.5O2 182.4; Mg2SiO4 46049.2; NiSi0.5O2 -266.0; CoSi0.5O2 -384.0; CaSiO3 30704.7; Na2SiO3 113646.0; KAlSiO4 75709.1; Ca3(PO4)2 5341.8
Fe2SiO4: MnSi0.5O2 -6823.9; Mg2SiO4 -37256.7; NiSi0.5O2 -17019.8; CoSi0.5O2 -11746.3; CaSiO3 -12970.8; Na2SiO3 -90533.8; KAlSiO4 23649.4; Ca3(PO4)2 87410.3; CO2 -32464.5; H2O 28873.6; CaCO3 -72996.8
MnSi0.5O2: Mg2SiO4 -13040.1; NiSi0.5O2 785.8; CoSi0.5O2 -50.6; CaSiO3 2934.6; Na2SiO3 -15780.8; KAlSiO4 23727.4
Mg2SiO4: NiSi0.5O2 -21175.5; CoSi0.5O2 -14994.9; CaSiO3 -31731.9; Na2SiO3 -41876.9; KAlSiO4 22323.1; Ca3(PO4)2 -23208.8; CO2 -40853.6; H2O 35633.7; CaCO3 -24872.6
NiSi0.5O2: CoSi0.5O2 258.9; CaSiO3 7027.5; Na2SiO3 -3647.8; KAlSiO4 4261.4
CoSi0.5O2: CaSiO3 -26685.7; Na2SiO3 531.2; KAlSiO4 265.7
CaSiO3: Na2SiO3 -13247.1; KAlSiO4 17111.1; Ca3(PO4)2 37070.3; CO2 30012.5; H2O 20374.6; CaCO3 37534.1
Na2SiO3: KAlSiO4 6522.8; Ca3(PO4)2 15571.9; H2O -96937.6; CaCO3 -311011.3
KAlSiO4: Ca3(PO4)2 17100.6; H2O 10374.2; CaCO3 -27865.0
Ca3(PO4)2: CO2 -3472.8; H2O 43451.3; CaCO3 2011.9
CO2: H2O 23255.4
H2O: CaCO3 7873.0
"""


def pair_table():
    w = {}
    for line in PAIRS.strip().splitlines():
        first, rest = line.split(": ", 1)
        for item in rest.split("; "):
            other, value = item.rsplit(" ", 1)
            w[frozenset((first, other))] = float(value)
    return w


def rows(names, values):
    out = []
    for i in range(19):
        for j in range(i + 1, 19):
            out.append((f"W({names[j]:<10},{names[i]:<10})", values.get((i, j), 0.0)))
    return out


if __name__ == "__main__":
    w = pair_table()
    m1 = {}
    for i in range(19):
        for j in range(i + 1, 19):
            v = w.get(frozenset((MODE1[i], MODE1[j])), 0.0)
            if v:
                m1[(i, j)] = v
    print(f"// {len(m1)} non-zero pairs among the 19 components; {len(w)} in the list with CaCO3", file=sys.stderr)
    which = sys.argv[1] if len(sys.argv) > 1 else "1"
    if which == "1":
        table = rows(MODE1, m1)
    else:
        table = rows(MODE2, {(0, 1): 15094.7, (0, 2): -296975.2})
    for k, (label, h) in enumerate(table):
        print(f'    {{"{label}", {h!r}, 0.0, 0.0, 0, 0, 0}},  // {k}')
