#!/usr/bin/env bash
# Checks that the Windows plug-in DLL keeps the loader's protections: address space layout
# randomisation (DYNAMIC_BASE), with high entropy (HIGH_ENTROPY_VA), and data execution
# prevention (NX_COMPAT), read from its DllCharacteristics.
#
#   check-dll-hardening.sh DLL
set -euo pipefail
dll=$1
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
characteristics=$(awk '/^DllCharacteristics/ {print $2}' <<<"$dump")
[ -n "$characteristics" ] || { echo "no DllCharacteristics in $dll" >&2; exit 1; }
value=$((16#$characteristics))
failed=0
for flag in DYNAMIC_BASE:0x40 HIGH_ENTROPY_VA:0x20 NX_COMPAT:0x100; do
  name=${flag%%:*}
  bit=$((${flag#*:}))
  if [ $((value & bit)) -eq 0 ]; then
    echo "$(basename "$dll"): DllCharacteristics $characteristics lacks $name" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "$(basename "$dll"): DllCharacteristics $characteristics:" \
  "DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT"
exit $failed
