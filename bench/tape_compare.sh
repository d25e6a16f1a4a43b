#!/usr/bin/env bash
# Times kelmtape as a user runs it, and prints the figures with their targets:
#   load of a generated 60-minute 44.1 kHz WAV: at most twice the time of a
#   bare libsndfile read of the same file into floats (tape_read), timed in
#   the same run; peak resident memory at most 16 MiB;
#   save of a 32 KiB machine-code image (7 minutes of audio): at least
#   1000 x real time.
# Needs GNU time (Debian: time) and Google Benchmark; builds into build-bench/
# and works in /dev/shm where there is one, so that the disk does not blur
# the times.
# With KELMTAPE_EXE set to a Windows build's kelmtape.exe, it also times that
# load under Wine (wine64, in a Wine prefix of its own) against the Linux
# one, on the same file.
# Usage: [KELMTAPE_EXE=build-win/kelmtape.exe] bench/tape_compare.sh [build folder, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
kelmtape_exe=""
if [ -n "${KELMTAPE_EXE:-}" ]; then
  kelmtape_exe=$(realpath "$KELMTAPE_EXE")
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMTOK_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel 4 > /dev/null
kelmtape=$(realpath "$build/kelmtape")
make_tape=$(realpath "$build/bench/make_tape")
tape_read=$(realpath "$build/bench/tape_read")

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  work=$(mktemp -d -p /dev/shm)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
cd "$work"
if [ -n "$kelmtape_exe" ]; then
  export WINEPREFIX=$work/wine WINEDEBUG=-all
  mkdir "$WINEPREFIX"
  trap 'wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
  wineserver -p
  wine cmd /c exit < /dev/null > /dev/null 2>&1
fi

verdict() {  # value, low, high
  awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { print (v >= lo && v <= hi) ? "met" : "MISSED" }'
}

# The seconds of audio in a 16-bit mono WAV from make_tape or kelmtape save.
audio_seconds() {
  awk -v size="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", (size - 44) / 2 / 44100 }'
}

"$make_tape" 60 hour.wav
mkdir out
# Warm the file into the page cache. Each command is timed here, to the
# microsecond, the same way as the bare read (GNU time's own figure keeps
# only hundredths, cut off, not rounded); GNU time gives the memory.
cat hour.wav > /dev/null
# The best of five runs of the command given: load RECORDING; peak gets
# the largest resident memory of a further run under GNU time.
best_of_five() {
  local start wall
  best=""
  for run in 1 2 3 4 5; do
    rm -f out/*
    start=$EPOCHREALTIME
    "$@" > /dev/null
    wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
    fi
  done
}
best_load() {
  best_of_five "$@" load hour.wav -d out
  rm -f out/*
  peak=$(/usr/bin/time -f "%M" "$@" load hour.wav -d out 2>&1 > /dev/null | tail -n 1)
  files=$(ls out | wc -l)
}
best_load "$kelmtape"
linux_best=$best
linux_files=$files
best_of_five "$tape_read" hour.wav
read_best=$best
seconds=$(audio_seconds hour.wav)
ratio=$(awk -v s="$seconds" -v t="$linux_best" 'BEGIN { printf "%.0f", s / t }')
against=$(awk -v l="$linux_best" -v r="$read_best" 'BEGIN { printf "%.2f", l / r }')
echo "load of $seconds s of audio ($linux_files files): $linux_best s, $ratio x real time"
echo "  a bare read of it into floats: $read_best s; load takes $against times as long (target <= 2: $(verdict "$against" 0 2))"
echo "  peak resident memory: $peak KiB (target <= 16384: $(verdict "$peak" 0 16384))"
if [ -n "$kelmtape_exe" ]; then
  # Wine's own loader: the wine wrapper warns of a missing wine32 at each start.
  best_load "$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)" \
    "$kelmtape_exe"
  echo "  kelmtape.exe under Wine: $best s ($files files), $(awk -v w="$best" -v l="$linux_best" 'BEGIN { printf "%.2f", w / l }') x the Linux build's time"
fi

# A machine-code image of 32 KiB less a byte at 0x8000, up to 0xFFFF.
{
  printf 'VZF0BIG\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xF1\x00\x80'
  head -c 32767 /dev/urandom
} > big.vz
best=""
for run in 1 2 3 4 5; do
  start=$EPOCHREALTIME
  "$kelmtape" save big.vz big.wav
  wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
  if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
    best=$wall
  fi
done
seconds=$(audio_seconds big.wav)
ratio=$(awk -v s="$seconds" -v t="$best" 'BEGIN { printf "%.0f", s / t }')
echo "save of $seconds s of audio: $best s, $ratio x real time (target >= 1000: $(verdict "$ratio" 1000 1e12))"
