/*
 * A C host of the installed library, as a geodynamic code or a foreign-
 * function interface uses it: it runs node 1 through an equilibrium and a
 * short cooling path with fractionation, reads names, properties, saturation
 * state and parameters, and calls every C-callable form wrongly once.
 *
 * The results of the calls that the Fortran host repeats go to
 * "node-results.bin" (see record_slots) for the comparison of the two.
 * Exit status: the number of failed checks.
 */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orventalis.h"
#include "rhomsvandelo_parameters.h"

enum { NC = 19, ROW = NC + 14, WIDTH = 32, SLOTS = 64 };
static const double gasConstant = 8.3143;

static int failures;

static void fail(const char *file, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  ++failures;
  printf("FAILED %s:%d: ", file, line);
  vprintf(format, args);
  printf("\n");
  va_end(args);
}
#define CHECK(cond, ...)                                    \
  do {                                                      \
    if (!(cond)) fail(__FILE__, __LINE__, __VA_ARGS__);     \
  } while (0)

static int close_to(double a, double b, double tolerance) {
  return fabs(a - b) <= tolerance * (fabs(b) > 1.0 ? fabs(b) : 1.0);
}

/* ---- standard error of one call -------------------------------------------- */

static char captured[16384];
static int saved_stderr = -1;
static FILE *capture_file;

static void capture_begin(void) {
  fflush(stderr);
  capture_file = tmpfile();
  saved_stderr = dup(2);
  dup2(fileno(capture_file), 2);
}

static const char *capture_end(void) {
  fflush(stderr);
  dup2(saved_stderr, 2);
  close(saved_stderr);
  rewind(capture_file);
  size_t n = fread(captured, 1, sizeof captured - 1, capture_file);
  captured[n] = '\0';
  fclose(capture_file);
  return captured;
}

/* ---- the compared results ------------------------------------------------- */

static FILE *results;

/* One block of results: the count, then (with names) per slot its name (cut
   at its first blank or NUL, NUL-padded to WIDTH) and its identifier (when ids
   is given), then the values. */
static void record_slots(int n, const char *names, int width, const int *ids, const double *values,
                         int perRow) {
  fwrite(&n, sizeof n, 1, results);
  for (int i = 0; names != NULL && i < n; ++i) {
    char name[WIDTH] = {0};
    for (int k = 0; k < width && k < WIDTH; ++k) {
      char c = names[(size_t)i * width + k];
      if (c == ' ' || c == '\0') break;
      name[k] = c;
    }
    fwrite(name, 1, WIDTH, results);
    if (ids != NULL) fwrite(&ids[i], sizeof ids[i], 1, results);
  }
  if (values != NULL && perRow > 0) fwrite(values, sizeof *values, (size_t)n * perRow, results);
}

static void record_values(const double *values, int n) { record_slots(n, NULL, 0, NULL, values, 1); }

/* ---- a basalt --------------------------------------------------------------- */

/* MORB glass VG-2 (Jarosewich, Nelen and Norberg 1980), all iron as FeO. */
static const double morb[NC] = {50.81, 1.85, 14.06, 0, 0, 11.84, 0.22, 6.71, 0, 0,
                                11.12, 2.62, 0.19, 0.20, 0, 0, 0, 0, 0};
enum { SIO2, TIO2, AL2O3, FE2O3, CR2O3, FEO, MNO, MGO, NIO, COO, CAO, NA2O, K2O, P2O5, H2O };

static int slot_named(const char *names, int width, int n, const char *name) {
  size_t length = strlen(name);
  for (int i = 0; i < n; ++i)
    if (strncmp(names + (size_t)i * width, name, length) == 0 &&
        (length == (size_t)width || names[(size_t)i * width + length] == ' '))
      return i;
  return -1;
}

/* A node result must balance: the bulk row is the sum of the phase rows in
   every extensive column and in the oxide grams; each row obeys G = H - T S
   and its density is its mass over its volume. */
static void check_node_rows(const char *label, int n, const double *rows, double t) {
  for (int col = 0; col < 11 + NC; ++col) {
    double sum = 0.0;
    for (int i = 2; i < n; ++i) sum += rows[i * ROW + col];
    CHECK(close_to(rows[col], sum, 1e-9), "%s: bulk column %d is %.12g, the phases add to %.12g", label, col,
          rows[col], sum);
  }
  for (int i = 0; i < n; ++i) {
    if (i == 1) continue;
    const double *r = rows + i * ROW;
    CHECK(close_to(r[0], r[1] - t * r[2], 1e-9), "%s: slot %d: G %.12g but H - T S %.12g", label, i, r[0],
          r[1] - t * r[2]);
    double grams = 0.0;
    for (int k = 0; k < NC; ++k) grams += r[11 + k];
    CHECK(close_to(r[12 + NC], grams / r[3], 1e-12), "%s: slot %d: density %.12g, grams / V %.12g", label, i,
          r[12 + NC], grams / r[3]);
  }
}

/* ---- the calls both hosts make ---------------------------------------------- */

static double node_rows[SLOTS * ROW];
static char node_names[SLOTS * WIDTH];
static int node_ids[SLOTS];

static int run_node(int kind, double *t, double *p, double *bulk, int outputFlag, int *n) {
  int failure = 1, width = WIDTH, messageWidth = 80;
  double constraint = 0.0;
  char message[80];
  *n = SLOTS;
  int code = driveZarvoProcess(&failure, &kind, p, bulk, &constraint, t, node_names, &width, n, &outputFlag,
                               message, &messageWidth, node_rows, node_ids);
  CHECK(failure == 0 && code == 0, "node at %.2f K: code %d (%.80s), flag %d", *t, code, message, failure);
  CHECK(strncmp(message, "Successful run.  No errors.", 27) == 0, "status text %.80s", message);
  record_slots(*n, node_names, WIDTH, node_ids, node_rows, ROW);
  return code;
}

static void compared_calls(void) {
  /* The node's settings: an oxygen buffer and solid fractionation. */
  char lines[2][80];
  memset(lines, ' ', sizeof lines);
  memcpy(lines[0], "Log fO2 Path: FMQ", 17);
  memcpy(lines[1], "Mode: Fractionate Solids", 24);
  int failure = 1, lineWidth = 80, lineCount = 2;
  setZarvoSystemProperties(&failure, &lines[0][0], &lineWidth, &lineCount);
  CHECK(failure == 0, "property lines refused");
  CHECK(memcmp(lines[0], "Log fO2 Path: FMQ", 17) == 0, "the host's lines were changed");

  /* One equilibrium, then a short cooling path fractionating the crystals. */
  double bulk[NC], t = 1473.15, p = 1000.0;
  memcpy(bulk, morb, sizeof bulk);
  int n = 0;
  run_node(1, &t, &p, bulk, 0, &n);
  check_node_rows("1200 C", n, node_rows, t);
  CHECK(slot_named(node_names, WIDTH, n, "liquid") == 2 && node_ids[2] == 0, "no liquid in slot 2");
  CHECK(node_ids[0] == -20 && node_ids[1] == -10, "slots 0 and 1 are not bulk and oxygen");
  /* The liquids kept out by the limit on liquids are read as numbers. */
  int beyond = 4;
  double distances[4], beyondWt[4 * NC];
  failure = 1;
  getZarvoLiquidsBeyondTheLimit(&failure, &beyond, distances, beyondWt);
  CHECK(failure == 0 && beyond >= 0 && beyond <= 4, "liquids beyond the limit: flag %d, count %d", failure, beyond);
  /* Open to oxygen under the buffer: the iron changes its oxide, nothing else
     changes. */
  for (int k = 0; k < NC; ++k)
    if (k != FEO && k != FE2O3) CHECK(close_to(bulk[k], morb[k], 1e-12), "bulk %d came back %.12g", k, bulk[k]);
  const double feoWeight = 55.847 + 15.9994, fe2o3Weight = 2 * 55.847 + 3 * 15.9994;
  CHECK(close_to(bulk[FEO] / feoWeight + 2 * bulk[FE2O3] / fe2o3Weight, morb[FEO] / feoWeight, 1e-12),
        "iron not conserved: FeO %.9g g, Fe2O3 %.9g g", bulk[FEO], bulk[FE2O3]);
  /* The buffer fixes log10 fO2 in the oxygen row. */
  CHECK(node_rows[ROW + 11 + NC] < -6.0 && node_rows[ROW + 11 + NC] > -10.0, "log10 fO2 %.6g at FMQ",
        node_rows[ROW + 11 + NC]);

  for (int step = 1; step <= 3; ++step) {
    t -= 20.0;
    const double before = t;
    double grams = 0.0, solidGrams = 0.0;
    run_node(1, &t, &p, bulk, 1, &n);
    CHECK(t == before, "T came back %.6f", t);
    check_node_rows("path", n, node_rows, t);
    for (int k = 0; k < NC; ++k) grams += node_rows[11 + k];
    for (int i = 3; i < n; ++i) solidGrams += node_rows[i * ROW + 13 + NC];
    double after = 0.0;
    for (int k = 0; k < NC; ++k) after += bulk[k];
    /* Fractionation after the rows: the bulk returned lost the crystals, all
       but the trace each removed instance keeps. */
    CHECK(solidGrams > 0.0, "nothing crystallised at %.2f K", t);
    CHECK(fabs(grams - solidGrams - after) < 0.01, "bulk %.6f g - crystals %.6f g, returned %.6f g", grams,
          solidGrams, after);
  }
  record_values(bulk, NC);

  /* Saturation state of node 1 at the path's end. */
  double satRows[SLOTS * (NC + 1)];
  char satNames[SLOTS * WIDTH];
  int satIds[SLOTS], satWidth = WIDTH, satCount = SLOTS;
  failure = 1;
  getZarvoSaturationState(&failure, &p, bulk, &t, satNames, &satWidth, &satCount, satRows, satIds);
  CHECK(failure == 0, "saturation state refused");
  record_slots(satCount, satNames, WIDTH, satIds, satRows, NC + 1);

  /* The phases and their identifiers, in the order of the saturation rows. */
  char phaseNames[SLOTS * WIDTH];
  int phaseIds[SLOTS], phaseWidth = WIDTH, phaseCount = SLOTS;
  failure = 1;
  getZarvoPhaseNames(&failure, phaseNames, &phaseWidth, &phaseCount, phaseIds);
  CHECK(failure == 0 && phaseCount == satCount, "phase names: flag %d, %d names for %d saturation rows",
        failure, phaseCount, satCount);
  CHECK(memcmp(phaseIds, satIds, sizeof(int) * (size_t)satCount) == 0, "saturation rows out of phase order");
  record_slots(phaseCount, phaseNames, WIDTH, phaseIds, NULL, 0);
  for (int i = 3; i < satCount; ++i) {
    const double *r = satRows + i * (NC + 1);
    if (strncmp(satNames + i * WIDTH, "quartz ", 7) == 0 && r[0] != -100000.0)
      CHECK(close_to(r[1 + SIO2], 60.0843, 1e-9), "saturating quartz holds %.9g g SiO2 per mole", r[1 + SIO2]);
  }

  /* An olivine of given grams, broken down into its end members. */
  double olivineGrams[NC] = {0};
  olivineGrams[SIO2] = 40.0, olivineGrams[FEO] = 10.0, olivineGrams[MGO] = 50.0;
  char emNames[8 * WIDTH];
  double emValues[8 * 4], t1 = 1473.15;
  int emWidth = WIDTH, emCount = 8;
  failure = 1;
  getZarvoEndMemberProperties(&failure, "olivine", &t1, &p, olivineGrams, emNames, &emWidth, &emCount, emValues);
  CHECK(failure == 0 && emCount == 6, "olivine end members: flag %d, %d rows", failure, emCount);
  record_slots(emCount, emNames, WIDTH, NULL, emValues, 4);

  /* The basalt's liquid per oxide, brought to the node's buffer. */
  double liquidGrams[NC];
  memcpy(liquidGrams, morb, sizeof liquidGrams);
  char oxNames[NC * WIDTH];
  double oxValues[NC * 4];
  int oxWidth = WIDTH, oxCount = NC;
  failure = 1;
  getZarvoOxideProperties(&failure, "liquid", &t1, &p, liquidGrams, oxNames, &oxWidth, &oxCount, oxValues);
  CHECK(failure == 0 && oxCount == NC, "oxide properties: flag %d, %d rows", failure, oxCount);
  record_slots(oxCount, oxNames, WIDTH, NULL, oxValues, 4);
  record_values(liquidGrams, NC);

  /* Properties of a pure phase and of one mole of an olivine. */
  double quartzGrams[NC] = {0}, row[ROW];
  quartzGrams[SIO2] = 60.0843;
  failure = 1;
  getZarvoPhaseProperties(&failure, "quartz", &t1, &p, quartzGrams, row);
  CHECK(failure == 0, "quartz properties refused");
  record_values(row, ROW);
  double olivineMoles[6] = {0.01, 0.2, 0, 0, 0.01, 0.78};
  failure = 1;
  getZarvoMolarProperties(&failure, "olivine", &t1, &p, olivineMoles, row);
  CHECK(failure == 0, "olivine molar properties refused");
  record_values(row, ROW);
}

/* ---- checks of the C host alone ---------------------------------------------- */

static void check_version(void) {
  char text[64];
  int size = (int)sizeof text, failure = 1;
  const int length = getZarvoVersionString(&failure, text, &size);
  CHECK(failure == 0 && strncmp(text, "2.3.1beta (", 11) == 0 && (int)strlen(text) == length,
        "version text \"%s\" (%d)", text, length);
  char again[64];
  zarvogetversionstring_(again, &size);
  CHECK(strcmp(text, again) == 0, "the version text changed between calls: %s, %s", text, again);
  int one = 1;
  char empty[1] = {'x'};
  CHECK(zarvogetversionstring_(empty, &one) == length && empty[0] == '\0', "a one-byte buffer");
  /* The rhombohedral oxide's module gives its revision with its setters. */
  CHECK(strncmp(rhomsvandelo_ver(), "rhomsvandelo ", 13) == 0, "rhomsvandelo_ver: %s", rhomsvandelo_ver());
}

static void check_status_texts(void) {
  static const struct {
    int code, width;
    const char *text;
  } cases[] = {
      {0, 80, "Successful run.  No errors."},
      {504, 80, "Liquidus not found.  Solids / multiple liquids present."},
      {505, 80, "(Wet) Liquidus not found.  Failure in tovrin() stage."},
      {107, 80, "Unspecified internal fatal error."},
      {1000, 80, "Undefined error condition."},
      {2, 80, "Unknown error condition."},
      {0, 10, "Successful"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char text[81];
    memset(text, 'x', sizeof text);
    int code = cases[i].code, width = cases[i].width;
    zarvogeterrorstring_(&code, text, &width);
    const size_t length = strlen(cases[i].text);
    CHECK(memcmp(text, cases[i].text, length) == 0, "status %d: %.80s", code, text);
    /* NUL-padded to the width; a text as long as the width has no terminator. */
    CHECK(length == (size_t)width ? text[width] == 'x' : text[length] == '\0' && text[width - 1] == '\0',
          "status %d: padding", code);
  }
}

static void check_names(void) {
  char names[24 * 8];
  int width = 8, count = 24, failure = 1;
  memset(names, 'x', sizeof names);
  getZarvoOxideNames(&failure, names, &width, &count);
  CHECK(failure == 0 && count == 20, "oxide names: flag %d, count %d", failure, count);
  CHECK(memcmp(names, "SiO2    ", 8) == 0 && memcmp(names + 19 * 8, "O2      ", 8) == 0,
        "oxide names are not blank-padded: %.8s ... %.8s", names, names + 19 * 8);
  for (int k = 20 * 8; k < 24 * 8; ++k) CHECK(names[k] == '\0', "slot beyond the names not NUL at %d", k);
  double weights[20];
  count = 20;
  failure = 1;
  getZarvoOxideWeights(&failure, weights, &count);
  /* The weights follow from the model's atomic weights (viscosity_reference.py). */
  CHECK(failure == 0 && count == 20 && close_to(weights[SIO2], 60.0843, 1e-12) && weights[19] == 31.998,
        "oxide weights: SiO2 %.12g, O2 %.12g", weights[SIO2], weights[19]);

  static const struct {
    const char *phase;
    int count;
    const char *first, *last;
  } phases[] = {
      {"olivine", 6, "Mn2SiO4", "Mg2SiO4"},
      {"quartz", 1, "SiO2", "SiO2"},
      {"liquid", 19, "SiO2", "H2O"},
  };
  for (size_t i = 0; i < sizeof phases / sizeof phases[0]; ++i) {
    char formulas[20 * 16];
    double componentWeights[20];
    int fwidth = 16, n = 20;
    failure = 1;
    getZarvoWeightsAndFormulas(&failure, phases[i].phase, componentWeights, formulas, &fwidth, &n);
    CHECK(failure == 0 && n == phases[i].count, "%s: flag %d, %d components", phases[i].phase, failure, n);
    if (n < 1) continue;
    CHECK(strncmp(formulas, phases[i].first, strlen(phases[i].first)) == 0 &&
              strncmp(formulas + (n - 1) * 16, phases[i].last, strlen(phases[i].last)) == 0,
          "%s: formulas %.16s ... %.16s", phases[i].phase, formulas, formulas + (n - 1) * 16);
  }
  /* The liquid's SiO2 component weighs what the oxide does. */
  double lw[20];
  char lf[20 * 16];
  int lwidth = 16, ln = 20;
  failure = 1;
  getZarvoWeightsAndFormulas(&failure, "liquid", lw, lf, &lwidth, &ln);
  CHECK(close_to(lw[0], 60.0843, 1e-12), "liquid SiO2 weighs %.12g", lw[0]);
}

static void check_viscosity(void) {
  /* Pinned by tests/api/viscosity_reference.py. */
  double silica[NC] = {100.0}, wet[NC], morbGrams[NC];
  memcpy(morbGrams, morb, sizeof morbGrams);
  memcpy(wet, morb, sizeof wet);
  wet[FE2O3] = 1.5, wet[H2O] = 3.0;
  static const struct {
    const char *model;
    int composition;
    double t, expected;
  } cases[] = {
      {"GRD", 0, 1873.15, 273241.6787520682},  {"GRD", 1, 1473.15, 75.71106313645781},
      {"GRD", 2, 1373.15, 20.829643378206917}, {"Shaw", 1, 1473.15, 2.4814850606933634},
      {"", 2, 1373.15, 1.9245310222465402},    {"grd", 1, 1473.15, 2.4814850606933634},
      {"GRD ", 1, 1473.15, 2.4814850606933634},
  };
  double *compositions[] = {silica, morbGrams, wet};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    double t = cases[i].t, v = 0.0;
    int failure = 1;
    getZarvoViscosity(&failure, cases[i].model, &t, compositions[cases[i].composition], &v);
    CHECK(failure == 0 && close_to(v, cases[i].expected, 1e-12), "viscosity \"%s\": %.17g, expected %.17g",
          cases[i].model, v, cases[i].expected);
  }
  /* Only proportions count. */
  double doubled[NC], t = 1473.15, v = 0.0;
  for (int k = 0; k < NC; ++k) doubled[k] = 2.0 * morb[k];
  int failure = 1;
  getZarvoViscosity(&failure, "Shaw", &t, doubled, &v);
  CHECK(close_to(v, 2.4814850606933634, 1e-12), "doubled amounts give %.17g", v);
  /* No finite value at T = 0: the flag stays set. */
  double zero = 0.0;
  failure = 1;
  capture_begin();
  getZarvoViscosity(&failure, "Shaw", &zero, morbGrams, &v);
  const char *err = capture_end();
  CHECK(failure == 1 && strstr(err, "getZarvoViscosity: ") != NULL, "viscosity at 0 K: flag %d, \"%s\"", failure,
        err);
}

static void check_phase_properties(void) {
  const double t = 1473.15;
  double tt = t, p = 1000.0, row[ROW], grams[NC] = {0};
  grams[SIO2] = 60.0843 * 2.5;
  int failure = 1;
  getZarvoPhaseProperties(&failure, "quartz", &tt, &p, grams, row);
  double molar[ROW];
  getZarvoMolarProperties(&failure, "quartz", &tt, &p, NULL, molar);
  /* 2.5 moles of quartz are 2.5 times one mole, whatever oxide the grams were given for. */
  for (int k = 0; k <= 10; ++k) CHECK(close_to(row[k], 2.5 * molar[k], 1e-12), "quartz column %d", k);
  CHECK(close_to(row[11 + NC], 60.0843, 1e-12) && close_to(row[13 + NC], 150.21075, 1e-12), "quartz tail");
  CHECK(close_to(row[0], row[1] - t * row[2], 1e-9), "quartz: G = H - T S");

  /* One mole of a pyroxene end member, given as oxide grams: the phase's own
     conversion of elements finds one mole holding those grams. */
  static const struct {
    const char *phase;
    double siO2, mgO, caO;
  } pyroxenes[] = {{"clinopyroxene", 2, 1, 1}, {"orthopyroxene", 2, 2, 0}};
  const double mwSiO2 = 28.0855 + 2 * 15.9994, mwMgO = 24.305 + 15.9994, mwCaO = 40.08 + 15.9994;
  for (size_t i = 0; i < sizeof pyroxenes / sizeof pyroxenes[0]; ++i) {
    double px[NC] = {0}, pxRow[ROW];
    px[SIO2] = pyroxenes[i].siO2 * mwSiO2, px[MGO] = pyroxenes[i].mgO * mwMgO, px[CAO] = pyroxenes[i].caO * mwCaO;
    const double mass = px[SIO2] + px[MGO] + px[CAO];
    failure = 1;
    getZarvoPhaseProperties(&failure, pyroxenes[i].phase, &tt, &p, px, pxRow);
    CHECK(failure == 0 && close_to(pxRow[11 + NC], mass, 1e-9) && close_to(pxRow[0], pxRow[1] - t * pxRow[2], 1e-9),
          "%s: flag %d, %.12g g/mol for %.12g g", pyroxenes[i].phase, failure, pxRow[11 + NC], mass);
    for (int k = 0; k < NC; ++k)
      CHECK(close_to(pxRow[11 + k], px[k], 1e-9), "%s: oxide %d %.12g g, given %.12g", pyroxenes[i].phase, k,
            pxRow[11 + k], px[k]);
  }

  /* A liquid: extensive in the amount, G = H - T S. */
  double half[NC];
  for (int k = 0; k < NC; ++k) half[k] = 0.5 * morb[k];
  double liquidRow[ROW], halfRow[ROW], morbGrams[NC];
  memcpy(morbGrams, morb, sizeof morbGrams);
  failure = 1;
  getZarvoPhaseProperties(&failure, "liquid", &tt, &p, morbGrams, liquidRow);
  getZarvoPhaseProperties(&failure, "liquid", &tt, &p, half, halfRow);
  CHECK(failure == 0, "liquid properties refused");
  for (int k = 0; k <= 10; ++k)
    CHECK(close_to(halfRow[k], 0.5 * liquidRow[k], 1e-9), "liquid column %d not extensive", k);
  CHECK(close_to(liquidRow[0], liquidRow[1] - t * liquidRow[2], 1e-9), "liquid: G = H - T S");

  /* O2 gas at the given T and P, not at the engine's. */
  double o2a[ROW], o2b[ROW], iron[NC] = {0}, t2 = 1273.15;
  iron[FEO] = 31.998;
  getZarvoMolarProperties(&failure, "oxygen", &tt, &p, NULL, o2a);
  getZarvoMolarProperties(&failure, "oxygen", &t2, &p, NULL, o2b);
  CHECK(o2a[1] != o2b[1] && o2a[4] > 0.0, "O2 at two temperatures: H %.9g and %.9g", o2a[1], o2b[1]);
  getZarvoPhaseProperties(&failure, "oxygen", &tt, &p, iron, row);
  CHECK(close_to(row[0], o2a[0], 1e-12) && close_to(row[13 + NC], 31.998, 1e-12), "oxygen of 31.998 g FeO");
  /* The oxygen's iron-oxide columns: 4 FeO + O2 = 2 Fe2O3, grams adding up to
     the O2 of the model's atomic weights. */
  CHECK(close_to(row[11 + FEO] + row[11 + FE2O3], 2 * 15.9994, 1e-12) && row[11 + FEO] < 0.0,
        "oxygen oxide columns %.12g %.12g", row[11 + FEO], row[11 + FE2O3]);
}

static void check_end_members(void) {
  double t = 1473.15, p = 1000.0, grams[NC] = {0};
  grams[SIO2] = 40.0, grams[FEO] = 10.0, grams[MGO] = 50.0;
  char names[6 * WIDTH];
  double v[6 * 4];
  int width = WIDTH, count = 6, failure = 1;
  getZarvoEndMemberProperties(&failure, "olivine", &t, &p, grams, names, &width, &count, v);
  CHECK(failure == 0 && count == 6, "olivine: flag %d, count %d", failure, count);
  double fractions = 0.0;
  for (int w = 0; w < count; ++w) {
    fractions += v[4 * w];
    /* The two forms of the activity agree: mu = G + R T ln a. */
    if (v[4 * w] > 0.0)
      CHECK(close_to(v[4 * w + 3], v[4 * w + 2] + gasConstant * t * log(v[4 * w + 1]), 1e-9),
            "%.8s: mu %.12g, G + RT ln a %.12g", names + w * WIDTH, v[4 * w + 3],
            v[4 * w + 2] + gasConstant * t * log(v[4 * w + 1]));
    else
      CHECK(v[4 * w + 1] == 0.0 && v[4 * w + 3] == 0.0, "an absent end member has a row of zeros");
  }
  CHECK(close_to(fractions, 1.0, 1e-12), "olivine fractions add to %.15g", fractions);
  CHECK(strncmp(names + 5 * WIDTH, "Mg2SiO4 ", 8) == 0, "sixth end member %.8s", names + 5 * WIDTH);

  /* The liquid: 19 components, fractions adding to 1. */
  double morbGrams[NC], lv[20 * 4];
  char lnames[20 * WIDTH];
  memcpy(morbGrams, morb, sizeof morbGrams);
  count = 20;
  failure = 1;
  getZarvoEndMemberProperties(&failure, "liquid", &t, &p, morbGrams, lnames, &width, &count, lv);
  CHECK(failure == 0 && count == 19, "liquid: flag %d, count %d", failure, count);
  fractions = 0.0;
  for (int w = 0; w < count; ++w) fractions += lv[4 * w];
  CHECK(close_to(fractions, 1.0, 1e-12), "liquid fractions add to %.15g", fractions);
  /* No CO2 in the basalt: its row is zeros but keeps its name. */
  const int co2 = slot_named(lnames, WIDTH, count, "CO2");
  CHECK(co2 >= 0 && lv[4 * co2] == 0.0 && lv[4 * co2 + 2] == 0.0, "the CO2 row");
}

static void check_parameters(void) {
  int failure = 1, kind = 0, ignored = 0, i1[2] = {0, 1}, i2[2] = {1, 0}, n = 2;
  double w[2];
  getZarvoPhaseParameters(&failure, "liquid", &kind, &ignored, i1, i2, &n, w);
  CHECK(failure == 0 && w[0] == w[1], "W(0,1) %.9g and W(1,0) %.9g", w[0], w[1]);

  /* A set is seen by the next get and by the model; put back afterwards. */
  double changed[1] = {w[0] + 1000.0}, read[1];
  n = 1;
  failure = 1;
  setZarvoPhaseParameters(&failure, "liq", &kind, &ignored, i1, i2, &n, changed);
  getZarvoPhaseParameters(&failure, "li", &kind, &ignored, i2, i1, &n, read);
  CHECK(failure == 0 && read[0] == changed[0], "W after a set: %.9g", read[0]);
  setZarvoPhaseParameters(&failure, "liquid", &kind, &ignored, i1, i2, &n, w);

  /* Another name changes nothing, and that is no failure. */
  failure = 1;
  setZarvoPhaseParameters(&failure, "olivine", &kind, &ignored, i1, i2, &n, changed);
  getZarvoPhaseParameters(&failure, "liquid", &kind, &ignored, i1, i2, &n, read);
  CHECK(failure == 0 && read[0] == w[0], "a set for olivine changed W to %.9g", read[0]);

  /* End members: a change of the reference enthalpy of forsterite moves G and
     H of pure forsterite by exactly that much. */
  int source = 1, index[1] = {5};
  double h[1];
  failure = 1;
  getZarvoEndMemberParameters(&failure, "olivine", &kind, &source, index, &n, h);
  CHECK(failure == 0 && h[0] < -2.0e6, "forsterite H %.9g", h[0]);
  double t = 1473.15, p = 1000.0, before[ROW], after[ROW], fo[6] = {0, 0, 0, 0, 0, 1};
  getZarvoMolarProperties(&failure, "olivine", &t, &p, fo, before);
  double shifted[1] = {h[0] + 500.0};
  setZarvoEndMemberParameters(&failure, "oli", &kind, &source, index, &n, shifted);
  getZarvoMolarProperties(&failure, "olivine", &t, &p, fo, after);
  setZarvoEndMemberParameters(&failure, "olivine", &kind, &source, index, &n, h);
  CHECK(close_to(after[0] - before[0], 500.0, 1e-9) && close_to(after[1] - before[1], 500.0, 1e-9),
        "G of forsterite moved by %.12g", after[0] - before[0]);

  /* A pure phase has one value; the liquid's data by source. */
  double quartz[1], sfus[1], s[1];
  failure = 1;
  getZarvoEndMemberParameters(&failure, "quartz", &kind, &source, index, &n, quartz);
  CHECK(failure == 0 && quartz[0] < -9.0e5, "quartz H %.9g", quartz[0]);
  int zeroSource = 0, entropy = 1, silica[1] = {0};
  getZarvoEndMemberParameters(&failure, "liquid", &entropy, &zeroSource, silica, &n, sfus);
  getZarvoEndMemberParameters(&failure, "liquid", &entropy, &source, silica, &n, s);
  CHECK(sfus[0] > 0.0 && s[0] > 0.0 && sfus[0] != s[0], "SiO2 entropy of fusion %.6g, reference %.6g", sfus[0],
        s[0]);
}

/* Each bad call leaves the flag set and says why on standard error. */
static void check_bad_calls(void) {
  char names[64 * WIDTH];
  int ids[64], width = WIDTH, failure, count;
  const char *err;

  /* A short buffer: 5 slots are written, blank-padded, and no more. */
  memset(names, 'x', sizeof names);
  count = 5;
  failure = 1;
  capture_begin();
  getZarvoPhaseNames(&failure, names, &width, &count, ids);
  err = capture_end();
  CHECK(failure == 1 && count == 5 && strstr(err, "getZarvoPhaseNames: ") != NULL, "short buffer: flag %d, %d, %s",
        failure, count, err);
  CHECK(memcmp(names + 2 * WIDTH, "liquid ", 7) == 0 && names[5 * WIDTH] == 'x', "short buffer: slots written");

  /* The same for the calculation: the rows stop at the capacity. */
  double rows[2 * ROW + 1], bulk[NC], t = 1473.15, p = 1000.0, constraint = 0.0;
  memcpy(bulk, morb, sizeof bulk);
  rows[2 * ROW] = 12345.0;
  int kind = 1, flag = 0, messageWidth = 40;
  char message[40];
  count = 2;
  failure = 1;
  capture_begin();
  driveZarvoProcess(&failure, &kind, &p, bulk, &constraint, &t, names, &width, &count, &flag, message,
                    &messageWidth, rows, ids);
  err = capture_end();
  CHECK(failure == 1 && count == 2 && rows[2 * ROW] == 12345.0 && strstr(err, "driveZarvoProcess: ") != NULL,
        "short result arrays: flag %d, count %d, %s", failure, count, err);

  /* An unknown name (names are exact: case and blanks count). */
  static const char *unknown[] = {"Olivine", "olivine ", "bulk"};
  for (size_t i = 0; i < sizeof unknown / sizeof unknown[0]; ++i) {
    double row[ROW], grams[NC] = {50.0};
    failure = 1;
    capture_begin();
    getZarvoPhaseProperties(&failure, unknown[i], &t, &p, grams, row);
    err = capture_end();
    CHECK(failure == 1 && strstr(err, "no phase is named") != NULL, "phase \"%s\": flag %d, %s", unknown[i],
          failure, err);
  }

  /* Indices outside the tables. */
  static const struct {
    const char *phase;
    int source, index;
  } outside[] = {{"olivine", 1, 6}, {"olivine", 1, -1}, {"liquid", 1, 19}, {"liquid", 0, 19}};
  for (size_t i = 0; i < sizeof outside / sizeof outside[0]; ++i) {
    int k = 0, source = outside[i].source, index[1] = {outside[i].index}, n = 1;
    double value[1] = {1.0};
    failure = 1;
    capture_begin();
    setZarvoEndMemberParameters(&failure, outside[i].phase, &k, &source, index, &n, value);
    err = capture_end();
    CHECK(failure == 1 && strstr(err, "setZarvoEndMemberParameters: ") != NULL, "%s index %d: flag %d, %s",
          outside[i].phase, outside[i].index, failure, err);
  }
  int pair1[1] = {3}, pair2[1] = {3}, n1 = 1, k0 = 0, ignored = 0;
  double w[1] = {0.0};
  failure = 1;
  capture_begin();
  getZarvoPhaseParameters(&failure, "liquid", &k0, &ignored, pair1, pair2, &n1, w);
  err = capture_end();
  CHECK(failure == 1 && strstr(err, "no pair") != NULL, "pair (3, 3): flag %d, %s", failure, err);

  /* A null pointer. */
  count = 20;
  failure = 1;
  capture_begin();
  getZarvoOxideNames(&failure, NULL, &width, &count);
  err = capture_end();
  CHECK(failure == 1 && strstr(err, "oxideNames is a null pointer") != NULL, "null names: flag %d, %s", failure,
        err);
  /* Fortran forms: nothing written, what they can report reported. */
  count = 7;
  zarvogetweightsandformulas_("nothing", NULL, names, &width, &count);
  CHECK(count == 0, "Fortran form with a null array left the count at %d", count);
}

/* A guarded call puts back the host's own signal dispositions. */
static volatile sig_atomic_t hostTerms;
static void host_term_handler(int signalNumber) {
  (void)signalNumber;
  ++hostTerms;
}

static void check_dispositions(void) {
  struct sigaction mine, seen;
  memset(&mine, 0, sizeof mine);
  mine.sa_handler = host_term_handler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGTERM, &mine, NULL);
  char names[24 * 8];
  int width = 8, count = 24, failure = 1;
  getZarvoOxideNames(&failure, names, &width, &count);
  sigaction(SIGTERM, NULL, &seen);
  struct sigaction abrt;
  sigaction(SIGABRT, NULL, &abrt);
  CHECK(seen.sa_handler == host_term_handler && abrt.sa_handler == SIG_DFL, "dispositions not restored");
  raise(SIGTERM);
  CHECK(hostTerms == 1, "SIGTERM between calls did not reach the host");
  signal(SIGTERM, SIG_DFL);
}

int main(void) {
  CHECK(setCalculationMode(1) == 1, "the calculation mode was not set");
  results = fopen("node-results.bin", "wb");
  if (results == NULL) {
    perror("node-results.bin");
    return 1;
  }
  compared_calls();
  fclose(results);

  check_version();
  check_status_texts();
  check_names();
  check_viscosity();
  check_phase_properties();
  check_end_members();
  check_parameters();
  check_bad_calls();
  check_dispositions();
  printf("%d failed checks\n", failures);
  return failures;
}
