"""The values fitted to the constraint table (fitted.tsv, written by fit.py)
as the emitting scripts put them into the rows they derive.

Each row is first derived as before (its method and sources unchanged); a
value named in parameters.tsv must then equal the centre of its prior (the
derivation and the prior stand on the same numbers), and takes the fitted
value, which the row's provenance text records with its prior.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
UNITS = {"h": "J", "s": "J/K", "v": "J/bar", "tfus": "K", "sfus": "J/K", "cp": "J/K"}


def _read(name):
    rows = []
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append(line.rstrip("\n").split("\t"))
    return rows


PRIORS = {f[0]: (float(f[1]), float(f[2])) for f in _read("parameters.tsv")}
FITTED = {f[0]: float(f[1]) for f in _read("fitted.tsv")}
USED = set()


def _g(x):
    return float("%.10g" % x)


def _apply(targets, what):
    """Sets each (record, field) that a fitted name addresses; returns the
    provenance note (empty when no name does)."""
    notes, kept = [], []
    for record, field, name in targets:
        if name not in PRIORS:
            continue
        centre, half = PRIORS[name]
        if abs(record[field] - centre) > 1e-6 * max(1.0, abs(centre)):
            raise ValueError(f"{name}: the derivation gives {record[field]!r}, the prior's centre is {centre!r}")
        value = FITTED[name]
        USED.add(name)
        u = UNITS[field]
        if value == centre:
            kept.append(f"{field} (prior +-{_g(half)!r} {u})")
            continue
        record[field] = value
        notes.append(f"{field} {_g(value)!r} {u} (derived {_g(centre)!r}, prior +-{_g(half)!r} {u})")
    text = ""
    if notes:
        text += ("; fitted to the constraint table of published phase equilibria (tools/calibration/fit.py, "
                 f"constraints.tsv), {what}: " + ", ".join(notes))
    if kept:
        text += "; " + ", ".join(kept) + " left as derived by the fit to the constraint table, no line of which it moves"
    return text


def solid(phase, label, r):
    """The row r of `label` under `phase` (None: every phase it serves) with
    its fitted values, and the note for its provenance."""
    out = dict(r)
    targets = []
    for field in ("h", "s", "v"):
        specific = f"solid {phase} {label} {field}"
        targets.append((out, field, specific if specific in PRIORS else f"solid * {label} {field}"))
    return out, _apply(targets, "inside the prior of the estimate")


def liquid(label, r, l):
    """The reference r and liquid data l of a liquid component with their
    fitted values, and the note for its provenance."""
    ref, liq = dict(r), dict(l)
    targets = [(ref, f, f"liquid {label} {f}") for f in ("h", "s")]
    targets += [(liq, f, f"liquid {label} {f}") for f in ("tfus", "sfus")]
    return ref, liq, _apply(targets, "inside the uncertainty of its sources")


def unused():
    """Fitted names no emitted row took (each must be taken somewhere)."""
    return sorted(set(FITTED) - USED)
