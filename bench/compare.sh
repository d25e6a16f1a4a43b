#!/usr/bin/env bash
# Times the kelmtok process against cp of the same file, side by side in one
# run, and prints the ratios with the targets they are held to:
#   the largest shared listing: kelmtok at most 1.5 times cp (median wall time)
#   a generated 64 MiB listing: at most 8 times cp
#   64 MiB takes 7 to 9 times as long as 8 MiB
#   peak resident memory at most 4 MiB whatever the input size
# Needs bash 5, GNU time (Debian: time) and Google Benchmark. The work is
# done in memory (/dev/shm) where there is one, so that the disk's write-back
# does not blur the times.
# Usage: bench/compare.sh [build folder, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMTOK_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel 4 > /dev/null
kelmtok=$(realpath "$build/kelmtok")

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  work=$(mktemp -d -p /dev/shm)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
largest=$(ls -S ../shared/listings/*.bas 2> /dev/null | head -n 1 || true)
if [ -n "$largest" ]; then
  cp "$largest" "$work/largest.bas"
fi
"$build/bench/make_listing" 8 > "$work/8m.bas"
"$build/bench/make_listing" 64 > "$work/64m.bas"
cd "$work"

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
if [ -f largest.bas ]; then
  read -r -d '' k c < <(medians 300 "$kelmtok largest.bas largest.vz" "cp largest.bas largest.copy") || true
  r=$(ratio "$k" "$c")
  echo "  largest shared listing ($(stat -c %s largest.bas) bytes): $r x cp (target <= 1.5: $(verdict "$r" 0 1.5))"
else
  echo "  largest shared listing: skipped, no ../shared/listings beside the source tree"
fi
read -r -d '' k64 c64 k8 < <(medians 15 "$kelmtok 64m.bas 64m.vz" "cp 64m.bas 64m.copy" "$kelmtok 8m.bas 8m.vz") || true
r=$(ratio "$k64" "$c64")
echo "  generated 64 MiB listing: $r x cp (target <= 8: $(verdict "$r" 0 8))"
r=$(ratio "$k64" "$k8")
echo "  64 MiB against 8 MiB: $r x (target 7 to 9: $(verdict "$r" 7 9))"

peak=0
for input in largest.bas 8m.bas 64m.bas; do
  [ -f "$input" ] || continue
  kib=$(/usr/bin/time -f %M "$kelmtok" "$input" out.vz 2>&1 > /dev/null)
  echo "  peak resident memory on $input: $kib KiB"
  [ "$kib" -gt "$peak" ] && peak=$kib
done
echo "  largest peak: $peak KiB (target <= 4096: $(verdict "$peak" 0 4096))"
