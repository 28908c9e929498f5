#!/usr/bin/env bash
# Checks ELF binaries as Debian checks hardened ones, with hardening-check (package devscripts):
# each must show stack protection, read-only relocations and immediate binding (and an
# executable, position independence). Two of its checks cannot pass for reasons outside the
# project; each is named here and replaced by the nearest check that can pass:
#   - "Control flow integrity": Debian 12's crti.o and crtn.o carry no IBT/SHSTK property note,
#     so the linker drops the note from every binary built with -fcf-protection. Instead, on
#     x86-64, each binary must hold endbr64 instructions (the protection's landing pads).
#   - "Fortify Source functions": a binary whose every call of a fortifiable function has a
#     size unknown at compile time has no protected function to show (the plug-in and the
#     simulated broker). Instead, with COMPILE_DB, every object must have been compiled with
#     -D_FORTIFY_SOURCE=2, and at least one binary of the set must show protected functions.
#
#   check-hardening.sh OBJDUMP COMPILE_DB|- BINARY...
set -euo pipefail
objdump=$1
compile_db=$2
shift 2
failed=0
fortified=0
for binary in "$@"; do
  name=$(basename "$binary")
  if ! report=$(hardening-check --nocfprotection --nofortify "$binary" 2>&1); then
    echo "$name: hardening-check finds a protection missing:" >&2
    echo "$report" >&2
    failed=1
    continue
  fi
  grep -q 'Fortify Source functions: yes' <<<"$report" && fortified=1
  machine=$(LC_ALL=C readelf -h "$binary" | awk -F: '/Machine:/ {gsub(/^ +/, "", $2); print $2}')
  if [ "$machine" = "Advanced Micro Devices X86-64" ]; then
    landing_pads=$("$objdump" -d "$binary" | grep -c endbr64 || true)
    if [ "$landing_pads" -eq 0 ]; then
      echo "$name: no endbr64 instruction: not built with -fcf-protection" >&2
      failed=1
      continue
    fi
    echo "$name: stack protector, RELRO, BIND_NOW; $landing_pads endbr64 landing pads"
  else
    echo "$name: stack protector, RELRO, BIND_NOW ($machine: no control-flow protection)"
  fi
done
if [ "$compile_db" != - ]; then
  unfortified=$(grep '"command"' "$compile_db" | grep -v -c -- '-D_FORTIFY_SOURCE=2' || true)
  if [ "$unfortified" -ne 0 ]; then
    echo "$unfortified objects were compiled without -D_FORTIFY_SOURCE=2 ($compile_db)" >&2
    failed=1
  else
    echo "every object compiled with -D_FORTIFY_SOURCE=2"
  fi
  if [ "$fortified" -eq 0 ]; then
    echo "no binary shows a protected (fortified) function" >&2
    failed=1
  fi
fi
exit $failed
