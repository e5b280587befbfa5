// The four solid-phase tables: row layout (phases, end members, formulas,
// default inclusion, phase-model tag) and their assembly with the calibration
// data of core/calibration_solids.cpp.
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/calibration.h"
#include "core/tables.h"

namespace orv {

namespace {

// Builds the solid tables during static initialization and lets phase models attach to them
// afterwards. Groups of row specs are strung into one layout per table, and the assembler turns
// each spec into the table row at the same position, looking up reference data for rows without a
// model tag. Row order carries meaning: an end member belongs to the nearest phase row above it.
// Models register by tag, which reaches the matching rows of all four tables at once. Registration
// has to follow assembly, because assembly resets every row it fills.
struct RowSpec {
  const char* label;
  int type;
  // Empty for a solution phase, but not null: derive() reads the first character and leaves the
  // molecular weight at 0 when the text is empty.
  const char* formula;
  // Start value for both auxFlag and included of the table row; 0 starts the phase suppressed.
  int included;
  const char* tag;  // phase model of a solution phase row
  PhaseRole role;   // of a pure phase; a solution phase's model registers its own
};

// The non-null tag marks the row as a solution: assembly skips the calibration lookup for it, and
// registration finds it by this text.
constexpr RowSpec solution(const char* label, const char* tag, int included = 1) {
  return {label, ROW_PHASE, "", included, tag, ROLE_NONE};
}
constexpr RowSpec member(const char* label, const char* formula) {
  return {label, ROW_ENDMEMBER, formula, 1, nullptr, ROLE_NONE};
}
constexpr RowSpec pure(const char* label, const char* formula, int included = 1, PhaseRole role = ROLE_NONE) {
  return {label, ROW_PHASE, formula, included, nullptr, role};
}

using Rows = std::span<const RowSpec>;

constexpr RowSpec olivine[] = {
    solution("olivine", "Olv"),         member("tephroite", "Mn2SiO4"),
    member("fayalite", "Fe2SiO4"),      member("co-olivine", "Co2SiO4"),
    member("ni-olivine", "Ni2SiO4"),    member("monticellite", "CaMgSiO4"),
    member("forsterite", "Mg2SiO4"),
};
// The same mineral is also an olivine end member. The two rows stay distinct in the calibration
// lookup, which is keyed by phase and label: fayalite/fayalite here, olivine/fayalite there.
constexpr RowSpec fayalitePure[] = {pure("fayalite", "Fe2SiO4", 0)};
constexpr RowSpec sphene[] = {pure("sphene", "CaTiSiO5")};
constexpr RowSpec garnet[] = {
    solution("garnet", "Grn"),
    member("almandine", "Fe3Al2Si3O12"),
    member("grossular", "Ca3Al2Si3O12"),
    member("pyrope", "Mg3Al2Si3O12"),
};
constexpr RowSpec melilite[] = {
    solution("melilite", "Mel"),          member("akermanite", "Ca2MgSi2O7"),
    member("gehlenite", "Ca2Al2SiO7"),    member("iron-akermanite", "Ca2FeSi2O7"),
    member("soda-melilite", "Na2Si3O7"),
};
// The header row stands alone so that the shared member group can follow it in the layout, and
// again follow clinopyroxene. A header and its members must stay adjacent there.
constexpr RowSpec orthopyroxene[] = {solution("orthopyroxene", "Opx")};
constexpr RowSpec clinopyroxene[] = {solution("clinopyroxene", "Cpx")};
// Both pyroxenes have the same end members.
constexpr RowSpec pyroxeneMembers[] = {
    member("diopside", "CaMgSi2O6"),
    member("clinoenstatite", "Mg2Si2O6"),
    member("hedenbergite", "CaFeSi2O6"),
    member("alumino-buffonite", "CaTi0.5Mg0.5AlSiO6"),
    member("buffonite", "CaTi0.5Mg0.5FeSiO6"),
    member("essenite", "CaFeAlSiO6"),
    member("jadeite", "NaAlSi2O6"),
};
// A pure phase without published data starts suppressed (docs/calibration.md):
// its Gibbs energy of 0 would decide nothing but could make it stable against
// a liquid component that has none either.
constexpr RowSpec aegirineAenigmatite[] = {
    pure("aegirine", "NaFeSi2O6", 0),
    pure("aenigmatite", "Na2Fe5TiSi6O20", 0),
};
// Phase and first member share a name. Only the member row has a null tag, so only it looks up
// data under cummingtonite/cummingtonite.
constexpr RowSpec cummingtonite[] = {
    solution("cummingtonite", "Cum"),
    member("cummingtonite", "Mg7Si8O22(OH)2"),
    member("grunerite", "Fe7Si8O22(OH)2"),
};
constexpr RowSpec clinoamphibole[] = {
    solution("clinoamphibole", "Cph"),
    member("cummingtonite", "Mg7Si8O22(OH)2"),
    member("grunerite", "Fe7Si8O22(OH)2"),
    member("tremolite", "Ca2Mg5Si8O22(OH)2"),
};
constexpr RowSpec orthoamphibole[] = {
    solution("orthoamphibole", "Oph"),
    member("cummingtonite", "Mg7Si8O22(OH)2"),
    member("grunerite", "Fe7Si8O22(OH)2"),
    member("tremolite", "Ca2Mg5Si8O22(OH)2"),
};
constexpr RowSpec hornblende[] = {
    solution("hornblende", "Hrn"),
    member("pargasite", "NaCa2Mg4AlAl2Si6O22(OH)2"),
    member("ferropargasite", "NaCa2Fe4AlAl2Si6O22(OH)2"),
    member("magnesiohastingsite", "NaCa2Mg4FeAl2Si6O22(OH)2"),
};
// Muscovite is a phase row of its own, so it ends biotite's run of members: derive() counts na = 2
// and nr = 1 for biotite, and na = 1 and nr = 0 for muscovite.
constexpr RowSpec biotiteMuscovite[] = {
    solution("biotite", "Bio"),
    member("annite", "KFe3Si3AlO10(OH)2"),
    member("phlogopite", "KMg3Si3AlO10(OH)2"),
    pure("muscovite", "KAl2Si3AlO10(OH)2"),
};
// Both feldspars list the same three members. Each is looked up under its own phase, so albite of
// alkali-feldspar and albite of plagioclase can carry different reference data.
constexpr RowSpec feldspars[] = {
    solution("alkali-feldspar", "Fld"),    member("albite", "NaAlSi3O8"),
    member("anorthite", "CaAl2Si2O8"),  member("sanidine", "KAlSi3O8"),
    solution("plagioclase", "Plg"),     member("albite", "NaAlSi3O8"),
    member("anorthite", "CaAl2Si2O8"),  member("sanidine", "KAlSi3O8"),
};
constexpr RowSpec silica[] = {
    pure("quartz", "SiO2", 1, ROLE_QUARTZ),
    pure("tridymite", "SiO2"),
    pure("cristobalite", "SiO2"),
};
constexpr RowSpec feldspathoids[] = {
    solution("nepheline", "Nph"),           member("na-nepheline", "Na4Al4Si4O16"),
    member("k-nepheline", "K4Al4Si4O16"),   member("vc-nepheline", "Na3Al3Si5O16"),
    member("ca-nepheline", "CaNa2Al4Si4O16"),
    solution("kalsilite", "Kal"),           member("na-nepheline", "Na4Al4Si4O16"),
    member("k-nepheline", "K4Al4Si4O16"),   member("vc-nepheline", "Na3Al3Si5O16"),
    member("ca-nepheline", "CaNa2Al4Si4O16"),
    solution("leucite", "Leu"),             member("leucite", "KAlSi2O6"),
    member("analcime", "NaAlSi2O5(OH)2"),   member("na-leucite", "NaAlSi2O6"),
};
constexpr RowSpec corundum[] = {pure("corundum", "Al2O3")};
constexpr RowSpec sillimanite[] = {pure("sillimanite", "Al2SiO5")};
constexpr RowSpec rutilePerovskiteSpinel[] = {
    pure("rutile", "TiO2"),           pure("perovskite", "CaTiO3"),
    solution("spinel", "Spn"),        member("chromite", "FeCr2O4"),
    member("hercynite", "FeAl2O4"),   member("magnetite", "Fe3O4"),
    member("spinel", "MgAl2O4"),      member("ulvospinel", "Fe2TiO4"),
};
constexpr RowSpec rhmOxide[] = {
    solution("rhm-oxide", "Vdl"),  member("geikielite", "MgTiO3"), member("hematite", "Fe2O3"),
    member("ilmenite", "FeTiO3"),  member("pyrophanite", "MnTiO3"), member("corundum", "Al2O3"),
};
// The four-end-member rhombohedral oxide of the Vuxora calibration.
constexpr RowSpec rhmOxideVuxora[] = {
    solution("rhm-oxide", "Rhm"), member("geikielite", "MgTiO3"), member("hematite", "Fe2O3"),
    member("ilmenite", "FeTiO3"), member("pyrophanite", "MnTiO3"),
};
constexpr RowSpec orthoOxidePhosphates[] = {
    solution("ortho-oxide", "Oox"),
    member("pseudobrookite", "Fe2TiO5"),
    member("ferropseudobrookite", "FeTi2O5"),
    member("karrooite", "MgTi2O5"),
    pure("whitlockite", "Ca3(PO4)2", 1, ROLE_WHITLOCKITE),
    // Apatite has data, but a run started from the subsolidus norm of a wet
    // basalt above its solidus keeps the apatite it forms among the solids
    // and ends 1.6 kJ above the run from the liquid (docs/calibration.md):
    // it starts suppressed, and whitlockite, whose liquid row is anchored to
    // apatite's published saturation, stands for the phosphates.
    pure("apatite", "Ca5(PO4)3OH", 0),
};
constexpr RowSpec fluidPure[] = {pure("fluid", "H2O", 1, ROLE_FLUID)};
constexpr RowSpec fluidSolution[] = {
    solution("fluid", "Flu"),
    member("h2oduan", "H2O"),
    member("co2duan", "CO2"),
};
constexpr RowSpec alloys[] = {
    solution("alloy-solid", "AlS"),  member("Fe-metal", "Fe"),  member("Ni-metal", "Ni"),
    solution("alloy-liquid", "AlL"), member("Fe-liquid", "Fe"), member("Ni-liquid", "Ni"),
};
constexpr RowSpec limePericlase[] = {
    pure("lime", "CaO", 0),
    pure("periclase", "MgO", 0),
};
constexpr RowSpec carbonatesCarbon[] = {
    pure("calcite", "CaCO3"),          pure("aragonite", "CaCO3"),
    pure("magnesite", "MgCO3"),        pure("siderite", "FeCO3"),
    pure("dolomite", "CaMg(CO3)2"),    pure("spurrite", "Ca5Si2O8CO3"),
    pure("tilleyite", "Ca5Si2O7(CO3)2"), pure("diamond", "C"),
    pure("graphite", "C"),
};

using Layout = std::vector<Rows>;

// The rows every table shares, from olivine to corundum (Vuxora has no pure fayalite).
Layout sharedHead(bool withPureFayalite) {
  // An empty span adds no rows, so everything after olivine sits one row higher in Vuxora: sphene
  // is row 7 there and row 8 in the other tables. Row numbers therefore can't be carried from one
  // table to another.
  return {olivine,         withPureFayalite ? Rows(fayalitePure) : Rows{},
          sphene,          garnet,
          melilite,        orthopyroxene,
          pyroxeneMembers, clinopyroxene,
          pyroxeneMembers, aegirineAenigmatite,
          cummingtonite,   clinoamphibole,
          orthoamphibole,  hornblende,
          biotiteMuscovite, feldspars,
          silica,          feldspathoids,
          corundum};
}

// The layout holds views, not copies, of the row groups. This works because the groups are
// namespace-scope arrays that live as long as the program.
Layout withTail(Layout head, std::initializer_list<Rows> tail) {
  head.insert(head.end(), tail);
  return head;
}

// The only layout with both fluid forms: the pure H2O row and the H2O-CO2 solution, two separate
// phase rows labelled "fluid".
const Layout yrvaneLayout =
    withTail(sharedHead(true), {sillimanite, rutilePerovskiteSpinel, rhmOxide, orthoOxidePhosphates, fluidPure,
                                fluidSolution, alloys, limePericlase, carbonatesCarbon});
const Layout zarvoLayout = withTail(
    sharedHead(true), {sillimanite, rutilePerovskiteSpinel, rhmOxide, orthoOxidePhosphates, fluidPure, alloys});
const Layout zarvoFluidLayout =
    withTail(sharedHead(true), {sillimanite, rutilePerovskiteSpinel, rhmOxide, orthoOxidePhosphates,
                                fluidSolution, alloys, carbonatesCarbon});
const Layout vuxoraLayout =
    withTail(sharedHead(false), {rutilePerovskiteSpinel, rhmOxideVuxora, orthoOxidePhosphates, fluidPure, alloys});

struct SolidTableDef {
  const char* name;
  SolidTableEntry* rows;
  // Capacity of the table, which is declared independently of the layout's length.
  int count;
  unsigned tableBit;
  // A reference, so the layouts have to be defined above the definitions that bind to them and be
  // constructed before assembly walks them.
  const Layout& layout;
};

// The order here fixes the table index used by assembledRowCounts and solidTableLayoutRows: 0
// zarvo, 1 vuxora, 2 zarvo with fluid, 3 yrvane.
const SolidTableDef solidTableDefs[] = {
    {"zarvoSolids", zarvoSolids, zarvoNpc, TABLE_ZARVO, zarvoLayout},
    {"vuxoraSolids", vuxoraSolids, vuxoraNpc, TABLE_VUXORA, vuxoraLayout},
    {"zarvoFluidSolids", zarvoFluidSolids, zarvoFluidNpc, TABLE_ZARVO_FLUID, zarvoFluidLayout},
    {"yrvaneSolids", yrvaneSolids, yrvaneNpc, TABLE_YRVANE, yrvaneLayout},
};

// Fills one table from its layout; returns the number of rows the layout has,
// so a layout that does not fit its table is caught by the table tests.
int assembleSolidTable(const SolidTableDef& def) {
  int row = 0;
  // Label of the latest phase row, kept across groups because a phase and its members may come
  // from different groups, as with the pyroxenes.
  const char* phase = "";
  for (const Rows& group : def.layout) {
    for (const RowSpec& spec : group) {
      // Rows beyond the table's capacity are counted but not written, so an oversized layout shows
      // up in the return value without overrunning the array.
      if (row < def.count) {
        SolidTableEntry& e = def.rows[row];
        e = SolidTableEntry{};
        e.label = spec.label;
        e.type = spec.type;
        e.formula = spec.formula;
        e.auxFlag = spec.included;
        e.included = spec.included;
        e.tag = spec.tag;
        e.traits.role = spec.role;
        // Set before the lookup, so a pure phase is searched with its own label as both phase and
        // row name.
        if (spec.type == ROW_PHASE) phase = spec.label;
        if (spec.tag == nullptr) {  // pure phases and end members carry reference data
          // When nothing is found, the reference keeps its default and source stays unset, which
          // is what solidRowsWithoutCalibrationData() looks for.
          if (const SolidCalibration* cal = findSolidCalibration(phase, spec.label, def.tableBit)) {
            e.reference = cal->reference;
            e.source = cal->source;
          }
        }
      }
      ++row;
    }
  }
  return row;
}

int assembledRowCounts[4] = {0, 0, 0, 0};

struct SolidTablesAssembler {
  SolidTablesAssembler() {
    for (int i = 0; i < 4; ++i) assembledRowCounts[i] = assembleSolidTable(solidTableDefs[i]);
  }
};

}  // namespace

// The tables must be defined above assembleAtLoad. Objects in one source file are initialised in
// order of definition, so a table constructed after assembly would lose its rows.
SolidTableEntry zarvoSolids[zarvoNpc];
SolidTableEntry vuxoraSolids[vuxoraNpc];
SolidTableEntry zarvoFluidSolids[zarvoFluidNpc];
SolidTableEntry yrvaneSolids[yrvaneNpc];

namespace {
// Its constructor does the work during static initialization, so findSolidCalibration() must
// already be usable then.
const SolidTablesAssembler assembleAtLoad;
}  // namespace

// Gives the layout's row count, to be compared with the table's capacity; an index outside 0 to 3
// gives 0.
int solidTableLayoutRows(int table) {
  return (table >= 0 && table < 4) ? assembledRowCounts[table] : 0;
}

namespace {

// Returns how many rows were served over all tables. "Olv" is in every layout and gives 4, "Flu"
// is in two and gives 2, and an unknown tag gives 0.
template <class Install>
int forEachRowOfModel(const char* tag, Install install) {
  int served = 0;
  for (const SolidTableDef& def : solidTableDefs) {
    for (int i = 0; i < def.count; ++i) {
      SolidTableEntry& e = def.rows[i];
      // Pure phases and end members have a null tag, which must be ruled out before strcmp.
      if (e.tag != nullptr && std::strcmp(e.tag, tag) == 0) {
        install(e);
        ++served;
      }
    }
  }
  return served;
}

}  // namespace

// Replaces the traits as a whole, including the role that assembly set to ROLE_NONE for solution
// rows. A result of 0 means no row carries the tag.
int registerSolidPhaseModel(const char* tag, const SolidPhaseOps& ops, const SolidPhaseTraits& traits) {
  return forEachRowOfModel(tag, [&](SolidTableEntry& e) {
    e.ops = ops;
    e.traits = traits;
  });
}

// Replaces the functions only and leaves the traits as they are, whether from assembly or from an
// earlier registerSolidPhaseModel().
int registerSolidPhaseOps(const char* tag, const SolidPhaseOps& ops) {
  return forEachRowOfModel(tag, [&](SolidTableEntry& e) { e.ops = ops; });
}

std::vector<std::string> solidRowsWithoutCalibrationData() {
  std::vector<std::string> missing;
  for (const SolidTableDef& def : solidTableDefs) {
    for (int i = 0; i < def.count; ++i) {
      const SolidTableEntry& e = def.rows[i];
      // Solution rows are passed over because no data is ever looked up for them. An entry reads
      // like "zarvoSolids: 1 tephroite", with the row number counted from 0.
      if (e.tag == nullptr && e.source == nullptr) {
        missing.push_back(std::string(def.name) + ": " + std::to_string(i) + " " + e.label);
      }
    }
  }
  return missing;
}

}  // namespace orv
