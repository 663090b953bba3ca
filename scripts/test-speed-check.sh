#!/usr/bin/env bash
# Runs the whole test suite on a slow loaded machine and on an idle one, several times each, and reports every
# run: the tests read the program's events, not the machine's speed, so every run must be green. Each run is one
# plain ctest run, as `make test` makes it; a failed run is reported, never run again.
#
# A loaded run is the suite pinned to one core (taskset), with parallel jobs of its own and CPU burners pinned to
# the same core beside it; an idle run is the suite on the cores given (all of them by default) with nothing else
# of this script running.
#
#   scripts/test-speed-check.sh [options]
#     --build DIR          the build folder with the built tests (default: build; `make build` first)
#     --runs N             runs of each kind (default: 2)
#     --kinds "K ..."      which kinds, in that order: loaded, idle (default: "loaded idle")
#     --core C             the core of the loaded runs (default: 0)
#     --loaded-jobs J      tests at once in a loaded run (default: 2)
#     --burners B          CPU burners beside a loaded run (default: 1)
#     --idle-jobs J        tests at once in an idle run (default: the number of cores)
#     --idle-cores LIST    the cores of an idle run, as taskset takes them (default: every core)
#     --filter REGEX       only the ctest tests matching REGEX (ctest -R), e.g. to check one program
#
# The log of each run is kept in DIR/speed-check/; the exit status is 1 when any run failed.
set -uo pipefail

build=build
runs=2
kinds="loaded idle"
core=0
loaded_jobs=2
burners=1
idle_jobs=$(nproc)
idle_cores=""
filter=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --loaded-jobs) loaded_jobs=$2; shift 2 ;;
    --burners) burners=$2; shift 2 ;;
    --idle-jobs) idle_jobs=$2; shift 2 ;;
    --idle-cores) idle_cores=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [[ ! -f "$build/CTestTestfile.cmake" ]]; then
  echo "no tests in $build: build them first (make build)" >&2
  exit 2
fi
command -v taskset >/dev/null || { echo "taskset is missing (package util-linux)" >&2; exit 2; }
logs="$build/speed-check"
mkdir -p "$logs"

burner_pids=()
stop_burners() {
  for pid in "${burner_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${burner_pids[@]}"; do wait "$pid" 2>/dev/null; done
  burner_pids=()
}
trap stop_burners EXIT
trap 'stop_burners; exit 130' INT TERM

# One run: its kind and number; prints its line of the report and returns ctest's status.
run_once() {
  local kind=$1 n=$2 log pin jobs where
  log="$(cd "$logs" && pwd)/$kind-$n.log"
  if [[ $kind == loaded ]]; then
    pin=(taskset -c "$core")
    jobs=$loaded_jobs
    where="core $core, $burners burner(s)"
    for ((i = 0; i < burners; i++)); do
      taskset -c "$core" bash -c 'while :; do :; done' &
      burner_pids+=($!)
    done
  else
    pin=()
    [[ -n $idle_cores ]] && pin=(taskset -c "$idle_cores")
    jobs=$idle_jobs
    where="cores ${idle_cores:-all}"
  fi
  local args=(--output-on-failure -j "$jobs" --timeout 600)
  [[ -n $filter ]] && args+=(-R "$filter")
  local began=$SECONDS status
  (cd "$build" && QT_QPA_PLATFORM=offscreen "${pin[@]}" ctest "${args[@]}") >"$log" 2>&1
  status=$?
  local took=$((SECONDS - began))
  stop_burners
  local summary failed
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //' |
           tr '\n' ';')
  printf '%-6s run %d  %-28s -j%-2s %5d s  %s%s\n' "$kind" "$n" "($where)" "$jobs" "$took" \
    "${summary:-no summary (see $log)}" "${failed:+  FAILED: $failed}"
  return $status
}

echo "Test suite on $(nproc) cores, load before the runs: $(cut -d' ' -f1-3 /proc/loadavg); logs in $logs"
overall=0
for kind in $kinds; do
  case "$kind" in loaded|idle) ;; *) echo "unknown kind: $kind" >&2; exit 2 ;; esac
  for ((n = 1; n <= runs; n++)); do
    run_once "$kind" "$n" || overall=1
  done
done
exit $overall
