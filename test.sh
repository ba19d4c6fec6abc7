#!/usr/bin/env bash
# Installs what is missing, builds with the tests, runs every test with CTest
# (form tests on Qt's offscreen platform, end-to-end tests on a private X
# server) with clang-tidy beside them, then builds one tree with clang,
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage (in
# build-sanitize/), where the fuzz targets run briefly and the unit and form
# tests run again, and last runs the tests of what uses threads under
# ThreadSanitizer (in build-tsan/).
# ./test.sh --sanitize runs only the sanitizer build, with every test.
# Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

vardeck_install_packages || exit 1

jobs=$(vardeck_jobs)
status=0

# The sanitizer trees keep line tables only (-g1): their stack traces still
# name each frame's function, file and line, and they compile sooner.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

# Builds everything in build-sanitize/ with clang, ASan, UBSan and the
# coverage libFuzzer needs, so the one tree serves the fuzz targets and the
# sanitized tests, and runs CTest there on the tests whose labels do not
# match SKIP (all of them when it is empty). Leaks of pxlib, the test oracle, are its own and are
# suppressed; any other leak, overflow or undefined behaviour fails.
# Every program and library takes clang's shared ASan runtime, so the
# uninstrumented sqlite3 shell and Python load the same one ahead of the
# extension (tests/sqlite_extension).
sanitized_tests() {
  local skip=$1
  local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  local link="-fsanitize=address,undefined -shared-libasan"
  local runtime
  runtime=$(clang++-14 -print-runtime-dir) || return 1
  vardeck_configure build-sanitize -DVARDECK_TESTS=ON -DVARDECK_BENCH=OFF -DVARDECK_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${line_tables[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link -Wl,-rpath,$runtime" \
    -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" || return 1
  cmake --build build-sanitize -j "$jobs" || return 1
  ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" ${skip:+-LE "$skip"}
}

# The tests of what runs on threads of its own (the chain map, the export
# writers, the directory reader, the sort) under ThreadSanitizer, in
# build-tsan/, where only their executables are built.
thread_sanitized_tests() {
  local flags="-fsanitize=thread -fno-omit-frame-pointer"
  vardeck_configure build-tsan -DVARDECK_TESTS=ON -DVARDECK_BENCH=OFF "${line_tables[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" || return 1
  cmake --build build-tsan -j "$jobs" \
    --target paradox_test export_test engine_test view_test repair_test || return 1
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    -R '^(paradox_test[.]ParadoxChain|export_test[.]|engine_test[.]FileList|view_test[.]|repair_test[.]LargeTable)'
}

if [ "${1:-}" = "--sanitize" ]; then
  trap vardeck_stop_xvfb EXIT
  vardeck_start_xvfb || unset DISPLAY
  sanitized_tests "" || status=1
  exit $status
fi

vardeck_configure build -DVARDECK_TESTS=ON -DVARDECK_BENCH=ON || exit 1
cmake --build build -j "$jobs" || exit 1

trap vardeck_stop_xvfb EXIT
if vardeck_start_xvfb; then
  echo "End-to-end tests use the X server on $DISPLAY"
else
  unset DISPLAY
  echo "No X server: the end-to-end tests will skip"
fi
# clang-tidy over the product code, with the checks that .clang-tidy names,
# beside the tests: most of their time is waiting for windows and processes.
run-clang-tidy-14 -p build -quiet -j "$jobs" "$PWD/(paradox|host|data|forms|tools)/.*\.cpp$" \
  >build/clang-tidy.log 2>&1 &
tidy=$!
ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz || status=1
vardeck_stop_xvfb
if ! wait "$tidy"; then
  grep -E 'error:' build/clang-tidy.log
  echo "clang-tidy found faults in the product code: build/clang-tidy.log"
  status=1
fi

# The fuzz targets for a short, fixed number of runs, and the unit and form
# tests, under the sanitizers; the end-to-end, install and robustness tests
# too are ./test.sh --sanitize, which would double this run.
sanitized_tests "e2e|robustness|install" || status=1
thread_sanitized_tests || status=1

exit $status
