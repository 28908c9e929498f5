#!/usr/bin/env bash
# Checks the oldest C and C++ runtime a binary can load with: every versioned symbol it needs
# from glibc (GLIBC_x.y), libstdc++ (GLIBCXX_3.4.z) and the C++ ABI (CXXABI_1.3.z) is at or
# below the floor given for that family. A symbol above its floor is named, so that the call
# that raised it can be found.
#
#   check-symbol-floor.sh OBJDUMP BINARY FLOOR...     e.g. GLIBC_2.17 GLIBCXX_3.4.19
#
# Prints the highest version the binary needs of each family.
set -euo pipefail
objdump=$1
binary=$2
shift 2
# The undefined dynamic symbols with their versions: "VERSION SYMBOL" per line.
needed=$("$objdump" -T "$binary" | awk '$0 ~ /\*UND\*/ {
  for (i = 1; i <= NF; i++) if ($i ~ /^\(?(GLIBC|GLIBCXX|CXXABI)_[0-9.]+\)?$/) {
    version = $i; gsub(/[()]/, "", version); print version, $NF }
}')
failed=0
for floor in "$@"; do
  family=${floor%_*}
  highest=$(awk -v f="$family" '{ split($1, p, "_"); if (p[1] == f) print p[2] }' <<<"$needed" |
    sort -V | tail -n 1)
  echo "$(basename "$binary"): ${family}_${highest:-none} needed, floor $floor"
  while read -r version symbol; do
    [ "${version%_*}" = "$family" ] || continue
    if [ "$(printf '%s\n%s\n' "${version#*_}" "${floor#*_}" | sort -V | tail -n 1)" != "${floor#*_}" ]; then
      echo "  $symbol needs $version, above the floor $floor" >&2
      failed=1
    fi
  done <<<"$needed"
done
exit $failed
