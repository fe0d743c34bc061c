#!/usr/bin/env python3
"""CPU time per round trip, thread by thread, of a round-trip page's program run on one CPU.

  bench/gtk/thread_times.sh CPU PROGRAM [ARGS...]

PROGRAM loads one of the round-trip pages, as for bench/gtk/count_instructions.sh (the stretches
are named in the document title, which the program logs with G_MESSAGES_DEBUG=all). The program
and the engine's processes it starts run on CPU alone (taskset); at the start and the end of each
stretch the run time the kernel counted for every thread of the tree is read
(/proc/PID/task/TID/schedstat, in nanoseconds), so each figure is that thread's share of one call.
Instruction counts leave out what a call costs in the kernel and in waiting on memory: these
figures hold all of it, and beside protocol_floor's they say which process and thread a
difference lies in. Threads are summed by process and thread name; a thread that ran less than
0.05 us per call is left out.
"""
import os, re, signal, subprocess, sys, tempfile, threading

calls = 4000  # the measured calls of each stretch, as the pages make them (16 blocks of 250)
if len(sys.argv) < 3:
    sys.exit(__doc__)
cpu, argv = sys.argv[1], sys.argv[2:]
work = tempfile.mkdtemp(prefix="velquor-times-")
env = {**os.environ, "G_MESSAGES_DEBUG": "all", "XDG_DATA_HOME": os.path.join(work, "data"), "TMPDIR": work,
       "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
proc = subprocess.Popen(["taskset", "-c", cpu] + argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                        text=True, start_new_session=True)


def process_tree():
    children = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            parent = int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(pid))
        except (OSError, ValueError):
            pass
    tree, todo = [], [proc.pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def run_times():
    """{(process name, thread id): (process name, thread name, nanoseconds run)}"""
    out = {}
    for pid in process_tree():
        try:
            process = open(f"/proc/{pid}/comm").read().strip()
            for tid in os.listdir(f"/proc/{pid}/task"):
                thread = open(f"/proc/{pid}/task/{tid}/comm").read().strip()
                out[(pid, tid)] = (process, thread, int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[0]))
        except (OSError, ValueError):
            continue
    return out


marks = {}
# A program that never reaches the end of its page is ended at the deadline, which ends the read loop.
watchdog = threading.Timer(300, lambda: os.killpg(proc.pid, signal.SIGKILL))
watchdog.start()
for line in proc.stdout:
    mark = re.search(r"document title: (custom|message) (start|end)|document title: round-trip-us", line)
    if not mark:
        continue
    # The last stretch's end may be overwritten by the page's final title at once.
    marks.setdefault((mark.group(1) or "message", mark.group(2) or "end"), run_times())
    if not mark.group(1):
        print(line.strip().split("title: ", 1)[1])
        break
watchdog.cancel()
os.killpg(proc.pid, signal.SIGKILL)
proc.wait()

for name in ("custom", "message"):
    if (name, "start") not in marks or (name, "end") not in marks:
        continue
    start, end = marks[(name, "start")], marks[(name, "end")]
    threads = {}
    for key, (process, thread, ns) in end.items():
        spent = ns - start.get(key, (process, thread, 0))[2]
        threads[(process, thread)] = threads.get((process, thread), 0) + spent
    shown = {k: ns / calls / 1000 for k, ns in threads.items() if ns / calls / 1000 >= 0.05}
    print(f"{name}: us of CPU per call, {sum(shown.values()):.1f} in all")
    for (process, thread), us in sorted(shown.items(), key=lambda item: -item[1]):
        print(f"    {process} / {thread}: {us:.1f}")
