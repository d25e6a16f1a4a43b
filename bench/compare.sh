#!/usr/bin/env bash
# Times the kelmtok process against cp of the same files, side by side in one
# run, and prints the ratios with the targets they are held to:
#   the largest shared listing: kelmtok at most 1.5 times cp (median wall time)
#   every shared listing, one process each in one loop: at most 1.3 times the
#     same loop of cp
#   peak resident memory on the largest listing: at most 4 MiB
# and what the temporary file and its rename cost: kelmtok writing into a
# folder against kelmtok writing straight to /dev/null.
# Needs bash 5 and GNU time (Debian: time); works in /dev/shm where there is
# one. In-process throughput: build-bench/bench/conversion_bench.
# Usage: [KELMTOK_BENCH_PREBUILT=1] bench/compare.sh [build folder, default build-bench]
# (KELMTOK_BENCH_PREBUILT=1: the folder is built already; it is not
# configured or built again.)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
build=${1:-build-bench}
listings=../shared/listings
if ! ls "$listings"/*.bas > /dev/null 2>&1; then
  echo "no shared listings beside the source tree ($listings): nothing to measure"
  exit 0
fi
listings=$(realpath "$listings")
bench_need_gnu_time

bench_build "$build" kelmtok
kelmtok=$(bench_program "$build" kelmtok)

bench_scratch
mkdir all
cp "$listings"/*.bas all/
# (sed reads to the end: head would stop the pipe early, and pipefail fail it.)
cp "$(find "$listings" -maxdepth 1 -name '*.bas' -printf '%s %p\n' | sort -rn | sed -n '1s/^[0-9]* //p')" largest.bas

convert_largest() { "$kelmtok" largest.bas largest.vz; }
copy_largest() { cp largest.bas largest.copy; }
convert_largest_to_null() { "$kelmtok" largest.bas /dev/null; }
# Each shared listing converted (or copied) by a process of its own.
convert_all() {
  local f
  for f in all/*.bas; do "$kelmtok" "$f" "${f%.bas}.vz"; done
}
copy_all() {
  local f
  for f in all/*.bas; do cp "$f" "${f%.bas}.copy"; done
}

echo "kelmtok against cp, median wall time of each, side by side"
# The first three rounds warm the caches and are not counted.
bench_turns 3 300 convert_largest copy_largest convert_largest_to_null
k=$(bench_median "${bench_wall[1]}")
c=$(bench_median "${bench_wall[2]}")
direct=$(bench_median "${bench_wall[3]}")
r=$(bench_ratio "$k" "$c")
echo "  largest shared listing ($(stat -c %s largest.bas) bytes): $r x cp (target <= 1.5: $(bench_verdict "$r" 0 1.5))"
echo "  temporary file and rename: $(awk -v a="$k" -v b="$direct" 'BEGIN { printf "%.0f", (a - b) * 1e6 }') us a run" \
  "($(bench_ratio "$k" "$direct") x writing straight to /dev/null)"
bench_turns 3 15 convert_all copy_all
r=$(bench_ratio "$(bench_median "${bench_wall[1]}")" "$(bench_median "${bench_wall[2]}")")
echo "  all $(find all -name '*.bas' | wc -l) shared listings, a process each: $r x cp (target <= 1.3: $(bench_verdict "$r" 0 1.3))"

kib=$(bench_peak_kib "$kelmtok" largest.bas out.vz)
echo "  peak resident memory on the largest listing: $kib KiB (target <= 4096: $(bench_verdict "$kib" 0 4096))"
