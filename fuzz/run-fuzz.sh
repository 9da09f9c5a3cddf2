#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time. Usage: fuzz/run-fuzz.sh [seconds-per-target, default 20]
# Exits non-zero on any crash, leak, timeout or sanitizer report.
set -eu

seconds="${1:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
source="${VELUNOR_SOURCE_DIR:-$root}"  # another top-level project, e.g. for a partial checkout
build="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$source" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DVELUNOR_BUILD_FUZZ=ON -DVELUNOR_BUILD_QT=OFF -DVELUNOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 1 --target url_parser_fuzzer url_pattern_fuzzer

seed() {  # seed <dir> <line>...
  dir="$1"
  shift
  mkdir -p "$dir"
  n=0
  for line in "$@"; do
    n=$((n + 1))
    printf '%b' "$line" >"$dir/seed-$n"
  done
}

seed "$build/corpus/parser" \
  'https://portaal.velunor.nl/dashboard?x=1#top' 'http://0x7f.1:8080/a/../b' \
  'https://user:pw@[::ffff:1.2.3.4]/' 'http://b\xc3\xbccher.de/' 'file:///C|/x' \
  'sc://h/p?q#f' 'mailto:a@b' 'http://a/b/c\n../d' 'sc:opaque\n#frag' '\\\\\\\\x\\\\y'
seed "$build/corpus/pattern" \
  'https://portaal.velunor.nl/*\nhttps://portaal.velunor.nl/x' \
  'http://localhost:*/*\nhttp://localhost:3000/' '/books/:id?\n/books' \
  'https://*.e.example/:a+/{x}?\nhttps://a.e.example/a/b' 'https://e.example/(\\\\d+)' \
  'mailto\\\\:*\nmailto:x'

status=0
for target in url_parser_fuzzer url_pattern_fuzzer; do
  name="${target%_fuzzer}"
  corpus="$build/corpus/${name#url_}"
  mkdir -p "$build/artifacts"
  echo "== $target for ${seconds}s"
  if ! "$build/bin/$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    2>"$build/$target.log"; then
    echo "!! $target failed; see $build/$target.log and $build/artifacts/"
    tail -n 30 "$build/$target.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$build/$target.log" || true
  fi
done
exit "$status"
