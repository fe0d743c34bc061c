#!/usr/bin/env python3
"""Instructions per round trip, process by process and thread by thread, counted by callgrind.

  bench/gtk/count_instructions.sh PROGRAM [ARGS...]

PROGRAM loads one of the round-trip pages (bare_webview --round-trip, protocol_floor with
tests/e2e/pages/round_trip.html, velquor_bridge_shell round_trip.html): they name their measured
stretches in the document title ("custom start", "custom end", "message start", ...), and the
program logs its titles with G_MESSAGES_DEBUG=all. The counters of every process of the program
are zeroed at the start of a stretch and written at its end, so only the measured calls count.
Wall-clock round trips on a shared machine move by a fifth from run to run; instruction counts do
not, and while the calls run both cores are busy, so they say where the time goes. Prints, for
each stretch, the instructions per call of each thread (main thread first, the engine's JIT
compiler threads marked), and per process and in all.
"""
import glob, os, re, shutil, signal, subprocess, sys, tempfile, threading, time

calls = 4000  # the measured calls of each stretch, as the pages make them (16 blocks of 250)
argv = sys.argv[1:]
if not argv:
    sys.exit(__doc__)
if not shutil.which("valgrind") or not shutil.which("callgrind_control"):
    sys.exit("count_instructions: valgrind is needed (Debian package valgrind)")
out = tempfile.mkdtemp(prefix="velquor-count-")
# callgrind_control finds the processes through files under TMPDIR: it runs with the same one.
env = {**os.environ, "G_MESSAGES_DEBUG": "all", "XDG_DATA_HOME": os.path.join(out, "data"), "TMPDIR": out}
# Trace the engine's processes too; JIT-written code needs the self-modifying-code check.
valgrind = ["valgrind", "--tool=callgrind", "--trace-children=yes", "--smc-check=all-non-file",
            "--separate-threads=yes", f"--callgrind-out-file={out}/cg.%p"]
proc = subprocess.Popen(valgrind + argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                        start_new_session=True)
stretches = []
# A program that never reaches the end of its page is ended at the deadline, which ends the read loop.
watchdog = threading.Timer(1800, lambda: os.killpg(proc.pid, signal.SIGKILL))
watchdog.start()
for line in proc.stdout:
    mark = re.search(r"document title: (custom|message) (start|end)|document title: round-trip-us", line)
    if mark and mark.group(2) == "start":
        subprocess.run(["callgrind_control", "-z"], env=env, capture_output=True)
    elif mark:
        # The last stretch's end may be overwritten by the page's final title at once.
        name = mark.group(1) or "message"
        if name not in stretches:
            subprocess.run(["callgrind_control", "-d", name], env=env, capture_output=True)
            stretches.append(name)
        if not mark.group(1):
            break
watchdog.cancel()
for ending in (signal.SIGINT, signal.SIGKILL):
    try:
        os.killpg(proc.pid, ending)
    except ProcessLookupError:
        break
    time.sleep(3)
proc.wait()

# Dumps are named cg.<pid>.<part>-<thread>; part 1 is the first stretch written, part 2 the next.
for part, name in enumerate(stretches, 1):
    per_process = {}
    for path in sorted(glob.glob(f"{out}/cg.*.{part}-*")):
        text = open(path, errors="replace").read()
        command = os.path.basename(re.search(r"^cmd:\s*(\S+)", text, re.M).group(1))
        total = int(re.search(r"^totals:\s*(\d+)", text, re.M).group(1))
        if total < calls * 100:
            continue  # a thread that did nothing for the calls
        thread = path.rsplit("-", 1)[1]
        # The main thread runs compiled code; only a helper thread compiling with B3 is the compiler.
        compiler = " (JIT compiler)" if thread != "01" and "JSC::B3::" in text else ""
        per_process.setdefault(command, []).append((thread, total / calls / 1000, compiler))
    print(f"{name}: thousand instructions per call")
    everything = compiling = 0.0
    for command, threads in per_process.items():
        total = sum(k for _, k, _ in threads)
        everything += total
        compiling += sum(k for _, k, c in threads if c)
        print(f"    {command} {total:.1f}: " + ", ".join(f"thread {t} {k:.1f}{c}" for t, k, c in threads))
    # Compiling is done once per function, whenever the engine decides: it may or may not fall
    # into the measured calls.
    print(f"    all processes {everything:.1f}, without the JIT compiler threads {everything - compiling:.1f}")
print(out) if os.environ.get("KEEP") else shutil.rmtree(out, ignore_errors=True)
