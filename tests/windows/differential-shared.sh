# differential-shared.sh - sourced by the two differential checks (differential.sh and
# differential-generated.sh): their arguments, their scratch folder, the Windows tool's command
# under wine, and the comparison of what the two tools wrote.

# Reads "LINUX_TOOL LINUX_PLUGIN WINDOWS_TOOL WINDOWS_PLUGIN WINE INPUT" into linux_tool,
# linux_plugin, windows_tool, windows_plugin, wine and input (each a full path, but wine), the
# Windows tool's command into windows_run, and makes the scratch folder work, removed at exit.
differential_arguments() {
  linux_tool=$(realpath "$1")
  linux_plugin=$(realpath "$2")
  windows_tool=$(realpath "$3")
  windows_plugin=$(realpath "$4")
  wine=$5
  input=$(realpath "$6")
  # No MinGW folder on wine's path: the tool must run on what it carries.
  windows_run=(env -u WINEPATH WINEDEBUG=-all "$wine" "$windows_tool")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# Succeeds when the two files hold the same bytes; otherwise says what differs for which
# command, with the first lines of the difference, and fails.
same_bytes() { # WHAT COMMAND LINUX_FILE WINDOWS_FILE
  cmp -s "$3" "$4" && return 0
  echo "$1 differs for: $2" >&2
  diff <(cat -A "$3") <(cat -A "$4") | head -20 >&2
  return 1
}
