#!/bin/sh
# bench/gtk/compare.py on a virtual display with openbox:
#   bench/gtk/compare.sh [BUILD_DIR] [--runs N] [--checks-build DIR] [--downloads] [--trips-only]
#                        [--cpus LIST|auto] [--against DIR [--against-checks DIR]]
exec "$(dirname "$0")/../../tests/e2e/with_display.sh" python3 "$(dirname "$0")/compare.py" "$@"
