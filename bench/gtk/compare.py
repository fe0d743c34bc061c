#!/usr/bin/env python3
"""The shell on the GTK backend beside a bare WebKitGTK program, in one run, on one display.

  bench/gtk/compare.py BUILD_DIR [--runs N] [--checks-build DIR] [--downloads] [--trips-only] [--cpus LIST|auto]
                       [--against DIR [--against-checks DIR]]

--checks-build names a build of the program made for this comparison, with update checks every few
seconds and a port of its own, so that another dev service on the machine cannot answer its
requests; it trusts BUILD_DIR's dev service authority:
  cmake -S . -B build/checks -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUOR_BUILD_TESTS=OFF \
    -DVELQUOR_BUILD_BENCH=OFF -DVELQUOR_UPDATE_PERIOD_SECONDS=3 \
    -DVELQUOR_SERVICE_ORIGIN=https://127.0.0.1:47388 \
    -DVELQUOR_DEV_HOME=$PWD/build/dev/devservice -DVELQUOR_EXTRA_CA_FILE=$PWD/build/dev/devservice/ca.pem
  cmake --build build/checks --target velquor
Without it, BUILD_DIR's program runs both pages, on BUILD_DIR's port and update period.

Run it on a display (bench/gtk/compare.sh gives it a virtual one). It starts the dev service of
BUILD_DIR and prints, each beside its anchor and budget (medians of N alternating runs):
The bare program paints as the shell does, without composited mode (the anchor of every figure);
the bare program in the engine's default composited mode stands in a second row.
  - start-up: process start to the dev dashboard's load-finished (budget: no slower than bare), and
    the first load call as the preloaded bench/gtk/startup_probe.c sees it (no later than bare's);
  - memory of the whole process tree (RSS and PSS, with the split per process: the program, its
    web process, its network process) once the page has loaded, on the dev dashboard and on a page
    making 200 bridge calls (bench/gtk/pages/calls.html), the program checking for updates (every
    few seconds with --checks-build); budget: bare + 10 MB, the program's own process + 5 MB;
  - the round trip page -> shell -> page over the custom protocol and over the message transport,
    a granted call from a local page (tests/e2e/velquor_bridge_shell round_trip.html) and a
    refused call from the remote page (bench/gtk/pages/remote_round_trip.html), against the bare
    echo of each transport (bare_webview --round-trip); the same remote page in bare_webview --echo
    shows what the engine itself spends for a page of another origin (the remote rows stand beside
    it too), and bench/gtk/protocol_floor
    on both pages what the bridge protocol itself costs in the engine (the least any program speaking
    it spends); budget: the message transport 1.05 x the bare echo, the custom protocol 1.03 x
    the floor on the same page.
    The programs run in turn, every other run in the reverse order; each page's figure is the
    mean of the middle half of 16 blocks of 250 calls; beside the ratio of the medians stands the
    median of each run's own ratio (the shell beside the bare echo of the same run) with the middle
    half of those ratios, and whether the budget lies above it, below it or inside it. A budget of
    a few per cent wants --runs 9 or more. On this machine one program's figure moves by about 5 %
    from start to start (where the engine's processes land and how fast one wakes another), which
    pairing and medians only partly take out; --cpus auto runs each round-trip program with all
    its processes on one CPU, the idlest: no waking across CPUs, only the work of the calls, and
    figures that move by 1.5 % from start to start. Its ratios are the shell's own cost per call
    undiluted by the engine's waiting, so they stand above the unpinned ones;
  - with --downloads, the download figures of bench/updater (bench_updater).
--trips-only measures the round trips alone (a quick look while working on the bridge).
"""
import os, re, shutil, signal, socket, statistics, subprocess, sys, tempfile, threading, time

here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else "build/dev")


def option(name, default=None):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


runs = int(option("--runs", "3"))
# --cpus LIST: the round-trip programs (and the engine's processes they start) run on these CPUs
# only, under taskset; --cpus auto: each on the one CPU idlest just before it starts.
cpus = option("--cpus")
# --against DIR [--against-checks DIR]: the shell of another build (before a change, say) makes the
# same round trips in the same runs, and each figure stands beside its own.
against = option("--against")
against_checks = option("--against-checks", against)
trips_only = "--trips-only" in sys.argv
checks_build = os.path.abspath(option("--checks-build", build))
cache = open(os.path.join(build, "CMakeCache.txt")).read()
dev_home = re.search(r"^VELQUOR_DEV_HOME:PATH=(.*)$", cache, re.M).group(1)
checks_cache = open(os.path.join(checks_build, "CMakeCache.txt")).read()
origin = (re.search(r"^VELQUOR_SERVICE_ORIGIN:STRING=(https://.+)$", checks_cache, re.M) or
          re.match("(.*)", "https://127.0.0.1:47321")).group(1)
port = int(origin.rsplit(":", 1)[1])
work = tempfile.mkdtemp(prefix="velquor-bench-")
page_file = os.path.join(work, "dashboard.html")


def process_tree(root):
    children = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open(f"/proc/{pid}/stat").read()
            children.setdefault(int(stat.rsplit(")", 1)[1].split()[1]), []).append(int(pid))
        except OSError:
            pass
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def process_kind(pid, root):
    if pid == root:
        return "program"
    name = open(f"/proc/{pid}/comm").read().strip()
    return "web" if name.startswith("WebKitWebProc") else "network" if name.startswith("WebKitNetwork") else "other"


def tree_memory_kb(root):
    """{kind: (rss kB, pss kB)} over the process tree of root, kinds summed, plus "tree"."""
    out = {}
    for pid in process_tree(root):
        try:
            kind = process_kind(pid, root)
            fields = dict(line.split()[:2] for line in open(f"/proc/{pid}/smaps_rollup") if line[0].isupper())
        except (OSError, ValueError):
            continue
        rss, pss = int(fields.get("Rss:", 0)), int(fields.get("Pss:", 0))
        for key in (kind, "tree"):
            old = out.get(key, (0, 0))
            out[key] = (old[0] + rss, old[1] + pss)
    return out


def run_until(argv, env, marker, settle=2.0, timeout=90):
    """Starts argv; returns (seconds to the first output line matching marker, memory, line,
    seconds to the first load call as the preloaded start-up probe saw it)."""
    start_ns = time.monotonic_ns()
    start = start_ns / 1e9
    # GLib writes debug lines to standard output, the probe to standard error.
    probe_env = {"LD_PRELOAD": probe, "STARTUP_PROBE_T0_NS": str(start_ns)} if os.path.exists(probe) else {}
    proc = subprocess.Popen(argv, env={**os.environ, **env, **probe_env}, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, start_new_session=True)
    found, line, first_load = None, "", None
    # A program that never prints the marker is ended at the deadline, which ends the read loop.
    watchdog = threading.Timer(timeout, lambda: os.killpg(proc.pid, signal.SIGKILL))
    watchdog.start()
    for line in proc.stdout:
        probed = re.match(r"startup-probe\s+([0-9.]+) ms  first load call", line)
        if probed and first_load is None:
            first_load = float(probed.group(1)) / 1000
        if re.search(marker, line):
            found = time.monotonic() - start
            break
    watchdog.cancel()
    if found is None:
        print(f"no '{marker}' from {os.path.basename(argv[0])}", file=sys.stderr)
    memory = {}
    if found is not None:
        # Keep reading so that a chatty program never blocks on a full pipe while it settles.
        drain = threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True)
        drain.start()
        time.sleep(settle)
        memory = tree_memory_kb(proc.pid)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()
    return found, memory, line.strip(), first_load


def port_taken():
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


class DevService:
    """The dev service of BUILD_DIR, serving its own dashboard or the page in page_file."""

    def __init__(self, page=None):
        # Another service on the port would take a share of the connections and serve its own page.
        if port_taken():
            sys.exit(f"port {port} is already in use: stop the other dev service first")
        argv = [os.path.join(build, "tools/devservice/velquor_devservice"), "--home", dev_home, "--port", str(port)]
        if page:
            shutil.copyfile(page, page_file)
            argv += ["--dashboard", page_file]
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.proc.stdout.readline()
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()

    def serve(self, page):
        shutil.copyfile(page, page_file)  # read again for every request

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        for _ in range(50):
            if not port_taken():
                break
            time.sleep(0.1)


def median(values):
    return statistics.median(values) if values else float("nan")


data = os.path.join(work, "data")
shell_env = {"G_MESSAGES_DEBUG": "velquor-gtk", "XDG_DATA_HOME": data, "TMPDIR": work}
bare_env = {"G_MESSAGES_DEBUG": "bare", "BARE_CA_FILE": os.path.join(dev_home, "ca.pem"),
            "XDG_DATA_HOME": os.path.join(work, "bare-data"), "XDG_CACHE_HOME": os.path.join(work, "bare-cache")}
bare = os.path.join(build, "bench/gtk/bare_webview")
shell = os.path.join(checks_build, "src/velquor")
floor = os.path.join(build, "bench/gtk/protocol_floor")
probe = os.path.join(build, "bench/gtk/libstartup_probe.so")
local_trip_page = os.path.join(here, "../../tests/e2e/pages/round_trip.html")
calls_page = os.path.join(here, "pages/calls.html")
remote_page = os.path.join(here, "pages/remote_round_trip.html")

# name -> list of (seconds, memory) for the page loads; name -> list of (run, {figure: us}) for round trips
loads = {}
first_loads = {}
trips = {}


def record_load(name, argv, env, marker, settle):
    seconds, memory, line, first_load = run_until(argv, env, marker, settle)
    if seconds is not None:
        loads.setdefault(name, []).append((seconds, memory, line))
        if first_load is not None:
            first_loads.setdefault(name, []).append(first_load)


def idlest_cpu(seconds=0.3):
    """The CPU with the most idle time over the next few tenths of a second."""
    def idle():
        return {line.split()[0][3:]: int(line.split()[4]) for line in open("/proc/stat")
                if line.startswith("cpu") and line[3].isdigit()}
    before = idle()
    time.sleep(seconds)
    after = idle()
    return max(after, key=lambda cpu: after[cpu] - before.get(cpu, 0))


def record_trip(run, name, argv, env, settle=0.5):
    pinned = ["taskset", "-c", idlest_cpu() if cpus == "auto" else cpus] if cpus else []
    _, memory, line, _ = run_until(pinned + argv, env, r"round-trip-us", settle)
    figures = {k: float(v) for k, v in re.findall(r"(round-trip|message)-us ([0-9.]+)", line)}
    if figures:
        trips.setdefault(name, []).append((run, figures))
        loads.setdefault(name, []).append((0, memory, line))


# The shell's web views paint without composited mode; the anchor is the bare program painting
# the same way, so that the figures show what the shell itself adds, apart from that choice. The
# bare program in composited mode, the engine's default, stands in a second row.
cpu_painting = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
bare_cpu_env = {**bare_env, **cpu_painting}
trip_env = {**shell_env, **cpu_painting, "G_MESSAGES_DEBUG": "all"}
service = DevService()
try:
    # The first GTK program on a new display probes GL for its visuals (some 25 ms) and leaves the
    # answer on the root window for every later one, as a desktop session has it: an untimed start
    # pays it, so that no timed run does.
    run_until([bare, origin + "/dashboard"], bare_cpu_env, r"load finished: .*/dashboard", 0)
    for _ in range(0 if trips_only else runs):
        record_load("bare dashboard", [bare, origin + "/dashboard"], bare_cpu_env, r"load finished: .*/dashboard", 3)
        record_load("shell dashboard", [shell], shell_env, r"load finished: .*/dashboard", 3)
        record_load("bare-composited dashboard", [bare, origin + "/dashboard"], bare_env,
                    r"load finished: .*/dashboard", 3)
    service.stop()
    service = DevService(calls_page)
    for _ in range(0 if trips_only else runs):
        record_load("bare calls", [bare, origin + "/dashboard"], bare_cpu_env, r"document title: calls-done", 10)
        record_load("shell calls", [shell], shell_env, r"document title: calls-done", 10)
    service.serve(remote_page)
    trip_programs = [
        ("bare echo", [bare, "--round-trip"], trip_env),
        ("bare echo, remote page", [bare, "--echo", origin + "/dashboard"], {**bare_env, **trip_env}),
        ("local granted", [os.path.join(build, "tests/e2e/velquor_bridge_shell"), "round_trip.html"], trip_env),
        ("remote refused", [shell], trip_env),
        ("backend scheme plumbing", [os.path.join(build, "bench/gtk/gtk_backend_round_trip")], trip_env),
        ("floor, local page", [floor, local_trip_page], trip_env),
        ("floor, remote page", [floor, origin + "/dashboard"], {**bare_env, **trip_env}),
    ]
    if against:
        trip_programs += [
            ("local granted, against", [os.path.join(os.path.abspath(against), "tests/e2e/velquor_bridge_shell"),
                                        "round_trip.html"], trip_env),
            ("remote refused, against", [os.path.join(os.path.abspath(against_checks), "src/velquor")], trip_env),
        ]
    for run in range(runs):
        # Every other run goes the other way round, so that a machine growing busier or quieter
        # during the comparison weighs on the shell and on bare alike.
        for name, argv, env in trip_programs if run % 2 == 0 else reversed(trip_programs):
            record_trip(run, name, argv, env)
finally:
    service.stop()

MB = 1024.0


def memory_of(name):
    """Medians over the runs: {kind: (rss MB, pss MB)}."""
    samples = [m for _, m, _ in loads.get(name, []) if m]
    kinds = sorted({k for m in samples for k in m})
    return {k: (median([m.get(k, (0, 0))[0] for m in samples]) / MB, median([m.get(k, (0, 0))[1] for m in samples]) / MB)
            for k in kinds}


def split(memory):
    return ", ".join(f"{k} {rss:.1f}/{pss:.1f}" for k, (rss, pss) in memory.items() if k != "tree")


print(f"runs: {runs} (medians of alternating runs); load average at the end: "
      f"{' '.join(open('/proc/loadavg').read().split()[:3])}")
if not trips_only:
    start = {k: median([s for s, _, _ in loads.get(k + " dashboard", [])]) for k in ("shell", "bare")}
    print(f"start to the dev dashboard's load-finished: shell {start['shell']:.3f} s, bare (no composited mode) "
          f"{start['bare']:.3f} s, ratio {start['shell'] / start['bare']:.2f} (budget 1.00)")
    first = {k: median(first_loads.get(k + " dashboard", [])) for k in ("shell", "bare")}
    print(f"    first load call (bench/gtk/startup_probe.c): shell {first['shell'] * 1000:.1f} ms, "
          f"bare {first['bare'] * 1000:.1f} ms (budget: no later than bare)")
    gl_start = median([s for s, _, _ in loads.get("bare-composited dashboard", [])])
    gl_memory = memory_of("bare-composited dashboard").get("tree", (float("nan"), float("nan")))
    print(f"    bare in composited mode (the engine's default): start {gl_start:.3f} s "
          f"(shell ratio {start['shell'] / gl_start:.2f}), tree {gl_memory[0]:.1f}/{gl_memory[1]:.1f} MB")
    for page in ("dashboard", "calls"):
        s, b = memory_of("shell " + page), memory_of("bare " + page)
        if "tree" not in s or "tree" not in b:
            print(f"memory on the {page} page: no figures")
            continue
        label = "dev dashboard" if page == "dashboard" else "200-call page, update checks running"
        print(f"memory, whole tree, {label} (RSS/PSS MB): shell {s['tree'][0]:.1f}/{s['tree'][1]:.1f}, "
              f"bare {b['tree'][0]:.1f}/{b['tree'][1]:.1f}, difference {s['tree'][0] - b['tree'][0]:+.1f}/"
              f"{s['tree'][1] - b['tree'][1]:+.1f} MB (budget +10/+10)")
        print(f"    per process: shell {split(s)}; bare {split(b)}")
        ps, pb = s.get("program", (float("nan"),) * 2), b.get("program", (float("nan"),) * 2)
        print(f"    the program's own process: {ps[0] - pb[0]:+.1f}/{ps[1] - pb[1]:+.1f} MB (budget +5/+5)")
        if page == "calls":
            print(f"    page's report: {loads['shell calls'][-1][2].split('calls-done', 1)[-1].strip()}")
trip = {name: {k: median([f[k] for _, f in v if k in f]) for k in ("round-trip", "message")} for name, v in trips.items()}
anchor = trip.get("bare echo", {})


def run_pairs(name, kind, anchor_name="bare echo"):
    """(shell, anchor) of each run that has both: taken under the same load of the machine, a
    minute apart at most."""
    anchor_runs = {run: f[kind] for run, f in trips.get(anchor_name, []) if kind in f}
    return [(f[kind], anchor_runs[run]) for run, f in trips.get(name, []) if kind in f and run in anchor_runs]


def ratios(name, kind, anchor_name):
    ours, theirs = trip.get(name, {}).get(kind, float("nan")), trip.get(anchor_name, {}).get(kind, float("nan"))
    return ours, theirs, ours / theirs, [s / b for s, b in run_pairs(name, kind, anchor_name)]


def runs_text(run_ratios, budget=None):
    """The median of the runs' own ratios, the middle half of them, and where the budget stands:
    a budget of a few per cent is judged by the runs' spread, not by one figure."""
    if not run_ratios:
        return "no paired runs"
    low, high = (statistics.quantiles(run_ratios, n=4, method="inclusive")[::2] if len(run_ratios) > 1
                 else (run_ratios[0], run_ratios[0]))
    text = (f"median of the runs' ratios {median(run_ratios):.3f} (middle half {low:.3f}-{high:.3f}, "
            f"{len(run_ratios)} runs)")
    if budget is None:
        return text
    verdict = ("within" if high <= budget else "over" if low > budget else
               "median within, spread across" if median(run_ratios) <= budget else "median over, spread across")
    return f"{text}, budget {budget:.2f}: {verdict}"


for name in ("local granted", "remote refused"):
    for kind, label in (("round-trip", "custom protocol"), ("message", "message transport")):
        ours, bare_us, ratio, run_ratios = ratios(name, kind, "bare echo")
        # The message transport is held to bare's echo; the custom protocol to what the protocol
        # itself costs in the engine, the floor program on the same page.
        print(f"round trip, {name}, {label}: shell {ours:.1f} us, bare echo {bare_us:.1f} us, "
              f"ratio {ratio:.3f}, " + runs_text(run_ratios, 1.05 if kind == "message" else None))
        print("    run by run, shell/bare us: " + " ".join(f"{s:.0f}/{b:.0f}" for s, b in run_pairs(name, kind)))
        if kind == "round-trip":
            floor_name = "floor, local page" if name == "local granted" else "floor, remote page"
            _, floor_us, ratio, run_ratios = ratios(name, kind, floor_name)
            print(f"    beside the protocol's floor on the same page: {floor_us:.1f} us, ratio {ratio:.3f}, "
                  + runs_text(run_ratios, 1.03))
            print("    run by run, shell/floor us: " + " ".join(
                f"{s:.0f}/{b:.0f}" for s, b in run_pairs(name, kind, floor_name)))
        if name == "remote refused":
            # Bare's echo answering the same remote page: the engine's own cost of a page of another
            # origin is then on both sides.
            _, same_page_us, ratio, run_ratios = ratios(name, kind, "bare echo, remote page")
            print(f"    beside bare's echo from the same remote page (bare_webview --echo): {same_page_us:.0f} us, "
                  f"ratio {ratio:.3f}, " + runs_text(run_ratios))
if against:
    for name in ("local granted", "remote refused"):
        for kind, label in (("round-trip", "custom protocol"), ("message", "message transport")):
            ours, theirs, ratio, run_ratios = ratios(name, kind, name + ", against")
            print(f"round trip, {name}, {label}: shell {ours:.1f} us, the --against build {theirs:.1f} us, "
                  f"ratio {ratio:.3f}, " + runs_text(run_ratios))
remote_bare = trip.get("bare echo, remote page", {})
print(f"    the engine alone from the remote page (bare_webview --echo): custom protocol "
      f"{remote_bare.get('round-trip', float('nan')):.0f} us, message transport {remote_bare.get('message', float('nan')):.0f} us")
for page, name in (("local", "local granted"), ("remote", "remote refused")):
    f = trip.get(f"floor, {page} page", {})
    print(f"    the protocol's floor from the {page} page (bench/gtk/protocol_floor), beside bare's echo and "
          f"the shell beside it: " + ", ".join(
              f"{label} {f.get(kind, float('nan')):.0f} us, {f.get(kind, float('nan')) / anchor.get(kind, float('nan')):.2f} "
              f"and {trip.get(name, {}).get(kind, float('nan')) / f.get(kind, float('nan')):.2f}"
              for kind, label in (("round-trip", "custom protocol"), ("message", "message transport"))))
backend = trip.get("backend scheme plumbing", {}).get("round-trip", float("nan"))
print(f"    the GTK backend's scheme plumbing alone: {backend:.0f} us, ratio {backend / anchor.get('round-trip', float('nan')):.2f}")
if "--downloads" in sys.argv:
    # The download bench takes its own medians of alternating runs; its counters carry the budgets.
    bench = os.path.join(build, "bench/updater/bench_updater")
    result = subprocess.run([bench], capture_output=True, text=True, timeout=900)
    print("downloads (bench/updater/bench_updater, its own medians and budgets):")
    rows = result.stdout.split("-" * 20)[-1].strip().splitlines()
    print("\n".join("    " + line for line in rows if line.strip("- ")))
