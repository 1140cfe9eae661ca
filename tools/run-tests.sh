#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite (under a
# virtual X display when none is present).
#   run-tests.sh             the normal build and its suite
#   run-tests.sh --sanitize  the AddressSanitizer + UndefinedBehaviorSanitizer build and its suite
#   run-tests.sh --all       both, normal first (what CI runs)
set -euo pipefail
cd "$(dirname "$0")/.."

normal=1 sanitize=0
case "${1:-}" in
  "") ;;
  --sanitize) normal=0 sanitize=1 ;;
  --all) sanitize=1 ;;
  *) echo "usage: $0 [--sanitize | --all]" >&2; exit 2 ;;
esac

bash tools/install-deps.sh
jobs=$(nproc)

if ((normal)); then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs"
fi
if ((sanitize)); then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARROWLIGHT_SANITIZE=ON \
    -DMARROWLIGHT_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
fi

suite() {
  set -e
  if ((normal)); then
    echo "== tests, normal build"
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900
  fi
  ((sanitize)) || return 0
  echo "== tests, AddressSanitizer + UndefinedBehaviorSanitizer build"
  # LeakSanitizer's exit-time scan crashes ("Tracer caught signal 11") on this
  # one test in most runs of the full suite, though the test passes and never
  # crashed alone: it runs first, with AddressSanitizer and UBSan but without
  # the leak scan, and the rest as usual.
  local unscanned='^ModelDrawTest\.MeshesWithoutAMaterialAreDrawnWithTheWhiteDefault$'
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 1800 -R "$unscanned"
  # Only here may a test run again (up to five times): LeakSanitizer's exit-time scan now and
  # then crashes on the threads the software GL driver leaves behind.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800 -E "_fuzz\$|$unscanned" \
      --repeat until-pass:5
}

if [[ -z "${DISPLAY:-}" ]]; then
  # -noreset: the server must survive the moments when no client is connected.
  xvfb-run -a -s "-screen 0 1366x768x24 -noreset" \
    bash -c "jobs=$jobs normal=$normal sanitize=$sanitize; $(declare -f suite); suite"
else
  suite
fi
