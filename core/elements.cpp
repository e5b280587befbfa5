// The element table, indexed by atomic number. Names, symbols and weights are
// kept as the model's conversions were calibrated with them (including the
// historical spellings and the provisional symbols of elements 104 to 106).
#include "core/tables.h"

namespace orv {

// This constant table turns an atomic number into a name, a symbol and an atomic weight, so a
// row's position is its key. Row 0 is a filler of weight 0.0 that keeps position and atomic number
// equal: elements[8] is oxygen at 15.9994. The formula parser compares symbols exactly from row 1
// on, takes the row number as the element and multiplies its weight by the count. A row inserted,
// removed or moved therefore shifts the meaning of later indices and of count arrays built on
// them, and an edited weight changes the molecular weights computed from it.
const ElementEntry elements[kElementCount] = {
    {"dummy", "!", 0.0},  // 0
    {"hydrogen", "H", 1.0079},  // 1
    {"helium", "He", 4.0026},  // 2
    {"lithium", "Li", 6.94},  // 3
    {"beryllium", "Be", 9.01218},  // 4
    {"boron", "B", 10.81},  // 5
    {"carbon", "C", 12.011},  // 6
    {"nitrogen", "N", 14.0067},  // 7
    {"oxygen", "O", 15.9994},  // 8
    {"fluorine", "F", 18.998403},  // 9
    {"neon", "Ne", 20.179},  // 10
    {"sodium", "Na", 22.98977},  // 11
    {"magnesium", "Mg", 24.305},  // 12
    {"aluminum", "Al", 26.98154},  // 13
    {"silicon", "Si", 28.0855},  // 14
    {"phosphorous", "P", 30.97376},  // 15
    {"sulfur", "S", 32.06},  // 16
    {"chlorine", "Cl", 35.453},  // 17
    {"argon", "Ar", 39.948},  // 18
    {"potassium", "K", 39.102},  // 19
    {"calcium", "Ca", 40.08},  // 20
    {"scandium", "Sc", 44.9559},  // 21
    {"titanium", "Ti", 47.9},  // 22
    {"vanadium", "V", 50.9415},  // 23
    {"chromium", "Cr", 51.996},  // 24
    {"manganese", "Mn", 54.938},  // 25
    {"iron", "Fe", 55.847},  // 26
    {"cobalt", "Co", 58.9332},  // 27
    {"nickel", "Ni", 58.71},  // 28
    {"copper", "Cu", 63.546},  // 29
    {"zinc", "Zn", 65.38},  // 30
    {"gallium", "Ga", 69.735},  // 31
    {"germanium", "Ge", 72.59},  // 32
    {"arsenic", "As", 74.9216},  // 33
    {"selenium", "Se", 78.96},  // 34
    {"bromine", "Br", 79.904},  // 35
    {"krypton", "Kr", 83.8},  // 36
    {"rubidium", "Rb", 85.4678},  // 37
    {"strontium", "Sr", 87.62},  // 38
    {"yttrium", "Y", 88.9059},  // 39
    {"zirconium", "Zr", 91.22},  // 40
    {"niobium", "Nb", 92.9064},  // 41
    {"molybdenum", "Mo", 95.94},  // 42
    {"technetium", "Tc", 98.9062},  // 43
    {"ruthenium", "Ru", 101.07},  // 44
    {"rhodium", "Rh", 102.9055},  // 45
    {"palladium", "Pd", 106.4},  // 46
    {"silver", "Ag", 107.868},  // 47
    {"cadmium", "Cd", 112.41},  // 48
    {"indium", "In", 114.82},  // 49
    {"tin", "Sn", 118.69},  // 50
    {"antimony", "Sb", 121.75},  // 51
    {"tellurium", "Te", 127.6},  // 52
    {"iodine", "I", 126.9045},  // 53: standard atomic weight, IUPAC (1981)
    {"xenon", "Xe", 131.3},  // 54
    {"cesium", "Cs", 132.9054},  // 55
    {"barium", "Ba", 137.33},  // 56
    {"lantahnum", "La", 138.9055},  // 57
    {"cerium", "Ce", 140.12},  // 58
    {"praseodymium", "Pr", 140.9077},  // 59
    {"neodymium", "Nd", 144.24},  // 60
    {"promethium", "Pm", 145.0},  // 61
    {"samarium", "Sm", 150.4},  // 62
    {"europium", "Eu", 151.96},  // 63
    {"gadolinium", "Gd", 157.25},  // 64
    {"terbium", "Tb", 158.9254},  // 65
    {"dysprosium", "Dy", 162.5},  // 66
    {"holmium", "Ho", 164.9304},  // 67
    {"erbium", "Er", 167.26},  // 68
    {"thulium", "Tm", 168.9342},  // 69
    {"ytterbium", "Yb", 173.04},  // 70
    {"lutetium", "Lu", 174.967},  // 71
    {"hafnium", "Hf", 178.49},  // 72
    {"tantalum", "Ta", 180.9479},  // 73
    {"tungsten", "W", 183.85},  // 74
    {"rhenium", "Re", 186.207},  // 75
    {"osmium", "Os", 190.2},  // 76
    {"iridium", "Ir", 192.22},  // 77
    {"platinum", "Pt", 195.09},  // 78
    {"gold", "Au", 196.9665},  // 79
    {"mercury", "Hg", 200.59},  // 80
    {"thallium", "Tl", 204.37},  // 81
    {"lead", "Pb", 207.2},  // 82
    {"bismuth", "Bi", 208.9804},  // 83
    {"polonium", "Po", 209.0},  // 84
    {"astatine", "At", 210.0},  // 85
    {"radon", "Rn", 222.0},  // 86
    {"francium", "Fr", 223.0},  // 87
    {"radium", "Ra", 226.0254},  // 88
    {"actinium", "Ac", 227.0},  // 89
    {"thorium", "Th", 232.0381},  // 90
    {"protactinium", "Pa", 231.0359},  // 91
    {"uranium", "U", 238.029},  // 92
    {"neptunium", "Np", 237.0482},  // 93
    {"plutonium", "Pu", 244.0},  // 94
    {"americium", "Am", 243.0},  // 95
    {"curium", "Cm", 247.0},  // 96
    {"berkelium", "Bk", 247.0},  // 97
    {"californium", "Cf", 251.0},  // 98
    {"einsteinium", "Es", 254.0},  // 99
    {"fermium", "Fm", 257.0},  // 100
    {"mendelevium", "Md", 258.0},  // 101
    {"nobelium", "No", 259.0},  // 102
    {"lawrencium", "Lw", 260.0},  // 103
    {"ruferfordium", "Rf", 260.0},  // 104
    {"hahnium", "Ha", 260.0},  // 105
    {"106ium", "ZZ", 263.0},  // 106
};

}  // namespace orv
