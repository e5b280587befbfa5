/*
 * Orventalis as a library: C- and Fortran-callable functions that drive the
 * magma model without the console.
 *
 * Two forms of most functions:
 *
 *  - Fortran-callable forms, all lower case with a trailing underscore
 *    (zarvoprocess_). Every argument is passed by address (int is 32 bits,
 *    double 64); no hidden string lengths are read. Text outputs are slots of
 *    the width the caller gives, NUL-padded; a text as long as the slot or
 *    longer is cut and has no terminator. These forms run unguarded and have
 *    no failure flag: their arrays must hold everything the call writes (the
 *    sizes are given with each function below). A call with a null pointer or
 *    a negative width writes nothing it cannot, says why on standard error and
 *    reports what its outputs allow (a count of 0, status 1000).
 *
 *  - C-callable forms, mixed case (driveZarvoProcess), taking the failure flag
 *    first. The host sets *failure non-zero before the call; the form sets it
 *    to 0 when the call succeeded. A count argument carries the capacity of the
 *    host's arrays in (slots, or rows of the matching numeric arrays) and the
 *    number written out (0 when the call is refused or interrupted before
 *    its result); nothing is written past that capacity, and a result
 *    that does not fit is cut to it with the flag left set. Text slots come
 *    back blank-padded; slots beyond those filled are all NUL bytes. A failed
 *    call leaves the flag as the host set it and says why in one line on
 *    standard error, beginning with the function's name.
 *
 * Results: a call succeeds only with finite numbers, but for the log10 fO2
 * of a calculation's "oxygen" row without a buffer, which is NaN where the
 * system's phases fix no oxygen fugacity (see zarvoprocess_). One whose result
 * would hold another infinite or NaN value (a case the model cannot evaluate,
 * such as T or P far beyond any rock's) is refused as above, returns nothing
 * and changes nothing: the tables and the record of removed material stay as
 * they were, and the node starts its next calculation from the grams given.
 *
 * Units: temperature K, pressure bar, compositions grams of oxides in the order
 * of zarvogetoxidenames_, energies J, volumes cm3.
 *
 * Nodes: a calculation works on a system kept by the library under a node
 * number of the host's choosing, for the life of the process; the C forms
 * always use node 1. Phases are identified as "bulk" -20, "oxygen" -10, the
 * liquid 0, a solid phase 10 x (its row in the solid table + 1), plus the
 * instance (or liquid) number in calculation results.
 *
 * Calculation mode: until the host calls setCalculationMode (or
 * getCalculationMode), the library works with the extended tables of mode 0
 * and re-derives them on every call that reads them; the mode can be fixed
 * once per process. Nodes made before the mode is fixed to other tables start
 * afresh.
 *
 * Signals: during a C-callable call the library handles SIGABRT, SIGFPE,
 * SIGILL and SIGTERM and puts the host's own dispositions back before it
 * returns. A fault the model reports (where the console program would abort)
 * and any of the four signals sent to the process end the call, not the
 * process: "Caught SIG...: ..." on standard error, the flag left as the host
 * set it, text slots all NUL. A signal sent during a call is acted on at the
 * next step of the calculation, so a SIGTERM ends the call, not the process. A
 * hardware fault, or the process aborting itself, inside the call cannot be
 * resumed safely and takes the host's own disposition, as it would without the
 * guard. The Fortran-callable forms install no signal handler, but a fault the
 * model reports ends their call too, not the process: the reason on standard
 * error, and outputs as for a refused call.
 *
 * Recalibration: the setters of the rhombohedral oxide's run-time parameters
 * (rhomsvandelo_parameters.h, installed beside this header) are exported too;
 * like the parameter functions below, they change the model for the rest of
 * the process and must not be called while a calculation runs.
 *
 * Concurrency: none. The library keeps process-global state (the model
 * tables, the current system, the nodes, caches of every model), so the host
 * must serialise every call of this header, Fortran forms, mode switch and
 * parameter changes included, and must not call the library from a signal
 * handler. A C-callable call made while another is in progress (from another
 * thread, or from within a callback) is refused with the flag left set.
 */
#ifndef ORVENTALIS_H
#define ORVENTALIS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version, console hooks and calculation mode --------------------------- */

/* Writes "major.minor.patch" and the build tag into versionString, at most
   *bufferSize - 1 characters and a terminator; returns the length of the whole
   text (also when it was cut). */
int zarvogetversionstring_(char *versionString, int *bufferSize);
int getZarvoVersionString(int *failure, char *versionString, int *bufferSize);

/* Do nothing; for hosts that call them. */
void addConsole(void);
void closeConsole(void);

/* The calculation mode (0 Yrvane, 1 Velquarine 1.0.2, 2 Vuxora, 3 and 4
   Velquarine with CO2, and with CO2 and H2O). The first setCalculationMode of
   the process with a mode from 0 to 4 fixes the mode and returns 1; later
   calls keep it, reset the current system's phase allowances and return 0; a
   first getCalculationMode fixes mode 0. Unguarded, no flag: what was not
   done (a mode outside 0..4, a mode already fixed) is said on standard
   error. */
int getCalculationMode(void);
int setCalculationMode(int mode);

/* ---- Names, weights and formulas ------------------------------------------- */

/* The 19 oxide names and "O2": oxideNames holds 20 slots of *nCharInName
   characters; *numberOxides = 20 out. */
void zarvogetoxidenames_(char *oxideNames, int *nCharInName, int *numberOxides);
void getZarvoOxideNames(int *failure, char *oxideNames, int *nCharInName, int *numberOxides);

/* The oxides' molecular weights and that of O2 (31.998): 20 values. */
void zarvogetoxideweights_(double *oxideWeights, int *numberOxides);
void getZarvoOxideWeights(int *failure, double *oxideWeights, int *numberOxides);

/* "bulk" -20, "oxygen" -10, "liquid" 0, then every phase of the solid table
   that is included, with its identifier: 3 + (included phases) slots and
   identifiers. */
void zarvogetphasenames_(char *phaseNames, int *nCharInName, int *numberPhases, int *phaseIndices);
void getZarvoPhaseNames(int *failure, char *phaseNames, int *nCharInName, int *numberPhases,
                        int *phaseIndices);

/* Molecular weights and formulas of the components of one phase (exact,
   case-sensitive name): na end members of a solution, 1 for a pure phase, the
   liquid's components (20 in modes 0, 3 and 4). An unknown name gives a count
   of 0. */
void zarvogetweightsandformulas_(const char *phaseName, double *componentWeights, char *componentFormulas,
                                 int *nCharInName, int *numberComponents);
void getZarvoWeightsAndFormulas(int *failure, const char *phaseName, double *componentWeights,
                                char *componentFormulas, int *nCharInName, int *numberComponents);

/* ---- Viscosity (C form only) ---------------------------------------------- */

/* modelName "GRD": the viscosity in Pa s (Giordano, Russell and Dingwell 2008);
   any other name: log10 of the viscosity in poise (Shaw 1972). bulkComposition:
   19 oxide amounts proportional to grams. The flag is cleared when the result
   is a finite number. */
void getZarvoViscosity(int *failure, const char *modelName, double *temperature, double *bulkComposition,
                       double *viscosity);

/* ---- Calculation on a node ------------------------------------------------- */

/* calculationKind: 0 wet liquidus, searched from the bulk composition given,
   all liquid, whatever the node held before; 1 at T and P; 2 enthalpy held
   (J); 3 entropy held (J/K); 4 volume held (cm3); any other kind is refused.
   *constraintValue 0 with kinds 2-4 computes at T and P and returns the
   reference value; a value the system cannot reach (T or P would leave the
   engine's range) is a failure, status 1000, and the value the system holds
   is returned.
   bulkComposition: grams of oxides the calculation mode calibrates (the
   console zeroes the others, the library refuses them). outputFlag: 0 no
   fractionation, 1 fractionate after the results are taken, 2 before.
   Results: one slot per
   phase present ("bulk", "oxygen", one per liquid, one per solid instance),
   with a name, an identifier and a row of 33 doubles (G J, H J, S J/K, V cm3,
   Cp J/K, dCp/dT, dV/dT, dV/dP, d2V/dT2, d2V/dTdP, d2V/dP2 (volumes in cm3),
   19 oxide grams, grams per mole, density g/cm3, then log10 viscosity in poise
   for the bulk and a liquid, grams of O2 for "oxygen", grams for a solid).
   The "oxygen" row holds log10 fO2 in place of grams per mole: the buffer's,
   else the system's own from its liquid (which fixes one only while it holds
   both FeO and Fe2O3; of several liquids, the most massive one's, whatever
   their order) or, all solid, from a reaction among its solids that
   exchanges O2; NaN where none does (iron of one valence, say).
   T, P, the constraint and bulkComposition (grams after any fractionation)
   are returned. The Fortran form needs room for 2 + liquids + solid instances
   slots (at most 3 + the included phases x their end members), sets
   *outputFlag to -1 and writes the external status code into *status. */
void zarvoprocess_(int *nodeIndex, int *calculationKind, double *pressure, double *bulkComposition,
                   double *constraintValue, double *temperature, char *phaseNames, int *nCharInName,
                   int *numberPhases, int *outputFlag, int *status, double *phaseProperties,
                   int *phaseIndices);
/* Node 1. *numberPhases is the capacity of phaseNames, phaseIndices and of the
   33-value rows of phaseProperties. Returns the status code (1 after a caught
   signal, 1000 after a refusal, 111 after a result refused as not finite) and writes its message into errorMessage (after
   a refusal, the reason, as on standard error; after a caught signal nothing);
   the flag is cleared when the code is 500 for kind 0, 0 for any other kind.
   *outputFlag is read only. */
int driveZarvoProcess(int *failure, int *calculationKind, double *pressure, double *bulkComposition,
                      double *constraintValue, double *temperature, char *phaseNames, int *nCharInName,
                      int *numberPhases, int *outputFlag, char *errorMessage, int *nCharInMessage,
                      double *phaseProperties, int *phaseIndices);

/* Status codes of a calculation (each with its message below):
     0     success
     1     quadratic iterations exceeded
     100   line-search step tending to zero; 101 to its maximum
     102-104  a phase could not be added to the assemblage
     105   rank deficiency (most likely a phase-rule violation)
     106   time limit exceeded
     107   wet liquidus not found
     108   refused by the engine: T, P or the bulk composition outside what the
           model computes
     109   mass balance lost: the phases reached do not hold the bulk
     110   not stable: a phase still lies below the tangent plane of the
           assemblage reached
     111   the result is refused: one of its numbers is not finite (the message
           slot of driveZarvoProcess says which)
     500   liquidus found (kind 0); 501, 502 not found at the maximum, minimum
           temperature; 503 out of time; 504 solids or several liquids present;
           505 the search's equilibrium failed
     1000  any other failure: a refused call (the reason on standard error and
           in the message slot; no slots), a held value not reached */

/* The message of a status code, NUL-padded to *nCharInMessage characters;
   "Unknown error condition." for a code not listed above. */
void zarvogeterrorstring_(int *status, char *errorMessage, int *nCharInMessage);

/* ---- Liquids beyond the limit on liquids ------------------------------------ */

/* After a calculation on the node that succeeded (status 0): the liquids of
   another basin of the liquid model (a liquid of iron oxides, or of the
   phosphate corner, beside a silicate melt) that lie below the tangent plane
   of the assemblage found but that the limit on the number of liquids (the
   input line "Limit number: liquid") keeps out; with more allowed the model
   would unmix them. The engine says so on standard output too.
   What a success promises, by what these report:
   - no such liquid: nothing lies below the tangent plane of the assemblage
     ("<> Stable liquid solid assemblage achieved."): the state is the
     equilibrium, as far as the test of stability can see;
   - each with its basin tried (zarvoliquidbasintrials_: 0) and the basin of
     the liquid present tried with other solids ("<> Lowest liquid solid
     assemblage ..."): the run minimised an assemblage with a liquid of each
     basin and every one ended no lower: the state is the lowest state with
     the liquids allowed that the run found, not a proven global minimum;
   - any basin not tried (1: the run's calls for its trials were spent) or
     whose trial failed (2) ("<> Liquid solid assemblage ... achieved, not
     established as the lowest"): a state with that basin's liquid may lie
     lower; the state is the lowest one the run reached.
   *numberLiquids: in, the room of distances (1 value per liquid) and oxideWt
   (19 per liquid); out, the number of such liquids, 0 when the assemblage
   passed the test of stability outright. distances: J per mole of liquid
   components from the plane, negative below it; oxideWt: each liquid's
   composition, wt% of the 19 oxides (100 in all). The Fortran form writes at
   most the room given and returns the whole number, which may be larger; the
   C form (node 1) returns the number written and leaves the flag set when
   they do not all fit. A node that no call has named yet is refused (a count
   of 0). */
void zarvoliquidsbeyondthelimit_(int *nodeIndex, int *numberLiquids, double *distances, double *oxideWt);
void getZarvoLiquidsBeyondTheLimit(int *failure, int *numberLiquids, double *distances, double *oxideWt);
/* What the run made of the basin of each of those liquids, in the same
   order: trials[i] 0 tried (its trial ended no lower), 1 not tried, 2 its
   trial failed (its minimisation failed, or took its liquid out or released
   its buffer: it reached no state of the basin); *ownBasin the same
   for the basin of the liquid present tried with other solids, -1 where no
   liquid of another basin lay below the plane. Room, counts and refusals as
   for the liquids themselves. */
void zarvoliquidbasintrials_(int *nodeIndex, int *numberLiquids, int *trials, int *ownBasin);
void getZarvoLiquidBasinTrials(int *failure, int *numberLiquids, int *trials, int *ownBasin);

/* ---- System-property lines ------------------------------------------------- */

/* Applies one line of the input-file format (NUL-terminated; the first 134
   characters count) to a node, creating it when new. The "initial
   composition:" line is not accepted here: the composition comes with the
   calculation. Nor is a line that suppresses the liquid: every calculation on
   a node starts from it. A line refused is said on standard output (the
   reader's message) and standard error. */
void zarvosetsystemproperty_(int *nodeIndex, const char *propertyLine);
/* Applies *numberLines lines of *nCharInLine characters each (a line ends at
   its first two consecutive blanks) to node 1; the flag stays set when a line
   is refused (the others are applied). */
void setZarvoSystemProperties(int *failure, const char *propertyLines, int *nCharInLine, int *numberLines);

/* ---- Phase and molar properties -------------------------------------------- */

/* The 33-value row of a named phase ("liquid", a phase of zarvogetphasenames_
   but "bulk", or "oxygen") at T and P: of the amount that the 19 oxide grams
   make up, or of one mole of the composition given in moles of its components
   (na end members, the liquid's 19 components; not read for a pure phase or
   "oxygen"). */
void zarvogetphaseproperties_(const char *phaseName, double *temperature, double *pressure,
                              double *bulkComposition, double *phaseProperties);
void getZarvoPhaseProperties(int *failure, const char *phaseName, double *temperature, double *pressure,
                             double *bulkComposition, double *phaseProperties);
void zarvogetmolarproperties_(const char *phaseName, double *temperature, double *pressure,
                              double *componentMoles, double *phaseProperties);
void getZarvoMolarProperties(int *failure, const char *phaseName, double *temperature, double *pressure,
                             double *componentMoles, double *phaseProperties);

/* ---- End-member and oxide properties ---------------------------------------- */

/* Per end member of a solid phase, or per species of the liquid (20 in modes
   0, 3 and 4): mole fraction, activity, G (J/mol), chemical potential (J/mol),
   four values per row, with its formula. Under the current system's oxygen
   buffer the liquid is brought to it and bulkComposition receives the
   buffered grams. The oxide form serves "liquid" only: 19 rows, per oxide. */
void zarvogetendmemberproperties_(const char *phaseName, double *temperature, double *pressure,
                                  double *bulkComposition, char *endMemberNames, int *nCharInName,
                                  int *numberEndMembers, double *endMemberProperties);
void getZarvoEndMemberProperties(int *failure, const char *phaseName, double *temperature,
                                 double *pressure, double *bulkComposition, char *endMemberNames,
                                 int *nCharInName, int *numberEndMembers, double *endMemberProperties);
void zarvogetoxideproperties_(const char *phaseName, double *temperature, double *pressure,
                              double *bulkComposition, char *oxideNames, int *nCharInName,
                              int *numberOxides, double *oxideProperties);
void getZarvoOxideProperties(int *failure, const char *phaseName, double *temperature, double *pressure,
                             double *bulkComposition, char *oxideNames, int *nCharInName,
                             int *numberOxides, double *oxideProperties);

/* ---- Saturation state ------------------------------------------------------ */

/* Affinity (J; -100000 for none) and the saturating composition (grams of each
   oxide per mole) of the liquid and of every included solid phase in a node
   set to the given bulk composition, T and P: rows of 20 doubles, in the
   order of zarvogetphasenames_ (same count and identifiers). */
void zarvosaturationstate_(int *nodeIndex, double *pressure, double *bulkComposition, double *temperature,
                           char *phaseNames, int *nCharInName, int *numberPhases, double *phaseProperties,
                           int *phaseIndices);
void getZarvoSaturationState(int *failure, double *pressure, double *bulkComposition, double *temperature,
                             char *phaseNames, int *nCharInName, int *numberPhases, double *phaseProperties,
                             int *phaseIndices);

/* ---- Parameters (C forms only) --------------------------------------------- */

/* Interaction parameters W(i, j) of pairs of liquid components 0..18, i != j:
   kind 0 enthalpy (J), 1 entropy (J/K), 2 volume (J/bar). The phase is the
   liquid when phaseName is a prefix of "liquid" (the empty name is refused);
   any other name changes nothing. A value to set that is not a finite number,
   or whose terms at 3000 K or 50000 bar would not be (above about 3.6e303 in
   magnitude), is refused, and nothing of the call is changed. The fourth
   argument is not read. The table is that of the regular-solution liquid:
   read in modes 1 and 2, changed in mode 1 only (for the rest of the
   process); in other modes the call is refused. */
void getZarvoPhaseParameters(int *failure, const char *phaseName, int *parameterKind, int *ignored,
                             int *componentIndex1, int *componentIndex2, int *numberParameters,
                             double *parameterValues);
void setZarvoPhaseParameters(int *failure, const char *phaseName, int *parameterKind, int *ignored,
                             int *componentIndex1, int *componentIndex2, int *numberParameters,
                             double *parameterValues);

/* Reference data of end members (kind 0 H J, 1 S J/K, 2 V J/bar at 298.15 K
   and 1 bar): of a solid phase (the first phase whose name agrees with
   phaseName over the shorter of the two; endMemberIndices 0..na-1, unread for
   a pure phase, which has one value), or of the liquid's components
   (endMemberIndices 0..18): *parameterSource non-zero their reference data, 0
   their liquid data (kind 0 Cp J/K, 1 entropy of fusion J/K, 2 volume at
   1673 K J/bar). The empty name, a kind outside 0..2 and values to set that
   are not finite numbers (or beyond what the model can evaluate, as above)
   are refused with nothing changed. */
void getZarvoEndMemberParameters(int *failure, const char *phaseName, int *parameterKind,
                                 int *parameterSource, int *endMemberIndices, int *numberValues,
                                 double *parameterValues);
void setZarvoEndMemberParameters(int *failure, const char *phaseName, int *parameterKind,
                                 int *parameterSource, int *endMemberIndices, int *numberValues,
                                 double *parameterValues);

#ifdef __cplusplus
}
#endif

#endif /* ORVENTALIS_H */
