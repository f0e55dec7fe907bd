#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang — libFuzzer, AddressSanitizer with
# LeakSanitizer, UBSan — in build-fuzz and runs each for a bounded time from its seed
# corpus. Inputs that reach new code are kept in build-fuzz/corpus/NAME (the seeds in the
# repository stay as they are); an input that fails is left as build-fuzz/NAME-crash-...
# Usage: scripts/ci/fuzz.sh [seconds per target, default 60] [target...]
# Expects the dependencies installed (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=${*:-config_fuzz rtf_fuzz html_fuzz package_fuzz}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXA_SUBSYSTEMS="config;intake" -DVEXA_BUILD_FUZZ=ON -DVEXA_SANITIZE=address,undefined \
  -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF -DVEXA_BUILD_GUI=OFF
# shellcheck disable=SC2086
cmake --build $build -j"$(nproc)" --target $targets

source scripts/test-env.sh
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in $targets; do
  name=${target%_fuzz}
  mkdir -p "$build/corpus/$name"
  log=$build/$name.log
  echo "--- $target: ${seconds} s from $(find "tests/fuzz/corpus/$name" -type f | wc -l) seeds"
  if "$build/bin/$target" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -rss_limit_mb=2048 -detect_leaks=1 -artifact_prefix="$build/$name-" \
    "$build/corpus/$name" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 2 "$log"
  else
    # The finding and its stack; libFuzzer's progress lines before it say nothing.
    grep -v -E '^#[0-9]+' "$log" | tail -n 80
    # The input itself, for a run whose build folder is gone (base64 -d > input; then
    # build-fuzz/bin/NAME input reproduces it).
    for input in "$build/$name"-*; do
      [ -f "$input" ] && echo "$input: $(head -c 16384 "$input" | base64 -w0)"
    done
    failed=1
  fi
done
exit $failed
