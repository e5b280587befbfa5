#!/usr/bin/env python3
"""Reference values of the ordered phase models, written apart from their C++.

Each model's Gibbs energy is written here from its published form (the
nepheline polynomial from its table of H, S and V parts rather than from the
interaction parameters, the pure end members from their own closed forms), and
the ordering is found by brute force: a dense scan of the whole admissible
range followed by golden-section refinement (coordinate sweeps for the three
ordering variables of the oxide). The printed values are pinned by the C++
tests (nepheline_test, melilite_test, ortho_oxide_test).

Standard library only:  python3 ordered_phases_reference.py
"""
import cmath
import math

R = 8.3143
EPS = 2.0 ** -52


def xlogx(x):
    """x ln x, a fraction below DBL_EPSILON taken at DBL_EPSILON as the models
    floor it; a complex argument (a complex-step derivative) there keeps the
    slope ln x + 1 of the floored value."""
    if isinstance(x, complex):
        if x.real < EPS:
            return complex(EPS * math.log(EPS), x.imag * (math.log(EPS) + 1.0))
        return x * cmath.log(x)
    return x * math.log(x) if x >= EPS else EPS * math.log(EPS)


def re(x):
    return x.real if isinstance(x, complex) else x


def golden(f, lo, hi, iterations=200):
    """Minimum of a unimodal f on [lo, hi]."""
    g = (math.sqrt(5.0) - 1.0) / 2.0
    a, b = lo, hi
    c, d = b - g * (b - a), a + g * (b - a)
    fc, fd = f(c), f(d)
    for _ in range(iterations):
        if fc < fd:
            b, d, fd = d, c, fc
            c = b - g * (b - a)
            fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + g * (b - a)
            fd = f(d)
    x = 0.5 * (a + b)
    return x, f(x)


def scan_min(f, lo, hi, points=20000):
    """Global minimum of f on (lo, hi): the best of a dense scan, refined."""
    best_x, best_f = None, math.inf
    for k in range(1, points):
        x = lo + (hi - lo) * k / points
        v = f(x)
        if v < best_f:
            best_x, best_f = x, v
    step = (hi - lo) / points
    return golden(f, max(lo, best_x - step), min(hi, best_x + step))


# ---------------------------------------------------------------------------
# Nepheline: coefficients of s, r0 s, s^2, r1 s, r2 s, r0 (1 - r0), r0 r1,
# r0 r2, r1 (1 - r1), r1 r2 as (H, S, V) parts.
NEPH_TERMS = [
    ((-26950.03, -7.3225, -0.4125), lambda r, s: s),
    ((22155.43, -6.275, -0.225), lambda r, s: r[0] * s),
    ((-9652.39625, 2.353125, -0.219375), lambda r, s: s * s),
    ((-26001.88875, 4.18375, -0.11625), lambda r, s: r[1] * s),
    ((-570190.63 / 24, 150.63 / 24, 5.67 / 24), lambda r, s: r[2] * s),
    ((43971.54, 12.55, 0.87), lambda r, s: r[0] * (1 - r[0])),
    ((51456.515, -16.735, -0.855), lambda r, s: r[0] * r[1]),
    ((339728.29 / 18, -251.01 / 18, -11.25 / 18), lambda r, s: r[0] * r[2]),
    ((14644.0, 0.0, 0.0), lambda r, s: r[1] * (1 - r[1])),
    ((-14644.0, 0.0, 0.0), lambda r, s: r[1] * r[2]),
]


def nepheline_g(t, p, r, s):
    ka, va = r[0] + 0.75 * s, r[1] + r[2]
    naa = 1 - r[0] - r[1] - r[2] - 0.75 * s
    kb, nab, cab = r[0] - 0.25 * s, 1 - r[0] - r[2] / 3 + 0.25 * s, r[2] / 3
    if min(re(ka), re(naa), re(kb), re(nab)) < 0:
        return math.inf
    poly = sum((h - t * e + (p - 1) * v) * f(r, s) for (h, e, v), f in NEPH_TERMS)
    conf = (xlogx(ka) + xlogx(va) + xlogx(naa) + 3 * (xlogx(kb) + xlogx(nab) + xlogx(cab))
            - xlogx(1 - 3 * cab))
    return poly + R * t * conf + 15.8765 * t * r[2] + 2.0 ** -26 / r[1]


def nepheline(t, p, r):
    lo = max(-4 * r[0] / 3, -4 * (1 - r[0] - r[2] / 3))
    hi = min(4 * (1 - r[0] - r[1] - r[2]) / 3, 4 * r[0])
    return scan_min(lambda s: nepheline_g(t, p, r, s), lo, hi)


# ---------------------------------------------------------------------------
# Melilite.
def melilite_g(t, r, s):
    x = [1 - r[2], r[2], 1 - r[0] - r[1] - r[2], r[1], r[0] - s, s + r[2], (s + r[0]) / 2,
         1 - (s + r[0]) / 2]
    if min(re(v) for v in x[4:]) < 0:
        return math.inf
    poly = (9000 * r[0] * (1 - r[0]) + 16000 * r[1] * (1 - r[1]) - 16000 * r[0] * r[1]
            - 16000 * r[1] * r[2] + 16000 * s - 38354 * s * s + 34354 * r[0] * s)
    mult = [2, 2, 1, 1, 1, 1, 2, 2]
    return poly + R * t * sum(m * xlogx(v) for m, v in zip(mult, x))


def gehlenite_pure(t):
    def g(h):
        return (38354 * h * (1 - h) + 12000 * h
                + R * t * (xlogx(h) + 2 * xlogx(1 - h) + xlogx(1 + h) - math.log(4)))
    return scan_min(g, 0.0, 1.0)


def melilite(t, r):
    lo, hi = max(-r[2], -r[0]), r[0]
    s, g = scan_min(lambda v: melilite_g(t, r, v), lo, hi)
    return s, g - r[0] * gehlenite_pure(t)[1]


# ---------------------------------------------------------------------------
# Orthorhombic oxide.
def oxide_g(t, r, s):
    x = [(r[1] + s[2]) / 2, (r[0] + s[1]) / 2, (1 - s[0] - s[1] - s[2]) / 2,
         (1 - r[0] - r[1] + s[0]) / 2, (r[1] - s[2]) / 4, (r[0] - s[1]) / 4,
         (1 + 2 * r[0] + 2 * r[1] + s[0] + s[1] + s[2]) / 4, (3 - 3 * r[0] - 3 * r[1] - s[0]) / 4]
    if min(re(v) for v in x) < 0:
        return math.inf
    gnc = (12500 + 23000 * r[0] + 42000 * r[1] - 23000 * r[0] ** 2 - 59600 * r[0] * r[1]
           - 42000 * r[1] ** 2 - 11000 * sum(s) - 1500 * sum(v * v for v in s))
    z = sum(xlogx(v) for v in x[:4]) + 2 * sum(xlogx(v) for v in x[4:])
    return gnc + R * t * z


def oxide_pure(t, i):
    """The pure end members, each at its own ordering, from their closed forms."""
    def pseudobrookite(s):
        c1, t1, c2, t2 = (1 + s) / 2, (1 - s) / 2, (3 - s) / 4, (1 + s) / 4
        return (12500 - 11000 * s - 1500 * s * s
                + R * t * (xlogx(c1) + xlogx(t1) + 2 * xlogx(c2) + 2 * xlogx(t2)))

    def titanate(s):  # ferropseudobrookite and karrooite alike
        c1, t1, c2, t2 = (1 + s) / 2, (1 - s) / 2, (1 - s) / 4, (3 + s) / 4
        return (12500 - 11000 * s - 1500 * s * s
                + R * t * (xlogx(c1) + xlogx(t1) + 2 * xlogx(c2) + 2 * xlogx(t2)))

    return scan_min(pseudobrookite if i == 0 else titanate, -1.0, 1.0)


def oxide(t, r):
    x = [1 - r[0] - r[1], r[0], r[1]]
    bounds = [(-x[0], 3 * x[0]), (-r[0], r[0]), (-r[1], r[1])]
    s = [x[0] / 3, -x[1] / 3, -x[2] / 3]
    for _ in range(60):  # coordinate sweeps of golden-section searches
        for k in range(3):
            lo, hi = bounds[k]
            def along(v, k=k):
                trial = list(s)
                trial[k] = v
                return oxide_g(t, r, trial)
            s[k] = scan_min(along, lo, hi, 400)[0]
    g = oxide_g(t, r, s) - sum(x[i] * oxide_pure(t, i)[1] for i in range(3))
    return s, g


# ---------------------------------------------------------------------------
# Full precision: the brute-force minimum polished by Newton steps on dG/ds,
# every first derivative a complex-step derivative (exact to rounding, no
# formula of its own), and the chemical potentials of the end members from
# mu_i = G_mix + sum_k (e_ik - r_k) dG_mix/dr_k at the ordering state (where
# dG/ds = 0, the partial derivatives at fixed s are the total ones).
STEP = 1e-30


def slope(f, x, k):
    """d f / d x_k by a complex step."""
    z = [complex(v) for v in x]
    z[k] += 1j * STEP
    return f(z).imag / STEP


def polish(f, s, sweeps=60):
    """Newton steps on the gradient of f in s (a list), the Hessian by central
    differences of complex-step gradients."""
    s = list(s)
    n = len(s)
    for _ in range(sweeps):
        g = [slope(f, s, k) for k in range(n)]
        hess = []
        for k in range(n):
            d = 1e-6 * max(1.0, abs(s[k]))
            up, down = list(s), list(s)
            up[k] += d
            down[k] -= d
            hess.append([(slope(f, up, j) - slope(f, down, j)) / (2 * d) for j in range(n)])
        step = solve_linear(hess, [-v for v in g])
        s = [a + b for a, b in zip(s, step)]
        if max(abs(v) for v in step) < 1e-17:
            break
    return s


def solve_linear(a, b):
    n = len(b)
    m = [list(row) + [b[i]] for i, row in enumerate(a)]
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


def potentials(gmix, r, ends):
    """G_mix and the chemical potentials of the end members (vertices `ends`)."""
    g = gmix(r)
    grad = [slope(gmix, r, k) for k in range(len(r))]
    return g, [g + sum((e[k] - r[k]) * grad[k] for k in range(len(r))) for e in ends]


def nepheline_full(t, p, r):
    s = polish(lambda v: nepheline_g(t, p, r, v[0]), [nepheline(t, p, r)[0]])[0]
    ends = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
    g, mu = potentials(lambda rr: nepheline_g(t, p, rr, s), list(r), ends)
    return s, g, mu


def gehlenite_full(t):
    def g(h):
        return (38354 * h * (1 - h) + 12000 * h
                + R * t * (xlogx(h) + 2 * xlogx(1 - h) + xlogx(1 + h) - math.log(4)))
    h = polish(lambda v: g(v[0]), [gehlenite_pure(t)[0]])[0]
    return h, g(h)


def melilite_full(t, r):
    s = polish(lambda v: melilite_g(t, r, v[0]), [melilite(t, r)[0]])[0]
    gp = gehlenite_full(t)[1]
    ends = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
    g, mu = potentials(lambda rr: melilite_g(t, rr, s) - rr[0] * gp, list(r), ends)
    return s, g, mu


def oxide_pure_full(t, i):
    def pseudobrookite(s):
        c1, t1, c2, t2 = (1 + s) / 2, (1 - s) / 2, (3 - s) / 4, (1 + s) / 4
        return (12500 - 11000 * s - 1500 * s * s
                + R * t * (xlogx(c1) + xlogx(t1) + 2 * xlogx(c2) + 2 * xlogx(t2)))

    def titanate(s):
        c1, t1, c2, t2 = (1 + s) / 2, (1 - s) / 2, (1 - s) / 4, (3 + s) / 4
        return (12500 - 11000 * s - 1500 * s * s
                + R * t * (xlogx(c1) + xlogx(t1) + 2 * xlogx(c2) + 2 * xlogx(t2)))

    f = pseudobrookite if i == 0 else titanate
    s = polish(lambda v: f(v[0]), [oxide_pure(t, i)[0]])[0]
    return s, f(s)


def oxide_full(t, r):
    s = polish(lambda v: oxide_g(t, r, v), oxide(t, r)[0])
    gp = [oxide_pure_full(t, i)[1] for i in range(3)]
    ends = [(0, 0), (1, 0), (0, 1)]

    def gmix(rr):
        x = [1 - rr[0] - rr[1], rr[0], rr[1]]
        return oxide_g(t, rr, s) - sum(x[i] * gp[i] for i in range(3))
    g, mu = potentials(gmix, list(r), ends)
    return s, g, mu


def full_precision():
    row = lambda values: ", ".join(repr(float(v)) for v in values)
    print("// nepheline: T, P, r | s, G_mix, mu (na-, k-, vc-, ca-nepheline)")
    for t, p, r in [(1200.0, 1.0, (0.2, 0.05, 0.03)), (1500.0, 10000.0, (0.1, 0.2, 0.1)),
                    (1000.0, 1.0, (0.25, 0.1, 0.05))]:
        s, g, mu = nepheline_full(t, p, r)
        print("{%s, %s, {%s}, %s, %s, {%s}}," % (t, p, row(r), repr(s), repr(g), row(mu)))
    print("// melilite: T, r | s, G_mix, mu (akermanite, gehlenite, iron-akermanite, soda-melilite)")
    for t, r in [(600.0, (0.35, 0.0, 0.4)), (1300.0, (0.7, 0.0, 0.3)), (1500.0, (0.3, 0.1, 0.05))]:
        s, g, mu = melilite_full(t, r)
        print("{%s, {%s}, %s, %s, {%s}}," % (t, row(r), repr(s), repr(g), row(mu)))
    print("// gehlenite: T | s_p, G_p")
    for t in (600.0, 1200.0):
        print("{%s, %s, %s}," % (t, *[repr(v) for v in gehlenite_full(t)]))
    print("// ortho-oxide: T, r | s, G_mix, mu (pseudobrookite, ferropseudobrookite, karrooite)")
    for t, r in [(1200.0, (0.3, 0.2)), (1500.0, (0.1, 0.6))]:
        s, g, mu = oxide_full(t, r)
        print("{%s, {%s}, {%s}, %s, {%s}}," % (t, row(r), row(s), repr(g), row(mu)))
    print("// ortho-oxide pure end members: T | s, G of each")
    for t in (1000.0, 1500.0):
        pure = [oxide_pure_full(t, i) for i in range(3)]
        print("{%s, {%s}, {%s}}," % (t, row(v[0] for v in pure), row(v[1] for v in pure)))


if __name__ == "__main__":
    print("nepheline: T, P, r -> s*, G_mix")
    for t, p, r in [(1200.0, 1.0, (0.2, 0.05, 0.03)), (1500.0, 10000.0, (0.1, 0.2, 0.1)),
                    (1000.0, 1.0, (0.25, 0.1, 0.05))]:
        s, g = nepheline(t, p, r)
        print(f"  {t} {p} {r}: s = {s:.12f}  G = {g:.6f}")
    print("melilite: T, r -> s*, G_mix")
    for t, r in [(600.0, (0.35, 0.0, 0.4)), (1300.0, (0.7, 0.0, 0.3)), (1500.0, (0.3, 0.1, 0.05))]:
        s, g = melilite(t, r)
        print(f"  {t} {r}: s = {s:.12f}  G = {g:.6f}")
    print("gehlenite: T -> s_p, G_p")
    for t in (600.0, 1200.0):
        s, g = gehlenite_pure(t)
        print(f"  {t}: s = {s:.12f}  G = {g:.6f}")
    print("ortho-oxide: T, r -> s*, G_mix")
    for t, r in [(1200.0, (0.3, 0.2)), (1500.0, (0.1, 0.6))]:
        s, g = oxide(t, r)
        print(f"  {t} {r}: s = ({s[0]:.9f}, {s[1]:.9f}, {s[2]:.9f})  G = {g:.6f}")
    print("ortho-oxide pure end members: T -> s, G")
    for t in (1000.0, 1500.0):
        for i in range(3):
            s, g = oxide_pure(t, i)
            print(f"  {t} [{i}]: s = {s:.12f}  G = {g:.6f}")
    print("nepheline G at a given ordering state: T, P, r, s -> G")
    for t, p, r, s in [(900.0, 1.0, (0.2, 0.05, 0.03), 0.1), (1600.0, 15000.0, (0.3, 0.15, 0.2), -0.05)]:
        print(f"  {t} {p} {r} {s}: G = {nepheline_g(t, p, r, s):.9f}")
    full_precision()
