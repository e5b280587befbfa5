"""Readers and evaluators for the published data files the calibration rows
come from: the Berman (1988, revised to 1992) file and the Holland-Powell ds62
file. Shared by the fitting and derivation scripts beside this one.

Units: J, J/K, J/bar; T in K, P in bar.
"""
import math
import os
import re

TR = 298.15
DATA = os.environ.get("ORV_SHARED_DATA", os.path.join(os.path.dirname(__file__), "../../../shared/data"))


def _floats(line):
    return [float(x) for x in line.split()[1:]]


def berman_entry(name, commented=False, path=None):
    """The named entry of berman-jun92.bs as a dict in the units and order of
    the program's reference record (vCoef1..4 of (P-1), (P-1)^2, (T-Tr), (T-Tr)^2).
    With commented=True an entry commented out with '!' is read."""
    path = path or os.path.join(DATA, "berman-jun92.bs")
    lines = open(path, encoding="latin-1").read().splitlines()
    strip = (lambda s: s.lstrip("!")) if commented else (lambda s: s)
    for i, raw in enumerate(lines):
        s = strip(raw)
        if s.startswith("!") or not s.strip():
            continue
        if re.match(r"\s*" + re.escape(name) + r"\s", s + " ") and not re.match(r"\s*(ST|C1|V1|T1)\s", s):
            e = {"name": name, "lines": [raw]}
            for raw2 in lines[i + 1:]:
                s2 = strip(raw2)
                tok = s2.split()
                if not tok:
                    break
                if tok[0] in ("ST", "C1", "V1", "T1", "T2", "T3", "D1", "D2", "SPC"):
                    e["lines"].append(raw2)
                    if tok[0] in ("ST", "C1", "V1", "T1", "T3", "D1", "D2"):
                        e[tok[0]] = _floats(s2)
                elif s2.startswith("!"):
                    continue
                else:
                    break
            if "ST" in e:
                return e
    raise KeyError(name)


def berman_ref(entry):
    st, c1 = entry["ST"], entry.get("C1", [0.0, 0.0, 0.0, 0.0])
    v1 = entry.get("V1", [0, 0, 0, 0])
    r = {"h": st[1], "s": st[2], "v": st[3], "k0": c1[0], "k1": c1[1], "k2": c1[2], "k3": c1[3],
         "tTrans": 0.0, "deltaHTrans": 0.0, "l1": 0.0, "l2": 0.0,
         "vCoef1": v1[2] * 1e-5, "vCoef2": v1[3] * 1e-8, "vCoef3": v1[0] * 1e-5, "vCoef4": v1[1] * 1e-5}
    if "T1" in entry:
        t1 = entry["T1"]
        r.update(tTrans=t1[0], l1=t1[2], l2=t1[3], deltaHTrans=t1[4])
    return r


def hp_entry(name, path=None):
    """The first entry of hp-ds62.txt with this name: ST (G, H, S, V), C3 (a, b, c, d),
    V11 (alpha0, K298 kbar, K', K'', flag), LA1 (Tc0, Smax, Vmax), formula atoms."""
    path = path or os.path.join(DATA, "hp-ds62.txt")
    lines = open(path, encoding="latin-1").read().splitlines()
    for i, raw in enumerate(lines):
        tok = raw.split()
        if tok and tok[0] == name and len(tok) > 1 and "(" in tok[1]:
            e = {"name": name, "lines": [raw], "formula": tok[1]}
            for raw2 in lines[i + 1:]:
                t2 = raw2.split()
                if not t2 or t2[0] not in ("ST", "C3", "V11", "LA1", "BW1", "DK1"):
                    break
                e["lines"].append(raw2)
                e[t2[0]] = [float(x) for x in t2[1:]]
            e["atoms"] = sum(float(n) for n in re.findall(r"\(([-0-9.]+)\)", e["formula"]))
            return e
    raise KeyError(name)


# ---------------------------------------------------------------- Berman form
def berman_1bar(r, T):
    """H, S, Cp at 1 bar of the generic solid path (Berman Cp with lambda terms)."""
    k0, k1, k2, k3 = r["k0"], r["k1"], r["k2"], r["k3"]
    H = r["h"] + k0 * (T - TR) + 2 * k1 * (math.sqrt(T) - math.sqrt(TR)) - k2 * (1 / T - 1 / TR) \
        - k3 / 2 * (1 / T ** 2 - 1 / TR ** 2)
    S = r["s"] + k0 * math.log(T / TR) - 2 * k1 * (1 / math.sqrt(T) - 1 / math.sqrt(TR)) \
        - k2 / 2 * (1 / T ** 2 - 1 / TR ** 2) - k3 / 3 * (1 / T ** 3 - 1 / TR ** 3)
    Cp = k0 + k1 / math.sqrt(T) + k2 / T ** 2 + k3 / T ** 3
    tt = r.get("tTrans", 0.0)
    if tt:
        l1, l2 = r["l1"], r["l2"]
        lh = lambda x: l1 * l1 / 2 * (x * x - TR * TR) + 2 / 3 * l1 * l2 * (x ** 3 - TR ** 3) + l2 * l2 / 4 * (x ** 4 - TR ** 4)
        ls = lambda x: l1 * l1 * (x - TR) + l1 * l2 * (x * x - TR * TR) + l2 * l2 / 3 * (x ** 3 - TR ** 3)
        if T <= tt:
            Cp += T * (l1 + l2 * T) ** 2
            H += lh(T)
            S += ls(T)
        else:
            H += lh(tt) + r["deltaHTrans"]
            S += ls(tt) + r["deltaHTrans"] / tt
    return H, S, Cp


def berman_g(r, T, P):
    H, S, _ = berman_1bar(r, T)
    t, u = T - TR, P - 1
    B1, B2, B3, B4 = r["vCoef1"], r["vCoef2"], r["vCoef3"], r["vCoef4"]
    I = r["v"] * (u + B1 * u * u / 2 + B2 * u ** 3 / 3 + B3 * t * u + B4 * t * t * u)
    return H - T * S + I


def berman_v(r, T, P):
    t, u = T - TR, P - 1
    return r["v"] * (1 + r["vCoef1"] * u + r["vCoef2"] * u * u + r["vCoef3"] * t + r["vCoef4"] * t * t)


def combine(parts):
    """Linear combination sum(n * row) of Berman-form rows, for reaction estimates.
    Volume coefficients are relative to V0 and combine volume-weighted; at most
    one part may carry a lambda transition, which is scaled by its coefficient."""
    out = {k: 0.0 for k in ("h", "s", "v", "k0", "k1", "k2", "k3")}
    for n, r in parts:
        for k in out:
            out[k] += n * r[k]
    for c in ("vCoef1", "vCoef2", "vCoef3", "vCoef4"):
        out[c] = sum(n * r["v"] * r[c] for n, r in parts) / out["v"]
    out.update(tTrans=0.0, deltaHTrans=0.0, l1=0.0, l2=0.0)
    lam = [(n, r) for n, r in parts if r.get("tTrans")]
    assert len(lam) <= 1, "more than one lambda transition"
    for n, r in lam:
        assert n > 0
        out.update(tTrans=r["tTrans"], deltaHTrans=n * r["deltaHTrans"],
                   l1=math.sqrt(n) * r["l1"], l2=math.sqrt(n) * r["l2"])
    return out


# ---------------------------------------------------------- Holland-Powell 2011
def hp_1bar(e, T):
    """H, S, Cp at 1 bar (P = 0 of the dataset), with the Landau term of LA1."""
    H0, S0 = e["ST"][1], e["ST"][2]
    a, b, c, d = e["C3"][:4]
    H = H0 + a * (T - TR) + b / 2 * (T * T - TR * TR) - c * (1 / T - 1 / TR) + 2 * d * (math.sqrt(T) - math.sqrt(TR))
    S = S0 + a * math.log(T / TR) + b * (T - TR) - c / 2 * (1 / T ** 2 - 1 / TR ** 2) - 2 * d * (1 / math.sqrt(T) - 1 / math.sqrt(TR))
    Cp = a + b * T + c / T ** 2 + d / math.sqrt(T)
    if "LA1" in e:
        tc, smax = e["LA1"][0], e["LA1"][1]
        q20 = math.sqrt(1 - TR / tc)
        hl, sl = smax * tc * (q20 - q20 ** 3 / 3), smax * q20
        H += hl
        S += sl
        if T < tc:
            q2 = math.sqrt(1 - T / tc)
            # G_Q = Smax((T - Tc) Q^2 + Tc Q^6 / 3); dQ^2/dT = -1/(2 Tc Q^2)
            dq2 = -1 / (2 * tc * q2)
            gq = smax * ((T - tc) * q2 + tc * q2 ** 3 / 3)
            dgq = smax * (q2 + (T - tc) * dq2 + tc * q2 * q2 * dq2)
            H += gq - T * dgq
            S += -dgq
            h = 1e-3
            def s_of(x):
                q = math.sqrt(1 - x / tc); dq = -1 / (2 * tc * q)
                return -smax * (q + (x - tc) * dq + tc * q * q * dq)
            Cp += T * (s_of(T + h) - s_of(T - h)) / (2 * h)
    return H, S, Cp


def hp_g(e, T, P):
    """G of a solid in the 2011 form: thermal pressure (Einstein) and modified Tait."""
    H, S, _ = hp_1bar(e, T)
    g = H - T * S
    pk = P / 1000.0  # kbar
    if pk <= 0:
        return g
    V0 = e["ST"][3]
    a0, K, K1, K2 = e["V11"][:4]
    n = e["atoms"]
    theta = 10636.0 / (e["ST"][2] / n + 6.44)
    u0, u = theta / TR, theta / T
    xi0 = u0 * u0 * math.exp(u0) / (math.exp(u0) - 1) ** 2
    pth = a0 * K * theta / xi0 * (1 / (math.exp(u) - 1) - 1 / (math.exp(u0) - 1))
    A = (1 + K1) / (1 + K1 + K * K2)
    B = K1 / K - K2 / (1 + K1)
    C = (1 + K1 + K * K2) / (K1 * K1 + K1 - K * K2)
    pv = pk * V0 * (1 - A + A * ((1 - B * pth) ** (1 - C) - (1 + B * (pk - pth)) ** (1 - C)) / (B * (C - 1) * pk))
    return g + 1000.0 * pv  # V in J/bar = kJ/kbar


def hp_v(e, T, P):
    pk = P / 1000.0
    V0 = e["ST"][3]
    a0, K, K1, K2 = e["V11"][:4]
    n = e["atoms"]
    theta = 10636.0 / (e["ST"][2] / n + 6.44)
    u0, u = theta / TR, theta / T
    xi0 = u0 * u0 * math.exp(u0) / (math.exp(u0) - 1) ** 2
    pth = a0 * K * theta / xi0 * (1 / (math.exp(u) - 1) - 1 / (math.exp(u0) - 1))
    A = (1 + K1) / (1 + K1 + K * K2)
    B = K1 / K - K2 / (1 + K1)
    C = (1 + K1 + K * K2) / (K1 * K1 + K1 - K * K2)
    return V0 * (1 - A * (1 - (1 + B * (pk - pth)) ** (-C)))


# ------------------------------------------------------------ least squares
def lstsq(rows, rhs):
    """Least squares by Householder QR (columns scaled), pure Python."""
    m, n = len(rows), len(rows[0])
    scale = [max(abs(r[j]) for r in rows) or 1.0 for j in range(n)]
    A = [[r[j] / scale[j] for j in range(n)] for r in rows]
    b = list(rhs)
    for k in range(n):
        norm = math.sqrt(sum(A[i][k] ** 2 for i in range(k, m)))
        if norm == 0:
            continue
        alpha = -norm if A[k][k] > 0 else norm
        v = [0.0] * m
        v[k] = A[k][k] - alpha
        for i in range(k + 1, m):
            v[i] = A[i][k]
        vv = sum(x * x for x in v[k:])
        for j in range(k, n):
            f = 2 * sum(v[i] * A[i][j] for i in range(k, m)) / vv
            for i in range(k, m):
                A[i][j] -= f * v[i]
        f = 2 * sum(v[i] * b[i] for i in range(k, m)) / vv
        for i in range(k, m):
            b[i] -= f * v[i]
    x = [0.0] * n
    for k in reversed(range(n)):
        x[k] = (b[k] - sum(A[k][j] * x[j] for j in range(k + 1, n))) / A[k][k]
    return [x[j] / scale[j] for j in range(n)]
