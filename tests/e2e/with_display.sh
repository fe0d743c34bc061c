#!/bin/sh
# Runs a command on a virtual display of its own (xvfb-run -a picks a free one) with openbox as
# window manager, so that maximising and closing windows behave as on a desktop.
set -eu

# VELQUOR_PORT_LOCK: a file locked (flock) while the command runs, so that checkouts sharing the
# machine never run against one fixed port at once. A caller that already holds it (flock LOCK
# ctest ...) is one of this script's ancestors and is let through; anyone else is waited for.
held_by_an_ancestor() {
  [ -e "$1" ] || return 1
  inode=$(stat -c %i "$1")
  for holder in $(awk -v inode="$inode" '$2 == "FLOCK" { split($6, id, ":"); if (id[3] == inode) print $5 }' /proc/locks); do
    pid=$$
    while [ "$pid" -gt 1 ]; do
      [ "$pid" = "$holder" ] && return 0
      pid=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 1)
    done
  done
  return 1
}
if [ -n "${VELQUOR_PORT_LOCK:-}" ] && ! held_by_an_ancestor "$VELQUOR_PORT_LOCK"; then
  exec flock "$VELQUOR_PORT_LOCK" env VELQUOR_PORT_LOCK= "$0" "$@"
fi

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
shift
export LC_ALL=C.UTF-8
openbox >/dev/null 2>&1 &
wm=$!
# openbox owns the screen once it answers for it
for _ in $(seq 50); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$wm" 2>/dev/null || true
exit "$status"
