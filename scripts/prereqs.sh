#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the suite.
set -euo pipefail
packages=(cmake make g++ libgtest-dev libgmock-dev tmux clang libclang-rt-14-dev man-db groff-base dpkg-dev lintian
  nlohmann-json3-dev libcli11-dev clang-format fiu-utils jq)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
