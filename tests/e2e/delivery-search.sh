#!/usr/bin/env bash
# Searches for lost desktop events for as long as asked: random page and user
# actions against the real application, seed after seed, until a failure
# (whose seed, steps and error are printed; the whole log is kept) or the
# time is up.
#   tests/e2e/delivery-search.sh [minutes=30] [steps per seed=150] [first seed=random]
set -uo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-30}
steps=${2:-150}
seed=${3:-$((RANDOM * 32768 + RANDOM))}
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p test-output
log=test-output/delivery-search.log
deadline=$((SECONDS + minutes * 60))
runs=0
while ((SECONDS < deadline)); do
  if ! VELUNOR_DELIVERY_SEED=$seed VELUNOR_DELIVERY_SEEDS=1 VELUNOR_DELIVERY_STEPS=$steps \
      node --test --test-timeout=3600000 --test-force-exit --test-name-pattern='random' \
      tests/e2e/delivery.test.mjs >"$log" 2>&1; then
    grep -vE '^\s+at ' "$log" | grep -A12 '^not ok' | head -40
    echo "delivery search: seed $seed failed after $runs passing seeds (log: $log)"
    exit 1
  fi
  grep -E '^# seed [0-9]+:' "$log" | cut -c1-100
  runs=$((runs + 1))
  seed=$((seed + 1))
done
echo "delivery search: $runs seeds of $steps steps passed"
