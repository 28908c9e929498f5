#!/usr/bin/env bash
# The Windows tool (under wine) and the Linux tool give the same bytes: each runs every command
# below in its own copy of the samples (with a file named beyond ASCII), by relative names, and
# their exit codes, standard output (JSON rows, inspect listings), standard error and the
# output folders they write must be identical.
#
#   differential.sh LINUX_TOOL LINUX_PLUGIN WINDOWS_TOOL WINDOWS_PLUGIN WINE SAMPLES_DIR
set -euo pipefail
source "$(dirname "$0")/differential-shared.sh"
differential_arguments "$@"
samples=$input

# One command per line, run in the samples' folder; OUT is the output folder to write.
commands=(
  "run --msgtypes ANY --direction TOIMS --max-size 4096 --json --output OUT --manifest to-ims.manifest"
  "run --msgtypes ALLIMS --direction FROMIMS --max-size 4096 --json --output OUT --manifest from-ims.manifest"
  "run --msgtypes ANY --direction FROMIMS --max-size 30 --json --jobs 4 --output OUT --manifest from-ims.manifest"
  "run --msgtypes ANY --direction FROMIMS --max-size 100 --json --output OUT --unload ims-replies.unload"
  "run --msgtypes ALLIMS --direction TOIMS --max-size 4096 --json --output OUT --unload ims-requests.unload ims-replies.unload"
  "run --msgtypes ANY --direction TOIMS --max-size 4096 --mqmd-format MQIMSVS --json --output OUT order.txt customer.txt plain-text.txt"
  "run --msgtypes ANY --direction FROMIMS --max-size 4096 --mqmd-format MQIMS --iih-format MQIMSVS --json reply-iih-framed.bin reply-framed.bin malformed-framed.bin"
  "run --msgtypes ANY --direction TOIMS --max-size 4096 --manifest to-ims.manifest"
  "run --msgtypes ANY --direction TOIMS --max-size 4096 --mqmd-format MQIMSVS --json --output OUT café-€.txt"
  "run --msgtypes ANY --direction TOIMS --max-size 4096 --json --output OUT --manifest café.manifest"
  "inspect reply-framed.bin"
  "inspect --hex reply-iih-framed.bin"
  "inspect malformed-framed.bin"
  "inspect --unload ims-requests.unload"
  "inspect --unload --hex ims-replies.unload"
)

run_all() {  # SYSTEM PLUGIN TOOL...
  local system=$1 plugin=$2
  shift 2
  mkdir -p "$work/$system"
  cp -r "$samples" "$work/$system/samples"
  # A name beyond ASCII, on the command line and in a manifest.
  cp "$samples/order.txt" "$work/$system/samples/café-€.txt"
  printf 'café-€.txt MQIMSVS\n' >"$work/$system/samples/café.manifest"
  local n=0
  for command in "${commands[@]}"; do
    n=$((n + 1))
    # shellcheck disable=SC2086 # the command is a word list
    local status=0
    (cd "$work/$system/samples" &&
      OSTREVEL_PLUGIN=$plugin "$@" ${command//OUT/out$n} >"../stdout$n" 2>"../stderr$n") ||
      status=$?
    echo "$status" >"$work/$system/status$n"
  done
}
run_all linux "$linux_plugin" "$linux_tool"
run_all windows "$windows_plugin" "${windows_run[@]}"

failed=0
n=0
for command in "${commands[@]}"; do
  n=$((n + 1))
  for what in status stdout stderr; do
    same_bytes "$what" "$command" "$work/linux/$what$n" "$work/windows/$what$n" || failed=1
  done
  [ -s "$work/linux/stdout$n" ] || { echo "no output from: $command" >&2; failed=1; }
done
# The run marker in each output folder names its own run (its time and process):
# both have one, with the same first line; everything else is byte for byte the same.
marker=.ostrevel-host-run
if ! diff -r -x "$marker" "$work/linux/samples" "$work/windows/samples" >&2; then
  echo "the output folders differ" >&2
  failed=1
fi
for found in "$work"/linux/samples/*/"$marker"; do
  other=$work/windows/samples/${found#"$work"/linux/samples/}
  if [ ! -f "$other" ] || [ "$(head -n 1 "$found")" != "$(head -n 1 "$other")" ]; then
    echo "no run marker like the Linux tool's: $other" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "the Windows tool and the Linux tool agree on ${#commands[@]} runs"
exit "$failed"
