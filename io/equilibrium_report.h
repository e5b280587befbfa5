// The report of one completed equilibrium: "zarvo.out", the liquid table
// "zarvo-liquid.tbl" and one comma-separated table per solid phase.
#pragma once

namespace orv {

// Writes the current state's equilibrium. Returns 1 after a complete report, 0
// when a file could not be opened (the message names it; everything that could
// be written is written). The argument is not used.
int putOutputDataToFile(int unused);

// Points the engine's report hook (putOutputDataToFileHook) at this writer.
void installReportWriter();

const char* read_write_ver();

}  // namespace orv
