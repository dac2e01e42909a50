#!/usr/bin/env bash
# Builds the program and runs every test, in four stages:
#   1. the release build (build/) and its whole test suite;
#   2. the same suite on a build with AddressSanitizer and
#      UndefinedBehaviorSanitizer (build-sanitize/), where any report fails
#      the test that caused it;
#   3. the tests of the threaded DXF transformer on a build with
#      ThreadSanitizer (build-tsan/);
#   4. the fuzz targets of tests/fuzz, built with clang and libFuzzer
#      (build-fuzz/), each for a bounded time.
# Installs what the tests need beyond the machine's own tools (Debian
# packages) when it is missing. Every stage runs; the script fails when any
# of them did, and ends with the time each took.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${SARVIN_FUZZ_SECONDS:-15}

# The headers the program's own build needs.
bash scripts/build.sh --deps

fuzz_cxx=$(command -v clang++ || command -v clang++-14 || true)
missing=()
# The unit tests' GoogleTest (with its mocks), and the Python of the others.
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -e /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
[ -x /usr/bin/python3 ] || missing+=(python3)
/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || missing+=(python3-ezdxf)
/usr/bin/python3 -c 'import numpy' 2>/dev/null || missing+=(python3-numpy)
# The pictures are looked at in a real browser, with a font for their text.
command -v chromium >/dev/null || missing+=(chromium)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || missing+=(fonts-dejavu-core)
if [ -z "$fuzz_cxx" ]; then
  missing+=(clang-14 libclang-rt-14-dev)
elif [ ! -e "$("$fuzz_cxx" -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ]; then
  missing+=(libclang-rt-14-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
fuzz_cxx=${fuzz_cxx:-clang++-14}

failed=()
timings=()
# Runs one stage (a name, then a command); its failure is noted, not fatal.
stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "=== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
  timings+=("$name: $((SECONDS - start)) s")
}

release() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSARVIN_TESTS=ON >/dev/null &&
    cmake --build build -j"$jobs" &&
    ctest --test-dir build --output-on-failure -j"$jobs"
}

# halt_on_error and exitcode make any report end the process with a code no
# test expects (the program's own codes are 0, 1 and error numbers below
# 200); the e2e tests also look for reports on the standard error.
sanitizer_options() {
  local leaks=$1
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=199:detect_leaks=$leaks:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=199"
}

# In a subshell: the options are for this stage only.
sanitize() (
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DSARVIN_SANITIZE=ON >/dev/null &&
    cmake --build build-sanitize -j"$jobs" || return 1
  # LeakSanitizer needs to stop the process's threads with ptrace, which some
  # machines forbid; there it reports a fatal error of its own, and the
  # suite runs without leak checks rather than failing for that.
  sanitizer_options 1
  if build-sanitize/app/sarvin </dev/null 2>&1 >/dev/null | grep -q "LeakSanitizer has encountered a fatal error"; then
    echo "LeakSanitizer does not work here: leak checks are off"
    sanitizer_options 0
  fi
  # No test is too slow under the sanitizers to be left out: the whole suite
  # takes well under a minute there.
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
)

# The threads of the program are those of the DXF transformer; the tests that
# run it with several workers are run again under ThreadSanitizer.
threads() (
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DSARVIN_SANITIZE_THREAD=ON >/dev/null &&
    cmake --build build-tsan -j"$jobs" --target sarvin projection_probe entities_probe entities_chunks_tests || return 1
  export TSAN_OPTIONS="halt_on_error=1:exitcode=199"
  # ThreadSanitizer cannot lay out its shadow memory under some kernels'
  # address randomisation; the tests then run without it (setarch -R), and
  # are left out, with a message, where even that does not help.
  local run=()
  if ! printf '120\n120\nN\n\n' | (cd build-tsan && app/sarvin >/dev/null 2>&1); then
    if printf '120\n120\nN\n\n' | (cd build-tsan && setarch "$(uname -m)" -R app/sarvin >/dev/null 2>&1); then
      run=(setarch "$(uname -m)" -R)
    else
      echo "ThreadSanitizer does not work here: its tests are left out"
      return 0
    fi
  fi
  "${run[@]}" ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R 'e2e.test_parallel|dxf.test_samples|entities.e2e_entities_threads|entities.EntityChunks'
)

fuzz() {
  cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER="$fuzz_cxx" \
    -DSARVIN_FUZZ_SECONDS="$fuzz_seconds" >/dev/null &&
    cmake --build build-fuzz -j"$jobs" &&
    ctest --test-dir build-fuzz --output-on-failure -j"$jobs"
}

stage "release build and tests" release
stage "sanitizer build and tests" sanitize
stage "thread sanitizer and the threaded transformer" threads
stage "fuzzing (${fuzz_seconds} s a target)" fuzz

echo "=== timings"
printf '%s\n' "${timings[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
