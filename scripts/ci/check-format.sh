#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from what clang-format makes of it
# with the repository's .clang-format. CI has Debian 12's clang-format 14; other versions
# may lay out a few constructs differently.
# To fix: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/../.."
clang_format=${CLANG_FORMAT:-clang-format}
"$clang_format" --version
files=$(git ls-files '*.cpp' '*.h' '*.c' | wc -l)
if git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 "$clang_format" --dry-run --Werror; then
  echo "$files files formatted as .clang-format says"
else
  echo "Formatting drift (above); run clang-format -i on those files" >&2
  exit 1
fi
