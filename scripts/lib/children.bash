# Sourced by the scripts that start and stop children of their own.

# Signals a child of this shell only while it still runs: the number of one
# that has ended and been reaped may already be another process's.
signal_running() {  # signal_running SIGNAL PID
  [[ " $(jobs -pr | tr '\n' ' ') " == *" $2 "* ]] && kill "-$1" "$2" 2>/dev/null
  return 0
}
