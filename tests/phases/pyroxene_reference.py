#!/usr/bin/env python3
"""Pyroxene Gibbs energy of mixing evaluated apart from the C++ model.

Written from the model's published form with the standard library only: the
polynomial part term by term from monomial strings, the configurational part
from the site fractions directly, the ordering state by alternating golden-
section searches from a grid of starts (the lowest minimum wins), and pure
essenite by bisection. An ordering variable whose cations leave it no room
is held where they put it; empty sites contribute nothing.
The printed values are pinned by tests/phases/pyroxene_test.cpp.
"""
import cmath
import math

R = 8.3143

# Terms in r alone: monomial, (clino H, S, V), (ortho H, S, V).
R_TERMS = [
    ("1", (0, 0, 0), (2331.7432, 1.38072, 0.075312)),
    ("r0", (7029.12, 0, 0), (8086.4168, -0.828432, 0.0371098)),
    ("r1", (16318, 0, 0), (39105.4968, -3.38072, -0.126602)),
    ("r2", (18828, 0, 0), (41615.4968, -3.38072, -0.126602)),
    ("r3", (23597.12, 0, 0), (46384.6168, -3.38072, -0.126602)),
    ("r4", (-13220.68, 0, 0), (-1826.9316, -1.69036, -0.063301)),
    ("r5", (11610.1033592, -3.97551128, -0.0106789), (11203.4968, -4.78469688, -0.1487916)),
    ("r0 r1", (-8948.56, 0, 0), (-9618, 0, -0.0070605)),
    ("r0 r2", (-18247.52, 0, 0), (-18916.96, 0, -0.0070605)),
    ("r0 r3", (-20147.715, 0, 0), (-21486.595, 0, -0.014121)),
    ("r0 r4", (-5424.3875, 0, 0), (-6093.8275, 0, -0.0070605)),
    ("r0 r5", (657.9867184, -5.8088564, -0.0862098), (7050.04, -1.15955376, -0.0131758)),
    ("r0^2", (-7029.12, 0, 0), (-8368, 0, -0.014121)),
    ("r1 r2", (-18357, 0, 0), (-18357, 0, 0)),
    ("r1 r3", (-5465.44, 0, 0), (-5465.44, 0, 0)),
    ("r1 r4", (8160.4, 0, 0), (8160.4, 0, 0)),
    ("r1 r5", (22496.3516796, 0.35523636, -0.07179645), (-2484.995, -0.28988844, -0.0612162)),
    ("r1^2", (-16318, 0, 0), (-16318, 0, 0)),
    ("r2 r3", (-15951.94, 0, 0), (-15951.94, 0, 0)),
    ("r2 r4", (23252.15, 0, 0), (23252.15, 0, 0)),
    ("r2 r5", (27147.9216796, 0.35523636, -0.07179645), (2166.575, -0.28988844, -0.0612162)),
    ("r2^2", (-18828, 0, 0), (-18828, 0, 0)),
    ("r3 r4", (-16226.25, 0, 0), (-16226.25, 0, 0)),
    ("r3 r5", (17668.5133592, -0.18485528, -0.0713829), (-8988.8, -0.57977688, -0.0324764)),
    ("r3^2", (-9937, 0, 0), (-9937, 0, 0)),
    ("r4 r5", (-651.4583204, -0.09242764, -0.03569145), (-13980.115, -0.28988844, -0.0162382)),
    ("r4^2", (8735.875, 0, 0), (8735.875, 0, 0)),
    ("r5^2", (-17564.4583592, 5.7997562, 0.04624288266), (-28168.78, 0.57977688, -0.0125016)),
    ("r0 r1 r5", (-679.9, 0, 0.023012), (-836.8, 0, 0.029288)),
    ("r0 r2 r5", (-679.9, 0, 0.023012), (-836.8, 0, 0.029288)),
    ("r0 r3 r5", (-679.9, 0, 0.023012), (-836.8, 0, 0.029288)),
    ("r0 r4 r5", (-339.95, 0, 0.011506), (-418.4, 0, 0.014644)),
    ("r0 r5^2", (-1012.005, 3.64848984, 0.08420296532), (-2301.2, 0, 0.080542)),
    ("r0^2 r5", (339.95, 0, -0.011506), (418.4, 0, -0.014644)),
    ("r1 r2 r5", (-3491.025, 0, 0.036087), (-6589.8, 0, 0.055438)),
    ("r1 r3 r5", (-2366.575, 0, 0.030857), (-4288.6, 0, 0.044978)),
    ("r1 r4 r5", (-1464.4, 0, 0.016736), (-2719.6, 0, 0.025104)),
    ("r1 r5^2", (-1923.3325, 0.91212246, 0.02013549133), (-4236.3, 0, 0.025627)),
    ("r1^2 r5", (-1464.4, 0, 0.016736), (-2719.6, 0, 0.025104)),
    ("r2 r3 r5", (-2366.575, 0, 0.030857), (-4288.6, 0, 0.044978)),
    ("r2 r4 r5", (-902.175, 0, 0.014121), (-1569, 0, 0.019874)),
    ("r2 r5^2", (-1923.3325, 0.91212246, 0.02013549133), (-4236.3, 0, 0.025627)),
    ("r2^2 r5", (-1464.4, 0, 0.016736), (-2719.6, 0, 0.025104)),
    ("r3 r4 r5", (-339.95, 0, 0.011506), (-418.4, 0, 0.014644)),
    ("r3 r5^2", (258.885, 1.82424492, 0.01621298266), (-209.2, 0, 0.007322)),
    ("r3^2 r5", (-339.95, 0, 0.011506), (-418.4, 0, 0.014644)),
    ("r4 r5^2", (129.4425, 0.91212246, 0.00810649133), (-104.6, 0, 0.003661)),
    ("r4^2 r5", (55.56875, 0, 0.00222275), (183.05, 0, 0.0023535)),
    ("r5^3", (590.99, -1.82424492, -0.04497798266), (1255.2, 0, -0.043932)),
]

QA = "-0.5 s1; 2 r0 s1; 1 r1 s1; 1 r2 s1; 1 r3 s1; 0.5 r4 s1; 1.5 r5 s1; -2.25 s1^2; -1 r0 r1 s1; -1 r0 r2 s1; -1 r0 r3 s1; -0.5 r0 r4 s1; -2.5 r0 r5 s1; -0.25 r0 s1^2; 0.5 r0^2 s1; -1 r1 r2 s1; -1 r1 r3 s1; -0.5 r1 r4 s1; -1.5 r1 r5 s1; 1.25 r1 s1^2; -0.5 r1^2 s1; -1 r2 r3 s1; -0.5 r2 r4 s1; -1.5 r2 r5 s1; 1.25 r2 s1^2; -0.5 r2^2 s1; -0.5 r3 r4 s1; -1.5 r3 r5 s1; 1.25 r3 s1^2; -0.5 r3^2 s1; -0.75 r4 r5 s1; 0.625 r4 s1^2; -0.125 r4^2 s1; 2.5 r5 s1^2; -1 r5^2 s1"
QB = "-1.5 s1; 2 r0 s1; 1 r1 s1; 1 r2 s1; 2 r3 s1; 1 r4 s1; -1.5 r5 s1; -1.75 s1^2; -1 r0 r1 s1; -1 r0 r2 s1; -1 r0 r3 s1; -0.5 r0 r4 s1; -1.5 r0 r5 s1; 0.25 r0 s1^2; -0.5 r0^2 s1; 0.25 r1 r2 s1; -0.25 r1 r3 s1; 1.5 r1 r5 s1; 0.875 r1 s1^2; -0.25 r2 r3 s1; -0.25 r2 r4 s1; 1.5 r2 r5 s1; 0.875 r2 s1^2; -0.5 r3 r4 s1; 0.5 r3 r5 s1; 0.75 r3 s1^2; -0.5 r3^2 s1; 0.25 r4 r5 s1; 0.375 r4 s1^2; -0.1875 r4^2 s1; 1.5 r5 s1^2; 3 r5^2 s1"

S0_TERMS = [(-2677.12, "s0"), (-3819.645, "r0 s0"), (-19744.44, "r1 s0"), (3347.06, "r2 s0"),
            (-2065.5, "r3 s0"), (-7322, "r4 s0"), (4240.94, "r5 s0"), (7804.93, "s0 s1"),
            (-8917.5, "s0^2")]

# name: (clino, ortho)
PAR = {
    "hA": (18890.76, 17238.08), "hB": (28116.48, 31631.04), "hC": (7029.12, 8368.0),
    "dHx": (-14649.7266408, -17259.0), "wHa": (-2928.8, -5439.2), "wHb": (-2248.9, -4602.4),
    "dVx": (0.0259311, -0.0387524), "wVa": (0.033472, 0.050208), "wVb": (0.01046, 0.02092),
    "hFe": (7238.32, 9309.4), "dHq": (-6842.8265632, -4100.32), "dSq": (-4.32073312, -2.31910752),
    "dVq": (-0.0803716, 0.0343164), "vTi": (-0.025104, -0.006276), "vR3": (-0.025104, 0.0007845),
    "hNa": (-2306.43, -3598.24), "dHqNeg": (6842.8265632, 4100.32), "dVqNeg": (0.0803716, -0.0343164),
    "vNa": (-0.012552, 0.00039225), "hEn": (1098.3, 3012.48), "vEn": (-0.025104, -0.0133365),
    "hS1S1": (-3064.78, -4654.7),
}


def monomial(text, r, s):
    value = 1.0
    if text == "1":
        return value
    for factor in text.split():
        base, _, power = factor.partition("^")
        v = r[int(base[1])] if base[0] == "r" else s[int(base[1])]
        value *= v ** (int(power) if power else 1)
    return value


def form(text, r, s):
    total = 0.0
    for item in text.split("; "):
        coef, mono = item.split(" ", 1)
        total += float(coef) * monomial(mono, r, s)
    return total


def poly(clino, t, p, r, s):
    k = 0 if clino else 1
    P = {n: v[k] for n, v in PAR.items()}
    pd = p - 1.0
    g = 0.0
    for mono, c, o in R_TERMS:
        h, en, v = c if clino else o
        g += (h - t * en + pd * v) * monomial(mono, r, s)
    for coef, mono in S0_TERMS:
        g += coef * monomial(mono, r, s)
    s1 = s[1]
    q = P["dHq"] - t * P["dSq"] + pd * P["dVq"]
    qneg = P["dHqNeg"] + t * P["dSq"] + pd * P["dVqNeg"]
    half = (P["hB"] - P["hA"]) / 2
    g += (P["dHx"] + pd * P["dVx"]) * s1
    g += P["hFe"] * r[0] * s1
    g += (7200.395 + half + P["hC"] / 4 + q / 8 + pd * P["vTi"]) * r[1] * s1
    g += (7631.835 + half + P["hC"] / 4 + q / 8 + pd * P["vTi"]) * r[2] * s1
    g += (155.54 + half + P["hC"] / 2 + q / 4 + pd * P["vR3"]) * r[3] * s1
    g += (7942.88 + P["hC"] / 4 - P["hNa"] - qneg / 8 + pd * P["vNa"]) * r[4] * s1
    g += (P["hEn"] + qneg / 4 + pd * P["vEn"]) * r[5] * s1
    g += P["hS1S1"] * s1 * s1
    g += (P["wHa"] + pd * P["wVa"]) * form(QA, r, s)
    g += (P["wHb"] + pd * P["wVb"]) * form(QB, r, s)
    if clino:
        def c(h, en, v):
            return h - t * en + pd * v
        g += c(3671.46, 1.82424492, -0.01046001734) * r[5] * s1
        g += c(214.43, 0.91212246, 0.00522999133) * (r[1] + r[2] + r[4]) * r[5] * s1
        g += c(428.86, 1.82424492, 0.01045998266) * r[3] * r[5] * s1
        g += c(-428.86, -1.82424492, -0.01045998266) * r[5] * r[5] * s1
        g += pd * 0.003661 * s1 * s1
    else:
        g += pd * 0.00353025 * (r[1] + r[2]) * s1
    return g


def sites(r, s):
    r0, r1, r2, r3, r4, r5 = r
    s0, s1 = s
    return {
        "AlM1": (2 * r3 + r4 - 2 * s0) / 4, "Fe2M1": (2 * r0 - r5 - s1) / 2,
        "Fe3M1": (2 * r3 + r4 + 2 * s0) / 4,
        "MgM1": 1 - r0 - r3 - (r1 + r2 + r4 - r5 - s1) / 2, "TiM1": (r1 + r2) / 2,
        "CaM2": 1 - r4 - r5, "Fe2M2": (r5 + s1) / 2, "MgM2": (r5 - s1) / 2, "NaM2": r4,
        "AlT": (4 * r1 + 2 * r3 - r4 + 2 * s0) / 8, "Fe3T": (4 * r2 + 2 * r3 - r4 - 2 * s0) / 8,
        "SiT": 1 - (r1 + r2 + r3) / 2 + r4 / 4,
    }


def xlnx(v):
    if isinstance(v, complex):  # a complex-step derivative
        return v * cmath.log(v) if v != 0 else 0.0
    return v * math.log(v) if v > 0 else 0.0


def configurational(r, s):
    x = sites(r, s)
    if min(v.real if isinstance(v, complex) else v for v in x.values()) < 0:
        return None
    a = x["Fe2M1"] + x["MgM1"]
    total = sum(xlnx(x[k]) for k in ("CaM2", "NaM2", "MgM2", "Fe2M2", "MgM1", "Fe2M1", "Fe3M1", "AlM1", "TiM1"))
    total += 2 * (xlnx(x["AlT"]) + xlnx(x["Fe3T"]) - xlnx(1 - x["SiT"]))
    total += xlnx(a - x["TiM1"]) - xlnx(1 - x["TiM1"]) - xlnx(a)
    total += xlnx(1 - a - x["NaM2"]) - xlnx(1 - a) - xlnx(1 - x["NaM2"])
    return total


def gibbs(clino, t, p, r, s):
    conf = configurational(r, s)
    if conf is None:
        return math.inf
    return R * t * conf + poly(clino, t, p, r, s)


def intervals(r):
    """Where every site fraction that depends on s is non-negative."""
    r0, r1, r2, r3, r4, r5 = r
    m = 2 * r0 + r1 + r2 + 2 * r3 + r4 - r5
    return [(max(-(2 * r3 + r4) / 2, -(4 * r1 + 2 * r3 - r4) / 2), min((2 * r3 + r4) / 2, (4 * r2 + 2 * r3 - r4) / 2)),
            (max(-r5, m - 2), min(r5, 2 * r0 - r5))]


def minimise(f, lo, hi):
    """Golden-section search of a convex-on-the-bracket function."""
    g = (math.sqrt(5) - 1) / 2
    a, b = lo, hi
    for _ in range(90):
        c, d = b - g * (b - a), a + g * (b - a)
        if f(c) < f(d):
            b = d
        else:
            a = c
    return (a + b) / 2


def order(clino, t, p, r):
    """Lowest G in s by alternating one-dimensional searches, each variable
    within its feasible interval (a variable with no room stays at it). Each
    search scans its whole interval first, so it lands in the lowest basin."""
    iv = intervals(r)
    free = [hi - lo > 1e-12 for lo, hi in iv]
    s = [(lo + hi) / 2 for lo, hi in iv]
    for _ in range(300):
        previous = list(s)
        for v in range(2):
            if not free[v]:
                continue
            lo, hi = iv[v]
            pad = 1e-15 * (hi - lo)

            def along(value, v=v):
                trial = list(s)
                trial[v] = value
                return gibbs(clino, t, p, r, trial)
            grid = [lo + pad + (hi - lo - 2 * pad) * k / 64 for k in range(65)]
            k = min(range(65), key=lambda q: along(grid[q]))
            s[v] = minimise(along, grid[max(k - 1, 0)], grid[min(k + 1, 64)])
        if max(abs(a - b) for a, b in zip(s, previous)) < 1e-12:
            break
    return gibbs(clino, t, p, r, s), s


def pure_essenite(t):
    lo, hi = 0.0, 1 - 1e-16
    for _ in range(200):
        s = (lo + hi) / 2
        f = -2677.12 - 2065.5 - 17835 * s + R * t * (math.log1p(s) - math.log1p(-s))
        lo, hi = (lo, s) if f > 0 else (s, hi)
    s = (lo + hi) / 2
    return (23597.12 - 9937 - 4742.62 * s - 8917.5 * s * s
            + R * t * ((1 + s) * math.log1p(s) + (1 - s) * math.log1p(-s) - 2 * math.log(2)))


def mixing(clino, t, p, r):
    g, s = order(clino, t, p, r)
    x = [1 - r[0] - r[1] - r[2] - r[3] - r[4] / 2 - r[5], r[5], r[0], r[1] - r[4] / 2,
         r[2] + r[4] / 2, r[3] - r[4] / 2, r[4]]
    ref = x[1] * 1.08018328 * t + x[5] * pure_essenite(t)
    return g - ref, s


# ---------------------------------------------------------------------------
# Full precision: the state polished by Newton steps on dG/ds (complex-step
# gradients, exact to rounding; the Hessian by their central differences), and
# the chemical potentials mu_i = G_mix + sum_k (e_ik - r_k) dG_mix/dr_k at
# that state, where dG/ds = 0 makes the partial derivatives the total ones.
STEP = 1e-30
# The end members' r (diopside, clinoenstatite, hedenbergite, alumino-
# buffonite, buffonite, essenite, jadeite).
ENDS = [(0, 0, 0, 0, 0, 0), (0, 0, 0, 0, 0, 1), (1, 0, 0, 0, 0, 0), (0, 1, 0, 0, 0, 0),
        (0, 0, 1, 0, 0, 0), (0, 0, 0, 1, 0, 0), (0, 0.5, -0.5, 0.5, 1, 0)]


def slope(f, x, k):
    z = [complex(v) for v in x]
    z[k] += 1j * STEP
    return f(z).imag / STEP


def polished(clino, t, p, r, s):
    free = [hi - lo > 1e-12 for lo, hi in intervals(r)]
    idx = [v for v in range(2) if free[v]]
    f = lambda v: gibbs(clino, t, p, r, v)
    for _ in range(50):
        g = [slope(f, s, v) for v in idx]
        h = []
        for v in idx:
            d = 1e-7
            up, down = list(s), list(s)
            up[v] += d
            down[v] -= d
            h.append([(slope(f, up, w) - slope(f, down, w)) / (2 * d) for w in idx])
        if len(idx) == 1:
            step = [-g[0] / h[0][0]]
        elif len(idx) == 2:
            det = h[0][0] * h[1][1] - h[0][1] * h[1][0]
            step = [-(h[1][1] * g[0] - h[0][1] * g[1]) / det, -(h[0][0] * g[1] - h[1][0] * g[0]) / det]
        else:
            break
        for k, v in enumerate(idx):
            s[v] += step[k]
        if max(abs(v) for v in step) < 1e-17:
            break
    return s


def full(clino, t, p, r, s, potentials):
    """G_mix, the polished state from s and, when asked, the chemical
    potentials (every site fraction positive)."""
    s = polished(clino, t, p, r, list(s))

    def gmix(rr):
        x1, x5 = rr[5], rr[3] - rr[4] / 2
        return gibbs(clino, t, p, rr, s) - (x1 * 1.08018328 * t + x5 * pure_essenite(t))
    g = gmix(list(r))
    if not potentials:
        return g, s, []
    grad = [slope(gmix, r, k) for k in range(6)]
    mu = [g + sum((e[k] - r[k]) * grad[k] for k in range(6)) for e in ENDS]
    return g, s, mu


POINTS = [
    (1400.0, 1.0, [0.5, 0, 0, 0, 0, 0]),                 # Di50Hd50
    (1400.0, 5000.0, [0.5, 0, 0, 0, 0, 0]),
    (1200.0, 1.0, [0.15, 0.04, 0.03, 0.05, 0.06, 0.2]),
    (1500.0, 10000.0, [0.3, 0.02, 0.05, 0.08, 0.1, 0.35]),
    (1000.0, 20000.0, [0.1, 0.16, -0.14, 0.17, 0.3, 0.05]),
]

if __name__ == "__main__":
    results = []
    for t, p, r in POINTS:
        row = []
        for clino in (True, False):
            g, s = mixing(clino, t, p, r)
            print(f"{'cpx' if clino else 'opx'} T {t} P {p} r {r}: g {g:.10g} s ({s[0]:.12g}, {s[1]:.12g})")
            row.append(full(clino, t, p, r, s, min(sites(r, s).values()) > 0))
        results.append(row)
    print("// full precision: T, P, r | G_mix of cpx and of opx, s of cpx and of opx")
    for (t, p, r), ((gc, sc, _), (go, so, _)) in zip(POINTS, results):
        print("{%r, %r, {%s}, %r, %r, {%r, %r}, {%r, %r}}," % (t, p, ", ".join(repr(float(v)) for v in r), gc, go,
                                                             sc[0], sc[1], so[0], so[1]))
    print("// chemical potentials where every site fraction is positive: T, P, r | mu of cpx, of opx")
    for (t, p, r), ((_, _, mc), (_, _, mo)) in zip(POINTS, results):
        if mc and mo:
            print("{%r, %r, {%s}, {%s}, {%s}}," % (t, p, ", ".join(repr(float(v)) for v in r),
                                                    ", ".join(repr(v) for v in mc), ", ".join(repr(v) for v in mo)))
