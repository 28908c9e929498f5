#!/usr/bin/env bash
# Builds the Windows ZIP and checks it as a Windows user meets it: one folder holding exactly
# the tool, the plug-in DLL, the simulated broker's DLL, the guide, the licence, the changelog,
# the interface header and the samples; every program file x86-64 and stripped, needing only
# the system's DLLs and the simulated broker's (no MinGW runtime DLL); and the unpacked tool,
# run under wine with no other folder to find DLLs in, names the plug-in beside it and routes
# the samples.
#
#   check-zip.sh BUILD_DIR OBJDUMP WINE
set -euo pipefail
build=$1
objdump=$2
wine=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work/packages" >/dev/null)
zip=$(ls "$work"/packages/*.zip)
case "$(basename "$zip")" in
  ostrevel-*-windows-x64.zip) ;;
  *) echo "package name $(basename "$zip") does not say windows-x64" >&2; exit 1 ;;
esac
unzip -q "$zip" -d "$work/unpacked"
top=$(cd "$work/unpacked" && ls)
[ "$(echo "$top" | wc -l)" -eq 1 ] || { echo "the ZIP holds more than one folder: $top" >&2; exit 1; }
root="$work/unpacked/$top"

expected="./BrokerInterface.h
./README.md
./changelog.gz
./copyright
./libbrokersim.dll
./ostrevel-host.exe
./ostrevel.dll
./samples/customer.txt
./samples/from-ims.manifest
./samples/ims-replies.unload
./samples/ims-requests.unload
./samples/malformed-framed.bin
./samples/order.txt
./samples/plain-text.txt
./samples/reply-framed.bin
./samples/reply-iih-framed.bin
./samples/to-ims.manifest"
actual=$(cd "$root" && find . -type f | sed 's|^\./include/ostrevel/|./|' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "the ZIP's files are not the expected ones:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2
  exit 1
fi

# Program files: x86-64, no symbols left, and only the system's DLLs (and the simulated
# broker's, which the ZIP carries) imported.
for binary in ostrevel-host.exe ostrevel.dll libbrokersim.dll; do
  headers=$("$objdump" -f -p "$root/$binary")
  grep -q 'file format pei-x86-64' <<<"$headers" || { echo "$binary is not x86-64" >&2; exit 1; }
  if "$objdump" -t "$root/$binary" | grep -q '^\[ *[0-9]'; then
    echo "$binary is not stripped" >&2
    exit 1
  fi
  imports=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort -u)
  for dll in $imports; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | shell32.dll | libbrokersim.dll) ;;
      *) echo "$binary needs $dll, which Windows does not have and the ZIP does not carry" >&2
         exit 1 ;;
    esac
  done
done

# The unpacked tool finds the plug-in beside it and runs it, with no MinGW folder to search.
cd "$root"
version=$(env -u WINEPATH WINEDEBUG=-all "$wine" ./ostrevel-host.exe --version)
grep -q "ostrevel.dll, version " <<<"$version" || {
  echo "the unpacked tool did not name the plug-in beside it: $version" >&2
  exit 1
}
report=$(env -u WINEPATH WINEDEBUG=-all "$wine" ./ostrevel-host.exe run --msgtypes ANY \
  --direction TOIMS --max-size 4096 --manifest samples/to-ims.manifest)
grep -q "3 messages: 2 converted to out, 1 unchanged to out, 0 to failure" <<<"$report" || {
  echo "the unpacked tool did not route the samples as expected:" >&2
  echo "$report" >&2
  exit 1
}
echo "ZIP checked: $(basename "$zip")"
