"""Puts the entries that emit_solids.py and emit_liquids.py print into
core/calibration_solids.cpp and core/calibration_liquids.cpp, each in place of
the entry with the same header line (phase, label and tables), and reports
the entries that changed. An emitted entry without its place in the file is
an error: new rows are placed by hand once.

Usage: ORV_SHARED_DATA=/path/to/shared/data python3 splice.py [--check]
  --check: change nothing; exit status 1 when a file differs from what the
  scripts emit.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TARGETS = (("emit_solids.py", "core/calibration_solids.cpp"), ("emit_liquids.py", "core/calibration_liquids.cpp"))


def entries(text):
    """The emitted entries: header line -> the entry's lines (header first)."""
    out, current = {}, None
    for line in text.splitlines():
        if line.startswith("    {"):
            current = [line]
            out[line] = current
        elif line.startswith("     ") and current is not None:
            current.append(line)
        else:
            current = None
    return out


def splice(script, target, check):
    emitted = subprocess.run([sys.executable, os.path.join(HERE, script)], capture_output=True, text=True, check=True)
    path = os.path.join(ROOT, target)
    lines = open(path, encoding="utf-8").read().split("\n")
    changed = []
    for header, body in entries(emitted.stdout).items():
        where = [i for i, l in enumerate(lines) if l == header]
        if len(where) != 1:
            raise SystemExit(f"{target}: {len(where)} places for {header.strip()}")
        i = where[0]
        if lines[i:i + len(body)] != body:
            changed.append(header.strip())
            lines[i:i + len(body)] = body
    if changed and not check:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    for c in changed:
        print(f"{target}: {'differs' if check else 'changed'}: {c}")
    return changed


if __name__ == "__main__":
    check = "--check" in sys.argv[1:]
    differ = [c for script, target in TARGETS for c in splice(script, target, check)]
    sys.exit(1 if check and differ else 0)
