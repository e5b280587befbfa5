// The XML sequence file: one "ZARVOoutput" element per completed equilibrium of
// the current system, inside the root element "ZARVOsequence".
#pragma once

#include <string>

namespace orv {

// Non-zero: appends the current system to the document, creating it first
// when none is open (named after the input file, see sequenceFileBase). Zero:
// ends the open document and releases it; a later non-zero call starts a new
// one. Returns its argument.
int putSequenceDataToXmlFile(int flag);

// The stem of the sequence and output file names for an input-file name: the
// name without its last six characters (its extension, by convention), or the
// whole name when those six characters would reach into its directory part or
// leave nothing. Empty for an empty name.
std::string sequenceFileBase(const std::string& inputFile);

}  // namespace orv
