#!/bin/sh
# bench/gtk/count_instructions.py on a virtual display with openbox:
#   bench/gtk/count_instructions.sh PROGRAM [ARGS...]
exec "$(dirname "$0")/../../tests/e2e/with_display.sh" python3 "$(dirname "$0")/count_instructions.py" "$@"
