#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time, starting from its seeds in fuzz/corpus/<name>/ (copied, since
# libFuzzer adds what it finds to its corpus folder). Prints per target how
# many inputs it ran in how many seconds.
# Usage: fuzz/run-fuzz.sh [seconds per URL parser, default 20] [seconds per file reader, default 10]
# Exits non-zero on any crash, leak, timeout or sanitizer report.
set -eu

url_seconds="${1:-20}"
file_seconds="${2:-10}"
root="$(cd "$(dirname "$0")/.." && pwd)"
source="${VELUNOR_SOURCE_DIR:-$root}"  # another top-level project, e.g. for a partial checkout
build="$root/build-fuzz"
# -O1 with line tables only: a third of the compile time of -O2 -g, as many
# runs a second, and stack traces that still name the line.
flags="-O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
flags="$flags -fno-omit-frame-pointer"

url_targets="url_parser_fuzzer url_pattern_fuzzer"
file_targets="hand_over_fuzzer update_manifest_fuzzer minisign_fuzzer popouts_file_fuzzer
  permission_answers_fuzzer window_state_fuzzer"

cmake -S "$source" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DVELUNOR_BUILD_FUZZ=ON -DVELUNOR_BUILD_QT=OFF -DVELUNOR_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086 # the lists are words
cmake --build "$build" -j "$(nproc)" --target $url_targets $file_targets

status=0
run() {  # run <target> <seconds>
  target="$1"
  name="${target%_fuzzer}"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/artifacts"
  cp "$root/fuzz/corpus/$name/"* "$corpus/"
  log="$build/$target.log"
  echo "== $target for ${2}s"
  if ! "$build/bin/$target" "$corpus" -max_total_time="$2" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    2>"$log"; then
    echo "!! $target failed; see $log and $build/artifacts/"
    tail -n 30 "$log"
    status=1
  else
    # libFuzzer's closing line: "Done N runs in S second(s)".
    sed -nE "s/^Done ([0-9]+) runs in ([0-9]+) second.*/$target: \1 runs in \2 s/p" "$log"
  fi
}
for target in $url_targets; do run "$target" "$url_seconds"; done
for target in $file_targets; do run "$target" "$file_seconds"; done
exit "$status"
