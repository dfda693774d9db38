#!/usr/bin/env bash
# Runs the words as a sysop would: the README's command blocks marked "runs as written
# on a fresh board" (in order, in one shell, so an export or a cd carries on as it does
# for a reader), and the steps of the examples guide (strcomp/sample/README, the
# package's examples/README: its lines indented as commands), each on a board just
# installed by SETUP with its defaults, the sample control file among its distribution
# files. Only the places change: /srv/dos is a scratch folder, the package's examples
# folder is strcomp/sample/. Every command must succeed.
# Usage: scripts/docs-check.sh BIN_DIR   (the folder of SETUP, MVSTR, MVFLAGS, morvane)
set -euo pipefail
bin=$(cd "${1:?the folder of the built programs}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$bin:$PATH"

# The README's marked fenced blocks, or the guide's command lines, as one script.
readme_blocks() {
  awk '/<!-- runs as written on a fresh board/ { marked = 1; next }
       /^```/ { if (inside) { inside = 0 } else if (marked) { inside = 1; marked = 0 }; next }
       inside { print }' "$source_dir/README.md"
}
guide_steps() {
  sed -n 's/^       \(.*\)$/\1/p' "$source_dir/strcomp/sample/README"
}

# Runs a script of the documentation on a fresh board in its own scratch root.
run_on_fresh_board() {
  local what=$1 script=$2 root="$scratch/$1"
  mkdir -p "$root/srv/dos/BBS"
  cp "$source_dir/strcomp/sample/MORVSTR.CTL" "$root/srv/dos/BBS/"
  printf 'menu\r\n' > "$root/srv/dos/BBS/LOGON.MNU"
  (cd "$root/srv/dos/BBS" && printf '\n\n\n\n\n\n\n\n\n' |
    MORVANE_DRIVE_C="$root/srv/dos" SETUP > "$root/setup.log" 2>&1) ||
    { echo "docs-check: SETUP did not install the board"; cat "$root/setup.log"; exit 1; }
  local places="s#/usr/share/doc/morvane-tools/examples/#$source_dir/strcomp/sample/#g; s#/srv/dos#$root/srv/dos#g"
  printf '%s\n' "$script" | sed "$places" > "$root/commands.sh"
  # The guide's editor: one prompt changed, as a sysop would in vi.
  printf '#!/bin/sh\nsed -i "/^\\*pause\\*/{n;s/.*/Hit a key to go on/;}" "$1"\n' > "$root/editor"
  chmod +x "$root/editor"
  if ! (cd "$root" && env -u MORVANE_DRIVE_C EDITOR="$root/editor" pw=FROMSTDIN \
    bash -e -x "$root/commands.sh" < /dev/null > "$root/run.log" 2>&1); then
    echo "docs-check: a command of $what failed:"
    cat "$root/run.log"
    exit 1
  fi
  echo "docs-check: $what: $(grep -c . "$root/commands.sh") command lines ran"
}

readme=$(readme_blocks)
[ -n "$readme" ] || { echo "docs-check: no marked block in README.md"; exit 1; }
run_on_fresh_board README "$readme"
# What the blocks did is there: the account renamed, the prompts compiled.
users=$(MORVANE_DRIVE_C="$scratch/README/srv/dos" morvane user list --board "$scratch/README/srv/dos/BBS")
grep -q "JOHN SMITH" <<< "$users" || { echo "docs-check: README: no JOHN SMITH in"; echo "$users"; exit 1; }

run_on_fresh_board guide "$(guide_steps)"
data="$scratch/guide/srv/dos/BBS/DATA"
pause=$(morvane show --field pause "$data/STRING.DAT")
grep -q '"Hit a key to go on"' <<< "$pause" ||
  { echo "docs-check: the guide's edit did not reach STRING.DAT:"; echo "$pause"; exit 1; }
history=$(MORVANE_DRIVE_C="$scratch/guide/srv/dos" morvane history --board "$scratch/guide/srv/dos/BBS")
grep -q ' MVSTR: ' <<< "$history" ||
  { echo "docs-check: the guide's compile is no entry of the history:"; echo "$history"; exit 1; }
echo "docs-check: the README's marked blocks and the examples guide work as written"
