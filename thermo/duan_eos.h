// The Duan-Møller-Weare equation of state of H2O, CO2 and their mixtures:
// parameters and mixing terms, and the volume and fugacity solvers.
// Species index 0 is H2O, 1 is CO2; volumes in J/bar, T in K, P in bar.
#pragma once

namespace orv {

// Gas constant of the volume solve, J/(mol K).
inline constexpr double kDuanGasConstant = 8.314467;

// Mixture quantities BVc, CVc², DVc⁴, EVc⁵, FVc² of the parameter set chosen by
// lowPressureSet (nonzero: the set used up to 2000 bar) at composition x
// (x_H2O, x_CO2, treated as independent variables) and t. Outputs: X; dX/dx_i
// (2); dX/dT; d2X/dT2; d2X/dx_i dT (2); d3X/dx_i dT2 (2); d2X/dx_i dx_j (4, row
// by row). x = (0, 0) gives zeros.
void BVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x);
void CVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x);
void DVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x);
void EVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x);
void FVcAndDerivative(int lowPressureSet, const double* x, double t, double* value,
                      double* dx, double* dt, double* d2t, double* dxdt, double* dxdt2,
                      double* d2x);
// γVc²: X; dX/dx_i (2); d2X/dx_i dx_j (4).
void GammaVcAndDerivative(int lowPressureSet, const double* x, double* value, double* dx,
                          double* d2x);

// Second and third T-derivatives of M³, M the (w0, w1)-weighted mean of the real
// cube roots of X0 and X1, from the species values and their T-derivatives.
double D2powSum(double x0, double w0, double x1, double w1, double dx0, double dx1,
                double d2x0, double d2x1);
double D3powSum(double x0, double w0, double x1, double w1, double dx0, double dx1,
                double d2x0, double d2x1, double d3x0, double d3x1);

// One solve of the equation of state; per-species values hold two, H2O first.
struct DuanSolution {
  double v = 0.0, z = 0.0, phi[2] = {0, 0}, dvdt = 0.0, dvdp = 0.0, d2vdt2 = 0.0,
         d2vdtdp = 0.0, d2vdp2 = 0.0, dlnphidt[2] = {0, 0}, dlnphidp[2] = {0, 0},
         d2lnphidt2[2] = {0, 0}, d2lnphidtdp[2] = {0, 0}, d2lnphidp2[2] = {0, 0},
         dlnphidx[2] = {0, 0};
  int ok = 0;
};

// Writes s to the outputs of a solver below: the values of `species` (0 or 1)
// alone, dlnphidx unused, or with species -1 both species' values. Returns s.ok.
int writeDuanSolution(const DuanSolution& s, int species, double* v, double* z, double* phi,
                      double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
                      double* d2vdp2, double* dlnphidt, double* dlnphidp, double* d2lnphidt2,
                      double* d2lnphidtdp, double* d2lnphidp2, double* dlnphidx);

// Pure H2O (CO2): molar volume, compressibility factor, fugacity coefficient
// and their derivatives (T at constant P, P at constant T). Returns 1; 0 when
// no mechanically stable volume exists at (t, p) or the inputs are unusable,
// in which case every output is 0 (phi 0 marks the degenerate state) and a
// line has gone to standard error.
int duanH2ODriver(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
                  double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                  double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
                  double* d2lnphidp2);
int duanCO2Driver(int lowPressureSet, double t, double p, double* v, double* z, double* phi,
                  double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp, double* d2vdp2,
                  double* dlnphidt, double* dlnphidp, double* d2lnphidt2, double* d2lnphidtdp,
                  double* d2lnphidp2);
// The mixture at x (two mole fractions); per-species outputs hold two values,
// H2O first; dlnphidx[i] = d ln phi_i / dX_CO2 at constant T and P.
int duanDriver(int lowPressureSet, const double* x, double t, double p, double* v, double* z,
               double* phi, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
               double* d2vdp2, double* dlnphidt, double* dlnphidp, double* d2lnphidt2,
               double* d2lnphidtdp, double* d2lnphidp2, double* dlnphidx);

}  // namespace orv
