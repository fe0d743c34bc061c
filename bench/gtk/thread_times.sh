#!/bin/sh
# bench/gtk/thread_times.py on a virtual display with openbox:
#   bench/gtk/thread_times.sh CPU PROGRAM [ARGS...]
exec "$(dirname "$0")/../../tests/e2e/with_display.sh" python3 "$(dirname "$0")/thread_times.py" "$@"
