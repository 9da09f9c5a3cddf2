#!/usr/bin/env bash
# Searches for lost desktop events for as long as asked: random page and user
# actions against the real application, seed after seed, until a failure
# (which prints its seed and steps) or the time is up.
#   tests/e2e/delivery-search.sh [minutes=30] [steps per seed=150] [first seed=random]
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-30}
steps=${2:-150}
seed=${3:-$((RANDOM * 32768 + RANDOM))}
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
deadline=$((SECONDS + minutes * 60))
runs=0
while ((SECONDS < deadline)); do
  VELUNOR_DELIVERY_SEED=$seed VELUNOR_DELIVERY_SEEDS=1 VELUNOR_DELIVERY_STEPS=$steps \
    node --test --test-timeout=3600000 --test-force-exit --test-name-pattern='random' \
    tests/e2e/delivery.test.mjs | grep -E '^# (seed|delivery search)|not ok|seed [0-9]+, steps' || true
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "delivery search: seed $seed failed after $runs passing seeds"
    exit 1
  fi
  runs=$((runs + 1))
  seed=$((seed + 1))
done
echo "delivery search: $runs seeds of $steps steps passed"
