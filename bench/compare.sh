#!/usr/bin/env bash
# Times the kelmtok process against cp of the same files, side by side in one
# run, and prints the ratios with the targets they are held to:
#   the largest shared listing: kelmtok at most 1.5 times cp (median wall time)
#   every shared listing, one process each in one loop: at most 1.3 times the
#     same loop of cp
#   peak resident memory on the largest listing: at most 4 MiB
# and what the temporary file and its rename cost: kelmtok writing into a
# folder against kelmtok writing straight to /dev/null.
# Needs bash 5 and GNU time (Debian: time). The work is done in memory
# (/dev/shm) where there is one, so that the disk's write-back does not blur
# the times. In-process throughput: build-bench/bench/conversion_bench.
# Usage: bench/compare.sh [build folder, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
listings=../shared/listings
if ! ls "$listings"/*.bas > /dev/null 2>&1; then
  echo "no shared listings beside the source tree ($listings): nothing to measure"
  exit 0
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMTOK_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel 4 --target kelmtok > /dev/null
kelmtok=$(realpath "$build/kelmtok")

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  work=$(mktemp -d -p /dev/shm)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
mkdir "$work/all"
cp "$listings"/*.bas "$work/all/"
cp "$(ls -S "$listings"/*.bas | head -n 1)" "$work/largest.bas"
cd "$work"

# Each shared listing converted (or copied) by a process of its own.
convert_all() {
  local f
  for f in all/*.bas; do "$kelmtok" "$f" "${f%.bas}.vz"; done
}
copy_all() {
  local f
  for f in all/*.bas; do cp "$f" "${f%.bas}.copy"; done
}

# The median wall time in seconds of each command, in order. The commands
# take turns, round after round, so that a slow spell of the machine falls on
# all of them alike.
medians() {
  local rounds=$1
  shift
  local count=$#
  local -a times=()
  local round i start
  for ((round = 0; round < rounds + 3; round++)); do
    for ((i = 1; i <= count; i++)); do
      start=$EPOCHREALTIME
      ${!i} > /dev/null
      # The first three rounds warm the caches and are not counted.
      ((round < 3)) || times+=("$i $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")
    done
  done
  for ((i = 1; i <= count; i++)); do
    printf '%s\n' "${times[@]}" | awk -v i="$i" '$1 == i { print $2 }' | sort -g |
      awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
  done
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

verdict() {  # value, low, high
  awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { print (v >= lo && v <= hi) ? "met" : "MISSED" }'
}

echo "kelmtok against cp, median wall time of each, side by side"
read -r -d '' k c direct < <(medians 300 "$kelmtok largest.bas largest.vz" \
  "cp largest.bas largest.copy" "$kelmtok largest.bas /dev/null") || true
r=$(ratio "$k" "$c")
echo "  largest shared listing ($(stat -c %s largest.bas) bytes): $r x cp (target <= 1.5: $(verdict "$r" 0 1.5))"
echo "  temporary file and rename: $(awk -v a="$k" -v b="$direct" 'BEGIN { printf "%.0f", (a - b) * 1e6 }') us a run" \
  "($(ratio "$k" "$direct") x writing straight to /dev/null)"
read -r -d '' ka ca < <(medians 15 convert_all copy_all) || true
r=$(ratio "$ka" "$ca")
echo "  all $(ls all/*.bas | wc -l) shared listings, a process each: $r x cp (target <= 1.3: $(verdict "$r" 0 1.3))"

kib=$(/usr/bin/time -f %M "$kelmtok" largest.bas out.vz 2>&1 > /dev/null)
echo "  peak resident memory on the largest listing: $kib KiB (target <= 4096: $(verdict "$kib" 0 4096))"
