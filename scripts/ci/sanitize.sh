#!/usr/bin/env bash
# Builds the project with sanitizers in a build folder of its own and runs tests there.
#   scripts/ci/sanitize.sh asan   AddressSanitizer with LeakSanitizer and UBSan: the whole
#                                 suite, in build-asan
#   scripts/ci/sanitize.sh tsan   ThreadSanitizer: the tests whose code runs threads, in
#                                 build-tsan
# Expects the dependencies installed (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=${1:?usage: scripts/ci/sanitize.sh asan|tsan}
jobs=$(nproc)
# -O1 and line tables only: quicker to build than -O2 -g, and the sanitizers' reports still
# name every frame's file and line.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVEXA_BUILD_BENCH=OFF)
supp=$PWD/scripts/ci/sanitizer-suppressions

case $mode in
  asan)
    build=build-asan
    export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
    export LSAN_OPTIONS=suppressions=$supp/lsan.txt:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cmake -S . -B $build "${flags[@]}" -DVEXA_SANITIZE=address,undefined
    cmake --build $build -j"$jobs"
    source scripts/test-env.sh
    status=0
    ctest --test-dir $build --output-on-failure -j"$jobs" -LE '^search_qt_tests$' -E '^Python\.' ||
      status=1
    # Qt WebEngine deletes objects of its own through a base class of another size
    # (new-delete-type-mismatch inside libQt6WebEngineCore); every other check stays on.
    ASAN_OPTIONS=$ASAN_OPTIONS:new_delete_type_mismatch=0 \
      ctest --test-dir $build --output-on-failure -j"$jobs" -L '^search_qt_tests$' || status=1
    # The Python module's test runs python3, which is not built with AddressSanitizer: the
    # runtime is preloaded (with the C++ library, whose exceptions it intercepts) so that our
    # library works inside the interpreter, and leaks are not looked for (the interpreter
    # keeps its objects at exit).
    LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
      ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $build --output-on-failure -R '^Python\.' ||
      status=1
    exit $status
    ;;
  tsan)
    build=build-tsan
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    # The folder pass's read-ahead (folder pass, indexing runs, run safety, the watch) and
    # automation objects on several threads (the library's tests); no windows.
    tests="folder_pass_tests indexing_run_tests run_safety_tests watch_tests server_golden_tests"
    cmake -S . -B $build "${flags[@]}" -DVEXA_SANITIZE=thread -DVEXA_BUILD_GUI=OFF
    # shellcheck disable=SC2086
    cmake --build $build -j"$jobs" --target $tests vexa_resources
    source scripts/test-env.sh
    # python3 cannot load a library built with ThreadSanitizer; the ASan stage runs it.
    ctest --test-dir $build --output-on-failure -j"$jobs" -L "^(${tests// /|})\$" -E '^Python\.'
    ;;
  *)
    echo "unknown mode $mode (asan or tsan)" >&2
    exit 2
    ;;
esac
