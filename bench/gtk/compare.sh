#!/bin/sh
# bench/gtk/compare.py on a virtual display with openbox:
#   bench/gtk/compare.sh [BUILD_DIR] [--runs N] [--checks-build DIR] [--downloads] [--trips-only]
#                        [--cpus LIST|auto] [--against DIR [--against-checks DIR]]
# The dev service it starts listens on the dev port: the port's lock keeps other checkouts' tests
# off it meanwhile.
export VELQUOR_PORT_LOCK="${VELQUOR_PORT_LOCK:-/tmp/velquor-port-47321.lock}"
exec "$(dirname "$0")/../../tests/e2e/with_display.sh" python3 "$(dirname "$0")/compare.py" "$@"
