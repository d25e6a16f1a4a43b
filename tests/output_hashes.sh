#!/usr/bin/env bash
# Hashes everything the commands make of the project's inputs, so that two
# builds can be compared byte for byte (before and after a change that is to
# keep every output as it was):
#   every listing (tests/fixtures, fuzz/seeds and the shared listings where
#   they stand beside the tree): kelmtok's image and message, kelmlist's
#   listing of that image, kelmtape save's WAV of it, and kelmlist's answer
#   to the file itself taken as an image;
#   every row of the distortion table: what the decoder finds in each of its
#   recordings (tests/output_hashes), and kelmtape load's report and files
#   for the row's first recording;
#   the benchmark's hour (bench/make_tape): kelmtape load's report and files.
# BUILD must hold kelmtok, kelmlist, kelmtape, tests/output_hashes and
# bench/make_tape (configure it with -DKELMTOK_BENCH=ON).
# Usage: tests/output_hashes.sh BUILD > hashes.txt; diff two such files.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: output_hashes.sh BUILD}" && pwd)
for tool in kelmtok kelmlist kelmtape tests/output_hashes bench/make_tape; do
  test -x "$build/$tool" || { echo "output_hashes.sh: no $build/$tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

digest() { sha256sum | cut -c1-64; }
# The report and the files of a load, under one name.
load_digest() {  # recording, folder
  mkdir -p "$2"
  local status=0
  "$build/kelmtape" load "$1" -d "$2" > "$2.out" 2> "$2.err" || status=$?
  echo "status $status"
  cat "$2.out" "$2.err"
  (cd "$2" && find . -type f | LC_ALL=C sort | xargs -r sha256sum)
}

mkdir in
for listing in "$tree"/tests/fixtures/*.bas "$tree"/fuzz/seeds/* "$tree"/../shared/listings/*.bas; do
  [ -f "$listing" ] || continue
  name=in/$(basename "$listing")
  cp "$listing" "$name"
  status=0
  "$build/kelmtok" "$name" out.vz 2> err.txt || status=$?
  echo "kelmtok $name: $status $(digest < err.txt) $( [ -f out.vz ] && digest < out.vz)"
  if [ -f out.vz ]; then
    status=0
    "$build/kelmlist" out.vz out.bas 2> err.txt || status=$?
    echo "kelmlist of $name: $status $(digest < err.txt) $( [ -f out.bas ] && digest < out.bas)"
    status=0
    "$build/kelmtape" save out.vz out.wav 2> err.txt || status=$?
    echo "kelmtape save of $name: $status $(digest < err.txt) $( [ -f out.wav ] && digest < out.wav)"
  fi
  status=0
  "$build/kelmlist" "$name" as_image.bas 2> err.txt || status=$?
  echo "kelmlist $name: $status $(digest < err.txt) $( [ -f as_image.bas ] && digest < as_image.bas)"
  rm -f out.vz out.bas out.wav as_image.bas err.txt
done

rows=$("$build/tests/output_hashes" --rows)
mkdir rows
seq 0 $((rows - 1)) | xargs -P "$(nproc)" -I{} sh -c \
  "'$build/tests/output_hashes' {} rows/{}.wav > rows/{}.txt"
for row in $(seq 0 $((rows - 1))); do
  echo "decoder, row $row: $(digest < "rows/$row.txt") ($(wc -l < "rows/$row.txt") recordings)"
  if [ -f "rows/$row.wav" ]; then
    echo "kelmtape load, row $row: $(load_digest "rows/$row.wav" "rows/found$row" | digest)"
  fi
done

"$build/bench/make_tape" 60 hour.wav
echo "kelmtape load, the hour: $(load_digest hour.wav hour | digest)"
