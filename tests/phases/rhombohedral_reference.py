#!/usr/bin/env python3
"""Reference values of the two rhombohedral oxide models, evaluated apart from
the C++ code: each Gibbs energy is written out term by term from the model's
definition, the ordering state is found by a damped Newton iteration on the
model's own first and second derivatives in s (checked against a coarse grid
search), and the pure end members by bisection on their one ordering
variable. Standard library only. rhombohedral_test.cpp and
rhomsvandelo_test.cpp pin the printed values.

Run: python3 rhombohedral_reference.py
"""
import cmath
import math

R = 8.3143
EPS = 2.220446049250313e-16
LN2 = 0.6931471805599453


def xlnx(x):
    if isinstance(x, complex):  # a complex-step derivative, inside the sites' range
        return x * cmath.log(x)
    x = x if x > 0.0 else EPS
    return x * math.log(x)


def fl(x):
    return x if x > 0.0 else EPS


# --------------------------------------------------------------------------
# Four end members (calculation mode 2): r = (ilm, gei, pyr), s = (Fe, Mg, Mn)

def rhm_sites(r, s):
    h = 1.0 - r[0] - r[1] - r[2]
    return [(r[1] + s[1]) / 2, (r[0] + s[0]) / 2, (r[2] + s[2]) / 2,
            (r[0] + r[1] + r[2] - s[0] - s[1] - s[2]) / 2, h,
            (r[1] - s[1]) / 2, (r[0] - s[0]) / 2, (r[2] - s[2]) / 2,
            (r[0] + r[1] + r[2] + s[0] + s[1] + s[2]) / 2, h]


def rhm_gnc(r, s):
    r0, r1, r2 = r
    s0, s1, s2 = s
    h = 1.0 - r0 - r1 - r2
    sq = s0 * s0 + s1 * s1 + s2 * s2
    return (17000 * (r0 + r1 + r2) - 17000 * sq + 5000 * (r0 + r1 + r2) * h
            + 25000 * r0 * r1 + 25000 * r1 * r2 + 2200 * r0 * r2 + 4000 * h * sq
            - 10000 * r1 * (s0 * s0 + s2 * s2) - 18000 * (r0 + r2) * s1 * s1
            - 40000 * s0 * s1 - 34000 * s0 * s2 - 40000 * s1 * s2)


def rhm_g(t, r, s):
    return rhm_gnc(r, s) + R * t * sum(xlnx(x) for x in rhm_sites(r, s))


def rhm_grad_hess(t, r, s):
    """dG/ds and d2G/ds2 as the model defines them."""
    xMgA, xFeA, xMnA, xTiA, _, xMgB, xFeB, xMnB, xTiB, _ = [fl(x) for x in rhm_sites(r, s)]
    r0, r1, r2 = r
    s0, s1, s2 = s
    h = 1.0 - r0 - r1 - r2
    rt = R * t
    ti = -math.log(xTiA) + math.log(xTiB)
    g = [rt / 2 * (math.log(xFeA) - math.log(xFeB) + ti) - 34000 * s0 + 8000 * h * s0 - 20000 * r1 * s0 - 40000 * s1 - 34000 * s2,
         rt / 2 * (math.log(xMgA) - math.log(xMgB) + ti) - 34000 * s1 + 8000 * h * s1 - 36000 * (r0 + r2) * s1 - 40000 * s0 - 40000 * s2,
         rt / 2 * (math.log(xMnA) - math.log(xMnB) + ti) - 34000 * s2 + 8000 * h * s2 - 20000 * r1 * s2 - 34000 * s0 - 40000 * s1]
    tt = rt / 4 * (1 / xTiA + 1 / xTiB)
    hs = [[rt / 4 * (1 / xFeA + 1 / xFeB) + tt - 34000 + 8000 * h - 20000 * r1, tt - 40000, tt - 34000],
          [tt - 40000, rt / 4 * (1 / xMgA + 1 / xMgB) + tt - 34000 + 8000 * h - 36000 * (r0 + r2), tt - 40000],
          [tt - 34000, tt - 40000, rt / 4 * (1 / xMnA + 1 / xMnB) + tt - 34000 + 8000 * h - 20000 * r1]]
    return g, hs


def bisect(f, lo, hi):
    """The root of f in (lo, hi), where f(lo) < 0 <= f(hi)."""
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if f(mid) < 0.0:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def rhm_pure_s(t):
    """Largest root of 34000 s = R T ln((1 + s)/(1 - s)) in (0, 1), else 0."""
    f = lambda s: R * t * (math.log(1 + s) - math.log(1 - s)) - 34000 * s
    if f(1e-12) >= 0.0:
        return 0.0
    return bisect(f, 1e-12, 1.0 - 1e-16)


def rhm_gpure(t):
    s = rhm_pure_s(t)
    return 17000 * (1 - s * s) + R * t * ((1 + s) * math.log(1 + s) + (1 - s) * math.log(1 - s) - 2 * LN2)


# --------------------------------------------------------------------------
# Five end members: r = (ilm, gei, pyr, crn), s = (Fe, Mg, Mn)

DEFAULTS = dict(
    dh=[17477.0] * 3, wh=[3189.0] * 3, dwhhm=[-5626.63] * 3, whhm2=[-833.14] * 3,
    whmcrn=69000.0, whhm=[22535.6] * 3, wcrn=[22535.6] * 3,
    w=[2600.0, 2200.0, 2600.0], wT=[88099.9, 30244.0, 2600.0], tern=[0.0] * 6,
    sro=[0.0730205] * 8)


# Every parameter changed, each to a value of its own (the values that
# rhomsvandelo_setters.c sets).
RECALIBRATED = dict(
    dh=[16000.0, 18000.0, 17000.0], wh=[2500.0, 3300.0, 4000.0], dwhhm=[-5000.0, -5700.0, -6000.0],
    whhm2=[-500.0, -900.0, -1200.0], whmcrn=65000.0, whhm=[21000.0, 23000.0, 24000.0],
    wcrn=[20000.0, 23500.0, 22000.0], w=[2500.0, 2300.0, 2700.0], wT=[80000.0, 31000.0, 2900.0],
    tern=[4000.0, -3000.0, 2000.0, 1000.0, -1500.0, 2500.0],
    sro=[0.05, 0.06, 0.08, 0.09, 0.1, 0.12, 0.11, 0.13])


def spline_y2(y):
    """Natural cubic spline second derivatives, by dense Gaussian elimination."""
    n = len(y)
    h = 100.0
    a = [[0.0] * n for _ in range(n)]
    b = [0.0] * n
    a[0][0] = a[n - 1][n - 1] = 1.0
    for i in range(1, n - 1):
        a[i][i - 1] = h / 6
        a[i][i] = 2 * h / 3
        a[i][i + 1] = h / 6
        b[i] = (y[i + 1] - 2 * y[i] + y[i - 1]) / h
    for c in range(n):
        for r_ in range(c + 1, n):
            f = a[r_][c] / a[c][c]
            for k in range(c, n):
                a[r_][k] -= f * a[c][k]
            b[r_] -= f * b[c]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        x[i] = (b[i] - sum(a[i][k] * x[k] for k in range(i + 1, n))) / a[i][i]
    return x


def fsro(t, p):
    y = p['sro']
    y2 = spline_y2(y)
    xs = [873.15 + 100 * k for k in range(8)]
    lo, hi = 0, 1  # below the first knot the first cubic continues
    for k in range(7):
        if t >= xs[k]:
            lo, hi = k, k + 1
    w = xs[hi] - xs[lo]
    A = (xs[hi] - t) / w
    B = (t - xs[lo]) / w
    return A * y[lo] + B * y[hi] + ((A ** 3 - A) * y2[lo] + (B ** 3 - B) * y2[hi]) * w * w / 6


def vdl_gw(r, s, P, p):
    D = P - 1.0
    h = 1.0 - r[0] - r[1] - r[2] - r[3]
    r3 = r[3]
    u = [r[k] ** 2 - s[k] ** 2 for k in range(3)]
    g = 0.0
    for k in range(3):
        g += (p['whhm'][k] - 0.11764 * D) * r[k] * h + (p['dwhhm'][k] + 0.013701 * D) * (h - r[k]) * r[k] * h
    g += p['whmcrn'] * r3 * h
    for k in range(3):
        g += (p['wcrn'][k] + 0.013701 * D * (r[k] - r3)) * r[k] * r3
    for i, (k, l) in enumerate([(0, 1), (0, 2), (1, 2)]):
        g += (p['w'][i] + p['wT'][i]) / 2 * r[k] * r[l] + (p['w'][i] - p['wT'][i]) / 2 * s[k] * s[l]
    for k in range(3):
        g += (p['wh'][k] + 0.035089 * D) * s[k] ** 2 * u[k]
        g += (p['dh'][k] + 0.010758 * D + h * (p['whhm2'][k] / 4 + (p['dwhhm'][k] + 0.013701 * D) / 2)
              - 0.013701 / 2 * D * r3) * u[k]
    t_ = p['tern']
    g += (t_[0] * u[0] * r[1] + t_[1] * u[1] * r[0] + t_[2] * u[0] * r[2] + t_[3] * u[2] * r[0]
          + t_[4] * u[1] * r[2] + t_[5] * u[2] * r[1]) / 4
    return g


def vdl_g(t, P, r, s, p):
    f = fsro(t, p)
    h = 1.0 - r[0] - r[1] - r[2] - r[3]
    layer = [(r[0] + s[0]) / 2, (r[1] + s[1]) / 2, (r[2] + s[2]) / 2,
             (r[0] + r[1] + r[2] - s[0] - s[1] - s[2]) / 2,
             (r[0] - s[0]) / 2, (r[1] - s[1]) / 2, (r[2] - s[2]) / 2,
             (r[0] + r[1] + r[2] + s[0] + s[1] + s[2]) / 2]
    id4 = [r[0] / 2, r[1] / 2, r[2] / 2, (r[0] + r[1] + r[2]) / 2]
    id6 = id4 + [h, r[3]]
    L = sum(xlnx(x) for x in layer)
    I4 = sum(xlnx(x) for x in id4)
    I6 = sum(xlnx(x) for x in id6)
    sc = -R * (L - 2 * I4) - 2 * R * (1 - f) * I6
    return vdl_gw(r, s, P, p) - t * (sc + 2 * R * LN2 * f)


def vdl_grad_hess(t, P, r, s, p):
    """The model's g_k and H_kl of the ordering solve."""
    D = P - 1.0
    h = 1.0 - r[0] - r[1] - r[2] - r[3]
    xa = [fl((r[k] + s[k]) / 2) for k in range(3)]
    xb = [fl((r[k] - s[k]) / 2) for k in range(3)]
    tia = fl((r[0] + r[1] + r[2] - s[0] - s[1] - s[2]) / 2)
    tib = fl((r[0] + r[1] + r[2] + s[0] + s[1] + s[2]) / 2)
    c = {(0, 1): p['w'][0] - p['wT'][0], (0, 2): p['w'][1] - p['wT'][1], (1, 2): p['w'][2] - p['wT'][2]}
    c.update({(l, k): v for (k, l), v in list(c.items())})
    tn = p['tern']
    tk = [tn[0] * r[1] + tn[2] * r[2], tn[1] * r[0] + tn[4] * r[2], tn[3] * r[0] + tn[5] * r[1]]
    rt = R * t
    g, hs = [0.0] * 3, [[0.0] * 3 for _ in range(3)]
    for k in range(3):
        W = p['wh'][k] + 0.035089 * D
        E = p['dh'][k] + 0.010758 * D
        V = p['whhm2'][k] / 4 + (p['dwhhm'][k] + 0.013701 * D) / 2
        B = E + h * V - 0.0068505 * D * r[3]
        g[k] = (2 * W * (r[k] ** 2 * s[k] - 2 * s[k] ** 3) - 2 * s[k] * B - s[k] * tk[k] / 2
                + 0.5 * sum(c[(k, l)] * s[l] for l in range(3) if l != k)
                + rt / 2 * (math.log(xa[k]) - math.log(xb[k]) + math.log(tib) - math.log(tia)))
        hs[k][k] = 2 * W * (r[k] ** 2 - 6 * s[k] ** 2) - 2 * B - tk[k] / 2 + rt / 4 * (1 / xa[k] + 1 / xb[k] + 1 / tia + 1 / tib)
        for l in range(3):
            if l != k:
                hs[k][l] = c[(k, l)] / 2 + rt / 4 * (1 / tia + 1 / tib)
    return g, hs


def vdl_pure(t, P, k, p):
    """G of pure titanate k at its global minimum in s (vertex problem)."""
    D = P - 1.0
    E = p['dh'][k] + 0.010758 * D
    W = p['wh'][k] + 0.035089 * D
    G = lambda s: E * (1 - s * s) + W * (s * s - s ** 4) + R * t * (
        (1 + s) * math.log(1 + s) + ((1 - s) * math.log(1 - s) if s < 1 else 0.0) - 2 * LN2)
    Gs = lambda s: -2 * s * E + (2 * s - 4 * s ** 3) * W + R * t * (math.log(1 + s) - math.log(1 - s))
    best_s, best_g = 0.0, G(0.0)
    n = 4000
    prev = Gs(1e-9)
    for i in range(1, n):
        a, b = (i - 1) / n + 1e-9, i / n
        gb = Gs(b)
        if prev < 0.0 <= gb:  # a minimum between a and b
            s = bisect(Gs, a, b)
            if G(s) < best_g:
                best_s, best_g = s, G(s)
        prev = gb
    return best_s, best_g


# --------------------------------------------------------------------------
# Ordering solve shared by both: damped Newton, feasible steps, from 0.9 r and
# from a grid of starts; the lowest G wins.

def solve3(energy, grad_hess, r3, starts):
    best = None
    for s in starts:
        s = list(s)
        for _ in range(500):
            g, hs = grad_hess(s)
            free = [k for k in range(3) if r3[k] > 1e-14]
            if not free:
                break
            # solve H ds = -g on the free block (Gaussian elimination)
            n = len(free)
            a = [[hs[i][j] for j in free] + [-g[i]] for i in free]
            ok = True
            for c in range(n):
                piv = max(range(c, n), key=lambda i_: abs(a[i_][c]))
                a[c], a[piv] = a[piv], a[c]
                if a[c][c] == 0.0:
                    ok = False
                    break
                for i_ in range(c + 1, n):
                    f = a[i_][c] / a[c][c]
                    for k in range(c, n + 1):
                        a[i_][k] -= f * a[c][k]
            if not ok:
                break
            x = [0.0] * n
            for i_ in range(n - 1, -1, -1):
                x[i_] = (a[i_][n] - sum(a[i_][k] * x[k] for k in range(i_ + 1, n))) / a[i_][i_]
            ds = [0.0] * 3
            for i_, k in enumerate(free):
                ds[k] = x[i_]
            if sum(g[k] * ds[k] for k in range(3)) > 0.0:  # not a descent direction
                ds = [-g[k] / max(abs(hs[k][k]), 1.0) for k in range(3)]
            lam = 1.0
            while True:
                trial = [s[k] + lam * ds[k] for k in range(3)]
                feasible = all(abs(trial[k]) < r3[k] for k in free) and all(trial[k] == 0.0 for k in range(3) if k not in free)
                if feasible and energy(trial) <= energy(s) + 1e-9:
                    break
                lam *= 0.5
                if lam < 1e-30:
                    break
            if lam < 1e-30:
                break
            s = trial
            if max(abs(lam * d) for d in ds) < 1e-15:
                break
        e = energy(s)
        if best is None or e < best[1]:
            best = (s, e)
    return best


def starts_for(r3):
    # A variable whose cation is absent (r at rounding) stays at 0.
    room = [r3[k] if r3[k] > 1e-14 else 0.0 for k in range(3)]
    out = [[0.9 * room[k] for k in range(3)], [0.0, 0.0, 0.0]]
    for a in (0.3, 0.6, 0.99):
        out.append([a * room[k] for k in range(3)])
    return out


def grid_min(energy, r3, n=24):
    """Coarse check: no grid state of s lies below the solution."""
    best = None
    axes = [[(-1 + 2 * (i + 0.5) / n) * r3[k] for i in range(n)] if r3[k] > 0 else [0.0] for k in range(3)]
    for a in axes[0]:
        for b in axes[1]:
            for c in axes[2]:
                e = energy([a, b, c])
                if best is None or e < best:
                    best = e
    return best


def rhm_point(t, r):
    energy = lambda s: rhm_g(t, r, s)
    s, g = solve3(energy, lambda s: rhm_grad_hess(t, r, s), r, starts_for(r))
    assert grid_min(energy, r) >= g - 1e-6
    gp = rhm_gpure(t)
    x = [r[1], 1 - r[0] - r[1] - r[2], r[0], r[2]]
    gmix = g - (x[0] + x[2] + x[3]) * gp
    return s, gmix


def vdl_point(t, P, r, p):
    r3 = r[:3]
    energy = lambda s: vdl_g(t, P, r, s, p)
    s, g = solve3(energy, lambda s: vdl_grad_hess(t, P, r, s, p), r3, starts_for(r3))
    assert grid_min(energy, r3) >= g - 1e-6
    f = fsro(t, p)
    g_hem = -2 * R * t * LN2 * f
    pure = [vdl_pure(t, P, k, p)[1] for k in range(3)]  # ilm, gei, pyr
    h = 1 - r[0] - r[1] - r[2] - r[3]
    gmix = g - (r[0] * pure[0] + r[1] * pure[1] + r[2] * pure[2] + (h + r[3]) * g_hem)
    return s, gmix


# --------------------------------------------------------------------------
# Chemical potentials: mu_i = G_mix + sum_k (e_ik - r_k) dG_mix/dr_k at the
# ordering state (dG/ds = 0 there, so the partial derivatives at fixed s are
# the total ones), each derivative a complex step (exact to rounding).

def potentials(gmix, r, ends):
    step = 1e-30
    grad = []
    for k in range(len(r)):
        z = [complex(v) for v in r]
        z[k] += 1j * step
        grad.append(gmix(z).imag / step)
    g = gmix(list(r))
    return [g + sum((e[k] - r[k]) * grad[k] for k in range(len(r))) for e in ends]


def rhm_mu(t, r):
    s, _ = rhm_point(t, r)
    gp = rhm_gpure(t)
    ends = [(0, 1, 0), (0, 0, 0), (1, 0, 0), (0, 0, 1)]  # gei, hem, ilm, pyr
    return potentials(lambda rr: rhm_g(t, rr, s) - (rr[0] + rr[1] + rr[2]) * gp, r, ends)


def vdl_mu(t, P, r, p):
    s, _ = vdl_point(t, P, r, p)
    g_hem = -2 * R * t * LN2 * fsro(t, p)
    pure = [vdl_pure(t, P, k, p)[1] for k in range(3)]

    def gmix(rr):
        h = 1 - rr[0] - rr[1] - rr[2] - rr[3]
        return vdl_g(t, P, rr, s, p) - (rr[0] * pure[0] + rr[1] * pure[1] + rr[2] * pure[2] + (h + rr[3]) * g_hem)
    ends = [(0, 1, 0, 0), (0, 0, 0, 0), (1, 0, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)]  # gei, hem, ilm, pyr, crn
    return potentials(gmix, r, ends)


def main():
    print("# four end members: T, r (ilm, gei, pyr) -> s0 s1 s2 Gmix")
    for t, r in [(1200.0, [0.5, 0.2, 0.1]), (1000.0, [0.5, 0.2, 0.1]), (900.0, [0.45, 0.45, 0.05]),
                 (1400.0, [0.3, 0.1, 0.02]), (800.0, [0.9, 0.05, 0.0])]:
        s, gm = rhm_point(t, r)
        print("{%.1f, {%.17g, %.17g, %.17g}, {%.17g, %.17g, %.17g}, %.17g}," % (t, r[0], r[1], r[2], s[0], s[1], s[2], gm))
    print("# pure titanate order of the four-end-member model: T -> s")
    for t in [800.0, 1000.0, 1500.0, 2000.0, 2100.0]:
        print("{%.1f, %.17g}," % (t, rhm_pure_s(t)))
    print("# five end members, default parameters: T, P, r (ilm, gei, pyr, crn) -> s0 s1 s2 Gmix")
    for t, P, r in [(1200.0, 1.0, [0.5, 0.2, 0.1, 0.05]), (1000.0, 5000.0, [0.6, 0.1, 0.02, 0.03]),
                    (1500.0, 1.0, [0.3, 0.3, 0.1, 0.1]), (900.0, 10000.0, [0.85, 0.05, 0.02, 0.01]),
                    (1725.0, 1.0, [0.9, 0.02, 0.02, 0.0])]:
        s, gm = vdl_point(t, P, r, DEFAULTS)
        print("{%.1f, %.1f, {%.17g, %.17g, %.17g, %.17g}, {%.17g, %.17g, %.17g}, %.17g}," % (
            t, P, r[0], r[1], r[2], r[3], s[0], s[1], s[2], gm))
    print("# pure titanate order of the five-end-member model: T -> s")
    for t in [1000.0, 1600.0, 1715.0, 1725.0, 1730.0, 1740.0]:
        s, g = vdl_pure(t, 1.0, 0, DEFAULTS)
        print("{%.1f, %.17g}," % (t, s))
    p = dict(RECALIBRATED)
    print("# five end members, recalibrated: T, P, r -> s0 s1 s2 Gmix")
    for t, P, r in [(1100.0, 2000.0, [0.5, 0.2, 0.1, 0.05]), (1350.0, 1.0, [0.4, 0.3, 0.1, 0.02])]:
        s, gm = vdl_point(t, P, r, p)
        print("{%.1f, %.1f, {%.17g, %.17g, %.17g, %.17g}, {%.17g, %.17g, %.17g}, %.17g}," % (
            t, P, r[0], r[1], r[2], r[3], s[0], s[1], s[2], gm))
    print("# chemical potentials, four end members: T, r -> mu (gei, hem, ilm, pyr)")
    for t, r in [(1200.0, [0.5, 0.2, 0.1]), (1000.0, [0.5, 0.2, 0.1]), (1200.0, [0.5, 0.2, 1e-17])]:
        print("{%.1f, {%s}, {%s}}," % (t, ", ".join("%.17g" % v for v in r), ", ".join("%.17g" % v for v in rhm_mu(t, r))))
    print("# chemical potentials, five end members (default parameters): T, P, r -> mu (gei, hem, ilm, pyr, crn)")
    for t, P, r in [(1200.0, 1.0, [0.5, 0.2, 0.1, 0.05]), (1000.0, 5000.0, [0.6, 0.1, 0.02, 0.03]),
                    (1200.0, 1.0, [0.5, 0.2, 1e-17, 0.05])]:
        print("{%.1f, %.1f, {%s}, {%s}}," % (t, P, ", ".join("%.17g" % v for v in r),
                                            ", ".join("%.17g" % v for v in vdl_mu(t, P, r, DEFAULTS))))
    print("# recalibrated short-range-order fraction: T -> f")
    for t in [700.0, 873.15, 1000.0, 1173.15, 1500.0, 1800.0]:
        print("{%.2f, %.17g}," % (t, fsro(t, p)))


if __name__ == "__main__":
    main()
