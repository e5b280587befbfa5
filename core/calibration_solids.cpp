// Reference data of the solid end members and pure phases (298.15 K, 1 bar).
//
// Units: h J/mol, s J/(mol K), v J/bar; Berman heat capacity
// Cp = k0 + k1 T^-1/2 + k2 T^-2 + k3 T^-3 with lambda terms (tTrans, deltaHTrans,
// l1, l2); Berman volume coefficients vCoef1..4 of (P-1), (P-1)^2, (T-298.15),
// (T-298.15)^2; Vinet rows (eosType 3) hold alpha, K0 (GPa), K0' in vCoef1..3.
// Every row names its source. A row that stands under several phases may carry
// different values under each; Vuxora overrides come before the shared rows.
#include "core/calibration.h"

namespace orv {

namespace {
constexpr const char* kBerman1988 =
    "Berman (1988) J. Petrol. 29:445-522, as revised to 1992";
}  // namespace

constinit const SolidCalibration solidCalibration[] = {
    {"olivine", "forsterite", TABLE_ALL,
     {.h = -2174420.0, .s = 94.01, .v = 4.366,
      .k0 = 238.64, .k1 = -2001.3, .k2 = 0.0, .k3 = -116240000.0,
      .vCoef1 = -7.91e-07, .vCoef2 = 1.351e-12, .vCoef3 = 2.9464e-05, .vCoef4 = 8.8633e-09},
     PROV_MODEL, kBerman1988},
    {"quartz", "quartz", TABLE_ALL,
     {.h = -910700.0, .s = 41.46, .v = 2.269,
      .k0 = 80.01, .k1 = -240.3, .k2 = -3546700.0, .k3 = 491570000.0,
      .tTrans = 848.0, .deltaHTrans = 0.0, .l1 = -0.09187, .l2 = 0.00024607,
      .vCoef1 = -2.434e-06, .vCoef2 = 1.0137e-11, .vCoef3 = 2.3895e-05, .vCoef4 = 0.0},
     PROV_MODEL, kBerman1988},
    // Four formula units of kalsilite KAlSiO4.
    {"nepheline", "k-nepheline", TABLE_ALL,
     {.h = -8436178.56, .s = 535.8612, .v = 24.215752,
      .k0 = 744.0, .k1 = 0.0, .k2 = -52426800.0, .k3 = 8555720000.0,
      .tTrans = 800.15, .deltaHTrans = 4616.0, .l1 = -0.14192908, .l2 = 0.00043364,
      .vCoef1 = -2.05e-06, .vCoef2 = 5.2e-12, .vCoef3 = 3.1802e-05, .vCoef4 = 2.13e-08},
     PROV_MODEL, "4 x kalsilite of Berman (1988) database, 1992 provisional feldspathoid revision"},
    // Berman heat capacity with a Vinet volume (alpha, K0 in GPa, K0').
    {"fayalite", "fayalite", TABLE_ALL,
     {.h = -1479360.0, .s = 150.93, .v = 4.63,
      .k0 = 248.93, .k1 = -1923.9, .k2 = 0.0, .k3 = -139100000.0,
      .eosType = 3, .vCoef1 = 2.9447e-05, .vCoef2 = 127.955797, .vCoef3 = 5.016956},
     PROV_MODEL, "Berman (1988) reference and heat capacity; Vinet volume parameters of the calibration"},
    // Seven-coefficient heat capacity in k0..l1 with a Vinet volume.
    {"graphite", "graphite", TABLE_ALL_BUT_VUXORA,
     {.h = 0.0, .s = 5.74, .v = 0.5298, .cpType = 1,
      .k0 = 60.86, .k1 = -0.01024, .k2 = 713900.0, .k3 = 1.669e-06,
      .tTrans = 0.0, .deltaHTrans = -992.2, .l1 = 0.0,
      .eosType = 3, .vCoef1 = 3.46e-05, .vCoef2 = 33.8, .vCoef3 = 8.9},
     PROV_MODEL, "reference row of the model calibration"},
    // Water and CO2 of the fluid: their properties come from the fluid equations
    // of state; only the enthalpy shift of the pure water row is stored.
    {"fluid", "fluid", TABLE_ALL, {.h = -54955.2356}, PROV_MODEL, "reference row of the model calibration"},
    {"fluid", "h2oduan", TABLE_ALL, {.h = -54955.2356}, PROV_MODEL, "reference row of the model calibration"},
    {"fluid", "co2duan", TABLE_ALL, {.h = -54955.2356}, PROV_MODEL, "reference row of the model calibration"},
    // The metals have their own built-in laws; the evaluator reads no table data for them.
    {"alloy-solid", "Fe-metal", TABLE_ALL, {}, PROV_MODEL, "no table data: built-in metal law"},
    {"alloy-solid", "Ni-metal", TABLE_ALL, {}, PROV_MODEL, "no table data: built-in metal law"},
    {"alloy-liquid", "Fe-liquid", TABLE_ALL, {}, PROV_MODEL, "no table data: built-in metal law"},
    {"alloy-liquid", "Ni-liquid", TABLE_ALL, {}, PROV_MODEL, "no table data: built-in metal law"},
};

const int solidCalibrationCount =
    static_cast<int>(sizeof(solidCalibration) / sizeof(solidCalibration[0]));

}  // namespace orv
