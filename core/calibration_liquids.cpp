// Reference data of the liquid components: the solid or reference form
// (298.15 K, 1 bar, Berman form as in core/calibration_solids.cpp) and the
// liquid's volume at 1673 K with its derivatives, fusion temperature, entropy of
// fusion and liquid heat capacity. Every row names its source.
#include "core/calibration.h"

namespace orv {

namespace {
constexpr unsigned kZarvoFamily = TABLE_ZARVO | TABLE_ZARVO_FLUID | TABLE_YRVANE;
// The volatile and halogen components carry no reference or volume data of
// their own; their liquid heat capacity is derived from the oxides in mode 0.
constexpr LiquidEosRef kNoLiquidData{.eosType = 2, .tfus = 1000.0, .sfus = 0.0};
constexpr const char* kNoData = "no reference data by construction";
}  // namespace

constinit const LiquidCalibration liquidCalibration[] = {
    // High cristobalite as the reference solid.
    {"SiO2", kZarvoFamily,
     {.h = -906377.0, .s = 46.029, .v = 2.73,
      .k0 = 83.51, .k1 = -374.7, .k2 = -2455400.0, .k3 = 280070000.0},
     {.v = 2.69, .eosType = 2, .dvdt = 0.0, .dvdp = -1.89e-05, .d2vdtdp = 1.3e-08,
      .d2vdp2 = 3.6e-10, .tfus = 1999.0, .sfus = 4.46, .cp = 82.6},
     PROV_MODEL, "reference row of the model calibration"},
    {"Fe2O3", kZarvoFamily,
     {.h = -822000.0, .s = 87.4, .v = 3.027,
      .k0 = 146.86, .k1 = 0.0, .k2 = -5576800.0, .k3 = 525630000.0,
      .tTrans = 955.0, .deltaHTrans = 1287.0, .l1 = -0.07403, .l2 = 0.00027921},
     {.v = 4.213, .eosType = 2, .dvdt = 0.000909, .dvdp = -2.53e-05, .d2vdtdp = 3.1e-08,
      .d2vdp2 = 4.4e-10, .tfus = 1895.0, .sfus = 60.41, .cp = 240.9},
     PROV_MODEL, "reference row of the model calibration"},
    // Kalsilite as the reference solid.
    {"KAlSiO4", kZarvoFamily,
     {.h = -2111813.55, .s = 133.9653, .v = 5.989,
      .k0 = 186.0, .k1 = 0.0, .k2 = -13106700.0, .k3 = 2138930000.0,
      .tTrans = 800.15, .deltaHTrans = 1154.0, .l1 = -0.07096454, .l2 = 0.00021682},
     {.v = 6.8375, .eosType = 2, .dvdt = 0.0007265, .dvdp = -6.395e-05, .d2vdtdp = -4.6e-08,
      .d2vdp2 = 1.21e-09, .tfus = 2023.15, .sfus = 24.5, .cp = 217.0},
     PROV_MODEL, "reference row of the model calibration"},
    {"CO2", kZarvoFamily, {}, kNoLiquidData, PROV_MODEL, kNoData},
    {"SO3", kZarvoFamily, {}, kNoLiquidData, PROV_MODEL, kNoData},
    {"Cl2O-1", kZarvoFamily, {}, kNoLiquidData, PROV_MODEL, kNoData},
    {"F2O-1", kZarvoFamily, {}, kNoLiquidData, PROV_MODEL, kNoData},
    {"H2O", kZarvoFamily, {}, kNoLiquidData, PROV_MODEL, kNoData},
    {"CaCO3", kZarvoFamily, {}, kNoLiquidData, PROV_MODEL, kNoData},
    {"Si4O8", TABLE_VUXORA,
     {.h = -3555755.403, .s = 229.696, .v = 10.92,
      .k0 = 334.04, .k1 = -1498.8, .k2 = -9821600.0, .k3 = 1120280000.0},
     {.v = 10.76, .eosType = 2, .dvdt = 0.0, .dvdp = -7.56e-05, .d2vdtdp = 5.2e-08,
      .d2vdp2 = 1.44e-09, .tfus = 1999.0, .sfus = 17.84, .cp = 330.4},
     PROV_MODEL, "reference row of the model calibration"},
};

const int liquidCalibrationCount =
    static_cast<int>(sizeof(liquidCalibration) / sizeof(liquidCalibration[0]));

}  // namespace orv
