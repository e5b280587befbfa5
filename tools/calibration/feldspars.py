"""The feldspars' end members in their own reference frames.

Both feldspar models mix albite, anorthite and sanidine with a ternary
asymmetric Margules excess; the excess enthalpies are each model's own and far
apart (Ab-Or +27.3/+18.8 kJ in alkali feldspar, -6.5 kJ in plagioclase; Ab-An
-19.5 kJ against 0 and +7.9 kJ), while W_S and W_V are common. With the same
end-member rows in both, the phases swap their parts. Alkali feldspar's Ab-Or
excess is the published binary one (a solvus with its crest near 650 C at low
pressure), so its albite and sanidine are the crystals themselves: the shared
albite row and Berman's K-feldspar with the evaluator's disorder. Its
anorthite, and plagioclase's sanidine, are the end members that the other
phase's excess describes, whose Gibbs energies in their own frame are not at
hand: each is the crystal's plus an offset, derived here from one published
two-feldspar tie line, by equal chemical potentials of anorthite and of
sanidine in the two phases:

  plagioclase Ab70 An27 Or3 with alkali feldspar Ab35 An2 Or63 at 800 C and
  1 kbar (the experimental ternary feldspar solvus of Seck 1971 and of Elkins
  and Grove 1990; a representative pair cited from memory, +-2 mol% in each
  minor component).

The third condition, equal albite potentials, does not involve the offsets and
checks the two excess models against the pair (printed). An offset is a
constant: the frames differ in enthalpy only. Accuracy: a minor component known
to +-2 mol% of 3 mol% gives RT ln(5/1)/2, about +-7 kJ at 1073 K, in each
offset.

Usage: python3 feldspars.py
"""
import math

R = 8.3143
AB, AN, SAN = 0, 1, 2
# (i, j, W_H, W_S, W_V); i < 0: the ternary term.
ALKALI = [(AB, SAN, 27320.0, 10.3, 0.3264), (SAN, AB, 18810.0, 10.3, 0.4602), (AB, AN, -19487.0, 0.0, 0.0),
          (AN, AB, -19487.0, 0.0, 0.0), (AN, SAN, 19487.0, 0.0, 0.0), (SAN, AN, 19487.0, 0.0, -0.1037),
          (-1, -1, 16182.5, 0.0, -1.095)]
PLAGIOCLASE = [(AB, SAN, -6498.5, 10.3, 0.3264), (SAN, AB, -6498.5, 10.3, 0.4602), (AB, AN, 0.0, 0.0, 0.0),
               (AN, AB, 7924.0, 0.0, 0.0), (AN, SAN, 6498.5, 0.0, 0.0), (SAN, AN, 6498.5, 0.0, -0.1037),
               (-1, -1, 9055.5, 0.0, -1.095)]
T_PAIR, P_PAIR = 1073.15, 1000.0
PLG_PAIR = (0.70, 0.27, 0.03)
AFS_PAIR = (0.35, 0.02, 0.63)


def g_mix(terms, x, t, p):
    """Gibbs energy of mixing per mole of the ternary asymmetric Margules model."""
    g = 0.0
    for i, j, wh, ws, wv in terms:
        w = wh - t * ws + (p - 1.0) * wv
        if i < 0:
            g += w * x[0] * x[1] * x[2]
        else:
            k = 3 - i - j
            g += w * x[i] * x[j] * (x[i] + x[k] / 2.0)
    return g + R * t * sum(v * math.log(v) for v in x if v > 0)


def mu_mix(terms, x, t, p, h=1e-7):
    """Chemical potentials (J) less the end members' own: derivatives of n g_mix."""
    out = []
    for i in range(3):
        n_plus = [v + (h if k == i else 0.0) for k, v in enumerate(x)]
        n_minus = [v - (h if k == i else 0.0) for k, v in enumerate(x)]
        gp = sum(n_plus) * g_mix(terms, [v / sum(n_plus) for v in n_plus], t, p)
        gm = sum(n_minus) * g_mix(terms, [v / sum(n_minus) for v in n_minus], t, p)
        out.append((gp - gm) / (2 * h))
    return out


def offsets():
    """Offsets (J) of alkali feldspar's anorthite and of plagioclase's sanidine
    against the crystals, and the mismatch of the albite potentials (J)."""
    mp = mu_mix(PLAGIOCLASE, PLG_PAIR, T_PAIR, P_PAIR)
    ma = mu_mix(ALKALI, AFS_PAIR, T_PAIR, P_PAIR)
    # mu_An: G_an + d_an + ma[AN] = G_an + mp[AN]; mu_Or: G_san + ma[SAN] = G_san + d_san + mp[SAN].
    return mp[AN] - ma[AN], ma[SAN] - mp[SAN], ma[AB] - mp[AB]


if __name__ == "__main__":
    d_an, d_san, check = offsets()
    print(f"alkali feldspar anorthite: crystal + {d_an:.0f} J; plagioclase sanidine: crystal + {d_san:.0f} J; "
          f"albite potentials differ by {check:.0f} J at the pair")
