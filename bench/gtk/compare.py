#!/usr/bin/env python3
"""The shell on the GTK backend beside a bare WebKitGTK program, in one run, on one display.

  bench/gtk/compare.py BUILD_DIR [--runs N]

Run it on a display (bench/gtk/compare.sh gives it a virtual one). It starts the dev service of
BUILD_DIR and prints, for the shell and for the bare program:
  - cold start: process start to the dashboard's load-finished (median of N runs);
  - resident memory of the whole process tree (program + web and network processes) once loaded;
  - one small command round trip page -> shell -> page over the custom protocol (plugin:app|version
    through the whole bridge, from a local page of tests/e2e/velquor_bridge_shell) against a bare
    custom-scheme echo in the same engine;
  - the same for the backend's scheme plumbing alone (gtk_backend_round_trip), and
    the memory of those two programs (the GTK backend alone, without the page bridge).
Budgets: start <= 1.15 x bare, memory <= bare + 10 MB, round trip <= 1.2 x bare.
"""
import os, re, signal, statistics, subprocess, sys, tempfile, threading, time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/gtk")
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
cache = open(os.path.join(build, "CMakeCache.txt")).read()
dev_home = re.search(r"^VELQUOR_DEV_HOME:PATH=(.*)$", cache, re.M).group(1)
origin = "https://127.0.0.1:47321"
work = tempfile.mkdtemp(prefix="velquor-bench-")


def tree_rss_kb(root):
    parents = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open(f"/proc/{pid}/stat").read()
            parents.setdefault(int(stat.rsplit(")", 1)[1].split()[1]), []).append(int(pid))
        except OSError:
            pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo += parents.get(pid, [])
        try:
            for line in open(f"/proc/{pid}/status"):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def run_until(argv, env, marker, timeout=60):
    """Starts argv; returns (seconds to the first output line matching marker, tree RSS kB, line)."""
    start = time.monotonic()
    # GLib writes debug lines to standard output.
    proc = subprocess.Popen(argv, env={**os.environ, **env}, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, start_new_session=True)
    found, line = None, ""
    # A program that never prints the marker is ended at the deadline, which ends the read loop.
    watchdog = threading.Timer(timeout, lambda: os.killpg(proc.pid, signal.SIGKILL))
    watchdog.start()
    for line in proc.stdout:
        if re.search(marker, line):
            found = time.monotonic() - start
            break
    watchdog.cancel()
    if found is None:
        print(f"no '{marker}' from {argv[0]}", file=sys.stderr)
    rss = 0
    if found is not None:
        time.sleep(2)  # let the processes settle after the load
        rss = tree_rss_kb(proc.pid)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()
    return found, rss, line.strip()


service = subprocess.Popen([os.path.join(build, "tools/devservice/velquor_devservice"), "--home", dev_home],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
service.stdout.readline()
try:
    shell_env = {"G_MESSAGES_DEBUG": "velquor-gtk", "XDG_DATA_HOME": os.path.join(work, "data"),
                 "TMPDIR": work}
    bare_env = {"G_MESSAGES_DEBUG": "bare", "BARE_CA_FILE": os.path.join(dev_home, "ca.pem"),
                "XDG_DATA_HOME": os.path.join(work, "bare-data"), "XDG_CACHE_HOME": os.path.join(work, "bare-cache")}
    shell_argv = [os.path.join(build, "src/velquor")]
    bare_argv = [os.path.join(build, "bench/gtk/bare_webview"), origin + "/dashboard"]
    figures = {"shell": [], "bare": []}
    for _ in range(runs):
        for name, argv, env in (("bare", bare_argv, bare_env), ("shell", shell_argv, shell_env)):
            seconds, rss, _ = run_until(argv, env, r"load finished: .*/dashboard")
            if seconds is not None:
                figures[name].append((seconds, rss))
    trips = {"shell": [], "bare": [], "command": []}
    trip_memory = {"shell": [], "bare": [], "command": []}
    for _ in range(runs):
        for name, argv in (("bare", [os.path.join(build, "bench/gtk/bare_webview"), "--round-trip"]),
                           ("shell", [os.path.join(build, "bench/gtk/gtk_backend_round_trip")]),
                           ("command", [os.path.join(build, "tests/e2e/velquor_bridge_shell"), "round_trip.html"])):
            _, rss, line = run_until(argv, {**shell_env, "G_MESSAGES_DEBUG": "all"}, r"round-trip-us")
            match = re.search(r"round-trip-us ([0-9.]+)", line)
            if match:
                trips[name].append(float(match.group(1)))
                trip_memory[name].append(rss)
finally:
    service.terminate()
    service.wait()

def median(values):
    return statistics.median(values) if values else float("nan")

start = {k: median([s for s, _ in v]) for k, v in figures.items()}
memory = {k: median([r for _, r in v]) / 1024 for k, v in figures.items()}
trip = {k: median(v) for k, v in trips.items()}
print(f"runs: {runs} (medians)")
print(f"cold start to load-finished: shell {start['shell']:.2f} s, bare {start['bare']:.2f} s, "
      f"ratio {start['shell'] / start['bare']:.2f} (budget 1.15)")
print(f"resident memory, process tree: shell {memory['shell']:.1f} MB, bare {memory['bare']:.1f} MB, "
      f"difference {memory['shell'] - memory['bare']:+.1f} MB (budget +10 MB)")
backend_memory = {k: median(v) / 1024 for k, v in trip_memory.items()}
print(f"resident memory, same echo page: backend {backend_memory['shell']:.1f} MB, bare {backend_memory['bare']:.1f} MB, "
      f"difference {backend_memory['shell'] - backend_memory['bare']:+.1f} MB (the GTK backend alone)")
print(f"command round trip (plugin:app|version, whole bridge): shell {trip['command']:.0f} us, "
      f"bare echo {trip['bare']:.0f} us, ratio {trip['command'] / trip['bare']:.2f} (budget 1.2)")
print(f"custom-scheme round trip: backend {trip['shell']:.0f} us, bare echo {trip['bare']:.0f} us, "
      f"ratio {trip['shell'] / trip['bare']:.2f} (budget 1.2)")
