#!/usr/bin/env python3
"""Gibbs energy of mixing and ordering state of olivine and spinel, computed
from the models' site fractions and energy tables alone, for
tests/phases/pinned_values_test.cpp.

Independent of the C++ code: each model is written here from its site
fractions and its table of interaction and ordering energies, and the ordering
state is found by a damped Newton descent on G from several feasible starts,
keeping the lowest G. The pure spinel end members are minimised in their own
ordering variable by bisection on dG/dt. Standard library only; prints the
rows that the C++ test pins.

    python3 tests/phases/pinned_values.py
"""
import math

R = 8.3143
EPS = 2.220446049250313e-16


def solve(a, b):
    """Gaussian elimination with partial pivoting."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda i: abs(m[i][c]))
        m[c], m[p] = m[p], m[c]
        for i in range(c + 1, n):
            f = m[i][c] / m[c][c]
            for j in range(c, n + 1):
                m[i][j] -= f * m[c][j]
    x = [0.0] * n
    for i in reversed(range(n)):
        x[i] = (m[i][n] - sum(m[i][j] * x[j] for j in range(i + 1, n))) / m[i][i]
    return x


class SiteModel:
    """G(r, s) = Q(v) + T * (sum over sites of w X ln X) * R, where v = r + s,
    every site fraction X = c0 + sum_j c[j] v_j is linear, and Q is a quadratic
    polynomial {(i,): a, (i, j): b} in the variables v."""

    def __init__(self, nr, ns, sites, q, entropy_s=None):
        self.nr, self.ns, self.sites, self.q = nr, ns, sites, q
        self.entropy_s = entropy_s or {}  # non-configurational entropy: {s index: coefficient}

    def fractions(self, v):
        return [c0 + sum(c * x for c, x in zip(cs, v)) for (w, c0, cs) in self.sites]

    def q_value(self, v):
        total = 0.0
        for key, coef in self.q.items():
            term = coef
            for i in key:
                term *= v[i]
            total += term
        return total

    def gibbs(self, t, r, s, extra=0.0):
        v = list(r) + list(s)
        xs = self.fractions(v)
        if min(xs) <= 0.0 or max(xs) >= 1.0 + 1e-15:
            return math.inf
        conf = sum(w * x * math.log(x) for (w, _, _), x in zip(self.sites, xs))
        ent = sum(c * s[k] for k, c in self.entropy_s.items())
        return self.q_value(v) + R * t * conf - t * ent + extra

    def grad_hess_s(self, t, r, s):
        v = list(r) + list(s)
        n = self.nr
        xs = self.fractions(v)
        g = [0.0] * self.ns
        h = [[0.0] * self.ns for _ in range(self.ns)]
        for key, coef in self.q.items():
            for pos, i in enumerate(key):
                if i < n:
                    continue
                rest = coef
                for q, j in enumerate(key):
                    if q != pos:
                        rest *= v[j]
                g[i - n] += rest
            if len(key) == 2:
                i, j = key
                if i >= n and j >= n:
                    h[i - n][j - n] += coef
                    h[j - n][i - n] += coef
        for k, c in self.entropy_s.items():
            g[k] -= t * c
        for (w, _, cs), x in zip(self.sites, xs):
            for a in range(self.ns):
                ca = cs[n + a]
                if ca == 0.0:
                    continue
                g[a] += R * t * w * ca * math.log(x)
                for b in range(self.ns):
                    h[a][b] += R * t * w * ca * cs[n + b] / x
        return g, h

    def minimise(self, t, r, starts):
        best = None
        for s0 in starts:
            s = list(s0)
            if not math.isfinite(self.gibbs(t, r, s)):
                continue
            g0 = self.gibbs(t, r, s)
            for _ in range(500):
                grad, hess = self.grad_hess_s(t, r, s)
                try:
                    step = solve(hess, [-x for x in grad])
                except ZeroDivisionError:
                    step = [-x for x in grad]
                slope = sum(a * b for a, b in zip(step, grad))
                if slope >= 0.0:  # not a descent direction: go down the gradient
                    step = [-x * 1e-6 for x in grad]
                lam = 1.0
                while True:
                    trial = [a + lam * d for a, d in zip(s, step)]
                    g1 = self.gibbs(t, r, trial)
                    if g1 <= g0 or lam < 1e-12:
                        break
                    lam *= 0.5
                if not g1 <= g0:
                    break
                moved = max(abs(a - b) for a, b in zip(trial, s))
                s, g0 = trial, g1
                if moved < 1e-15:
                    break
            if best is None or g0 < best[0]:
                best = (g0, s)
        return best


# ---------------------------------------------------------------------------
# Olivine: M1 (Mg, Mn, Fe, Co, Ni), M2 (Mg, Mn, Fe, Co, Ni, Ca); variables
# r0..r3 = 2x - 1 of Mn, Fe, Co, Ni, r4 = x(Ca); s0, s1 towards M2 (Mn, Fe),
# s2, s3 towards M1 (Co, Ni). Each coefficient is H + (P - 1) V.
OLIVINE_HV = {
    (): (-18850, -0.0075), (0,): (-23175, -0.00375), (1,): (-15825, -0.01125),
    (2,): (-14675, -0.00375), (3,): (-10375, -0.00375), (4,): (5412.5, -0.35375),
    (5,): (8837.5, 0), (6,): (1837.5, 0), (7,): (3612.5, 0), (8,): (2687.5, 0),
    (0, 0): (-5500, 0), (0, 1): (-9575, -0.00375), (0, 2): (-7000, 0), (0, 3): (-6600, 0),
    (0, 4): (-21075, -0.175), (0, 6): (-1000, 0), (0, 7): (7700, 0), (0, 8): (9737.5, 0),
    (1, 1): (-5075, -0.00375), (1, 2): (-5075, -0.00375), (1, 3): (-1175, -0.00375),
    (1, 4): (-13750, -0.17875), (1, 5): (1000, 0), (1, 7): (3750, 0), (1, 8): (787.5, 0),
    (2, 2): (-1500, 0), (2, 3): (-2600, 0), (2, 4): (0, -0.175), (2, 5): (7700, 0),
    (2, 6): (3750, 0), (2, 8): (337.5, 0), (3, 3): (-1100, 0), (3, 4): (5737.5, -0.175),
    (3, 5): (8037.5, 0), (3, 6): (-912.5, 0), (3, 7): (-337.5, 0), (3, 8): (1700, 0),
    (4, 4): (-34500, -0.35), (4, 5): (-4050, -0.175), (4, 6): (-3925, -0.17125),
    (4, 7): (6000, 0.175), (4, 8): (3037.5, 0.175), (5, 5): (-1125, 0), (5, 6): (-375, 0.00375),
    (5, 7): (1125, 0), (5, 8): (1125, 0), (6, 6): (0, 0.00375), (6, 7): (0, -0.00375),
    (6, 8): (0, -0.00375),
}


def olivine(p):
    q = {key: h + (p - 1.0) * v for key, (h, v) in OLIVINE_HV.items()}

    def lin(c0, **c):
        cs = [0.0] * 9
        for name, val in c.items():
            cs[int(name[1:]) + (5 if name[0] == 's' else 0)] = val
        return c0, cs

    half = 0.5
    m1 = [lin(half, r0=half, s0=-half), lin(half, r1=half, s1=-half),
          lin(half, r2=half, s2=half), lin(half, r3=half, s3=half)]
    m2 = [lin(half, r0=half, s0=half), lin(half, r1=half, s1=half),
          lin(half, r2=half, s2=-half), lin(half, r3=half, s3=-half), lin(0.0, r4=1.0)]

    def rest(parts):  # magnesium: 1 minus the others on the site
        c0 = 1.0 - sum(a for a, _ in parts)
        return c0, [-sum(cs[j] for _, cs in parts) for j in range(9)]

    sites = [(1.0, c0, cs) for c0, cs in m1 + [rest(m1)]] + \
            [(1.0, c0, cs) for c0, cs in m2 + [rest(m2)]]
    return SiteModel(5, 4, sites, q)


def olivine_r(x):
    """x: mole fractions (Mn, Fe, Co, Ni, Ca); forsterite the rest."""
    return [2 * x[0] - 1, 2 * x[1] - 1, 2 * x[2] - 1, 2 * x[3] - 1, x[4]]


def olivine_starts():
    starts = [[0.0] * 4]
    for a in (0.02, -0.02):
        for b in (0.02, -0.02):
            starts.append([a, b, -a, -b])
    return starts


# ---------------------------------------------------------------------------
# Spinel: T (Mg, Fe2+, Al, Fe3+), two O sites (Mg, Fe2+, Al, Fe3+, Cr, Ti);
# r0 = x(spinel), r1 = x(chromite), r2 = x(ulvospinel), r3 = x(magnetite);
# s0 = Mg(T) - Mg(O), s1 = (Al(O) - Al(T))/2, s2 = (Fe3+(O) - Fe3+(T))/2.
W45, W45P, H55, S55, W55 = 25104.0, 8368.0, 26150.0, 0.0, 0.0
GX2S4 = -(W45P + 627.6)
GX4X5 = W45 - 128867.2
GX4S4 = W45P - W45 - 7112.8
HS4 = H55 + 7112.8
SS4 = S55
GX5S4 = W55 - 7112.8
GS4S4 = -W55
SPINEL_Q = {
    (1,): -78240.8, (4,): -8891.0, (5,): -17572.8, (6,): HS4,
    (0, 0): -6694.4, (1, 1): -47279.2, (2, 2): -87027.2, (3, 3): -41840.0,
    (4, 4): -1673.6, (5, 5): -18828.0, (6, 6): GS4S4,
    (0, 1): 39957.2, (0, 2): 41317.0, (0, 3): 35564.0, (0, 5): 30543.2, (0, 6): GX2S4,
    (1, 2): -92466.4, (1, 3): -47279.2, (1, 4): 6694.4, (1, 5): -41421.6, (1, 6): -48952.8,
    (2, 3): GX4X5, (2, 4): 1359.8, (2, 5): -53973.6, (2, 6): GX4S4,
    (3, 4): 1882.8, (3, 5): -418.4, (3, 6): GX5S4,
    (4, 5): 5230.0, (4, 6): -6066.8, (5, 6): -38074.4,
}


def spinel():
    def site(w, c0, r=(0, 0, 0, 0), s=(0, 0, 0)):
        return w, c0, list(r) + list(s)

    sites = [
        site(1, 0.0, (0.5, 0, 0, 0), (0.5, 0, 0)),            # Mg T
        site(1, 0.0, (-0.5, 1, 1, 0), (-0.5, 1, 1)),          # Fe2+ T
        site(1, 1.0, (0, -1, -1, -1), (0, -1, 0)),            # Al T
        site(1, 0.0, (0, 0, 0, 1), (0, 0, -1)),               # Fe3+ T
        site(2, 0.0, (0.25, 0, 0, 0), (-0.25, 0, 0)),         # Mg O
        site(2, 0.5, (-0.25, -0.5, 0, 0), (0.25, -0.5, -0.5)),  # Fe2+ O
        site(2, 0.5, (0, -0.5, -0.5, -0.5), (0, 0.5, 0)),     # Al O
        site(2, 0.0, (0, 0, 0, 0.5), (0, 0, 0.5)),            # Fe3+ O
        site(2, 0.0, (0, 1, 0, 0)),                           # Cr O
        site(2, 0.0, (0, 0, 0.5, 0)),                         # Ti O
    ]
    return SiteModel(4, 3, sites, SPINEL_Q, {2: SS4})


def spinel_volume(r, p):
    return (p - 1.0) * (0.1018 * r[2] - 0.125 * r[3]) * r[2] * r[3]


def spinel_starts(r):
    # Random mixing over the sites Cr and Ti leave free, and small moves off it.
    k = (2 - 2 * r[1] - r[2]) / (3 - 2 * r[1] - r[2])
    base = [r[0] * (1 - 2 * k), (1 - r[1] - r[2] - r[3]) * (2 * k - 1), r[3] * (2 * k - 1)]
    starts = [base]
    for d in (0.05, -0.05):
        for e in range(3):
            moved = base[:]
            moved[e] += d
            starts.append(moved)
    return starts


def bisect_root(f, lo, hi):
    flo = f(lo)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        fm = f(mid)
        if (fm < 0) == (flo < 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return 0.5 * (lo + hi)


def spinel_pure(t):
    """G of the five end members in row order (chromite, hercynite, magnetite,
    spinel, ulvospinel), each at its own ordering equilibrium."""
    ln2 = math.log(2.0)

    def herc(u):
        return (-17572.8 * u - 18828 * u * u + R * t * (u * math.log(u) + 2 * (1 - u) * math.log(1 - u)
                + (1 + u) * math.log(1 + u) - 2 * ln2))

    def magn(u):
        return (-41840 + (HS4 + GX5S4) * u + GS4S4 * u * u - t * SS4 * u
                + R * t * (u * math.log(u) + 2 * (1 - u) * math.log(1 - u) + (1 + u) * math.log(1 + u) - 2 * ln2))

    def spin(u):
        w = (1 + u) / 2
        q = -6694.4 - 8891 * u - 1673.6 * u * u + (30543.2 - 17572.8) * w - 18828 * w * w + 5230 * u * w
        return q + R * t * ((1 - u) * math.log(1 - u) + (1 + u) / 2 * math.log(1 + u)
                            + (3 + u) / 2 * math.log(3 + u) - 5 * ln2)

    def minimum(g, lo, hi):
        h = 1e-7
        d = lambda u: (g(u + h) - g(u - h)) / (2 * h)
        # the minimum on a fine grid first, then the root of dG/dt beside it
        grid = [lo + (hi - lo) * i / 4000 for i in range(1, 4000)]
        u = min(grid, key=g)
        step = (hi - lo) / 4000
        a, b = max(lo + 1e-12, u - step), min(hi - 1e-12, u + step)
        return g(bisect_root(d, a, b))

    return [-125520.0,
            minimum(herc, 0.0, 1.0),
            minimum(magn, 0.0, 1.0),
            minimum(spin, -1.0, 1.0),
            -87027.2 - 2 * R * ln2 * t]


def spinel_r(x):
    """x: chromite, hercynite, magnetite, spinel, ulvospinel."""
    return [x[3], x[0], x[4], x[2]]


def main():
    print("// olivine: T (K), P (bar), x (Mn, Fe, Co, Ni, Ca), Gmix (J), s0..s3")
    olivine_points = [
        (1473.15, 1.0, (0.02, 0.15, 0.01, 0.005, 0.02)),
        (1073.15, 1.0, (0.02, 0.15, 0.01, 0.005, 0.02)),
        (1273.15, 1.0, (0.05, 0.6, 0.02, 0.01, 0.1)),
        (1273.15, 20000.0, (0.05, 0.6, 0.02, 0.01, 0.1)),
        (1673.15, 5000.0, (0.01, 0.1, 0.1, 0.15, 0.01)),
    ]
    for t, p, x in olivine_points:
        model = olivine(p)
        g, s = model.minimise(t, olivine_r(x), olivine_starts())
        print("{%.2f, %.1f, {%s}, %.10e, {%s}}," % (t, p, ", ".join("%g" % v for v in x), g,
                                                     ", ".join("%.12e" % v for v in s)))
    print("// spinel: T (K), P (bar), x (chromite, hercynite, magnetite, spinel, ulvospinel), Gmix (J), s0..s2")
    spinel_points = [
        (1473.15, 1.0, (0.1, 0.3, 0.2, 0.3, 0.1)),
        (1073.15, 1.0, (0.1, 0.3, 0.2, 0.3, 0.1)),
        (1273.15, 1.0, (0.05, 0.1, 0.6, 0.15, 0.1)),
        (1273.15, 10000.0, (0.05, 0.1, 0.6, 0.15, 0.1)),
        (1573.15, 1.0, (0.3, 0.2, 0.05, 0.4, 0.05)),
    ]
    model = spinel()
    for t, p, x in spinel_points:
        r = spinel_r(x)
        g, s = model.minimise(t, r, spinel_starts(r))
        g += spinel_volume(r, p)
        pure = spinel_pure(t)
        gmix = g - sum(xe * ge for xe, ge in zip(x, pure))
        print("{%.2f, %.1f, {%s}, %.10e, {%s}}," % (t, p, ", ".join("%g" % v for v in x), gmix,
                                                     ", ".join("%.12e" % v for v in s)))


if __name__ == "__main__":
    main()
