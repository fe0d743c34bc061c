#!/usr/bin/env python3
"""Runs the Google Benchmark programs of two builds in turn and prints each benchmark's median
time on both sides and their ratio, so a change can be held against an older revision.

  git worktree add /tmp/velquor-base REV
  (cd /tmp/velquor-base && cmake --preset dev && cmake --build --preset dev -j4)
  bench/compare_builds.py /tmp/velquor-base/build/dev build/dev --rounds 6 --cpu 7

Each round runs every program once on each side, the order turning round by round (A B, B A, ...)
so drift in the machine's speed falls on both; every run is pinned to the processors --cpu names
(one, for programs of one thread). The median is taken over all rounds and repetitions. A time
ratio above 1 + --tolerance is marked; re-run such a benchmark alone (--filter) before believing
it, as the machine is shared. --counters adds each user counter (rates, peaks, ratios to curl),
unmarked, as their direction differs.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile

# Programs under <build>/bench that use Google Benchmark's own main or pass its flags on.
PROGRAMS = [
    "base/bench_json_input",
    "bridge/bench_bridge",
    "context/velquor_context_bench",
    "runtime/bench_startup",
    "shell/velquor_shell_bench",
    "updater/verify_bench",
    "updater/bench_updater",
    "updater/cycle_memory_bench",
]

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def run_once(program, args, cpu, memory_limit_mib):
    """One run of program; returns {benchmark name: [(real ns, cpu ns, counters), ...]}."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = ["taskset", "-c", str(cpu), program, "--benchmark_out=" + out.name,
                   "--benchmark_out_format=json"] + args
        # A bound on the address space, so a runaway benchmark fails alone instead of taking the
        # shared machine's memory.
        limit = memory_limit_mib * 1024 * 1024
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        if done.returncode != 0:
            sys.stderr.write(f"{program} exited with {done.returncode}: {done.stderr[-2000:]}\n")
        try:
            report = json.load(open(out.name))
        except (OSError, json.JSONDecodeError):
            return {}
    found = {}
    for entry in report.get("benchmarks", []):
        if entry.get("error_occurred"):
            sys.stderr.write(f"{program}: {entry['name']}: {entry.get('error_message', 'failed')}\n")
            continue
        if entry.get("run_type", "iteration") != "iteration":
            continue
        scale = TO_NS[entry.get("time_unit", "ns")]
        counters = {key: value for key, value in entry.items()
                    if isinstance(value, (int, float)) and key not in STANDARD_FIELDS}
        name = entry.get("run_name", entry["name"])
        found.setdefault(name, []).append((entry["real_time"] * scale, entry["cpu_time"] * scale, counters))
    return found


STANDARD_FIELDS = {"family_index", "per_family_instance_index", "repetitions", "repetition_index",
                   "threads", "iterations", "real_time", "cpu_time"}


def show_ns(value):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if value >= scale:
            return f"{value / scale:.4g} {unit}"
    return f"{value:.4g} ns"


def print_table(program, rows):
    header = ("benchmark", "base median", "new median", "ratio", "")
    widths = [max(len(row[column]) for row in rows + [header]) for column in range(4)]
    print(f"{program}:")
    for row in [header] + rows:
        print("  " + "  ".join(cell.ljust(width) for cell, width in zip(row, widths)) + row[4])
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("base", help="build folder of the older revision (holds bench/)")
    parser.add_argument("new", help="build folder of the revision under test")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repetitions", type=int, default=3, help="repetitions within each run")
    parser.add_argument("--min-time", help="passed on as --benchmark_min_time (seconds)")
    parser.add_argument("--filter", help="passed on as --benchmark_filter")
    parser.add_argument("--programs", nargs="+", default=PROGRAMS, help="paths under <build>/bench")
    parser.add_argument("--cpu", default="0", help="the processors every run is pinned to (taskset's list: 7 or 6,7)")
    parser.add_argument("--cpu-time", action="store_true", help="compare CPU time instead of wall time")
    parser.add_argument("--counters", action="store_true", help="also compare each user counter")
    parser.add_argument("--tolerance", type=float, default=0.05)
    parser.add_argument("--memory-limit-mib", type=int, default=8192, help="address space of one run")
    options = parser.parse_args()

    args = [f"--benchmark_repetitions={options.repetitions}"]
    if options.min_time:
        args.append(f"--benchmark_min_time={options.min_time}")
    if options.filter:
        args.append(f"--benchmark_filter={options.filter}")

    for relative in options.programs:
        rows = []
        paths = [os.path.join(build, "bench", relative) for build in (options.base, options.new)]
        if not os.access(paths[1], os.X_OK):
            sys.stderr.write(f"{paths[1]}: not built, left out\n")
            continue
        have_base = os.access(paths[0], os.X_OK)
        samples = ({}, {})
        for round_index in range(options.rounds):
            sides = (0, 1) if round_index % 2 == 0 else (1, 0)
            for side in sides:
                if side == 0 and not have_base:
                    continue
                for name, runs in run_once(paths[side], args, options.cpu, options.memory_limit_mib).items():
                    samples[side].setdefault(name, []).extend(runs)
        for name, new_runs in samples[1].items():
            base_runs = samples[0].get(name, [])
            which = 1 if options.cpu_time else 0
            figures = [("time", [run[which] for run in base_runs], [run[which] for run in new_runs], show_ns)]
            if options.counters:
                for counter in sorted(new_runs[0][2]):
                    figures.append((counter, [run[2][counter] for run in base_runs if counter in run[2]],
                                    [run[2][counter] for run in new_runs], lambda value: f"{value:.4g}"))
            for figure, base_values, new_values, show in figures:
                label = name if figure == "time" else f"{name} [{figure}]"
                new_median = statistics.median(new_values)
                if not base_values:
                    rows.append((label, "no baseline", show(new_median), "", ""))
                    continue
                base_median = statistics.median(base_values)
                ratio = new_median / base_median if base_median else float("inf")
                mark = "  slower" if figure == "time" and ratio > 1 + options.tolerance else ""
                rows.append((label, show(base_median), show(new_median), f"{ratio:.3f}", mark))
        if rows:
            print_table(relative, rows)



if __name__ == "__main__":
    main()
