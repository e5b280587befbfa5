/* The recalibration a C host would make: every one of the forty-four setters
   of the five-end-member rhombohedral oxide, called from C. The group setters
   go first; each parameter ends with a value of its own (those of
   RECALIBRATED in rhombohedral_reference.py). */
#include "phases/models/rhomsvandelo_parameters.h"

void recalibrateFromC(void) {
  resetValueOfDhrnd(15000.0);
  resetValueOfWhs(3000.0);
  resetValueOfDwhhmrnd(-5500.0);
  resetValueOfWhhmrnd2(-800.0);
  resetValueOfSROconst(0.07);

  resetValueOfDhilm(16000.0);
  resetValueOfDhgei(18000.0);
  resetValueOfDhpyr(17000.0);
  resetValueOfWhilm(2500.0);
  resetValueOfWhgei(3300.0);
  resetValueOfWhpyr(4000.0);
  resetValueOfWhmcrn(65000.0);
  resetValueOfWhmilm(21000.0);
  resetValueOfWhmgei(23000.0);
  resetValueOfWhmpyr(24000.0);
  resetValueOfWcrnilm(20000.0);
  resetValueOfWcrngei(23500.0);
  resetValueOfWcrnpyr(22000.0);
  resetValueOfWilmgei(2500.0);
  resetValueOfWilmpyr(2300.0);
  resetValueOfWgeipyr(2700.0);
  resetValueOfWilmgeiT(80000.0);
  resetValueOfWilmpyrT(31000.0);
  resetValueOfWgeipyrT(2900.0);
  resetValueOfWilmilmgei(4000.0);
  resetValueOfWilmgeigei(-3000.0);
  resetValueOfWilmilmpyr(2000.0);
  resetValueOfWilmpyrpyr(1000.0);
  resetValueOfWgeigeipyr(-1500.0);
  resetValueOfWgeipyrpyr(2500.0);
  resetValueOfDwhhmilm(-5000.0);
  resetValueOfDwhhmgei(-5700.0);
  resetValueOfDwhhmpyr(-6000.0);
  resetValueOfWhhmilm2(-500.0);
  resetValueOfWhhmgei2(-900.0);
  resetValueOfWhhmpyr2(-1200.0);
  resetValueOfSRO600(0.05);
  resetValueOfSRO700(0.06);
  resetValueOfSRO800(0.08);
  resetValueOfSRO900(0.09);
  resetValueOfSRO1000(0.1);
  resetValueOfSRO1100(0.12);
  resetValueOfSRO1200(0.11);
  resetValueOfSRO1300(0.13);
}
