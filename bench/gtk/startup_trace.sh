#!/bin/sh
# bench/gtk/startup_trace.py on a virtual display with openbox:
#   bench/gtk/startup_trace.sh [BUILD_DIR] [--runs N]
# The dev service it starts listens on the dev port: the port's lock keeps other checkouts' tests
# off it meanwhile.
export VELQUOR_PORT_LOCK="${VELQUOR_PORT_LOCK:-/tmp/velquor-port-47321.lock}"
exec "$(dirname "$0")/../../tests/e2e/with_display.sh" python3 "$(dirname "$0")/startup_trace.py" "$@"
