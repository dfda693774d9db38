# Sourced by demo.sh, test.sh and package-check.sh: nothing they do stays silent for
# long. `step` names what comes next; `heartbeat WHAT COMMAND...` runs a command with
# its output shown as it comes and, after every 4 seconds in which the command printed
# nothing, a line that says what is still under way; `quietly COMMAND...` keeps a
# command's output for when it fails. The total time is printed when the script ends.

progress_started=$SECONDS

# How long since the script started, as "12 s" or "1 min 05 s".
progress_elapsed() {
  local s=$((SECONDS - progress_started))
  if [ "$s" -lt 60 ]; then
    printf '%d s' "$s"
  else
    printf '%d min %02d s' $((s / 60)) $((s % 60))
  fi
}

step() { printf '\n== %s\n' "$*"; }

# The lines of a command's output as they come; after 4 quiet seconds, one line that
# names what is under way and for how long.
progress_lines() {
  local what=$1 since=$SECONDS line status
  while :; do
    if IFS= read -r -t 4 line; then
      printf '%s\n' "$line"
    else
      status=$?
      if [ "$status" -gt 128 ]; then
        printf '   ... %s (%d s)\n' "$what" $((SECONDS - since))
        continue
      fi
      [ -n "$line" ] && printf '%s\n' "$line"
      break
    fi
  done
}

# heartbeat WHAT COMMAND...: the command's standard output and error, merged, shown as
# they come, with a line on WHAT after every 4 quiet seconds; its exit status.
heartbeat() {
  local what=$1
  shift
  local status_file
  status_file=$(mktemp)
  { "$@" 2>&1 && echo 0 >"$status_file" || echo $? >"$status_file"; } | progress_lines "$what"
  local status
  status=$(cat "$status_file")
  rm -f "$status_file"
  return "$status"
}

# quietly COMMAND...: the command with its output kept aside and shown only when it
# fails (then its exit status is returned).
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" = 0 ] || cat "$log"
  rm -f "$log"
  return "$status"
}

progress_total() {
  local status=$?
  printf '\n== %s: %s in all\n' "$(basename "$0")" "$(progress_elapsed)"
  return "$status"
}
trap progress_total EXIT
