#!/usr/bin/env python3
"""Where start-up goes: the shell and the bare program (painting as the shell does, without
composited mode) side by side, each step of start-up time-stamped by the preloaded probe
(bench/gtk/startup_probe.c), medians of N alternating runs.

  bench/gtk/startup_trace.sh [BUILD_DIR] [--runs N]

It starts BUILD_DIR's dev service on the port the program was built for, so run it while no other
dev service holds that port.
"""
import os, re, statistics, subprocess, sys, tempfile, threading, time

here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else "build/dev")
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
cache = open(os.path.join(build, "CMakeCache.txt")).read()
dev_home = re.search(r"^VELQUOR_DEV_HOME:PATH=(.*)$", cache, re.M).group(1)
# A dev build leaves the origin unset and talks to the dev service's own.
origin = (re.search(r"^VELQUOR_SERVICE_ORIGIN:STRING=(https://.+)$", cache, re.M) or
          re.match("(.*)", "https://127.0.0.1:47321")).group(1)
port = origin.rsplit(":", 1)[1]
probe = os.path.join(build, "bench/gtk/libstartup_probe.so")
work = tempfile.mkdtemp(prefix="velquor-startup-")


def trace(argv, env):
    """{step: ms since the fork} of one start, up to the dashboard's load-finished."""
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(argv, env={**os.environ, **env, "STARTUP_PROBE_T0_NS": str(t0), "LD_PRELOAD": probe},
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    steps = {}
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    for line in proc.stdout:
        m = re.match(r"startup-probe\s+([0-9.]+) ms  (.*)", line)
        if m:
            steps.setdefault(re.sub(r"https?://[^ ]*", "URL", m.group(2).strip()), float(m.group(1)))
        elif re.search(r"load finished: .*/dashboard", line):
            steps["load finished (dashboard)"] = (time.monotonic_ns() - t0) / 1e6
            break
    watchdog.cancel()
    proc.kill()
    proc.wait()
    return steps


service = subprocess.Popen([os.path.join(build, "tools/devservice/velquor_devservice"), "--home", dev_home,
                            "--port", port], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
service.stdout.readline()
threading.Thread(target=lambda: [None for _ in service.stdout], daemon=True).start()
programs = {
    "shell": ([os.path.join(build, "src/velquor")],
              {"G_MESSAGES_DEBUG": "velquor-gtk", "XDG_DATA_HOME": os.path.join(work, "data"), "TMPDIR": work}),
    "bare": ([os.path.join(build, "bench/gtk/bare_webview"), origin + "/dashboard"],
             {"G_MESSAGES_DEBUG": "bare", "BARE_CA_FILE": os.path.join(dev_home, "ca.pem"),
              "WEBKIT_DISABLE_COMPOSITING_MODE": "1", "XDG_DATA_HOME": os.path.join(work, "bare-data"),
              "XDG_CACHE_HOME": os.path.join(work, "bare-cache")}),
}
samples = {name: [] for name in programs}
try:
    # The first GTK program on a new display probes GL for its visuals (some 25 ms) and leaves the
    # answer on the root window for every later one, as a desktop session has it: an untimed start
    # pays it, so that no timed run does.
    trace(*programs["bare"])
    for run in range(runs):
        for name in (sorted(programs) if run % 2 else sorted(programs, reverse=True)):
            samples[name].append(trace(*programs[name]))
finally:
    service.terminate()
    service.wait()

print(f"runs: {runs}; load average at the end: {' '.join(open('/proc/loadavg').read().split()[:3])}")
for name, traces in samples.items():
    steps = sorted({s for t in traces for s in t}, key=lambda s: statistics.median([t[s] for t in traces if s in t]))
    print(f"\n{name}: median ms since the fork (min-max)")
    for step in steps:
        values = [t[step] for t in traces if step in t]
        print(f"  {statistics.median(values):8.1f}  ({min(values):.1f}-{max(values):.1f})  {step}")
