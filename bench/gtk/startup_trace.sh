#!/bin/sh
# bench/gtk/startup_trace.py on a virtual display with openbox:
#   bench/gtk/startup_trace.sh [BUILD_DIR] [--runs N]
exec "$(dirname "$0")/../../tests/e2e/with_display.sh" python3 "$(dirname "$0")/startup_trace.py" "$@"
