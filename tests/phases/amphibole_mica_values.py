#!/usr/bin/env python3
"""Gibbs energy of mixing, ordering state and chemical potentials of the
amphibole and mica models, computed apart from their C++ code, for
tests/phases/amphibole_test.cpp, cummingtonite_test.cpp, hornblende_test.cpp
and biotite_test.cpp.

Each model is written here from its site fractions: the amphiboles from the
interaction parameters W1..W8 (the coefficient formulas are checked against
the model's tabulated coefficients first), cummingtonite in its regular-
solution-per-site form (not the polynomial the C++ code uses), hornblende and
biotite in closed form. Derivatives are complex-step derivatives of these
functions (exact to rounding, no formula of their own). The ordering state is
found by a damped Newton descent on G from several feasible starts, keeping
the lowest G. The heat capacity is T dS/dT with the ordering solved anew at
each temperature (Richardson-extrapolated central differences). Standard
library only; prints the rows that the C++ test pins.

    python3 tests/phases/amphibole_mica_values.py
"""
import cmath
import math

R = 8.3143

# ---------------------------------------------------------------------------
# Sites of the amphiboles: M13 (3), M2 (2), M4 (2); r0 = 2 x(gru) - 1,
# r1 = x(Ca end member), s0 = XFe(M4) - XFe(M13), s1 = XFe(M4) - XFe(M2).


def sites(r0, r1, s0, s1):
    a = (1 + r0) / 2
    fe13 = a - 4 / 7 * s0 + 2 / 7 * s1
    fe2 = a + 3 / 7 * s0 - 5 / 7 * s1
    fe4 = a + 3 / 7 * s0 + 2 / 7 * s1
    return [(3, fe13), (3, 1 - fe13), (2, fe2), (2, 1 - fe2), (2, fe4), (2, 1 - fe4 - r1), (2, r1)]


def configuration(xs):
    """sum n x ln x (complex arguments allowed), or None where a fraction is
    negative."""
    total = 0.0
    for n, x in xs:
        if x.real < 0:
            return None
        if x.real > 0:
            total += n * x * cmath.log(x)
    return total


W = {
    'clino': [5115.64, 3559.54, 12102.7, -781.732, 1646.635, 7556.75, 28100, -390.866],
    'ortho': [5523.799999999999, 3722.7999999999997, 13735.4, -210.304, 2626.23, 8373.05, 30100, -105.152],
}
TABULATED = {  # the model's own table of the coefficients of G
    'clino': {'0': 11199.994999999999, 'r1': 41545.96, 'r0r1': -14654.04, 'r1r1': -56200,
              'r0s0': -3776.082428571428, 'r0s1': 3405.6467142857146, 'r1s0': -18966.605714285717,
              'r1s1': 3021.262857142857, 's0s0': -8785.348326530613, 's0s1': 8580.753040816327,
              's1s1': -3045.6659387755108},
    'ortho': {'0': 12200, 'r0r1': -16817.3, 'r1r1': -60200, 'r0s0': -3776.0877142857144,
              'r0s1': 3405.6448571428564, 'r1s0': -20820.828571428574, 'r1s1': 1785.114285714285,
              's0s0': -8785.349306122449, 's0s1': 8580.800163265303, 's1s1': -3045.6957551020396},
}
ORTHO_H = [-5211.699999999255, -3464.8499999996275, 0.0]
ORTHO_S = [-5.0, -5.0, -5.0]
ORTHO_V = [-0.030000000000001137, -0.030000000000001137, 0.0]


def coefficients(form):
    W1, W2, W3, W4, W5, W6, W7, W8 = W[form]
    b = {
        '0': 5 / 4 * W1 + W2 / 2 + W3 / 4,
        'r1': 19500 + 8900.5 - 11395 - W2 + W7,
        'r0r1': 19500 + 8900.5 - 11395 - W2 - W7,
        'r1r1': -2 * W7,
        's0': -9607.409999999996,
        's1': -16248.189999999999,
        'r0s0': 5 / 14 * W1 - 6 / 7 * W2 - 5 / 28 * W3 + W4 / 2,
        'r0s1': 15 / 14 * W1 - 4 / 7 * W2 - 1 / 28 * W3 - W4 / 2,
        'r1s0': 6 / 7 * (19500 - W2 - W7) - 10172 + 11395 / 7,
        'r1s1': 4 / 7 * (19500 - W2 - W7) + 5086 + 3 * 11395 / 7,
        's0s0': -125 / 98 * W1 - 18 / 49 * W2 - 43 / 196 * W3 - 1 / 14 * W4 + W5,
        's0s1': 115 / 49 * W1 - 24 / 49 * W2 + 30 / 49 * W3 - 1 / 7 * W4 - W5 - W6,
        's1s1': -145 / 98 * W1 - 8 / 49 * W2 - 37 / 196 * W3 + 3 / 14 * W4 + W6,
    }
    for key, value in TABULATED[form].items():
        assert abs(b[key] - value) <= 1e-9 * abs(value), (form, key, b[key], value)
    return b


class Amphibole:
    def __init__(self, form):
        self.form = form
        self.b = coefficients(form)

    def members(self, r0, r1):
        return [(1 - r0) / 2 - r1, (1 + r0) / 2, r1]

    def nonconfig(self, t, p, r0, r1, s0, s1):
        """H - T S + (P - 1) V besides the configurational term, and H."""
        b = self.b
        h = (b['0'] * (1 - r0 * r0) + b['r1'] * r1 + b['r0r1'] * r0 * r1 + b['r1r1'] * r1 * r1
             + b['s0'] * s0 + b['s1'] * s1 + b['r0s0'] * r0 * s0 + b['r0s1'] * r0 * s1
             + b['r1s0'] * r1 * s0 + b['r1s1'] * r1 * s1 + b['s0s0'] * s0 * s0
             + b['s0s1'] * s0 * s1 + b['s1s1'] * s1 * s1)
        g = h
        if self.form == 'ortho':
            x = self.members(r0, r1)
            for k in range(3):
                h += x[k] * (ORTHO_H[k] + (p - 1) * ORTHO_V[k])
                g += x[k] * (ORTHO_H[k] - t * ORTHO_S[k] + (p - 1) * ORTHO_V[k])
        return g, h

    def gibbs(self, t, p, r, s):
        conf = configuration(sites(r[0], r[1], s[0], s[1]))
        if conf is None:
            return math.inf
        return self.nonconfig(t, p, r[0], r[1], s[0], s[1])[0] + R * t * conf

    def entropy(self, t, p, r, s):
        extra = 0.0
        if self.form == 'ortho':
            extra = sum(xk * sk for xk, sk in zip(self.members(*r), ORTHO_S))
        return -R * configuration(sites(r[0], r[1], s[0], s[1])) + extra

    def enthalpy(self, t, p, r, s):
        return self.nonconfig(t, p, r[0], r[1], s[0], s[1])[1]


class Cummingtonite:
    """The regular-solution-per-site form of its H, in the unclamped Fe
    fractions a (M4), b (M13), c (M2)."""
    H1, H2 = -25856.0, 5905.0
    W1, W2, W3, W4, W5, W6, W7 = 3296.1, 15113.3, 3559.52, 4324.28, 4592.11, 5115.64, 12102.8

    def fractions(self, r, s0, s1):
        a = (1 + r + 6 / 7 * s0 + 4 / 7 * s1) / 2
        b = (1 + r - 8 / 7 * s0 + 4 / 7 * s1) / 2
        c = (1 + r + 6 / 7 * s0 - 10 / 7 * s1) / 2
        return a, b, c

    def enthalpy(self, t, p, r, s):
        a, b, c = self.fractions(r[0], s[0], s[1])
        s0, s1 = s
        return ((2 * self.W3 + 5 * self.W6 + self.W7 - 3 * self.W5 - 2 * self.W4) * a * (1 - a)
                + 3 * self.W5 * b * (1 - b) + 2 * self.W4 * c * (1 - c) + self.W7 / 2 * s0 * s1
                + self.W1 / 2 * s0 * (a + c - 1) + self.W2 / 2 * s1 * (a + b - 1)
                + self.H1 * (3 * s0 + 2 * s1) / 5 + self.H2 * (s0 - s1))

    def conf(self, r, s):
        a, b, c = self.fractions(r[0], s[0], s[1])
        return configuration([(2, a), (2, 1 - a), (3, b), (3, 1 - b), (2, c), (2, 1 - c)])

    def gibbs(self, t, p, r, s):
        conf = self.conf(r, s)
        return math.inf if conf is None else self.enthalpy(t, p, r, s) + R * t * conf

    def entropy(self, t, p, r, s):
        return -R * self.conf(r, s)


# ---------------------------------------------------------------------------
# Minimisation in s: the gradient by complex steps, the Hessian by central
# differences of that gradient, damped Newton from several starts.

STEP = 1e-30


def derivative(f, x, i):
    """d f / d x_i by a complex step."""
    z = [complex(v) for v in x]
    z[i] += 1j * STEP
    return f(z).imag / STEP


def real(f):
    return lambda x: f([complex(v) for v in x]).real


def minimise(f, starts):
    best = None
    g_of = real(f)
    for start in starts:
        s = list(start)
        g0 = g_of(s)
        if not math.isfinite(g0):
            continue
        for _ in range(200):
            g = [derivative(f, s, i) for i in range(2)]
            h = [[0.0, 0.0], [0.0, 0.0]]
            for j in range(2):
                e = 1e-7
                sp, sm = list(s), list(s)
                sp[j] += e
                sm[j] -= e
                for i in range(2):
                    h[i][j] = (derivative(f, sp, i) - derivative(f, sm, i)) / (2 * e)
            det = h[0][0] * h[1][1] - h[0][1] * h[1][0]
            if det > 0 and h[0][0] > 0:
                step = [-(h[1][1] * g[0] - h[0][1] * g[1]) / det, -(h[0][0] * g[1] - h[1][0] * g[0]) / det]
            else:
                step = [-1e-5 * g[0], -1e-5 * g[1]]
            lam = 1.0
            while True:
                trial = [s[0] + lam * step[0], s[1] + lam * step[1]]
                g1 = g_of(trial)
                if g1 <= g0 + 1e-9 or lam < 1e-12:
                    break
                lam /= 2
            moved = max(abs(trial[0] - s[0]), abs(trial[1] - s[1]))
            s, g0 = trial, g1
            if moved < 1e-15:
                break
        if best is None or g0 < best[0]:
            best = (g0, s)
    return best[1]


STARTS = [(0.0, 0.0), (0.3, 0.3), (0.5, 0.6), (-0.2, 0.1), (0.1, -0.2)]


def solve(model, t, p, r):
    return minimise(lambda s: model.gibbs(t, p, r, s), STARTS)


def state(model, t, p, r, members):
    """s, G, H, S, Cp and the chemical potentials mu_i at the ordering state."""
    s = solve(model, t, p, r)
    sc = [complex(v) for v in s]
    g = model.gibbs(t, p, r, sc).real
    S = model.entropy(t, p, r, sc).real
    H = model.enthalpy(t, p, r, sc).real

    def s_at(tt):
        return model.entropy(tt, p, r, [complex(v) for v in solve(model, tt, p, r)]).real
    h = 2.0
    d1 = (s_at(t + h) - s_at(t - h)) / (2 * h)
    d2 = (s_at(t + h / 2) - s_at(t - h / 2)) / h
    cp = t * (4 * d2 - d1) / 3
    # mu_i = G + sum_j (r_i - r)_j dG/dr_j, dG/dr at fixed s (dG/ds = 0).
    grad = [derivative(lambda rr: model.gibbs(t, p, rr, sc), r, j) for j in range(len(r))]
    mu = [g + sum((c[j] - r[j]) * grad[j] for j in range(len(r))) for c in members]
    return s, g, H, S, cp, mu


def fmt(v):
    return repr(float(v))


def main():
    print('// amphiboles: form, T, P, r0, r1 | s0, s1, G, H, S, Cp, mu_cum, mu_gru, mu_tr')
    cases = [(1000.0, 2000.0, (0.2, 0.1)), (800.0, 1.0, (-0.2, 0.3)), (1250.0, 5000.0, (-0.7, 0.05)),
             (1100.0, 10000.0, (0.5, 0.15))]
    for form in ('clino', 'ortho'):
        model = Amphibole(form)
        for t, p, r in cases:
            s, g, H, S, cp, mu = state(model, t, p, list(r), [(-1, 0), (1, 0), (-1, 1)])
            print('{%d, %s, %s, %s, %s, %s},' % (
                form == 'ortho', fmt(t), fmt(p), fmt(r[0]), fmt(r[1]),
                ', '.join(fmt(v) for v in [s[0], s[1], g, H, S, cp] + mu)))
    print('// cummingtonite: T, r | s0, s1, G, H, S, Cp, mu_cum, mu_gru')
    model = Cummingtonite()
    for t, r in [(1000.0, 0.0), (1200.0, -0.6), (800.0, 0.3), (950.0, 0.8)]:
        s, g, H, S, cp, mu = state(model, t, 1.0, [r], [(-1,), (1,)])
        print('{%s, %s, %s},' % (fmt(t), fmt(r), ', '.join(fmt(v) for v in [s[0], s[1], g, H, S, cp] + mu)))

    print('// hornblende: T, r0, r1 | G, mu_parg, mu_fparg, mu_mghast')
    WM, WO = 28116.48, 16780.0
    for t, r0, r1 in [(1100.0, 0.3, 0.2), (900.0, 0.75, 0.6), (1300.0, 0.05, 0.9)]:
        def gh(v):
            xl = lambda x: x * cmath.log(x) + (1 - x) * cmath.log(1 - x)
            a, b = v
            return WM * a * (1 - a) + WO * b * (1 - b) + R * t * (4 * xl(a) + xl(b))
        g0 = real(gh)([r0, r1])
        d0, d1 = derivative(gh, [r0, r1], 0), derivative(gh, [r0, r1], 1)
        mu = [g0 + (c0 - r0) * d0 + (c1 - r1) * d1 for c0, c1 in [(0, 0), (1, 0), (0, 1)]]
        print('{%s, %s, %s, %s},' % (fmt(t), fmt(r0), fmt(r1), ', '.join(fmt(v) for v in [g0] + mu)))
    print('// biotite: T, r | G, mu_ann, mu_phl')
    for t, r in [(1000.0, 0.35), (1150.0, 0.8)]:
        gb = lambda v: 13430.64 * v[0] * (1 - v[0]) + R * t * (v[0] * cmath.log(v[0]) + (1 - v[0]) * cmath.log(1 - v[0]))
        g0, d = real(gb)([r]), derivative(gb, [r], 0)
        print('{%s, %s, %s},' % (fmt(t), fmt(r), ', '.join(fmt(v) for v in [g0, g0 + (1 - r) * d, g0 - r * d])))
    # Outside [0, 1] every formula takes the floored fractions r' = max(r, eps)
    # and q' = max(1 - r, eps), each floored by itself, the chemical potentials
    # included: mu_ann = G + (1 - r') g, mu_phl = G - r' g, g = dG/dr at r'.
    print('// biotite outside the join: T, r | G, mu_ann, mu_phl, a_ann, a_phl')
    eps = 2.0 ** -52
    for t, r in [(1300.0, -0.05), (1300.0, 1.05)]:
        rp, qp = max(r, eps), max(1 - r, eps)
        g0 = 13430.64 * rp * qp + R * t * (rp * math.log(rp) + qp * math.log(qp))
        d = R * t * (math.log(rp) - math.log(qp)) + 13430.64 * (qp - rp)
        mu = [g0 + (1 - rp) * d, g0 - rp * d]
        a = [math.exp(m / (R * t)) for m in mu]
        print('{%s, %s, %s},' % (fmt(t), fmt(r), ', '.join(fmt(v) for v in [g0] + mu + a)))


if __name__ == '__main__':
    main()
