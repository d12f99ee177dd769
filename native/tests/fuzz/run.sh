#!/usr/bin/env bash
# Builds the pattern fuzzer with Debian's clang and runs it for SECONDS (default 900).
# Not part of `make test`; needs Debian's clang and libclang-rt-14-dev.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$here/../.."
out="${FUZZ_OUT:-$native/../build/fuzz}"
seconds="${1:-900}"
mkdir -p "$out/corpus" "$out/artifacts"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DPCRE2_CODE_UNIT_WIDTH=32 -I"$native/include" \
  "$here/pattern_fuzz.cpp" "$native"/src/text/*.cpp \
  $(pkg-config --cflags --libs libpcre2-32 libutf8proc) -o "$out/pattern_fuzz"
# Seeds: the flag byte, then a pattern of the shapes the regulation vocabulary uses.
i=0
while IFS= read -r seed; do
  printf '%s' "$seed" > "$out/corpus/seed-$i"
  i=$((i + 1))
done < "$here/seeds.txt"
"$out/pattern_fuzz" "$out/corpus" -artifact_prefix="$out/artifacts/" -max_total_time="$seconds" \
  -timeout=10 -rss_limit_mb=2048 -max_len=256 -print_final_stats=1
