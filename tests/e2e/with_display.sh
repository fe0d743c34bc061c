#!/bin/sh
# Runs a command on a virtual display of its own (xvfb-run -a picks a free one) with openbox as
# window manager, so that maximising and closing windows behave as on a desktop.
set -eu

# VELQUOR_PORT_LOCK: a file locked (flock) while the command runs (support/port_lock.sh).
if [ -n "${VELQUOR_PORT_LOCK:-}" ]; then
  . "$(dirname "$0")/../support/port_lock.sh"
  hold_port_lock "$VELQUOR_PORT_LOCK" "$0" "$@"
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
