// The order-disorder contribution of albite's two internal order parameters.
#pragma once

namespace orv {

// Ordering contributions to G, H, S, Cp, dCp/dT, V and the volume derivatives
// at p (bar) and t (K); P before T, d2vdtdp before d2vdp2. Every output is set.
// The last solve is cached per thread and reused while (t, p) is unchanged.
void albite(double* g, double* h, double* s, double* cp, double* dcpdt, double* v, double p,
            double t, double* dvdt, double* dvdp, double* d2vdt2, double* d2vdtdp,
            double* d2vdp2);

// Creates the cache keys; called once through the module's once-control.
void threadOInit();
// Destructors of the cached vector, matrix and permutation.
void freeNSarray(void* value);
void freePtToD2gds2(void* value);
void freeIndexD2gds2(void* value);

const char* albite_ver();

// Diagnostics: the order parameters of the last call and the Newton steps it
// took (0 when it reused the cached solve).
void albiteOrderState(double* q1, double* q2, int* newtonSteps);

}  // namespace orv
