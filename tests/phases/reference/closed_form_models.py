#!/usr/bin/env python3
"""Values of the closed-form solid solutions (feldspars, garnet, leucite,
kalsilite, iron-nickel alloys), written from the models' defining formulas
without any of the C++ code, for the tests to pin.

Each model is written as G(r; T, P) and S(r) and H(r; P) term by term; first
derivatives come from complex steps (exact to rounding), and where a model's
definition states its second derivatives in closed form they are written out
here too. Standard library only. Run: python3 closed_form_models.py > closed_form_values.h
"""
import cmath
import math

R = 8.3143
EPS = 2.220446049250313e-16


def floor(x):
    # Fractions floor at DBL_EPSILON; a complex step rides on the real part.
    return x if x.real > EPS else EPS + 1j * x.imag * 0


def xlnx(x):
    return x * cmath.log(x)


# --- feldspars and garnet: term-by-term asymmetric Margules -------------
# (i, j, wh_alkali, wh_plag, ws, wv): x_i x_j (x_i + x_k/2); i = -1 ternary.
FELDSPAR = [
    (0, 2, 27320.0, -6498.5, 10.3, 0.3264),
    (2, 0, 18810.0, -6498.5, 10.3, 0.4602),
    (0, 1, -19487.0, 0.0, 0.0, 0.0),
    (1, 0, -19487.0, 7924.0, 0.0, 0.0),
    (1, 2, 19487.0, 6498.5, 0.0, 0.0),
    (2, 1, 19487.0, 6498.5, 0.0, -0.1037),
    (-1, -1, 16182.5, 9055.5, 0.0, -1.095),
]
GARNET = [  # Alm 0, Grs 1, Prp 2: (i, j, wh, ws, wv)
    (0, 2, 3720.0, 0.0, 0.06),
    (2, 0, 230.0, 0.0, 0.01),
    (0, 1, 2620.0, 5.08, 0.09),
    (1, 0, 20320.0, 5.08, 0.17),
    (2, 1, 69200.0, 18.79, 0.1),
    (1, 2, 21560.0, 18.79, 0.1),
]


def term(x, i, j):
    if i < 0:
        return x[0] * x[1] * x[2]
    k = 3 - i - j
    return x[i] * x[j] * (x[i] + x[k] / 2.0)


def ternary_x(r):
    return [floor(r[0]), floor(r[1]), floor(1.0 - r[0] - r[1])]


def feldspar(which):
    col = 2 if which == "alkali" else 3

    def parts(r, t, p):
        x = ternary_x(r)
        wh = sum(tr[col] * term(x, tr[0], tr[1]) for tr in FELDSPAR)
        ws = sum(tr[4] * term(x, tr[0], tr[1]) for tr in FELDSPAR)
        wv = sum(tr[5] * term(x, tr[0], tr[1]) for tr in FELDSPAR)
        conf = sum(xlnx(v) for v in x)
        g = wh - t * ws + (p - 1.0) * wv + R * t * conf
        h = wh + (p - 1.0) * wv
        s = ws - R * conf
        return g, h, s, wv
    return parts


def garnet(r, t, p):
    x = ternary_x(r)
    wh = sum(tr[2] * term(x, tr[0], tr[1]) for tr in GARNET)
    ws = sum(tr[3] * term(x, tr[0], tr[1]) for tr in GARNET)
    wv = sum(tr[4] * term(x, tr[0], tr[1]) for tr in GARNET)
    conf = sum(xlnx(v) for v in x)
    return wh - t * ws + p * wv + 3.0 * R * t * conf, wh + p * wv, ws - 3.0 * R * conf, wv


# --- leucite ---------------------------------------------------------------
ANL_REF = 1.5 * math.log(3.0) - math.log(2.0)


def leucite_sites(r):
    r0, r1 = r
    return [floor(q) for q in ((1 - r0) * (1 - r1), r0 * (1 - r1), r1,
                               2 * r0 * r1 / 3, 2 * (1 - r0) * r1 / 3, 1 - 2 * r1 / 3)]


def leucite(r, t, p):
    q = leucite_sites(r)
    conf = xlnx(q[0]) + xlnx(q[1]) + xlnx(q[2]) + 1.5 * (xlnx(q[3]) + xlnx(q[4]) + xlnx(q[5])) + ANL_REF * r[1]
    h = 7000 * r[0] * (1 - r[0]) + 7000 * r[1] * (1 - r[1]) + 53000 * r[0] * r[1]
    return h + R * t * conf, h, -R * conf, 0.0


def leucite_hessian(r, t):
    r0, r1 = r
    q1, q2, q3, q4, q5, q6 = [v.real for v in leucite_sites(r)]
    rt = R * t
    h00 = -14000 + rt * ((1 - r1) ** 2 / q1 + (1 - r1) ** 2 / q2 + 2 * r1 ** 2 / (3 * q4) + 2 * r1 ** 2 / (3 * q5))
    h11 = -14000 + rt * ((1 - r0) ** 2 / q1 + r0 ** 2 / q2 + 1 / q3 + 2 * r0 ** 2 / (3 * q4)
                         + 2 * (1 - r0) ** 2 / (3 * q5) + 2 / (3 * q6))
    return [[h00, 53000.0], [53000.0, h11]]


# --- kalsilite -------------------------------------------------------------
KAL = [  # monomial, H, S, V
    ("x0", 32145.67, 10.46, 0.0), ("r0", -5648.4, 0.0, -0.04), ("r1", 14644.0, -18.7, 0.0),
    ("r2", 35184.0, -23.0465, 0.0), ("r0x0", 29288.0, 0.0, 0.0), ("r1x0", 14646.0, 0.0, 0.0),
    ("r2x0", 0.0, 0.0, 0.0), ("r0r1", 30334.0, 0.0, 0.0), ("r0r2", 14644.0, 0.0, 0.0),
    ("r1r2", 0.0, 0.0, 0.0),
]


def kal_monomial(name, r):
    v = {"x0": 1 - r[0] - r[1] - r[2], "r0": r[0], "r1": r[1], "r2": r[2]}
    if len(name) == 2:
        return v[name]
    return v[name[:2]] * v[name[2:]]


def kal_sites(r):
    def clamp(x):
        if x.real < EPS:
            return EPS + 0j
        if x.real > 1 - EPS:
            return (1 - EPS) + 0j
        return x
    na = clamp(1 - r[0] - r[1] / 4 - r[2] / 2)
    k = clamp(r[0])
    ca = clamp(r[2] / 4)
    vac = clamp((r[1] + r[2]) / 4)
    return na, k, ca, vac - ca


def kalsilite(r, t, p):
    na, k, ca, free = kal_sites(r)
    conf = xlnx(k) + xlnx(na) + xlnx(ca) + xlnx(free)
    hh = sum(m[1] * kal_monomial(m[0], r) for m in KAL)
    ss = sum(m[2] * kal_monomial(m[0], r) for m in KAL)
    vv = sum(m[3] * kal_monomial(m[0], r) for m in KAL)
    wall = 2.0 ** -26 / r[1]
    g = hh - t * ss + (p - 1) * vv + 4 * R * t * conf + wall
    return g, hh + (p - 1) * vv + wall, ss - 4 * R * conf, vv


def kalsilite_hessian(r, t):
    na, k, ca, free = [v.real for v in kal_sites(r)]
    rt = R * t
    conf = [[4 / k + 4 / na, 1 / na, 2 / na],
            [1 / na, (1 / free + 1 / na) / 4, 1 / (2 * na)],
            [2 / na, 1 / (2 * na), 1 / na + 1 / (4 * ca)]]
    # The quadratic's own second derivatives, from x0 = 1 - r0 - r1 - r2.
    poly = [[-2 * 29288.0, -29288.0 - 14646 + 30334, -29288.0 + 14644],
            [-29288.0 - 14646 + 30334, -2 * 14646.0, -14646.0],
            [-29288.0 + 14644, -14646.0, 0.0]]
    h = [[poly[i][j] + rt * conf[i][j] for j in range(3)] for i in range(3)]
    h[1][1] += 2.0 ** -25 / r[1] ** 3
    return h


# --- iron-nickel alloys ----------------------------------------------------
ALLOY = {"solid": ((-14441, -9182, -1520), (-3.262, -3.6564, -1.4098)),
         "liquid": ((-17769, -8942, -1460), (-4.1938, -3.3928, -0.7806))}


def alloy(which):
    hs, ss = ALLOY[which]

    def parts(r, t, p):
        c = floor(r[0])
        d = floor(1 - r[0])
        z = c - d
        hx = c * d * (hs[0] + hs[1] * z + hs[2] * z * z)
        sx = c * d * (ss[0] + ss[1] * z + ss[2] * z * z)
        conf = xlnx(c) + xlnx(d)
        return hx - t * sx + R * t * conf, hx, sx - R * conf, 0.0
    return parts


def alloy_hessian(which, r, t):
    hs, ss = ALLOY[which]
    w = [hs[i] - t * ss[i] for i in range(3)]
    c, d = r[0], 1 - r[0]
    z = c - d
    wz = w[0] + w[1] * z + w[2] * z * z
    wp = 2 * w[1] + 4 * w[2] * z
    return [[8 * w[2] * c * d + 2 * (d - c) * wp - 2 * wz + R * t * (1 / c + 1 / d)]]


# --- driver ----------------------------------------------------------------
def gradient(f, r, t, p):
    h = 1e-30
    out = []
    for k in range(len(r)):
        z = [complex(v) for v in r]
        z[k] += 1j * h
        out.append(f(z, t, p)[0].imag / h)
    return out


def potentials(f, r, t, p, coords, y):
    g = f([complex(v) for v in r], t, p)[0].real
    grad = gradient(f, r, t, p)
    return [g + sum((c[k] - y[k]) * grad[k] for k in range(len(r))) for c in coords]


def report(name, f, r, t, p, coords, y, hessian=None):
    g, h, s, v = [complex(q).real for q in f([complex(x) for x in r], t, p)]
    grad = gradient(f, r, t, p)
    mu = potentials(f, r, t, p, coords, y)
    fields = [name, t, p, r, g, grad, h, s, v, mu, hessian(r, t) if hessian else None]
    def fmt(x):
        if x is None:
            return "{}"
        if isinstance(x, str):
            return '"%s"' % x
        if isinstance(x, list):
            return "{" + ", ".join(fmt(e) for e in x) + "}"
        return "%.17g" % x
    print("    {" + ", ".join(fmt(x) for x in fields) + "},")


print("// Generated by closed_form_models.py (beside this file) from the models'")
print("// defining formulas, apart from their C++ code. Regenerate, do not edit.")
print("// Fields: phase, T (K), P (bar), r, G, dG/dr, H, S, V, mu, d2G/dr2 (where")
print("// the model states it in closed form; empty otherwise).")
print("#pragma once")
print("")
print("#include <vector>")
print("")
print("namespace orv::test {")
print("")
print("struct ClosedFormValues {")
print("  const char* phase;")
print("  double t, p;")
print("  std::vector<double> r;")
print("  double g;")
print("  std::vector<double> dgdr;")
print("  double h, s, v;")
print("  std::vector<double> mu;")
print("  std::vector<std::vector<double>> d2gdr2;")
print("};")
print("")
print("inline const std::vector<ClosedFormValues>& closedFormValues() {")
print("  static const std::vector<ClosedFormValues> values = {")
TERNARY = [[1, 0], [0, 1], [0, 0]]
for t, p, r in [(1200.0, 5000.0, [0.3, 0.5]), (1000.0, 1.0, [0.6, 0.05]), (1500.0, 20000.0, [0.1, 0.1])]:
    x = [max(r[0], EPS), max(r[1], EPS)]
    report("alkali-feldspar", feldspar("alkali"), r, t, p, TERNARY, x)
    report("plagioclase", feldspar("plag"), r, t, p, TERNARY, x)
for t, p, r in [(1300.0, 25000.0, [0.5, 0.2]), (1000.0, 1.0, [0.2, 0.1]), (1700.0, 40000.0, [0.15, 0.45])]:
    report("garnet", garnet, r, t, p, TERNARY, r)
for t, p, r in [(1100.0, 1000.0, [0.3, 0.2]), (900.0, 1.0, [0.7, 0.6]), (1600.0, 30000.0, [0.05, 0.9])]:
    report("leucite", leucite, r, t, p, TERNARY, r, leucite_hessian)
KCOORDS = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]
for t, p, r in [(1200.0, 1000.0, [0.2, 0.1, 0.05]), (1000.0, 1.0, [0.5, 0.3, 0.1]), (1600.0, 25000.0, [0.05, 0.02, 0.3])]:
    report("kalsilite", kalsilite, r, t, p, KCOORDS, r, kalsilite_hessian)
for which in ("solid", "liquid"):
    for t, p, r in [(1500.0, 1.0, [0.3]), (1800.0, 1.0, [0.8])]:
        report("alloy-" + which, alloy(which), r, t, p, [[0], [1]], r,
               lambda rr, tt, w=which: alloy_hessian(w, rr, tt))
print("  };")
print("  return values;")
print("}")
print("")
print("}  // namespace orv::test")
