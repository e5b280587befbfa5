"""Fits the uncertain calibration values to the declared constraint set.

The constraint set is constraints.tsv (published phase-equilibrium facts,
each a quantity with its tolerance; bulk compositions in bulk.tsv), split
before any fit into the part fitted and the part held out. The values that may
move are those of parameters.tsv, each inside its prior range (centre +-
half-width). The fit is weighted least squares (with a tie-break, TIE below,
for the values the lines leave undecided) over the fitted part of
calculation mode 1 only, starting from the centres of the priors: each line's
residual is its misfit to the observation in units of its tolerance (zero
inside a bound); a line the table marks not computable (an engine fault) is
left out, and so is a line it marks beyond the priors (no values inside them
bring it within its tolerance, even all set for that line alone: its misfit
is the model's fixed parts, and its pull would only drive values to the
edges of their priors); any other line the engine cannot compute counts as
FAILED_RESIDUAL. The
minimiser is Levenberg-Marquardt with box bounds (active set on the bounds,
forward-difference Jacobian), written here on the standard library alone. A
trial step at which a line fails that did not fail before is rejected, so
that the fit never buys a smaller sum by making a line uncomputable.

The engine is reached through the driver calibration_fit_driver (built with
the tests), which evaluates the lines of mode 1 with trial values set in the
tables of its own process, and the lines of the other modes (the volatile
solubilities) with the tables' own values.

Usage (from the top of the repository, after a build):
  python3 tools/calibration/fit.py evaluate [--values FILE]
      the model against every line, fitted and held-out parts apart
  python3 tools/calibration/fit.py fit [--jobs N] [--iterations K] [--start FILE] [--write FILE]
      fits; prints every line before and after, each value with its prior
      and whether the prior binds, and for each fitted line left outside its
      tolerance the values that move it and which of them bind; with
      --write, the values to FILE; with --start, from those values (a check
      for other minima) instead of the centres of the priors
      (fitted.tsv is the file the tables must equal)
  python3 tools/calibration/fit.py reach [--lines ID,ID] [--values FILE]
      for each line (by default those outside their tolerance and those the
      table marks beyond the priors), the value nearest its observation that
      the priors reach, the line fitted alone from the centres; says which
      lines are beyond the priors and where the table's marks disagree (exit
      status 1 then)
  python3 tools/calibration/fit.py refit [--jobs N]
      the whole refit in one command: fits; ships the values (fitted.tsv,
      the tables through splice.py, which needs ORV_SHARED_DATA, a rebuild of
      the driver, check, and the values the table states for lines out of
      reach, taken from the rebuilt tables) only when the held-out part's rms
      misfit is no worse than with the shipped values; otherwise writes the
      candidate to fitted-candidate.tsv in the build folder (the driver's,
      two levels up) and exits with status 1
  python3 tools/calibration/fit.py check
      confirms that the tables hold exactly the values of fitted.tsv and that
      each lies inside its prior; exit status 1 otherwise
  python3 tools/calibration/fit.py table
      prints the values of fitted.tsv as they go into the tables
Options: --driver PATH (default build/tests/calibration_fit_driver).
"""
import argparse
import concurrent.futures
import copy
import math
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FAILED_RESIDUAL = 3.0  # a line the engine cannot compute: three tolerances off
FITTED_HEADER = """# The values of the parameters of parameters.tsv that the tables ship, as
# `python3 tools/calibration/fit.py fit --write tools/calibration/fitted.tsv`
# wrote them; the emitting scripts (emit_solids.py, emit_liquids.py) put them
# into the tables, and `python3 tools/calibration/fit.py check` confirms that
# the tables hold exactly these values.
"""
STEP = 0.05            # forward-difference step, in half-widths of the prior
MAX_CHANGE = 0.5       # largest change of a residual over a difference step
# Each value adds (TIE u)^2 to the sum of squares, u its shift in half-widths of
# its prior: at most 0.01, nothing against what a line decides, but a value the
# lines leave undecided (a flat direction: the sum of squares changes by less
# than that across the whole prior) stays at its derivation instead of going to
# a bound on the engine's round-off.
TIE = 0.1
# Before the fit each value is set to either end of its prior (the others at
# their centres); one that moves no fitted line by UNDECIDED of a tolerance
# there is not decided by the lines and stays at its derivation: the engine's
# cooling sequences in 10 K steps carry noise of a few hundredths of a
# tolerance, which a fit of such a value would follow.
UNDECIDED = 0.1
BINDS = 0.999          # a value within 0.1 % of the half-width of its bound binds


def read_tsv(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                rows.append(line.split("\t"))
    return rows


class Line:
    def __init__(self, f):
        self.id, part, self.kind, self.system, self.mode = f[0], f[1], f[2], f[3], int(f[4])
        self.p, self.target, self.status, self.source = float(f[5]), f[8], f[14], f[15]
        self.held_out = part == "held-out"
        obs = f[9]
        self.bound = "="
        if obs[:2] in (">=", "<="):
            self.bound, obs = obs[:2], obs[2:]
        self.observed, self.tolerance = float(obs), float(f[12])
        self.computable = not self.status.startswith("not computable")
        self.beyond = self.status.startswith("beyond ")
        # A line out of reach: its value at the shipped values, as far as
        # which its test reaches on the side where the model falls short.
        self.reach = (float(self.status.split(":")[0].split()[1])
                      if self.status.startswith(("reach ", "beyond ")) else None)

    @property
    def fitted(self):
        """The fit sees it: the fitted part, in the fit's mode, computable,
        within the priors' reach."""
        return not self.held_out and self.mode == 1 and self.computable and not self.beyond

    def misfit(self, model):
        """Misfit in tolerances (0 inside a bound); None when not computed."""
        if model is None or not math.isfinite(model):
            return None
        d = model - self.observed
        if self.bound == ">=":
            d = min(d, 0.0)
        elif self.bound == "<=":
            d = max(d, 0.0)
        return d / self.tolerance


class Prior:
    def __init__(self, f):
        self.name, self.centre, self.half, self.source = f[0], float(f[1]), float(f[2]), f[3]
        self.lo, self.hi = self.centre - self.half, self.centre + self.half


def read_lines():
    return [Line(f) for f in read_tsv(os.path.join(HERE, "constraints.tsv"))]


def read_priors():
    return [Prior(f) for f in read_tsv(os.path.join(HERE, "parameters.tsv"))]


def read_values(path):
    return {f[0]: float(f[1]) for f in read_tsv(path)}


class Driver:
    def __init__(self, path):
        self.path = path
        if not os.access(path, os.X_OK):
            sys.exit(f"no driver at {path}: build it (cmake --build build --target calibration_fit_driver) "
                     "or give --driver")
        self.runs = 0
        self.lock = threading.Lock()

    def _run(self, args):
        r = subprocess.run([self.path, HERE] + args, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"driver failed: {r.stderr.strip()}")
        return r.stdout

    def evaluate(self, values, mode=1, only=None):
        """Model value of every line of the mode (id -> float or None) with the
        values set (mode 1 only; other modes evaluate the tables' own); with
        `only`, of those lines alone."""
        with self.lock:
            self.runs += 1
        args = ["--mode", str(mode)]
        paths = []
        try:
            for flag, rows in (("--values", [f"{n}\t{v!r}" for n, v in (values or {}).items()]),
                               ("--lines", list(only or []))):
                if not rows:
                    continue
                with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
                    f.write("\n".join(rows) + "\n")
                    paths.append(f.name)
                args += [flag, f.name]
            out = self._run(args)
        finally:
            for path in paths:
                os.unlink(path)
        models, notes = {}, {}
        for row in out.splitlines():
            f = row.split("\t")
            x = float(f[1])
            models[f[0]] = x if math.isfinite(x) else None
            notes[f[0]] = f[2] if len(f) > 2 else ""
        return models, notes

    def evaluate_all(self, lines, values):
        """Every line: mode 1 with the values, the other modes with the tables'."""
        models, notes = self.evaluate(values)
        for mode in sorted({l.mode for l in lines} - {1}):
            m, n = self.evaluate({}, mode)
            for l in lines:
                if l.mode == mode:
                    models[l.id], notes[l.id] = m[l.id], n[l.id]
        return models, notes

    def show(self, priors):
        with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
            for p in priors:
                f.write(p.name + "\n")
            path = f.name
        try:
            out = self._run(["--show", path])
        finally:
            os.unlink(path)
        return {f[0]: float(f[1]) for f in (row.split("\t") for row in out.splitlines())}


# ------------------------------------------------------------------ the fit
def residuals(lines, models):
    return [FAILED_RESIDUAL if (m := l.misfit(models[l.id])) is None else m for l in lines]


def solve(a, b):
    """Solves the symmetric positive definite system a x = b (Cholesky)."""
    n = len(b)
    L = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1):
            s = a[i][j] - sum(L[i][k] * L[j][k] for k in range(j))
            if i == j:
                if s <= 0.0:
                    raise ValueError("not positive definite")
                L[i][i] = math.sqrt(s)
            else:
                L[i][j] = s / L[j][j]
    y = [0.0] * n
    for i in range(n):
        y[i] = (b[i] - sum(L[i][k] * y[k] for k in range(i))) / L[i][i]
    x = [0.0] * n
    for i in reversed(range(n)):
        x[i] = (y[i] - sum(L[k][i] * x[k] for k in range(i + 1, n))) / L[i][i]
    return x


class Fit:
    """Levenberg-Marquardt over u = (value - centre) / half-width in [-1, 1]."""

    def __init__(self, driver, priors, lines, jobs, tie=None):
        """Fits the lines the fit sees among `lines`; with `tie`, that
        tie-break instead of TIE."""
        self.driver, self.priors, self.jobs = driver, priors, jobs
        self.fitted = [l for l in lines if l.fitted]
        self.tie = TIE if tie is None else tie
        self.unreached = set()  # values no fitted line moves (last Jacobian), and the undecided
        self.undecided = set()  # values that move no line by UNDECIDED across their prior
        self.cols = None        # the last Jacobian, cols[j][i] = d r_i / d u_j

    def values(self, u):
        return {p.name: p.centre + p.half * x for p, x in zip(self.priors, u)}

    def cost_and_residuals(self, u):
        """Sum of squares, residuals, and the set of lines that failed."""
        models, _ = self.driver.evaluate(self.values(u), only=[l.id for l in self.fitted])
        r = residuals(self.fitted, models)
        failed = {l.id for l in self.fitted if l.misfit(models[l.id]) is None}
        return sum(x * x for x in r), r, failed

    def jacobian(self, u, r, failed):
        def column(j):
            # A value that moves a line by more than MAX_CHANGE tolerances over
            # the step (the silica polymorphs' h and s move their transitions
            # hundreds of kelvin per half-width) takes a step ten times smaller.
            step = STEP
            while True:
                h = step if u[j] + step <= 1.0 else -step
                v = list(u)
                v[j] += h
                _, rj, fj = self.cost_and_residuals(v)
                # A line that fails on either side has no derivative.
                col = [0.0 if l.id in failed or l.id in fj else (a - b) / h
                       for l, a, b in zip(self.fitted, rj, r)]
                if step <= STEP * 1e-3 or max(abs(c * h) for c in col) <= MAX_CHANGE:
                    return col
                step /= 10.0
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            cols = list(pool.map(column, range(len(u))))
        return cols  # cols[j][i] = d r_i / d u_j

    def screen(self, log):
        """The values no fitted line depends on by UNDECIDED of a tolerance
        anywhere in their priors (from their centres)."""
        models0, _ = self.driver.evaluate(self.values([0.0] * len(self.priors)), only=[l.id for l in self.fitted])

        def effect(j):
            largest = 0.0
            for end in (-1.0, 1.0):
                u = [0.0] * len(self.priors)
                u[j] = end
                models, _ = self.driver.evaluate(self.values(u), only=[l.id for l in self.fitted])
                for l in self.fitted:
                    a, b = models0[l.id], models[l.id]
                    if a is None or b is None:
                        largest = math.inf
                    else:
                        largest = max(largest, abs(b - a) / l.tolerance)
            return largest
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            effects = list(pool.map(effect, range(len(self.priors))))
        self.undecided = {p.name for p, e in zip(self.priors, effects) if e < UNDECIDED}
        for p, e in zip(self.priors, effects):
            if e < UNDECIDED:
                log(f"undecided, stays as derived: {p.name} (moves no line by more than {e:.3f} tolerance)")

    def run(self, iterations, log, start=None, screen=True):
        n = len(self.priors)
        if screen:
            self.screen(log)
        u = [0.0] * n if start is None else [(start[p.name] - p.centre) / p.half for p in self.priors]
        tie = lambda v: self.tie * self.tie * sum(x * x for x in v)
        lines_cost, r, failed = self.cost_and_residuals(u)
        cost = lines_cost + tie(u)
        log(f"start: sum of squares {lines_cost:.4g} over {len(r)} fitted lines, {len(failed)} not computed")
        lam = 1e-2
        for it in range(1, iterations + 1):
            cols = self.jacobian(u, r, failed)
            self.cols = cols
            self.unreached = {p.name for p, c in zip(self.priors, cols) if not any(c)} | self.undecided
            g = [sum(c[i] * r[i] for i in range(len(r))) + self.tie * self.tie * u[j] for j, c in enumerate(cols)]
            A = [[sum(ci[k] * cj[k] for k in range(len(r))) + (self.tie * self.tie if i == j else 0.0)
                  for j, cj in enumerate(cols)] for i, ci in enumerate(cols)]
            # Values at a bound that the gradient presses against stay there.
            free = [j for j in range(n) if self.priors[j].name not in self.unreached and
                    not (u[j] <= -1.0 and g[j] > 0.0) and not (u[j] >= 1.0 and g[j] < 0.0)]
            if not free:
                log("no value can move")
                break
            improved = False
            for _ in range(12):
                M = [[A[i][j] + (lam * (A[i][i] + 1e-9) if i == j else 0.0) for j in free] for i in free]
                try:
                    d = solve(M, [-g[i] for i in free])
                except ValueError:
                    lam *= 10.0
                    continue
                trial = list(u)
                for k, j in enumerate(free):
                    trial[j] = min(1.0, max(-1.0, u[j] + d[k]))
                tlines, tr, tfailed = self.cost_and_residuals(trial)
                tcost = tlines + tie(trial)
                if tcost < cost and tfailed <= failed:
                    gain = cost - tcost
                    u, cost, lines_cost, r, failed = trial, tcost, tlines, tr, tfailed
                    lam = max(lam / 3.0, 1e-7)
                    improved = True
                    break
                lam *= 4.0
            log(f"iteration {it}: sum of squares {lines_cost:.4g} (with the tie-break {cost:.4g}), lambda {lam:.2g}")
            if not improved or gain < 1e-6 * cost:
                break
        self.cols = self.jacobian(u, r, failed)
        return u, cost

    def evidence(self, u, after):
        """For each fitted line outside its tolerance at u: the values that move
        it (largest first), each marked where its prior binds against the way
        that would bring the line nearer."""
        out = {}
        for i, l in enumerate(self.fitted):
            m = l.misfit(after[l.id])
            if m is None or abs(m) <= 1.0:
                continue
            moves = []
            for j, p in enumerate(self.priors):
                d = self.cols[j][i]
                if abs(d) < 1e-3:
                    continue
                want = -d * m  # the sign of the step in u that reduces |m|
                binds = (u[j] >= BINDS and want > 0) or (u[j] <= -BINDS and want < 0)
                moves.append((abs(d), f"{p.name} ({d:+.2f}{', binds' if binds else ''})"))
            moves.sort(reverse=True)
            out[l.id] = (m, [t for _, t in moves[:5]])
        return out


# ------------------------------------------------------------------ reports
def fmt(x, width=9, digits=4):
    return f"{'-':>{width}}" if x is None else f"{x:{width}.{digits}g}"


def print_lines(lines, before, after=None, notes=None):
    for held in (False, True):
        part = [l for l in lines if l.held_out == held]
        print(f"\n{'Held-out' if held else 'Fitted'} part ({len(part)} lines; the rms counts the lines computed, "
              "not those marked not computable)")
        head = f"{'line':<18} {'kind':<18} {'observed':>9} {'tol':>7} {'model':>9} {'misfit':>7}"
        if after:
            head += f" {'after':>9} {'misfit':>7}"
        print(head + "  note")
        sums, counts = [0.0, 0.0], [0, 0]
        for l in part:
            obs = ("" if l.bound == "=" else l.bound) + f"{l.observed:g}"
            mb = l.misfit(before.get(l.id))
            row = f"{l.id:<18} {l.kind:<18} {obs:>9} {l.tolerance:7.3g} {fmt(before.get(l.id))} {fmt(mb, 7)}"
            if mb is not None and l.computable:
                sums[0] += mb * mb
                counts[0] += 1
            if after:
                ma = l.misfit(after.get(l.id))
                row += f" {fmt(after.get(l.id))} {fmt(ma, 7)}"
                if ma is not None and l.computable:
                    sums[1] += ma * ma
                    counts[1] += 1
            note = (notes or {}).get(l.id, "")
            if l.mode != 1:
                note = f"mode {l.mode}, the tables' values; " + note
            if not l.computable:
                note = "not computable for now; " + note
            elif l.beyond:
                note = f"beyond the priors, left out of the fit, shipped at {l.reach:g}; " + note
            elif l.reach is not None:
                note = f"out of reach, shipped at {l.reach:g}; " + note
            print(row + ("  " + note if note else ""))
        if part:
            rms = "  ".join(f"{math.sqrt(s / max(n, 1)):.2f} over {n}"
                            for s, n in (zip(sums, counts) if after else [(sums[0], counts[0])]))
            print(f"rms misfit (tolerances): {rms}")


def print_values(priors, values, models_zero_columns=()):
    print(f"\n{'value':<42} {'prior centre':>14} {'half-width':>11} {'result':>14} {'shift':>7}  binds")
    for p in priors:
        v = values[p.name]
        u = (v - p.centre) / p.half
        binds = "yes" if abs(u) >= BINDS else ("undecided" if p.name in models_zero_columns else "")
        print(f"{p.name:<42} {p.centre:14.10g} {p.half:11.4g} {v:14.10g} {u:7.3f}  {binds}")


def fit_and_report(driver, priors, lines, a, before, before_label, start):
    """Fits (from the centres of the priors, whatever the tables hold, or from
    `start`) and prints every line before and after, the values and, for each
    fitted line left outside its tolerance, the values that move it. Returns
    the fitted values and the lines' models with them."""
    fit = Fit(driver, priors, lines, a.jobs)
    u, _ = fit.run(a.iterations, lambda s: print(s, flush=True), start)
    result = fit.values(u)
    after, notes = driver.evaluate_all(lines, result)
    print(f"\nBefore: {before_label}; after: the fitted values. Lines of modes other than 1 show the tables' "
          "values in both.")
    print_lines(lines, before, after, notes)
    print_values(priors, result, fit.unreached)
    evidence = fit.evidence(u, after)
    if evidence:
        print("\nFitted lines outside their tolerance after the fit: misfit (tolerances), and the values that "
              "move each (d misfit / d u, u the value in half-widths of its prior; binds: at its bound, "
              "pressed outward)")
        for lid, (m, moves) in evidence.items():
            print(f"  {lid:<18} {m:+.2f}  " + ("; ".join(moves) if moves else "no fitted value moves it"))
    print(f"\n{driver.runs} evaluations of the table")
    return result, after


def held_out_rms(lines, models):
    """Rms misfit (tolerances) of the held-out lines computed, and their count."""
    m = [l.misfit(models.get(l.id)) for l in lines if l.held_out and l.computable]
    m = [x for x in m if x is not None]
    return math.sqrt(sum(x * x for x in m) / max(len(m), 1)), len(m)


def segment_toward(driver, priors, line, corner):
    """u on the segment from the centres to the corner nearest the line's
    observation: the line's model at the corner may overshoot it (a phase that
    joins on the way moves it by a step), and along the segment it crosses
    the observation somewhere, found by bisection."""
    def misfit(t):
        u = [t * x for x in corner]
        m = driver.evaluate({p.name: p.centre + p.half * x for p, x in zip(priors, u)}, only=[line.id])[0][line.id]
        return line.misfit(m)
    lo, hi = 0.0, 1.0
    mlo, mhi = misfit(lo), misfit(hi)
    if mlo is None or mhi is None or mlo * mhi >= 0.0:
        return corner
    for _ in range(20):
        t = 0.5 * (lo + hi)
        mt = misfit(t)
        if mt is None:
            break
        if mt * mlo > 0.0:
            lo, mlo = t, mt
        else:
            hi, mhi = t, mt
    t = lo if abs(mlo) < abs(mhi) else hi
    return [t * x for x in corner]


def corner_toward(driver, priors, line, jobs):
    """u of the corner of the priors at which each value that moves the line
    toward its observation stands at the end that moves it most (the others
    at their centres); None when no end is computed."""
    centre = [0.0] * len(priors)
    base = driver.evaluate({p.name: p.centre for p in priors}, only=[line.id])[0][line.id]
    if base is None:
        return None
    toward = -1.0 if line.misfit(base) > 0 else 1.0  # the way the line must move

    def best_end(j):
        gains = []
        for end in (-1.0, 1.0):
            u = list(centre)
            u[j] = end
            m = driver.evaluate({p.name: p.centre + p.half * x for p, x in zip(priors, u)}, only=[line.id])[0][line.id]
            if m is not None:
                gains.append((toward * (m - base), end))
        gains = [g for g in gains if g[0] > 0.0]
        return max(gains)[1] if gains else 0.0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(best_end, range(len(priors))))


def reach(driver, priors, lines, jobs, ids, values):
    """Each line fitted alone from the centres of the priors: the value
    nearest its observation that the priors reach. Returns the number of
    lines whose mark in the table disagrees."""
    models, _ = driver.evaluate(values)
    if ids is None:
        ids = [l.id for l in lines if l.mode == 1 and l.computable and
               (l.beyond or ((m := l.misfit(models.get(l.id))) is not None and abs(m) > 1.0))]
    print(f"{'line':<14} {'part':<9} {'observed':>9} {'tol':>7} {'model':>9} {'reached':>9} {'misfit':>7}  verdict; "
          "the values at a bound of their prior there")
    disagree = 0
    for lid in ids:
        line = next((l for l in lines if l.id == lid), None)
        if line is None or line.mode != 1 or not line.computable:
            print(f"{lid:<14} not a computable line of mode 1")
            disagree += 1
            continue
        alone = copy.copy(line)
        alone.held_out, alone.beyond = False, False
        fit = Fit(driver, priors, [alone], jobs, tie=1e-3)
        u, _ = fit.run(15, lambda s: None, screen=False)
        best = driver.evaluate(fit.values(u), only=[lid])[0][lid]
        m = line.misfit(best)
        if m is None or abs(m) > 1.0:
            # A line that moves only far from the centres (a phase that
            # joins only there) shows no slope to start from: again from the
            # corner where each value stands at the end of its prior that
            # moves the line most toward its observation.
            corner = corner_toward(driver, priors, line, jobs)
            if corner is not None:
                for v in segment_toward(driver, priors, line, corner), fit.run(
                        15, lambda s: None, start=fit.values(corner), screen=False)[0]:
                    b = driver.evaluate(fit.values(v), only=[lid])[0][lid]
                    if (mb := line.misfit(b)) is not None and (m is None or abs(mb) < abs(m)):
                        u, best, m = v, b, mb
        beyond = m is None or abs(m) > 1.0
        verdict = "beyond the priors" if beyond else "within reach"
        if beyond != line.beyond:
            verdict += " (the table says otherwise)"
            disagree += 1
        bound = ", ".join(f"{p.name} {x:+.0f}" for p, x in zip(priors, u) if abs(x) >= BINDS)
        print(f"{lid:<14} {'held-out' if line.held_out else 'fit':<9} {line.bound if line.bound != '=' else ''}"
              f"{line.observed:<9g} {line.tolerance:7.3g} {fmt(models.get(lid))} {fmt(best, 9, 5)} {fmt(m, 7)}  "
              f"{verdict}; {bound or 'none'}", flush=True)
    return disagree


def check_tables(driver, priors, fitted_path):
    shipped, tables = read_values(fitted_path), driver.show(priors)
    bad = 0
    for p in priors:
        v, t = shipped.get(p.name), tables[p.name]
        if v is None or abs(v - t) > 1e-9 * max(1.0, abs(v)):
            print(f"{p.name}: the tables hold {t:.10g}, fitted.tsv {v}")
            bad += 1
        elif not p.lo - 1e-9 * abs(p.lo) <= v <= p.hi + 1e-9 * abs(p.hi):
            print(f"{p.name}: {v:.10g} outside its prior {p.lo:.10g} .. {p.hi:.10g}")
            bad += 1
    for name in set(shipped) - {p.name for p in priors}:
        print(f"{name}: in fitted.tsv but not declared in parameters.tsv")
        bad += 1
    print("the tables hold the fitted values" if not bad else f"{bad} value(s) differ")
    return bad


def write_values(path, priors, values):
    with open(path, "w", encoding="utf-8") as f:
        f.write(FITTED_HEADER)
        for p in priors:
            f.write(f"{p.name}\t{values[p.name]:.10g}\n")


def update_asserted_values(lines, models):
    """Puts the model's values into the statuses of the lines out of reach
    (how far their tests reach on the side where the model falls short), and
    names the lines whose status no longer fits (their reasons are prose: to
    be reread)."""
    path = os.path.join(HERE, "constraints.tsv")
    by_id = {l.id: l for l in lines}
    out = []
    for row in open(path, encoding="utf-8").read().split("\n"):
        f = row.split("\t")
        l = by_id.get(f[0]) if not row.startswith("#") and len(f) == 16 else None
        if l is not None and l.reach is not None and models.get(l.id) is not None:
            head, rest = f[14].split(":", 1)
            f[14] = f"{head.split()[0]} {models[l.id]:.5g}:{rest}"
            row = "\t".join(f)
        out.append(row)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    for l in lines:
        m = l.misfit(models.get(l.id))
        if l.computable and m is not None and (abs(m) <= 1.0) == (l.reach is not None):
            print(f"{l.id}: misfit {m:+.2f} tolerances, status \"{l.status.split(':')[0]}\": reread its status")


def refit(a, driver, priors, lines, fitted_path):
    """The fit, shipped only when the held-out part is no worse."""
    data = os.environ.get("ORV_SHARED_DATA")
    if not data or not os.path.isdir(data):
        sys.exit("refit: set ORV_SHARED_DATA to the shared data folder (splice.py derives the rows from it)")
    build = os.path.dirname(os.path.dirname(os.path.abspath(a.driver)))
    shipped, _ = driver.evaluate_all(lines, {})
    result, after = fit_and_report(driver, priors, lines, a, shipped, "the shipped values", None)
    (r0, n0), (r1, n1) = held_out_rms(lines, shipped), held_out_rms(lines, after)
    print(f"\nheld-out part: rms misfit {r0:.3f} over {n0} lines with the shipped values, {r1:.3f} over {n1} "
          f"with the refit")
    if r1 > r0 + 1e-6 or n1 < n0:
        candidate = os.path.join(build, "fitted-candidate.tsv")
        write_values(candidate, priors, result)
        print(f"not shipped: the held-out part is worse; the refit's values are in {candidate}")
        return 1
    return ship(driver, priors, lines, result, fitted_path, build)


def ship(driver, priors, lines, values, fitted_path, build):
    """Puts the values into fitted.tsv and the tables, and the lines out of
    reach at those values into constraints.tsv."""
    write_values(fitted_path, priors, values)
    subprocess.run([sys.executable, os.path.join(HERE, "splice.py")], check=True)
    subprocess.run(["cmake", "--build", build, "--target", "calibration_fit_driver"], check=True)
    if check_tables(driver, priors, fitted_path):
        return 1
    update_asserted_values(lines, driver.evaluate_all(lines, {})[0])
    print("shipped: fitted.tsv, core/calibration_*.cpp and the values of the lines out of reach in constraints.tsv; "
          "rebuild and run ctest -L calibration-fit")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("command", choices=("evaluate", "fit", "reach", "refit", "check", "table"))
    ap.add_argument("--lines", help="reach: the lines (ids, comma-separated)")
    ap.add_argument("--driver", default=os.path.join(ROOT, "build", "tests", "calibration_fit_driver"))
    ap.add_argument("--values", help="values to evaluate with (name<TAB>value); default: the tables'")
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    ap.add_argument("--iterations", type=int, default=20)
    ap.add_argument("--write", help="write the fitted values to this file")
    ap.add_argument("--start", help="start the fit from these values (name<TAB>value) instead of the centres")
    a = ap.parse_args()
    priors, lines = read_priors(), read_lines()
    fitted_path = os.path.join(HERE, "fitted.tsv")

    if a.command == "table":
        shipped = read_values(fitted_path)
        for p in priors:
            kind, *rest = p.name.split()
            where = "core/calibration_liquids.cpp" if kind == "liquid" else "core/calibration_solids.cpp"
            print(f"{where}: {' '.join(rest[:-1])}: .{rest[-1]} = {shipped[p.name]:.10g}")
        return 0

    driver = Driver(a.driver)
    if a.command == "check":
        return 1 if check_tables(driver, priors, fitted_path) else 0
    if a.command == "refit":
        return refit(a, driver, priors, lines, fitted_path)

    values = read_values(a.values) if a.values else {}
    if a.command == "evaluate":
        models, notes = driver.evaluate_all(lines, values)
        print_lines(lines, models, notes=notes)
        return 0
    if a.command == "reach":
        return 1 if reach(driver, priors, lines, a.jobs, a.lines.split(",") if a.lines else None, values) else 0

    before, _ = driver.evaluate_all(lines, {p.name: p.centre for p in priors})
    result, _ = fit_and_report(driver, priors, lines, a, before, "the values at the centres of their priors",
                               read_values(a.start) if a.start else None)
    if a.write:
        write_values(a.write, priors, result)
    return 0


if __name__ == "__main__":
    sys.exit(main())
