#!/usr/bin/env bash
# Runs the report page's browser test: installs playwright-core from the lock file into the
# build folder (npm ci; again only when the lock file changed), then drives Debian's headless
# Chromium (/usr/bin/chromium; scripts/require-packages @browser) over pages the tool writes.
#
#   run.sh WORK-DIR TOOL PLUGIN SAMPLES-DIR SCREENSHOT [TEST-NAME-PATTERN]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Without the browser or Node the test cannot run: said, and skipped (ctest's SKIP_RETURN_CODE).
for needed in /usr/bin/chromium node npm; do
  if ! command -v "$needed" >/dev/null; then
    echo "report page test: $needed is missing: install it with scripts/require-packages @browser" >&2
    exit 77
  fi
done
work=$1
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
pattern=${6:-}
export NODE_PATH="$work/node_modules"
REPORT_TOOL=$(realpath "$2") REPORT_PLUGIN=$(realpath "$3") REPORT_SAMPLES=$(realpath "$4")
REPORT_SCREENSHOT=$(realpath -m "$5")
export REPORT_TOOL REPORT_PLUGIN REPORT_SAMPLES REPORT_SCREENSHOT
exec node --test ${pattern:+--test-name-pattern="$pattern"} "$here/report.test.js"
