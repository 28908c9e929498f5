#!/usr/bin/env bash
# Builds the RPM and checks it as an administrator on a Red Hat host would: rpmlint finds
# nothing (packaging/rpmlint.toml gives the reason for each finding it leaves out); it names
# the build's RPM architecture; it holds the files the .tar.gz holds, under /usr; its
# requirements are generated from the binaries (the tool's C library symbol versions among
# them, the simulated broker it carries not among them); installed into a scratch root it
# lists its files, and the installed tool runs and tells its version and the plug-in's
# (through the target's emulator in a cross build).
#
#   check-rpm.sh BUILD_DIR SOURCE_DIR RPM_ARCH [EMULATOR_COMMAND]
set -euo pipefail
build=$1
source=$2
arch=$3
emulator=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G "RPM;TGZ" -B "$work/packages" >"$work/cpack.txt" 2>&1) ||
  { cat "$work/cpack.txt" >&2; exit 1; }
rpm=$(ls "$work"/packages/*.rpm)
tgz=$(ls "$work"/packages/*.tar.gz)
case "$(basename "$rpm")" in
  *".$arch.rpm") ;;
  *) echo "package name $(basename "$rpm") does not name $arch" >&2; exit 1 ;;
esac
field=$(rpm -qp --queryformat '%{ARCH}' "$rpm" 2>/dev/null)
[ "$field" = "$arch" ] || { echo "$rpm says Arch: $field, not $arch" >&2; exit 1; }
if ! rpmlint -c "$source/packaging/rpmlint.toml" "$rpm" >"$work/rpmlint.txt" 2>&1 ||
  ! grep -q ' 0 errors, 0 warnings' "$work/rpmlint.txt"; then
  echo "rpmlint objects to $(basename "$rpm"):" >&2
  cat "$work/rpmlint.txt" >&2
  exit 1
fi

# The same files as the .tar.gz, under /usr.
mkdir "$work/tar"
tar -xzf "$tgz" -C "$work/tar"
tar_files=$(cd "$work/tar"/*/ && find . -type f | sed 's|^\.|/usr|' | sort)
rpm_files=$(rpm -qp --queryformat '[%{FILENAMES} %{FILEMODES:perms}\n]' "$rpm" 2>/dev/null |
  awk '$2 !~ /^d/ {print $1}' | sort)
if [ "$rpm_files" != "$tar_files" ]; then
  echo "the .rpm and the .tar.gz hold different files:" >&2
  diff <(echo "$rpm_files") <(echo "$tar_files") >&2
  exit 1
fi

# Requirements generated from the binaries.
requires=$(rpm -qp --requires "$rpm" 2>/dev/null)
grep -q '^libc\.so\.6(GLIBC_2\.[0-9]*)' <<<"$requires" ||
  { echo "no C library version among the requirements:" >&2; echo "$requires" >&2; exit 1; }
if grep -q 'libbrokersim' <<<"$requires"; then
  echo "the RPM requires the simulated broker it carries" >&2
  exit 1
fi

# Installed into a scratch root (its own database, no dependency check: the scratch root has
# no C library package), listed, and run.
root="$work/root"
mkdir "$root"
rpm --root "$root" --initdb 2>/dev/null
rpm --root "$root" --nodeps --ignorearch -i "$rpm" 2>"$work/install.txt" ||
  { cat "$work/install.txt" >&2; exit 1; }
listed=$(rpm --root "$root" -ql ostrevel 2>/dev/null)
grep -qx /usr/bin/ostrevel-host <<<"$listed" || { echo "installed files: $listed" >&2; exit 1; }
unset OSTREVEL_PLUGIN
# shellcheck disable=SC2086 # the emulator command is a word list
version=$($emulator "$root/usr/bin/ostrevel-host" --version)
grep -Eq '^ostrevel-host [0-9]+\.[0-9]+\.[0-9]+$' <<<"$(head -n 1 <<<"$version")" ||
  { echo "unexpected --version output: $version" >&2; exit 1; }
grep -q "$root/usr/lib/ostrevel/libostrevel.so, version " <<<"$version" ||
  { echo "--version does not name the installed plug-in: $version" >&2; exit 1; }
echo "installed from $(basename "$rpm") ($field): rpmlint clean, $(wc -l <<<"$rpm_files") files" \
  "as in the .tar.gz, $(wc -l <<<"$requires") generated requirements; the tool runs"
