#!/usr/bin/env bash
# Coverage-guided fuzzing of the three modules: atheris (libFuzzer) over a
# clang build with ASan and UBSan, one target per entry that takes outside input.
#
#   bash scripts/fuzz.sh --list                 the targets, one a line
#   bash scripts/fuzz.sh TARGET SECONDS         fuzz one target; 0 when nothing was found
#   bash scripts/fuzz.sh TARGET FILE...         run these inputs once (replay a finding)
#   bash scripts/fuzz.sh TARGET --plain FILE... the same without libFuzzer (for a debugger)
#   bash scripts/fuzz.sh --replay [SECONDS]     every corpus once, then each target SECONDS
#   bash scripts/fuzz.sh --campaign MINUTES [TARGET...]
#                                               every target (or these) MINUTES, 4 at a time
#                                               (QUINDLE_FUZZ_JOBS), corpora merged and
#                                               minimised, coverage measured
#   bash scripts/fuzz.sh --coverage             line coverage of each target's corpus
#   bash scripts/fuzz.sh --merge [TARGET...]    the inputs of fuzz/work/ into the corpora
#                                               (of every target, or of these)
#
# Sets itself up on a fresh clone: clang from Debian's packages, .venv through
# scripts/setup.sh (QUINDLE_SKIP_SETUP=1 skips that) and atheris pinned from PyPI.
set -euo pipefail
cd "$(dirname "$0")/.."

ATHERIS_VERSION=3.1.0
build=build/fuzz
coverage_build=build/fuzz-coverage
# Absolute: a target may change its working folder.
findings="$PWD/fuzz/findings"
work="$PWD/fuzz/work"
corpus="$PWD/fuzz/corpus"
parallel="${QUINDLE_FUZZ_JOBS:-4}"

# The C++ files whose lines each target is meant to reach, for its coverage figure.
declare -A SOURCES=(
  [form]="strategy/form.cpp strategy/live_settings.cpp"
  [installer]="installer/insertion.cpp installer/removal.cpp installer/text_file.cpp"
  [live_host]="strategy/live_rounds.cpp strategy/live_run.cpp strategy/live_settings.cpp strategy/live_setup.cpp strategy/live_report.cpp strategy/scan.cpp strategy/ftw_follow.cpp strategy/targets.cpp"
  [analysis]="strategy/analysis.cpp strategy/simulator.cpp strategy/fixed_plan_run.cpp strategy/spin_source.cpp"
  [odds]="odds/arguments.cpp odds/fixed_odds.cpp odds/fixed_plan_function.cpp odds/live_chain.cpp odds/live_chain_function.cpp"
  [ceiling]="odds/arguments.cpp odds/ceiling.cpp odds/ceiling_function.cpp"
  [live_plans]="odds/arguments.cpp odds/live_chain.cpp odds/live_chain_function.cpp odds/live_solve.cpp"
  [search]="odds/progression_search.cpp odds/progression_search_function.cpp odds/progression_bound.cpp odds/progression_play.cpp odds/progression_grid.cpp odds/live_chain.cpp odds/live_solve.cpp odds/ceiling.cpp"
  [sim_cli]="odds/fixed_odds.cpp odds/fixed_plan_function.cpp odds/live_chain.cpp odds/live_chain_function.cpp"
  [sequences]="odds/arguments.cpp odds/live_chain_function.cpp odds/ceiling_function.cpp strategy/live_settings.cpp strategy/live_rounds.cpp strategy/scan.cpp strategy/targets.cpp strategy/analysis.cpp"
)

targets() {
  for file in fuzz/targets/*.py; do basename "$file" .py; done
}

is_target() {
  [ -f "fuzz/targets/$1.py" ]
}

install_clang() {
  # The profile runtime comes with the others; llvm-cov and llvm-profdata with llvm.
  if command -v clang++ >/dev/null 2>&1 && command -v llvm-cov >/dev/null 2>&1 \
      && command -v llvm-profdata >/dev/null 2>&1 \
      && [ -f "$(clang++ -print-file-name=libclang_rt.profile-x86_64.a)" ]; then
    return
  fi
  echo "installing clang, its runtime libraries and llvm (Debian packages)" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev llvm >/dev/null
}

set_up() {
  install_clang
  if [ "${QUINDLE_SKIP_SETUP:-0}" != 1 ] || [ ! -x .venv/bin/python ]; then
    bash scripts/setup.sh
  fi
  if ! .venv/bin/python -c "import importlib.metadata as m, sys; sys.exit(m.version('atheris') != '$ATHERIS_VERSION')" 2>/dev/null; then
    .venv/bin/python -m pip install -q --disable-pip-version-check "atheris==$ATHERIS_VERSION"
  fi
  configure "$build" -DQUINDLE_FUZZ=ON
  cmake --build "$build" >/dev/null
}

configure() {
  local folder="$1"; shift
  CC=clang CXX=clang++ cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUINDLE_WARNINGS_AS_ERRORS=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
    -DCMAKE_MAKE_PROGRAM="$PWD/.venv/bin/ninja" "$@" >/dev/null
}

fuzz_environment() {
  local atheris_dir
  atheris_dir="$(.venv/bin/python -c 'import atheris; print(atheris.path())')"
  # The fuzzer and the sanitizers' runtimes in one library, ahead of the interpreter.
  export LD_PRELOAD="$atheris_dir/asan_with_fuzzer.so"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:allocator_may_return_null=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Python's own allocations through malloc, so ASan sees the objects we touch.
  export PYTHONMALLOC=malloc
  export PYTHONPATH="$PWD/$build:$PWD/fuzz${PYTHONPATH:+:$PYTHONPATH}"
  export PYTHONDONTWRITEBYTECODE=1
  # libFuzzer ends the interpreter without its exit handlers, so a target's
  # temporary folder stays: in the ignored work folder, cleared of old runs.
  export TMPDIR="$work/tmp"
  mkdir -p "$TMPDIR"
  find "$TMPDIR" -mindepth 1 -maxdepth 1 -mmin +120 -exec rm -rf {} +
  # One core per fuzzer: OpenBLAS's threads spin against the others and make
  # a small solve a hundred times slower.
  export OPENBLAS_NUM_THREADS=1
}

# libFuzzer's options shared by every run of a target. Long inputs from the
# start: a target that draws its values one by one needs some bytes to reach
# the later draws at all.
FUZZ_OPTIONS=(-timeout=60 -rss_limit_mb=6144 -len_control=0 -print_final_stats=1)
# Inputs up to 4 kB (8 kB: a whole page with its snippet), or less where the
# bytes are drawn values rather than a file.
declare -A MAX_LEN=([live_host]=512 [analysis]=512 [odds]=256 [installer]=8192 [ceiling]=128
  [live_plans]=256 [search]=512 [sequences]=512)

max_len() {
  echo "-max_len=${MAX_LEN[$1]:-4096}"
}

# fuzz TARGET SECONDS: new inputs go to the ignored work folder, the
# repository's corpus is read only.
fuzz() {
  local target="$1" seconds="$2" log status=0
  mkdir -p "$work/$target" "$findings/$target" "$corpus/$target"
  log="$findings/$target/last-run.log"
  .venv/bin/python "fuzz/targets/$target.py" "$work/$target" "$corpus/$target" \
    "${FUZZ_OPTIONS[@]}" "$(max_len "$target")" -max_total_time="$seconds" \
    -artifact_prefix="$findings/$target/" \
    >"$log" 2>&1 || status=$?
  report "$target" "$log" "$status"
}

report() {
  local target="$1" log="$2" status="$3" unit
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  if [ "$status" = 0 ]; then
    echo "$target: no finding (${runs:-?} executions; log $log)"
    return 0
  fi
  unit="$(grep -o 'Test unit written to .*' "$log" | sed 's/Test unit written to //' | tail -1 || true)"
  tail -40 "$log" >&2
  echo "$target: FOUND something (exit $status); reproducing input: ${unit:-none written, see $log}"
  return 1
}

# replay TARGET FILE...: these inputs once each.
replay_files() {
  local target="$1" file files=(); shift
  for file in "$@"; do files+=("$(realpath "$file")"); done
  .venv/bin/python "fuzz/targets/$target.py" "${FUZZ_OPTIONS[@]}" "${files[@]}"
}

replay_corpus() {
  local target="$1" log status=0
  mkdir -p "$findings/$target" "$corpus/$target"
  log="$findings/$target/replay.log"
  .venv/bin/python "fuzz/targets/$target.py" "$corpus/$target" "${FUZZ_OPTIONS[@]}" \
    -runs=0 -artifact_prefix="$findings/$target/" >"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    report "$target" "$log" "$status"
    return 1
  fi
  echo "$target: corpus of $(ls "$corpus/$target" | wc -l) inputs replayed, no finding"
}

# The repository's corpus of TARGET, with the work folder's new inputs merged
# in and minimised (only inputs that add coverage stay).
merge_corpus() {
  local target="$1" merged="$work/$target.merged"
  rm -rf "$merged"
  mkdir -p "$merged" "$findings/$target"
  .venv/bin/python "fuzz/targets/$target.py" -merge=1 "$merged" "$corpus/$target" \
    "$work/$target" "${FUZZ_OPTIONS[@]}" "$(max_len "$target")" >"$findings/$target/merge.log" 2>&1
  # A merge that kept nothing of a corpus failed: the corpus stays as it was.
  if [ -z "$(ls -A "$merged")" ] && [ -n "$(ls -A "$corpus/$target")" ]; then
    echo "$target: the merge kept nothing, see $findings/$target/merge.log" >&2
    return 1
  fi
  rm -rf "$corpus/$target"
  mv "$merged" "$corpus/$target"
}

# Line coverage of each target's own C++ files, from its corpus run once on a
# build with clang's source-based coverage (no sanitizers, no fuzzer).
coverage() {
  configure "$coverage_build" -DQUINDLE_COVERAGE=ON
  cmake --build "$coverage_build" -j 4 >/dev/null
  local target profiles="$coverage_build/profiles"
  rm -rf "$profiles"
  mkdir -p "$profiles"
  for target in "$@"; do
    LLVM_PROFILE_FILE="$PWD/$profiles/$target-%p.profraw" \
      PYTHONPATH="$PWD/$coverage_build:$PWD/fuzz" QUINDLE_FUZZ_LEAK_EVERY=0 \
      .venv/bin/python "fuzz/targets/$target.py" --plain "$corpus/$target" >/dev/null
    llvm-profdata merge -sparse "$profiles/$target"-*.profraw -o "$profiles/$target.profdata"
    echo "== $target: lines of its C++ files reached by its corpus"
    # llvm-cov takes the first module as its binary, the others as -object;
    # of its columns only the file and its lines are kept.
    llvm-cov report "$coverage_build"/Quindle.*.so -object "$coverage_build"/Add_strategy_Quindle.*.so \
      -object "$coverage_build"/quindle_odds.*.so -instr-profile="$profiles/$target.profdata" \
      ${SOURCES[$target]} 2>/dev/null |
      awk 'BEGIN { printf "%-24s %8s %8s %8s\n", "file", "lines", "missed", "reached" }
           NR > 1 && NF >= 13 { printf "%-24s %8s %8s %8s\n", $1, $8, $9, $10 }'
  done
}

usage() {
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 1 ] || usage
case "$1" in
  --list)
    targets
    ;;
  --replay)
    seconds="${2:-20}"
    set_up
    fuzz_environment
    failed=0
    for target in $(targets); do replay_corpus "$target" || failed=1; done
    if [ "$seconds" != 0 ]; then
      for target in $(targets); do fuzz "$target" "$seconds" || failed=1; done
    fi
    exit "$failed"
    ;;
  --campaign)
    [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
    seconds=$(( $2 * 60 ))
    shift 2
    chosen=("$@")
    [ ${#chosen[@]} -gt 0 ] || mapfile -t chosen < <(targets)
    for target in "${chosen[@]}"; do
      is_target "$target" || { echo "no target $target; bash scripts/fuzz.sh --list" >&2; exit 2; }
    done
    set_up
    fuzz_environment
    failed=0
    pids=()
    mkdir -p "$findings"
    for target in "${chosen[@]}"; do
      fuzz "$target" "$seconds" > "$findings/$target.summary" 2>&1 &
      pids+=("$!")
      while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 5; done
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    for target in "${chosen[@]}"; do
      cat "$findings/$target.summary"
      merge_corpus "$target"
      echo "$target: corpus $(ls "$corpus/$target" | wc -l) inputs, $(du -sk --apparent-size "$corpus/$target" | cut -f1) kB"
    done
    (unset LD_PRELOAD PYTHONMALLOC; coverage "${chosen[@]}")
    exit "$failed"
    ;;
  --coverage)
    set_up
    coverage $(targets)
    ;;
  --merge)
    shift
    chosen=("$@")
    [ ${#chosen[@]} -gt 0 ] || mapfile -t chosen < <(targets)
    for target in "${chosen[@]}"; do
      is_target "$target" || { echo "no target $target; bash scripts/fuzz.sh --list" >&2; exit 2; }
    done
    set_up
    fuzz_environment
    # Only the targets a run left new inputs for: a merge also minimises the corpus.
    for target in "${chosen[@]}"; do
      [ -d "$work/$target" ] || continue
      merge_corpus "$target"
      echo "$target: corpus $(ls "$corpus/$target" | wc -l) inputs"
    done
    ;;
  -*)
    usage
    ;;
  *)
    is_target "$1" || { echo "no target $1; bash scripts/fuzz.sh --list" >&2; exit 2; }
    [ $# -ge 2 ] || usage
    target="$1"; shift
    set_up
    fuzz_environment
    if [[ "$1" =~ ^[0-9]+$ ]] && [ $# -eq 1 ]; then
      fuzz "$target" "$1"
    elif [ "$1" = --plain ]; then
      shift
      files=()
      for file in "$@"; do files+=("$(realpath "$file")"); done
      .venv/bin/python "fuzz/targets/$target.py" --plain "${files[@]}"
    else
      replay_files "$target" "$@"
    fi
    ;;
esac
