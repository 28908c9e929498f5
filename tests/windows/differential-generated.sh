#!/usr/bin/env bash
# The Windows tool (under wine) and the Linux tool read MQIIHs alike in every CCSID of the
# tool's table: over unload files the generator writes (every byte value in the MQIIH's text
# fields, in each CCSID), each tool replays and inspects each file, and their exit codes,
# standard output (JSON rows, listings) and standard error must be identical. A CCSID the
# Windows tool refuses as unknown is one this wine lacks: it is counted and named, never
# compared; the Linux tool must know every one.
#
#   differential-generated.sh LINUX_TOOL LINUX_PLUGIN WINDOWS_TOOL WINDOWS_PLUGIN WINE GENERATOR
set -euo pipefail
source "$(dirname "$0")/differential-shared.sh"
differential_arguments "$@"
generator=$input
mkdir "$work/files"
"$generator" "$work/files"

commands=(
  "run --msgtypes ANY --direction FROMIMS --max-size 4096 --json --unload FILE"
  "inspect --unload --hex FILE"
)

failed=0 compared=0 unknown=()
cd "$work/files"
for file in *.unload; do
  n=0
  for command in "${commands[@]}"; do
    n=$((n + 1))
    set +e
    # shellcheck disable=SC2086 # the command is a word list
    OSTREVEL_PLUGIN=$linux_plugin "$linux_tool" ${command//FILE/$file} >"../linux.out" 2>"../linux.err"
    echo $? >"../linux.status"
    # shellcheck disable=SC2086
    OSTREVEL_PLUGIN=$windows_plugin "${windows_run[@]}" ${command//FILE/$file} \
      >"../windows.out" 2>"../windows.err"
    echo $? >"../windows.status"
    set -e
    if grep -q "does not know" "../linux.err"; then
      echo "the Linux tool does not know the CCSID of $file" >&2
      failed=1
      continue
    fi
    if grep -q "does not know" "../windows.err"; then
      [ "$n" -eq 1 ] && unknown+=("${file%.unload}")
      continue
    fi
    [ -s "../linux.out" ] || { echo "no output from: ${command//FILE/$file}" >&2; failed=1; }
    for what in status out err; do
      same_bytes "$what" "${command//FILE/$file}" "../linux.$what" "../windows.$what" || failed=1
    done
    compared=$((compared + 1))
  done
done
echo "not compared, a code page this wine lacks: ${unknown[*]:-none}"
[ "$failed" -eq 0 ] &&
  echo "the Windows tool and the Linux tool agree on $compared runs over generated files"
exit "$failed"
