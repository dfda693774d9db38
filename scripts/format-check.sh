#!/usr/bin/env bash
# Checks that every tracked C++ source is formatted by the repository's .clang-format;
# names each file that is not (fix with clang-format -i on it).
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: every source as .clang-format wants it"
