/* Recalibration of the five-end-member rhombohedral oxide by a host program;
   usable from C and C++. Each setter stores its value (J/mol, or a fraction
   for the short-range-order values) and from then on every call of the phase
   solves its ordering again; the short-range-order setters also rebuild the
   spline through the knots at 873.15, 973.15, ..., 1573.15 K. The group
   setters set one parameter of each titanate (Dhrnd, Whs, Dwhhmrnd,
   Whhmrnd2) or, for SROconst, every knot. printParameters writes the
   parameter block to standard output, rhomsvandelo_ver gives the module's
   revision text. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void resetValueOfDhrnd(double value);
void resetValueOfDhilm(double value);
void resetValueOfDhgei(double value);
void resetValueOfDhpyr(double value);
void resetValueOfWhs(double value);
void resetValueOfWhilm(double value);
void resetValueOfWhgei(double value);
void resetValueOfWhpyr(double value);
void resetValueOfWhmcrn(double value);
void resetValueOfWhmilm(double value);
void resetValueOfWhmgei(double value);
void resetValueOfWhmpyr(double value);
void resetValueOfWcrnilm(double value);
void resetValueOfWcrngei(double value);
void resetValueOfWcrnpyr(double value);
void resetValueOfWilmgei(double value);
void resetValueOfWilmpyr(double value);
void resetValueOfWgeipyr(double value);
void resetValueOfWilmgeiT(double value);
void resetValueOfWilmpyrT(double value);
void resetValueOfWgeipyrT(double value);
void resetValueOfWilmilmgei(double value);
void resetValueOfWilmgeigei(double value);
void resetValueOfWilmilmpyr(double value);
void resetValueOfWilmpyrpyr(double value);
void resetValueOfWgeigeipyr(double value);
void resetValueOfWgeipyrpyr(double value);
void resetValueOfDwhhmrnd(double value);
void resetValueOfDwhhmilm(double value);
void resetValueOfDwhhmgei(double value);
void resetValueOfDwhhmpyr(double value);
void resetValueOfWhhmrnd2(double value);
void resetValueOfWhhmilm2(double value);
void resetValueOfWhhmgei2(double value);
void resetValueOfWhhmpyr2(double value);
void resetValueOfSROconst(double value);
void resetValueOfSRO600(double value);
void resetValueOfSRO700(double value);
void resetValueOfSRO800(double value);
void resetValueOfSRO900(double value);
void resetValueOfSRO1000(double value);
void resetValueOfSRO1100(double value);
void resetValueOfSRO1200(double value);
void resetValueOfSRO1300(double value);
void printParameters(void);
/* The module's revision text (a constant the caller must not free). */
const char* rhomsvandelo_ver(void);

#ifdef __cplusplus
}
#endif
