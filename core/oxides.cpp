// The oxide table and the pressure terms of the mode-0 liquid's equation of state.
//
// Liquid volume data per oxide: v (J/bar at 1673 K), dv/dT, sound speed c (m/s)
// with its Na2O-Al2O3 cross term and dc/dT, heat capacity, and the second to
// fourth pressure derivatives of the volume. The stored molecular weights are
// replaced at start-up by the weights of the labels.
#include "core/tables.h"

#include <cstring>

namespace orv {

namespace {

OxideEntry oxide(const char* label, int redoxRole, double kcCoeff, double mw, double v, double dvdt,
                 double c, double cExtra, double dcdt, double cp, double d2vdp2, double d3vdp3,
                 double d4vdp4) {
  OxideEntry e;
  e.label = label;
  e.redoxRole = redoxRole;
  e.kcCoeff = kcCoeff;
  e.mw = mw;
  e.v = v;
  e.dvdt = dvdt;
  e.c = c;
  e.cExtra = cExtra;
  e.dcdt = dcdt;
  e.cp = cp;
  e.d2vdp2 = d2vdp2;
  e.d3vdp3 = d3vdp3;
  e.d4vdp4 = d4vdp4;
  return e;
}

}  // namespace

// label, redoxRole, kcCoeff (ferric-ferrous relation), mw, v, dvdt, c, cExtra, dcdt, cp,
// d2vdp2, d3vdp3, d4vdp4. The last row is used only by the mode-0 set-up.
OxideEntry bulkSystem[kOxideRows] = {
    oxide("SiO2", 0, 0.0, 60.0848, 2.671, 0.0001007, 2321.75, 0.0, 0.39934, 82.6, 2.1995e-10, 1.022e-15, -2.5985e-21),  // 0
    oxide("TiO2", 0, 0.0, 79.8988, 2.3448, 0.0006807, 1693.6, 0.0, 0.81199, 109.2, 5.9857e-11, 1.035e-14, -5.4133e-19),  // 1
    oxide("Al2O3", 0, -2.243, 101.9612, 3.7616, -6.49e-05, 2738.35, 0.0, 0.50394, 170.3, 1.5738e-10, -3.0193e-15, 9.1947e-20),  // 2
    oxide("Fe2O3", 2, 0.0, 159.6922, 4.2677, 0.0005536, 1364.53, 0.0, 0.38608, 240.9, 4.5542e-10, -2.5936e-14, 1.21258e-18),  // 3
    oxide("Cr2O3", 0, 0.0, 151.9902, 3.7616, -6.49e-05, 2738.35, 0.0, 0.50394, 170.3, 1.5738e-10, -3.0193e-15, 9.1947e-20),  // 4
    oxide("FeO", 1, -1.828, 71.8464, 1.3895, 0.0001532, 2399.53, 0.0, -0.10726, 78.8, 2.2771e-10, -1.2968e-14, 6.0629e-19),  // 5
    oxide("MnO", 0, 0.0, 70.9374, 1.3895, 0.0001532, 2399.53, 0.0, -0.10726, 78.8, 2.2771e-10, -1.2968e-14, 6.0629e-19),  // 6
    oxide("MgO", 0, 0.0, 40.3114, 1.2015, 0.0002887, 3349.96, 0.0, 0.27564, 94.2, -2.5979e-11, 4.5354e-15, -3.7501e-19),  // 7
    oxide("NiO", 0, 0.0, 74.7094, 1.0568, 0.0001068, 2399.53, 0.0, -0.10726, 78.0, 2.2771e-10, -1.2968e-14, 6.0629e-19),  // 8
    oxide("CoO", 0, 0.0, 74.9324, 1.508, 4.06e-05, 2399.53, 0.0, -0.10726, 84.0, 2.2771e-10, -1.2968e-14, 6.0629e-19),  // 9
    oxide("CaO", 0, 3.201, 56.0794, 1.6671, 0.0003143, 3967.42, 0.0, -0.20526, 89.8, 2.8439e-10, -1.8258e-14, 4.3285e-19),  // 10
    oxide("Na2O", 0, 5.854, 61.979, 2.9117, 0.0006077, 3080.69, 5800.72, -2.16757, 97.6, 3.4298e-09, -5.8834e-14, -2.351e-17),  // 11
    oxide("K2O", 0, 6.215, 94.2034, 4.6401, 0.0010432, 1682.35, 0.0, -2.34406, 98.5, 1.1154e-08, -6.721e-13, -1.609e-16),  // 12
    oxide("P2O5", 0, 0.0, 141.9446, 5.74742, 0.00056308, 2990.22, 0.0, 0.217265, 305.27, 4.888177e-10, -8.17502e-15, 3.68501e-20),  // 13
    oxide("H2O", 0, 0.0, 18.01534, 2.46318, 0.00024132, 2990.22, 0.0, 0.217265, 104.76, 2.094933e-10, -3.50358e-15, 1.57929e-20),  // 14
    oxide("CO2", 0, 0.0, 44.00995, 2.46318, 0.00024132, 2990.22, 0.0, 0.217265, 104.76, 2.094933e-10, -3.50358e-15, 1.57929e-20),  // 15
    oxide("SO3", 0, 0.0, 80.0622, 3.28424, 0.00032176, 2990.22, 0.0, 0.217265, 139.68, 2.793244e-10, -4.67144e-15, 2.10572e-20),  // 16
    oxide("Cl2O-1", 0, 0.0, 54.9066, 0.82106, 8.044e-05, 2990.22, 0.0, 0.217265, 34.92, 6.98311e-11, -1.16786e-15, 5.2643e-21),  // 17
    oxide("F2O-1", 0, 0.0, 21.9974, 0.82106, 8.044e-05, 2990.22, 0.0, 0.217265, 34.92, 6.98311e-11, -1.16786e-15, 5.2643e-21),  // 18
    oxide("FeO1_3", 0, 0.0, 76.64622, 1.6139, 0.000382, 1955.96, 0.0, 0.10417, 103.79, 2.2771e-10, -1.2968e-14, 6.0629e-19),  // 19
};

// label, dK/dP, d2K/dP2, d3K/dP3, three activity flags, then the volume
// derivatives derived at start-up in mode 0.
EosModelParameter eosModelParameters[kOxideRows] = {
    {"SiO2", 0.188587, 1.91476e-05, 6.26232e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 0
    {"TiO2", -0.8548, 2.37406e-05, -1.69681e-09, 0, 0, 0, 0.0, 0.0, 0.0},  // 1
    {"Al2O3", 0.720748, -1.22963e-05, 1.7757e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 2
    {"Fe2O3", -0.516207, -2.77847e-05, 9.13701e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 3
    {"Cr2O3", 2.8153, 1.05776e-05, 3.40393e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 4
    {"FeO", 10.8578, 0.000326056, -9.59294e-09, 0, 0, 0, 0.0, 0.0, 0.0},  // 5
    {"MnO", 10.5879, 0.000306443, -1.03951e-08, 0, 0, 0, 0.0, 0.0, 0.0},  // 6
    {"MgO", -2.43032, 0.000271175, -3.12788e-08, 0, 0, 0, 0.0, 0.0, 0.0},  // 7
    {"NiO", 28.8151, 0.00300134, 4.01919e-07, 0, 0, 0, 0.0, 0.0, 0.0},  // 8
    {"CoO", 11.2075, 0.000310096, -1.22111e-08, 0, 0, 0, 0.0, 0.0, 0.0},  // 9
    {"CaO", 18.0476, 0.000891667, -2.0328e-08, 0, 0, 0, 0.0, 0.0, 0.0},  // 10
    {"Na2O", 22.208, 0.00711102, 3.17635e-06, 0, 0, 0, 0.0, 0.0, 0.0},  // 11
    {"K2O", 4.25535, 0.000752301, 8.46257e-08, 0, 0, 0, 0.0, 0.0, 0.0},  // 12
    {"P2O5", 2.6445, 4.97721e-05, 2.73194e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 13
    {"H2O", -0.653589, -7.46073e-06, -8.1586e-12, 0, 0, 0, 0.0, 0.0, 0.0},  // 14
    {"CO2", 0.930718, 4.37796e-06, -4.98837e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 15
    {"SO3", 2.44963, 4.33544e-05, 9.62372e-11, 0, 0, 0, 0.0, 0.0, 0.0},  // 16
    {"Cl2O-1", 19.2377, 0.00129928, 1.225e-07, 0, 0, 0, 0.0, 0.0, 0.0},  // 17
    {"F2O-1", 3.10454, 6.60495e-05, 7.88912e-10, 0, 0, 0, 0.0, 0.0, 0.0},  // 18
    {"FeO1.3", 1.47474, -7.28951e-05, -2.50008e-09, 0, 0, 0, 0.0, 0.0, 0.0},  // 19
};

// O2 contents of the liquid components and solid rows (derived at start-up) and
// O2 gas at the current temperature and pressure.
OxygenRecord oxygen;

void oxidePressureTerms(int i, double* v2, double* v3, double* v4) {
  *v2 = bulkSystem[i].d2vdp2 + eosModelParameters[i].d2vdp2;
  *v3 = bulkSystem[i].d3vdp3 + eosModelParameters[i].d3vdp3;
  *v4 = bulkSystem[i].d4vdp4 + eosModelParameters[i].d4vdp4;
}

OxideVolumeSums oxideVolumeSums(const double* x) {
  OxideVolumeSums o;
  double alumina = 0.0, cExtra = 0.0;
  for (int i = 0; i < kOxideRows; ++i) {
    if (x[i] == 0.0) continue;
    const OxideEntry& ox = bulkSystem[i];
    double p2 = 0.0, p3 = 0.0, p4 = 0.0;
    oxidePressureTerms(i, &p2, &p3, &p4);
    o.moles += x[i];
    o.v += x[i] * ox.v;
    o.dvdt += x[i] * ox.dvdt;
    o.c += x[i] * ox.c;
    o.dcdt += x[i] * ox.dcdt;
    o.cp += x[i] * ox.cp;
    o.mw += x[i] * ox.mw;
    o.v2 += x[i] * p2;
    o.v3 += x[i] * p3;
    o.v4 += x[i] * p4;
    cExtra += x[i] * ox.cExtra;
    if (std::strcmp(ox.label, "Al2O3") == 0) alumina = x[i];
  }
  o.cross = cExtra * alumina;
  return o;
}

}  // namespace orv
