#!/usr/bin/env bash
# The project's one test command. Installs what is missing (scripts/deps.sh),
# builds the native, native-asan, native-tsan, fuzz and win32 presets, runs every
# GoogleTest binary (the win32 one under Wine on a virtual X display) and every
# libFuzzer target for a few seconds, and ends with one line "N passed, N failed"
# counting test cases over all runs (a fuzz target is one case). Exits non-zero
# when a build failed or any test failed, crashed, hung or did not run.
#
# Environment: VORLANE_TEST_TIMEOUT (seconds per test binary, default 900),
# GTEST_FILTER and the other GTEST_* variables reach every binary, Wine too;
# VORLANE_FUZZ_SECONDS (seconds per fuzz target, default 6; 0 skips them).
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT" || exit 1
export DEBIAN_FRONTEND=noninteractive
: "${HOME:=/root}"
export HOME

PRESETS=(native native-asan native-tsan fuzz win32)

# The test runs: a name for its results, the preset that builds it, how its
# programs run (native, wine, or native-wine: a native program that also
# starts the win32 host under Wine, given VORLANE_HOST_WINE=1 when the win32
# preset built) and the CTest labels that choose its cases (cmake/
# VorlaneTests.cmake sets them).  Every program with chosen cases runs once,
# with a filter when not all of its cases are chosen; a new GoogleTest
# program registered in CMake is in its run without a line here.
TESTS=(
  "native       native       native       -L native -LE host"
  "native-asan  native-asan  native       -L asan -LE host"
  "native-tsan  native-tsan  native       -L tsan"
  "wine         win32        wine         -L wine -LE host"
  "host         native       native-wine  -L host"
  "host-asan    native-asan  native       -L host"
  "host-wine    win32        wine         -L host"
)

# The libFuzzer targets (preset fuzz, CTest label fuzz): each runs on a copy
# of its seeds in fuzz/corpus/<target>, regression inputs included, for
# VORLANE_FUZZ_SECONDS.

JOBS=$(nproc)
TEST_TIMEOUT=${VORLANE_TEST_TIMEOUT:-900}
FUZZ_SECONDS=${VORLANE_FUZZ_SECONDS:-6}
LOGS="$ROOT/build/logs"
RESULTS="$ROOT/build/test-results"
export WINEPREFIX="$ROOT/build/win32/wineprefix"
export WINEDEBUG=-all

# Leaks, init-order bugs and use-after-return are real faults here; a report
# must fail the run rather than scroll by.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

say() { printf '==> %s\n' "$*"; }
now() { date +%s; }
T0=$(now)

total_passed=0
total_failed=0
total_skipped=0
problems=()

finish() {
  local p
  say "done in $(($(now) - T0))s"
  for p in "${problems[@]}"; do printf '  problem: %s\n' "$p"; done
  ((total_skipped)) && printf '  %d skipped or disabled\n' "$total_skipped"
  printf '%d passed, %d failed\n' "$total_passed" "$total_failed"
  if ((total_failed)); then exit 1; fi
  exit 0
}

# --- set-up -----------------------------------------------------------------

if ! bash "$ROOT/scripts/deps.sh" packages; then
  problems+=("installing packages failed")
  total_failed=$((total_failed + 1))
  finish
fi
mkdir -p "$LOGS" "$RESULTS" "$ROOT/build/win32"

# A new prefix is made once per build tree; wineboot takes a while, so it
# runs alongside the builds.
init_wine_prefix() {
  [[ -f $WINEPREFIX/.vorlane-ready ]] && return 0
  rm -rf "$WINEPREFIX"
  # No Mono/Gecko installer prompts (nobody would answer them), and a crash
  # prints a backtrace instead of waiting on a dialog.
  WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" timeout 600 xvfb-run -a sh -c '
    wineboot -i &&
    wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
    wineserver -w' </dev/null || return 1
  touch "$WINEPREFIX/.vorlane-ready"
}

# Each build preset names what it builds: the thread-sanitizer one only the
# unit tests with ThreadSanitizer cases (on two cores every build counts).
build_preset() {
  local preset=$1 start
  start=$(now)
  if cmake --preset "$preset" && cmake --build --preset "$preset" -j"$JOBS"; then
    echo "built $preset in $(($(now) - start))s"
  else
    return 1
  fi
}

declare -A build_pid build_ok
wine_log="$LOGS/wineprefix.log"
init_wine_prefix >"$wine_log" 2>&1 &
wine_pid=$!

say "building native presets (logs in build/logs)"
for preset in native native-asan native-tsan fuzz; do
  build_preset "$preset" >"$LOGS/build-$preset.log" 2>&1 </dev/null &
  build_pid[$preset]=$!
done

say "cross-built dependencies"
if bash "$ROOT/scripts/deps.sh" cross; then
  build_preset win32 >"$LOGS/build-win32.log" 2>&1 </dev/null &
  build_pid[win32]=$!
else
  problems+=("cross-building PCRE2/GoogleTest failed: no win32 build")
  echo "deps.sh cross failed" >"$LOGS/build-win32.log"
fi

for preset in "${PRESETS[@]}"; do
  build_ok[$preset]=0
  if [[ -n ${build_pid[$preset]:-} ]] && wait "${build_pid[$preset]}"; then
    build_ok[$preset]=1
    tail -n 1 "$LOGS/build-$preset.log"
  else
    problems+=("build of preset $preset failed (build/logs/build-$preset.log)")
    total_failed=$((total_failed + 1))
    say "build of preset $preset FAILED:"
    # Ninja marks the failing step; show from there, else the end of the log.
    if grep -q '^FAILED: ' "$LOGS/build-$preset.log"; then
      sed -n '/^FAILED: /,$p' "$LOGS/build-$preset.log" | head -n 200
    else
      tail -n 60 "$LOGS/build-$preset.log"
    fi
  fi
done

# --- running ----------------------------------------------------------------

# Counts the test cases of one GoogleTest XML report: "passed failed skipped".
# A case is skipped when GTEST_SKIP()ped or disabled, failed when it has a
# <failure> element.
count_xml() {
  tr -d '\r' <"$1" | awk '
    function attr(name,   m) {
      if (match(rec, name "=\"[^\"]*\"")) return substr(rec, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
      return ""
    }
    function close_case() {
      if (!open) return
      if (status == "notrun" || result == "skipped" || result == "suppressed") s++
      else if (failed) f++
      else p++
      open = 0
    }
    BEGIN { RS = "<"; p = f = s = 0 }
    /^testcase[ \t\n]/ {
      close_case(); rec = $0
      open = 1; failed = 0; status = attr("status"); result = attr("result")
      if (rec ~ /\/>[ \t\n]*$/) close_case()
      next
    }
    /^failure[ \t\n>\/]/ { if (open) failed = 1; next }
    /^\/testcase>/ { close_case() }
    END { close_case(); print p, f, s }'
}

# Counts from the console output when a binary died before writing its
# report: finished cases only.
count_console() {
  tr -d '\r' <"$1" | awk '
    /^\[       OK \] /                 { p++ }
    /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { f++ }
    /^\[  SKIPPED \] .*\([0-9]+ ms\)$/ { s++ }
    END { print p + 0, f + 0, s + 0 }'
}

run_one() {
  local name=$1 runner=$2 bin=$3 filter=${4:-} xml="$RESULTS/$1.xml" log="$RESULTS/$1.log" rc start
  local -a extra=()
  [[ -n $filter ]] && extra=(--gtest_filter="$filter")
  local dir exe
  dir=$(dirname "$bin")
  exe=$(basename "$bin")
  rm -f "$xml" "$log"
  start=$(now)
  say "running ${bin#"$ROOT"/}"
  case $runner in
    native)
      (cd "$dir" && timeout -k 30 "$TEST_TIMEOUT" "./$exe" --gtest_output="xml:$xml" "${extra[@]}") </dev/null 2>&1 | tee "$log"
      rc=${PIPESTATUS[0]}
      ;;
    wine)
      # Wine sees the Unix root as drive Z:.
      local winxml="Z:${xml//\//\\}"
      # shellcheck disable=SC2016 # expanded by the inner shell
      (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
        limit=$1 program=$2 report=$3; shift 3
        timeout -k 30 "$limit" wine "$program" --gtest_output="xml:$report" "$@"; rc=$?
        wineserver -k 2>/dev/null
        exit $rc' sh "$TEST_TIMEOUT" "$exe" "$winxml" "${extra[@]}") </dev/null 2>&1 | tr -d '\r' | tee "$log"
      rc=${PIPESTATUS[0]}
      ;;
    native-wine)
      local wine_env=(VORLANE_HOST_WINE=0)
      ((build_ok[win32])) && wine_env=(VORLANE_HOST_WINE=1 "VORLANE_WIN32_DIR=$ROOT/build/win32")
      # A persistent wineserver keeps each of the Wine starts short.
      # shellcheck disable=SC2016 # expanded by the inner shell
      (cd "$dir" && env "${wine_env[@]}" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
        limit=$1 program=$2 report=$3; shift 3
        wineserver -p 60 2>/dev/null
        timeout -k 30 "$limit" "./$program" --gtest_output="xml:$report" "$@"; rc=$?
        wineserver -k 2>/dev/null
        exit $rc' sh "$TEST_TIMEOUT" "$exe" "$xml" "${extra[@]}") </dev/null 2>&1 | tee "$log"
      rc=${PIPESTATUS[0]}
      ;;
    *)
      echo "unknown runner $runner" | tee "$log"
      rc=127
      ;;
  esac

  local p f s note=""
  if [[ -s $xml ]]; then
    read -r p f s < <(count_xml "$xml")
  else
    read -r p f s < <(count_console "$log")
    note="no XML report"
  fi
  # A crash, hang, sanitizer report at exit (leaks are checked after the
  # report is written) or an empty run (unless a filter asked for it) fails
  # the binary even when every finished case passed.
  if ((rc != 0 && f == 0)); then
    f=1
    case $rc in
      124 | 137) note+="${note:+, }timed out after ${TEST_TIMEOUT}s" ;;
      *) note+="${note:+, }exit status $rc" ;;
    esac
  elif ((rc == 0 && p + f + s == 0)) && [[ -z ${GTEST_FILTER:-} ]]; then
    f=1
    note+="${note:+, }ran no tests"
  elif ((rc != 0)) && [[ ! -s $xml ]]; then
    f=$((f + 1))
    note+="${note:+, }exit status $rc"
  fi
  total_passed=$((total_passed + p))
  total_failed=$((total_failed + f))
  total_skipped=$((total_skipped + s))
  local line="$name: $p passed, $f failed, $s skipped in $(($(now) - start))s${note:+ ($note)}"
  results+=("$line")
  ((f)) && problems+=("$line")
}

results=()

# --- layering ----------------------------------------------------------------

# Every include in src/ points down the layer table (one case); the check
# proves itself on a tiny tree with one upward include first.
say "layering check (scripts/check_layers.sh)"
if bash "$ROOT/tests/layers/check_layers_test.sh" >"$RESULTS/layers.log" 2>&1; then
  total_passed=$((total_passed + 1))
  results+=("layers: every include in src/ points down")
else
  total_failed=$((total_failed + 1))
  line="layers: FAILED, see build/test-results/layers.log"
  results+=("$line")
  problems+=("$line")
fi
cat "$RESULTS/layers.log"

# The programs of one run and their filters, from CTest (scripts/
# test_runs.cmake): "<program>|<filter>" lines.
programs_of() {
  local preset=$1
  shift
  cmake -DBUILD="$ROOT/build/$preset" "-DSELECT=$(IFS=';'; echo "$*")" -P "$ROOT/scripts/test_runs.cmake" 2>&1
}

for entry in "${TESTS[@]}"; do
  read -r name preset runner select <<<"$entry"
  if ((!build_ok[$preset])); then
    # Not run: its preset did not build (already counted as a failure).
    results+=("$name: not run, preset $preset did not build")
    continue
  fi
  if [[ $runner == wine || $runner == native-wine || $preset == win32 ]] && [[ -n ${wine_pid:-} ]]; then
    if ! wait "$wine_pid"; then
      cat "$wine_log"
      problems+=("creating the Wine prefix failed (build/logs/wineprefix.log)")
    fi
    wine_pid=""
  fi
  # shellcheck disable=SC2086 # the labels are words
  if ! listing=$(programs_of "$preset" $select); then
    printf '%s\n' "$listing"
    line="$name: CTest could not list the cases (a program crashed or hung listing them)"
    problems+=("$line")
    results+=("$line")
    total_failed=$((total_failed + 1))
    continue
  fi
  if [[ -z $listing ]]; then
    line="$name: no test program has cases labelled ${select}"
    problems+=("$line")
    results+=("$line")
    total_failed=$((total_failed + 1))
    continue
  fi
  while IFS='|' read -r bin filter; do
    if [[ $bin == - ]]; then
      # A registered program that lists no case.
      line="$name: $filter"
      problems+=("$line")
      results+=("$line")
      total_failed=$((total_failed + 1))
      continue
    fi
    run_one "$name-$(basename "$bin" .exe)" "$runner" "$bin" "$filter"
  done <<<"$listing"
done
[[ -n ${wine_pid:-} ]] && wait "$wine_pid"

# --- memory soak --------------------------------------------------------------

# 1 GB through 100 clients of one source, and an hour of requests a host
# refuses, take seconds: resident memory must stay flat (one case).
if ((build_ok[native])) && [[ -x $ROOT/build/native/fuzz/vorlane_soak ]]; then
  say "running build/native/fuzz/vorlane_soak"
  start=$(now)
  if timeout -k 30 600 "$ROOT/build/native/fuzz/vorlane_soak" </dev/null >"$RESULTS/soak.log" 2>&1; then
    total_passed=$((total_passed + 1))
    results+=("soak: memory flat in $(($(now) - start))s ($(grep -m 1 '^rows:' "$RESULTS/soak.log"))")
  else
    total_failed=$((total_failed + 1))
    line="soak: FAILED, see build/test-results/soak.log"
    results+=("$line")
    problems+=("$line")
  fi
  cat "$RESULTS/soak.log"
fi

# --- fuzzing ----------------------------------------------------------------

# Runs one fuzz target for FUZZ_SECONDS on a fresh working corpus seeded
# from fuzz/corpus/<target>; a crash, leak, sanitizer report, slow input or
# out-of-memory stops libFuzzer with a non-zero status and leaves the input
# in build/test-results/fuzz/.  Prints "rc runs".
fuzz_one() {
  local target=$1 bin="$ROOT/build/fuzz/fuzz/fuzz_$1" out="$RESULTS/fuzz" work="$ROOT/build/fuzz/work/$1"
  local dict="$out/$target.dict" rc
  rm -rf "$work" && mkdir -p "$work" "$out"
  cat "$ROOT/fuzz/numbers.dict" >"$dict"
  [[ -f $ROOT/fuzz/$target.dict ]] && cat "$ROOT/fuzz/$target.dict" >>"$dict"
  (cd "$work" && timeout -k 30 $((FUZZ_SECONDS * 5 + 120)) "$bin" -max_total_time="$FUZZ_SECONDS" -timeout=30 \
    -rss_limit_mb=2048 -dict="$dict" -artifact_prefix="$out/$target-" -print_final_stats=1 \
    "$work" "$ROOT/fuzz/corpus/$target") </dev/null >"$out/$target.log" 2>&1
  rc=$?
  echo "$rc $(awk '/stat::number_of_executed_units/ { print $2 }' "$out/$target.log")"
}

if ((build_ok[fuzz])) && ((FUZZ_SECONDS > 0)); then
  mapfile -t FUZZ_TARGETS < <(ctest --test-dir "$ROOT/build/fuzz" -N -L fuzz | sed -n 's/^ *Test *#[0-9]*: fuzz_//p')
  say "fuzzing ${#FUZZ_TARGETS[@]} targets for ${FUZZ_SECONDS}s each"
  rm -rf "$RESULTS/fuzz"
  declare -A fuzz_pid
  start=$(now)
  # In parallel, at most one per processor.
  for target in "${FUZZ_TARGETS[@]}"; do
    while (($(jobs -rp | wc -l) >= JOBS)); do wait -n; done
    fuzz_one "$target" >"$RESULTS/fuzz-$target.rc" &
    fuzz_pid[$target]=$!
  done
  for target in "${FUZZ_TARGETS[@]}"; do
    wait "${fuzz_pid[$target]}"
    read -r rc runs <"$RESULTS/fuzz-$target.rc"
    rm -f "$RESULTS/fuzz-$target.rc"
    if ((rc == 0)); then
      total_passed=$((total_passed + 1))
      results+=("fuzz $target: ${runs:-?} runs, no crash")
    else
      total_failed=$((total_failed + 1))
      line="fuzz $target: FAILED (status $rc) after ${runs:-?} runs, see build/test-results/fuzz/$target.log"
      results+=("$line")
      problems+=("$line")
      grep -m 8 -E 'ERROR: |SUMMARY: |runtime error|property violated|Test unit written|Slowest unit|out-of-memory' \
        "$RESULTS/fuzz/$target.log" | sed 's/^/  /'
    fi
  done
  echo "fuzzed in $(($(now) - start))s"
elif ((FUZZ_SECONDS > 0)); then
  results+=("fuzz: not run, preset fuzz did not build")
fi

say "results"
for line in "${results[@]}"; do printf '  %s\n' "$line"; done
finish
