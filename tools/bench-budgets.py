#!/usr/bin/env python3
"""Runs every benchmark program and prints each figure against the budget its source states, in one table.

A benchmark source states its budgets in lines of this form (anywhere in the file, usually its header):

    // budget: <case> <figure> <op> <limit> [unit]
    // budget: <case> <figure> <op> <factor> x <other case>

<case> is a regular expression searched in the run's name (BM_RoundTrip/2 matches "BM_RoundTrip/2/real_time").
<figure> is `time` (the reported real time), `cpu` (CPU time) or the name of one of the run's counters.
<op> is one of < <= > >=. A time limit carries its unit (ns, us, ms, s); a counter limit is a plain number (a
unit after it is only read by people). The second form compares with the same figure of another case of the
same program.

Every program is run once (with --benchmark_format=json); a program that exits non-zero, a case that ended in
an error, a budget that matches no case and a program without budget lines show as such in the table. The
script exits 1 when any row is not "ok".

    tools/bench-budgets.py                              # every bench of build/
    tools/bench-budgets.py --build /other/build         # the same budgets against other binaries
    tools/bench-budgets.py session_sync device_session  # some programs only
    tools/bench-budgets.py --repetitions 3              # the worst of three repetitions decides

Programs that open windows need a display: without DISPLAY the script runs itself under `xvfb-run -a`.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUDGET = re.compile(r"^\s*//\s*budget:\s*(\S+)\s+(\S+)\s*(<=|>=|<|>)\s*(.+?)\s*$")
LIMIT_RELATIVE = re.compile(r"^([0-9.eE+-]+)\s*x\s+(\S+)$")
LIMIT_ABSOLUTE = re.compile(r"^([0-9.eE+-]+)\s*(\S*)")
TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
OPS = {"<": lambda a, b: a < b, "<=": lambda a, b: a <= b, ">": lambda a, b: a > b, ">=": lambda a, b: a >= b}
WORSE_IS_BIGGER = {"<": True, "<=": True, ">": False, ">=": False}


def read_budgets(source):
    budgets = []
    with open(source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = BUDGET.match(line)
            if m is None:
                if re.match(r"^\s*//\s*budget:", line):
                    sys.exit(f"{source}:{number}: budget line not understood: {line.strip()}")
                continue
            case, figure, op, limit = m.groups()
            rel = LIMIT_RELATIVE.match(limit)
            if rel:
                budgets.append(dict(case=case, figure=figure, op=op, factor=float(rel.group(1)), other=rel.group(2)))
                continue
            ab = LIMIT_ABSOLUTE.match(limit)
            if ab is None:
                sys.exit(f"{source}:{number}: budget limit not understood: {limit}")
            value, unit = float(ab.group(1)), ab.group(2)
            if figure in ("time", "cpu"):
                if unit not in TIME_UNITS:
                    sys.exit(f"{source}:{number}: a time budget needs a unit (ns, us, ms, s)")
                budgets.append(dict(case=case, figure=figure, op=op, limit=value * TIME_UNITS[unit], unit=unit))
            else:
                budgets.append(dict(case=case, figure=figure, op=op, limit=value, unit=""))
    return budgets


def figure_of(run, figure):
    """The figure in seconds for times, as reported for counters; None when the run lacks it."""
    if figure in ("time", "cpu"):
        key = "real_time" if figure == "time" else "cpu_time"
        if key not in run:
            return None
        return run[key] * TIME_UNITS.get(run.get("time_unit", "ns"), 1e-9)
    value = run.get(figure)
    return value if isinstance(value, (int, float)) else None


def shown(value, unit):
    if value is None:
        return "-"
    if unit in TIME_UNITS:
        value /= TIME_UNITS[unit]
    text = f"{value:.4g}"
    return f"{text} {unit}".strip()


def run_program(path, repetitions, timeout):
    args = [path, "--benchmark_format=json"]
    if repetitions > 1:
        args.append(f"--benchmark_repetitions={repetitions}")
    started = time.monotonic()
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, cwd=os.path.dirname(path))
    except subprocess.TimeoutExpired:
        return None, f"timed out after {timeout} s", time.monotonic() - started
    seconds = time.monotonic() - started
    try:
        report = json.loads(done.stdout)
    except json.JSONDecodeError:
        tail = (done.stderr.strip().splitlines() or ["no output"])[-1]
        return None, f"exit {done.returncode}: {tail}", seconds
    note = "" if done.returncode == 0 else f"exit {done.returncode}"
    return report, note, seconds


def rows_for(name, budgets, report, note):
    runs = [r for r in (report or {}).get("benchmarks", []) if r.get("run_type", "iteration") == "iteration"]
    rows = []
    for run in runs:
        if run.get("error_occurred"):
            rows.append((name, run["name"], "error", run.get("error_message", ""), "", "ERROR"))
    if report is None:
        rows.append((name, "", "", note, "", "FAILED"))
        return rows
    if note and not any(r[5] == "ERROR" for r in rows):
        rows.append((name, "", "", note, "", "FAILED"))
    if not budgets:
        rows.append((name, "", "", "", "no budget line", "-"))
    for b in budgets:
        matching = [r for r in runs if re.search(b["case"], r["name"]) and not r.get("error_occurred")]
        if not matching:
            rows.append((name, b["case"], b["figure"], "", "no such case", "MISSING"))
            continue
        by_case = {}
        for r in matching:
            by_case.setdefault(r.get("run_name", r["name"]), []).append(r)
        for case, reps in by_case.items():
            values = [figure_of(r, b["figure"]) for r in reps]
            if any(v is None for v in values):
                rows.append((name, case, b["figure"], "", "no such figure", "MISSING"))
                continue
            worst = max(values) if WORSE_IS_BIGGER[b["op"]] else min(values)
            unit = b.get("unit", "")
            if "other" in b:
                others = [figure_of(r, b["figure"]) for r in runs
                          if re.search(b["other"], r["name"]) and not r.get("error_occurred")]
                others = [v for v in others if v is not None]
                if not others:
                    rows.append((name, case, b["figure"], "", f"{b['factor']:g} x {b['other']}: no such case",
                                 "MISSING"))
                    continue
                base = sum(others) / len(others)
                ratio = worst / base if base else float("inf")
                ok = OPS[b["op"]](ratio, b["factor"])
                rows.append((name, case, b["figure"], f"{ratio:.3g} x",
                             f"{b['op']} {b['factor']:g} x {b['other']}", "ok" if ok else "OVER"))
                continue
            if b["figure"] in ("time", "cpu"):
                unit = b["unit"]
            spread = shown(worst, unit)
            if len(values) > 1:
                spread = f"{shown(min(values), unit)} .. {shown(max(values), unit)}"
            ok = OPS[b["op"]](worst, b["limit"])
            limit = shown(b["limit"], unit) if unit else f"{b['limit']:g}"
            rows.append((name, case, b["figure"], spread, f"{b['op']} {limit}", "ok" if ok else "OVER"))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="*", help="bench names (session_sync or bench_session_sync); all when none")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder with bench/bench_*")
    parser.add_argument("--repetitions", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=900, help="seconds per program")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY") and shutil.which("xvfb-run") and not os.environ.get("PLEXO_BUDGETS_IN_XVFB"):
        env = dict(os.environ, PLEXO_BUDGETS_IN_XVFB="1")
        os.execvpe("xvfb-run", ["xvfb-run", "-a", sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)

    sources = sorted(f for f in os.listdir(os.path.join(ROOT, "bench")) if f.endswith(".cpp"))
    wanted = {p.removeprefix("bench_") for p in args.programs}
    unknown = wanted - {s[:-4] for s in sources}
    if unknown:
        sys.exit(f"no such bench: {', '.join(sorted(unknown))}")

    rows = []
    for source in sources:
        name = source[:-4]
        if wanted and name not in wanted:
            continue
        budgets = read_budgets(os.path.join(ROOT, "bench", source))
        program = os.path.join(os.path.abspath(args.build), "bench", "bench_" + name)
        if not os.access(program, os.X_OK):
            rows.append((name, "", "", "not built", "", "FAILED"))
            continue
        print(f"running bench_{name} ...", file=sys.stderr, flush=True)
        report, note, seconds = run_program(program, args.repetitions, args.timeout)
        print(f"  {seconds:.1f} s {note}", file=sys.stderr, flush=True)
        rows.extend(rows_for(name, budgets, report, note))

    with open("/proc/loadavg", encoding="ascii") as f:
        load = f.read().split()[0:3]
    header = ("bench", "case", "figure", "measured", "budget", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(f"# {os.path.abspath(args.build)}, load {' '.join(load)} at the end")
    print(line.format(*header))
    print(line.format(*("-" * w for w in widths)))
    for r in rows:
        print(line.format(*r))
    bad = [r for r in rows if r[5] not in ("ok", "-")]
    print(f"# {len(rows) - len(bad)} of {len(rows)} rows ok")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
