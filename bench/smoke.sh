#!/usr/bin/env bash
# Runs every benchmark once with tiny counts, so that a benchmark that can no
# longer run, or reports missing or out-of-order results, is noticed. Times
# are printed by the benchmarks and never judged here.
#
#   bench/smoke.sh        binaries from VELUNOR_BIN_DIR (default build/bin)
set -uo pipefail
cd "$(dirname "$0")/.."
bin_dir=${VELUNOR_BIN_DIR:-$PWD/build/bin}
export VELUNOR_BIN_DIR=$bin_dir

passed=0
failed=0
# Runs one benchmark; it passes when it ends with 0 and printed a line
# matching the expected summary.
bench() {
  local name=$1 summary=$2
  shift 2
  local log
  log=$(mktemp)
  if timeout 300 "$@" >"$log" 2>&1 && grep -qE "$summary" "$log"; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "not ok - $name"
    tail -n 15 "$log" | sed 's/^/   | /'
    failed=$((failed + 1))
  fi
  rm -f "$log"
}

bench url 'BM_IsAllowedUrl' node bench/url/compare.mjs "$bin_dir/url_bench" --rounds 1
bench startup 'app / two-view floor' node bench/startup/run.mjs --runs 1 --warmup 0 --idle-ms 200 \
  --slow-ms 500
bench roundtrip 'invoke median' bench/roundtrip/run.sh --calls 40 --warmup 10 --blocks 2
bench handover 'hand-over' node bench/handover/run.mjs --runs 3 --warmup 0
bench bridge 'events per second|events/s' xvfb-run -a -s '-screen 0 1920x1200x24' \
  "$bin_dir/bridge_bench" --events 2000 --rounds 1 --warmup 0 --from both
bench notify 'ringing call to card on screen' node bench/notify/run.mjs --runs 3 --warmup 0
bench soak 'soak: [0-9]+ events sent' node bench/soak/run.mjs --minutes 2
if [ -f bench/popout/run.mjs ]; then
  bench popout 'desktop_open_window to page loaded' node bench/popout/run.mjs --runs 2 --starts 1
fi

echo "# pass $passed"
echo "# fail $failed"
[ "$failed" -eq 0 ]
