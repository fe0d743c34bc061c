# The machine's lock of a fixed port, for the scripts whose program is built to talk to the dev
# service's fixed port: checkouts sharing the machine must never run against that port at once.
# Sourced (POSIX sh); then
#   hold_port_lock LOCK COMMAND...
# returns at once when a caller already holds LOCK (flock LOCK ctest ..., or a shell that opened
# LOCK and locked it), and otherwise runs COMMAND in this process's place holding LOCK, waiting
# for whoever holds it now. A script passes itself ("$0" "$@") as COMMAND.

# Whether this process or one of its ancestors holds LOCK: the holder /proc/locks names (flock's
# own process in "flock LOCK command"), or LOCK open in an ancestor (the holder named there may
# have ended after locking a descriptor the shell keeps).
held_by_an_ancestor() {
  [ -e "$1" ] || return 1
  inode=$(stat -c %i "$1")
  holders=$(awk -v inode="$inode" '$2 == "FLOCK" { split($6, id, ":"); if (id[3] == inode) print $5 }' /proc/locks)
  [ -n "$holders" ] || return 1
  pid=$$
  while [ "$pid" -gt 1 ]; do
    for holder in $holders; do
      [ "$pid" = "$holder" ] && return 0
    done
    for fd in /proc/"$pid"/fd/*; do
      [ "$(stat -L -c %i "$fd" 2>/dev/null)" = "$inode" ] && return 0
    done
    pid=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 1)
  done
  return 1
}

hold_port_lock() {
  lock=$1
  shift
  held_by_an_ancestor "$lock" && return 0
  exec flock "$lock" "$@"
}
