#!/usr/bin/env bash
# Installs what is missing, builds with the tests, runs every test with CTest
# (form tests on Qt's offscreen platform, end-to-end tests on a private X
# server), then builds the fuzz targets with clang and runs them briefly,
# and last runs the unit and form tests again built with AddressSanitizer
# and UndefinedBehaviorSanitizer (in build-sanitize/).
# ./test.sh --sanitize runs only the sanitizer build, with every test.
# Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

vardeck_install_packages || exit 1

jobs=$(vardeck_jobs)
status=0

# Builds everything in build-sanitize/ with ASan and UBSan and runs CTest
# there on the tests whose labels do not match SKIP. Leaks of pxlib, the
# test oracle, are its own and are suppressed; any other leak, overflow or
# undefined behaviour fails.
sanitized_tests() {
  local skip=$1
  local flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  vardeck_configure build-sanitize -DVARDECK_TESTS=ON -DVARDECK_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" || return 1
  cmake --build build-sanitize -j "$jobs" || return 1
  ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE "$skip"
}

if [ "${1:-}" = "--sanitize" ]; then
  trap vardeck_stop_xvfb EXIT
  vardeck_start_xvfb || unset DISPLAY
  sanitized_tests fuzz || status=1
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
ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz || status=1
vardeck_stop_xvfb

# clang-tidy over the product code, with the checks that .clang-tidy names.
if ! run-clang-tidy-14 -p build -quiet -j "$jobs" "$PWD/(paradox|host|data|forms|tools)/.*\.cpp$" \
  >build/clang-tidy.log 2>&1; then
  grep -E 'error:' build/clang-tidy.log
  echo "clang-tidy found faults in the product code: build/clang-tidy.log"
  status=1
fi

# The fuzz targets need clang's libFuzzer and the host library built for it
# (tests/fuzz/CMakeLists.txt); they build in a tree of their own, where only
# the targets of tests/fuzz and what they link are built.
if [ -f tests/fuzz/CMakeLists.txt ]; then
  vardeck_configure build-fuzz -DVARDECK_FUZZ=ON -DVARDECK_TESTS=ON -DVARDECK_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" || exit 1
  cmake --build build-fuzz -j "$jobs" --target tests/fuzz/all || exit 1
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz || status=1
fi

# The unit and form tests under the sanitizers; the end-to-end, install and
# robustness tests too are ./test.sh --sanitize, which would double this run.
sanitized_tests "fuzz|e2e|robustness|install" || status=1

exit $status
