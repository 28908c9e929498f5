# scripts/steps.sh - sourced by the scripts that run long: shows each step as it begins, with
# the time since the script's start, keeps the terminal from going quiet while a step's output
# goes to a log, and keeps every step's time for a table at the end.
#
#   STEP_TIMES   a file that gathers "name<TAB>seconds<TAB>result" rows from every script of a
#                run (.ci/run sets it and prints the table); unset, the rows are kept nowhere
#   STEP_QUIET   seconds without a line after which a running step shows that it still runs,
#                with the last line of its log (default 45; looked at every 10 s, so that no
#                step is silent for a minute)

export STEPS_START=${STEPS_START:-$(date +%s)}  # shared by the scripts a script runs
STEP_QUIET=${STEP_QUIET:-45}
step_name=''
step_start=0
# What the lines of the steps begin with, e.g. "[asan]": a gate's, passed on to the scripts it
# runs (scripts/faults and its workers), so that their steps count as the gate's parts.
step_prefix=${STEP_PREFIX:-}
step_stamp=$(mktemp)  # its time is that of the last line shown; it holds the step running
trap steps_cleanup EXIT  # a script with its own EXIT trap calls steps_cleanup there
step_watch=''         # the process that speaks for a quiet step

steps_elapsed() { # seconds since the script began, as [m]m:ss
  local seconds=$(($(date +%s) - STEPS_START))
  printf '%d:%02d' $((seconds / 60)) $((seconds % 60))
}

# Where the step lines go: stdout, or fd 3 where a caller sends stdout to a log and fd 3 to the
# terminal and says so (STEP_LINES_FD3=1, as scripts/gates does for the gates it runs).
step_line() { # text
  local line
  line=$(printf '  %6s %s%s' "$(steps_elapsed)" "${step_prefix:+$step_prefix }" "$*")
  if [ "${STEP_LINES_FD3:-}" = 1 ]; then echo "$line" >&3; else echo "$line"; fi
  touch "$step_stamp"
}

step_record() { # name seconds result
  [ -n "${STEP_TIMES:-}" ] && printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$STEP_TIMES"
  return 0
}

# Ends the step running, if any, keeping its time.
step_end() { # [result]
  [ -z "$step_name" ] && return 0
  local seconds=$(($(date +%s) - step_start))
  step_record "${step_prefix:+$step_prefix }$step_name" "$seconds" "${1:-}"
  step_name=''
}

# Ends the step running and begins the next, showing it.
step() { # name
  step_end
  step_name=$*
  step_start=$(date +%s)
  step_line "$step_name"
  step_current "$step_start" "$step_name"
}

# What a quiet-step line names: the step running since `start`.
step_current() { # start name
  printf '%s %s\n' "$1" "$2" >"$step_stamp"
}

# While a log is written, a line whenever STEP_QUIET seconds passed without one: the step,
# its time so far and the log's last line (cut to fit).
step_watch() { # log
  step_unwatch
  local log=$1
  (
    while sleep 10; do
      [ $(($(date +%s) - $(stat -c %Y "$step_stamp"))) -lt "$STEP_QUIET" ] && continue
      read -r start name <"$step_stamp" || start=$(date +%s)
      last=$(tail -n 1 "$log" 2>/dev/null | tr -d '\r' | cut -c 1-90)
      step_line "... ${name:-running} for $(($(date +%s) - ${start:-0}))s${last:+: $last}"
    done
  ) &
  step_watch=$!
}

steps_cleanup() {
  step_unwatch
  rm -f "$step_stamp"
}

step_unwatch() {
  [ -z "$step_watch" ] && return 0
  kill "$step_watch" 2>/dev/null || true  # its sleep, if any, ends by itself within 10 s
  step_watch=''
}

# The table of every step's time, from STEP_TIMES (the parts of a gate, named "[gate] ...",
# indented below it), and the time since the run began.
steps_table() {
  [ -n "${STEP_TIMES:-}" ] && [ -s "$STEP_TIMES" ] || return 0
  echo
  echo "Time by step (seconds):"
  awk -F '\t' -v total=$(($(date +%s) - STEPS_START)) '
    { if ($1 !~ /^\[/) printf "  %6d  %-4s  %s\n", $2, $3, $1
      else printf "  %6d  %-4s      %s\n", $2, $3, $1 }
    END { printf "  %6d        total (%d:%02d)\n", total, total / 60, total % 60 }' "$STEP_TIMES"
}
