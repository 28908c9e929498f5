#!/usr/bin/env bash
# The layer check fails on what it is there to catch: a copy of the tool's folders, each time
# with one fault put in (an include running up, a loop between two modules of one folder, a
# std::filesystem call outside platform/, a folder the layers do not name), is refused with a
# line naming the file.
#
#   tests/check-layers-test.sh CHECK-LAYERS TOOLS-FOLDER
set -euo pipefail
check=$1
tools=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect NAME WHAT-THE-FINDING-SAYS EDIT: the copy with EDIT made fails, naming the fault.
expect() {
  local name=$1 says=$2 edit=$3 output status=0
  rm -rf "$scratch/tools" && cp -r "$tools" "$scratch/tools"
  (cd "$scratch/tools" && eval "$edit")
  output=$("$check" "$scratch/tools" 2>&1) || status=$?
  if [ "$status" -ne 1 ] || [[ $output != *"$says"* ]]; then
    echo "FAIL $name: exit $status, expected 1 and \"$says\" in:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect "an include running up" "common/Hex.h:" \
  'sed -i "0,/#include/s//#include \"run\/Batch.h\"\n#include/" common/Hex.h'
expect "an include across, up a folder" "which lies above files/" \
  'echo "#include \"unload/Mqiih.h\"" >>files/TextLines.h'
expect "a loop in one folder" "closing a loop" \
  'echo "#include \"LoopB.h\"" >common/LoopA.h && echo "#include \"LoopA.h\"" >common/LoopB.h'
expect "std::filesystem outside platform/" "calls std::filesystem::exists" \
  'echo "bool there() { return std::filesystem::exists(\"x\"); }" >>run/Verdict.cpp'
expect "a folder with no place" "has no place in the layers" \
  'mkdir -p extra && echo "int x;" >extra/Extra.cpp'

[ "$failures" -eq 0 ] && echo "check-layers catches each fault"
exit "$failures"
