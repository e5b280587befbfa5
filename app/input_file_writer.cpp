/*
 * Turns the state and the title into keyword lines, in the order title, composition, path, oxygen
 * buffer, suppressions, modes and assimilant. The three switches select whole blocks, and
 * pathValues also decides whether the stored path or the current point is written. The state is
 * only read here. Opening with "w" empties a file of that name at once, so the argument and state
 * checks come first. The result is 0 only after the flush and the close have both succeeded.
 */
#include "app/input_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/mode.h"
#include "core/state.h"
#include "core/tables.h"

namespace orv {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// The reader's word for a buffer code. The fixed QFM codes are written as the
// QFM offsets the reader knows, which give the same fO2.
const char* bufferWord(int code) {
  switch (code) {
    case FO2_ABSOLUTE: return "Absolute";
    case FO2_NONE: return "None";
    case FO2_HM: return "HM";
    case FO2_NNO: return "NNO";
    case FO2_QFM: return "FMQ";
    case FO2_COH: return "COH";
    case FO2_IW: return "IW";
    case FO2_QFM_P3: return "+3FMQ";
    case FO2_QFM_P2: return "+2FMQ";
    case FO2_QFM_P1: return "+1FMQ";
    case FO2_QFM_M1: return "-1FMQ";
    case FO2_QFM_M2: return "-2FMQ";
    case FO2_QFM_M3: return "-3FMQ";
    case FO2_QFM_M4: return "-4FMQ";
    case FO2_QFM_M5: return "-5FMQ";
    case FO2_QFM_M6: return "-6FMQ";
    case FO2_QFM_M7: return "-7FMQ";
    case FO2_QFM_M8: return "-8FMQ";
    case FO2_QFM_M9: return "-9FMQ";
    case FO2_QFM_P05: return "+0.5FMQ";
    case FO2_QFM_P15: return "+1.5FMQ";
    default: return "None";
  }
}

// Writes one line per value of a slot. The stored count and the length of the list both bound the
// loop, and a slot beyond either array writes nothing.
void writeValues(std::FILE* f, const char* label, const DoubleRows& lists, const std::vector<int>& counts, int slot) {
  if (idx(slot) >= counts.size() || idx(slot) >= lists.size()) return;
  for (int k = 0; k < counts[idx(slot)] && idx(k) < lists[idx(slot)].size(); ++k)
    std::fprintf(f, "Assimilant: %s %.2f\n", label, lists[idx(slot)][idx(k)]);
}

}  // namespace

int putInputDataToFile(const char* fileName, int pathValues, int suppressions, int assimilantLines) {
  const TovrinState* s = tovrinState;
  if (fileName == nullptr || *fileName == '\0') {
    std::printf("Error in TOVRIN file output procedure. Cannot open file: no file specified!\n");
    return 1;
  }
  // Tested before the open, since opening for writing would already have emptied an existing file.
  if (s == nullptr) return 1;
  std::FILE* f = std::fopen(fileName, "w");
  if (f == nullptr) {
    std::printf("Error in TOVRIN file output procedure. Cannot open file: %s: %s\n", fileName, std::strerror(errno));
    return 1;
  }

  // The reader refuses a title line without a word.
  std::fprintf(f, "Title: %s\n", tovrinInputData.title.empty() ? "Dummy Title" : tovrinInputData.title.c_str());

  // Zero entries get no line. The others are written as the stored amount times mw: 0.5 with an mw
  // of 60 becomes 30.0000.
  for (int i = 0; i < nc; ++i)
    if (s->bulkComp[idx(i)] != 0.0)
      std::fprintf(f, "Initial Composition: %s %.4f\n", bulkSystem[i].label, s->bulkComp[idx(i)] * bulkSystem[i].mw);

  if (pathValues) {
    std::fprintf(f, "Initial Temperature: %.2f\n", s->tStart);
    std::fprintf(f, "Final Temperature: %.2f\n", s->tStop);
    std::fprintf(f, "Initial Pressure: %.2f\n", s->pStart);
    std::fprintf(f, "Final Pressure: %.2f\n", s->pStop);
    if (s->isenthalpic) {
      std::fprintf(f, "Increment Pressure: %.2f\n", s->pInc);
      std::fprintf(f, "Increment Enthalpy: %.2f\n", s->hInc);
      std::fprintf(f, "dp/dH: %.2f\n", s->dPdH);
    } else if (s->isentropic) {
      std::fprintf(f, "Increment Pressure: %.2f\n", s->pInc);
      std::fprintf(f, "Increment Entropy: %.2f\n", s->sInc);
      std::fprintf(f, "dp/dS: %.2f\n", s->dPdS);
    } else {
      std::fprintf(f, "Increment Temperature: %.2f\n", s->tInc);
      if (s->isochoric) {
        std::fprintf(f, "Increment Volume: %.2f\n", s->vInc);
        std::fprintf(f, "dt/dV: %.2f\n", s->dTdV);
      } else {
        std::fprintf(f, "Increment Pressure: %.2f\n", s->pInc);
        std::fprintf(f, "dp/dt: %.2f\n", s->dPdT);
      }
    }
  } else {
    // The temperature is stored 273.15 higher than it is written: 1473.15 becomes 1200.00. Equal
    // start and final values with zero increments describe the single current point.
    std::fprintf(f, "Initial Temperature: %.2f\n", s->T - 273.15);
    std::fprintf(f, "Final Temperature: %.2f\n", s->T - 273.15);
    std::fprintf(f, "Initial Pressure: %.2f\n", s->P);
    std::fprintf(f, "Final Pressure: %.2f\n", s->P);
    std::fprintf(f, "Increment Temperature: 0.00\n");
    std::fprintf(f, "Increment Pressure: 0.00\n");
    std::fprintf(f, "dp/dt: 0.00\n");
  }

  std::fprintf(f, "log fo2 Path: %s\n", bufferWord(s->fo2Path));

  if (suppressions) {
    int k = 0;
    // k counts phase rows only, because solidsAllowed has one entry per phase while j runs over
    // all rows. With rows phase, component, component, phase, the last has j = 3 but k = 1, so
    // other rows must be skipped before k advances.
    for (int j = 0; j < npc; ++j) {
      if (solids[j].type != ROW_PHASE) continue;
      if (idx(k) < s->solidsAllowed.size() && s->solidsAllowed[idx(k)] == 0)
        std::fprintf(f, "Suppress: %s\n", solids[j].label);
      ++k;
    }
  }

  if (pathValues) {
    if (s->fracSolids) std::fprintf(f, "Mode: Fractionate Solids\n");
    if (s->fracLiquids) std::fprintf(f, "Mode: Fractionate Liquids\n");
    if (s->fracFluids) std::fprintf(f, "Mode: Fractionate Fluids\n");
    if (s->liquidsAllowed >= 2) std::fprintf(f, "Mode: Multiple Liquids\n");
    // That line allows any number: a limit below it is its own line.
    if (s->liquidsAllowed >= 2 && s->liquidsAllowed < nlc) std::fprintf(f, "Limit number: liquid %d\n", s->liquidsAllowed);
    if (s->isenthalpic) std::fprintf(f, "Mode: Isenthalpic\n");
    if (s->isentropic) std::fprintf(f, "Mode: Isentropic\n");
    if (s->isochoric) std::fprintf(f, "Mode: Isochoric\n");
  }

  // 0 increments (all at once) is a setting of its own and is kept too.
  if (assimilantLines && s->assimilantMass > 0.0 && s->assimilantT > 0.0 && s->assimilantSteps >= 0) {
    std::fprintf(f, "Assimilant: Temperature %.2f\n", s->assimilantT);
    std::fprintf(f, "Assimilant: Mass %.2f\n", s->assimilantMass);
    std::fprintf(f, "Assimilant: Increments %d\n", s->assimilantSteps);
    std::fprintf(f, "Assimilant: Liquid Mass %.2f\n", s->assimilantLiquidMass);
    if (s->assimilantUnits == 0)
      std::fprintf(f, "Assimilant: Units Vol %%\n");
    else if (s->assimilantUnits == 1)
      std::fprintf(f, "Assimilant: Units Wt %%\n");
    // The slots follow one numbering: the first npc belong to the rows of solids, the next nc to
    // bulkSystem, so entry i of the latter is slot npc + i.
    for (int j = 0; j < npc; ++j) writeValues(f, solids[j].label, s->assimilantComp, s->nAssimilantComp, j);
    for (int i = 0; i < nc; ++i) writeValues(f, bulkSystem[i].label, s->assimilantComp, s->nAssimilantComp, npc + i);
  }

  // A description cut short would read back as another problem.
  errno = 0;
  // The text may still sit in the buffer, so a full disk can first show at the flush; ferror also
  // catches an earlier failed write. The error code is saved before fclose can overwrite it.
  bool written = std::fflush(f) == 0 && !std::ferror(f);
  int error = errno;
  // The close runs even after a failed flush, so the handle is released, and the first error code
  // is the one kept.
  if (std::fclose(f) != 0) {
    written = false;
    if (error == 0) error = errno;
  }
  if (!written) {
    // errno was cleared beforehand, so 0 here means that no call gave a reason, and EIO stands in
    // for it.
    std::printf("Error in TOVRIN file output procedure. Cannot write file: %s: %s\n", fileName,
                std::strerror(error != 0 ? error : EIO));
    return 1;
  }
  std::printf("Input description written to file %s.\n", fileName);
  return 0;
}

}  // namespace orv
