#!/usr/bin/env bash
# Times kelmtape as a user runs it, and prints the figures with their targets.
# load of a generated 60-minute 44.1 kHz WAV, against a bare libsndfile read
# of the same file into floats (tape_read), the two timed in turns in the
# same run:
#   on two cores (taskset -c 0,1): at most 3.5 times the read's wall time;
#   CPU time (user and system, all threads): at most 4.0 times the read's,
#     both run as a user runs them, on every core the process may use, with
#     every reading on (the half-cycle one and the whole-cycle ones on the
#     raw sign); KELMTOK_READINGS=halves or =whole in the environment runs
#     one kind alone, for measuring what each costs;
#   peak resident memory at most 16 MiB;
# and, without targets, load's wall time on every core and pinned to one
# (taskset -c 0). save of a 32 KiB machine-code image (7 minutes of audio):
# at least 1000 x real time.
# Each figure is the best of five runs, timed to the microsecond (CPU time:
# to the millisecond, as bash gives it).
# Needs bash 5, GNU time (Debian: time) and Google Benchmark; works in
# /dev/shm where there is one.
# With KELMTAPE_EXE set to a Windows build's kelmtape.exe, it also times that
# load under Wine (wine64, in a Wine prefix of its own) against the Linux
# one, on the same file.
# Usage: [KELMTAPE_EXE=build-win/kelmtape.exe] [KELMTOK_BENCH_PREBUILT=1] bench/tape_compare.sh [build folder, default build-bench]
# (KELMTOK_BENCH_PREBUILT=1: the folder is built already; it is not
# configured or built again.)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
build=${1:-build-bench}
kelmtape_exe=""
if [ -n "${KELMTAPE_EXE:-}" ]; then
  kelmtape_exe=$(realpath "$KELMTAPE_EXE")
fi
bench_need_gnu_time

bench_build "$build" kelmtape make_tape tape_read
kelmtape=$(bench_program "$build" kelmtape)
make_tape=$(bench_program "$build" bench/make_tape)
tape_read=$(bench_program "$build" bench/tape_read)

bench_scratch
if [ -n "$kelmtape_exe" ]; then
  export WINEPREFIX=$bench_work/wine WINEDEBUG=-all
  mkdir "$WINEPREFIX"
  stop_wine() { wineserver -k 2> /dev/null || true; }
  bench_at_exit+=(stop_wine)
  wineserver -p
  wine cmd /c exit < /dev/null > /dev/null 2>&1
fi

# Whether taskset can give the process the cores listed (such as 0,1): all
# of them, on this machine and within the cores it may use.
can_pin() {
  command -v taskset > /dev/null &&
    [ "$(taskset -c "$1" sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status 2> /dev/null)" = "$2" ]
}

# The seconds of audio in a 16-bit mono WAV from make_tape or kelmtape save.
audio_seconds() {
  awk -v size="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", (size - 44) / 2 / 44100 }'
}

"$make_tape" 60 hour.wav
mkdir out
# Warm the file into the page cache.
cat hour.wav > /dev/null

clear_out() { rm -f out/*; }
bench_before_each=clear_out
read_all() { "$tape_read" hour.wav; }
load_all() { "$kelmtape" load hour.wav -d out; }
read_two() { taskset -c 0,1 "$tape_read" hour.wav; }
load_two() { taskset -c 0,1 "$kelmtape" load hour.wav -d out; }
load_one() { taskset -c 0 "$kelmtape" load hour.wav -d out; }
commands=(read_all load_all)
if can_pin 0,1 0-1; then
  commands+=(read_two load_two)
fi
if can_pin 0 0; then
  commands+=(load_one)
fi
# The least CPU time of a list, to the millisecond, as bash measures it.
best_cpu() { printf '%.3f' "$(bench_best "$1")"; }
# One round first, not counted, so that every command starts warm.
bench_turns 1 5 "${commands[@]}"
read_wall=$(bench_best "${bench_wall[1]}")
read_cpu=$(best_cpu "${bench_cpu[1]}")
load_wall=$(bench_best "${bench_wall[2]}")
load_cpu=$(best_cpu "${bench_cpu[2]}")
clear_out
peak=$(bench_peak_kib "$kelmtape" load hour.wav -d out)
files=$(find out -type f | wc -l)
seconds=$(audio_seconds hour.wav)

echo "load of $seconds s of audio ($files files), against a bare read of it into floats:"
if can_pin 0,1 0-1; then
  two_read=$(bench_best "${bench_wall[3]}")
  two_load=$(bench_best "${bench_wall[4]}")
  r=$(bench_ratio "$two_load" "$two_read")
  echo "  on two cores (taskset -c 0,1): $two_load s against $two_read s, $r x the read (target <= 3.5: $(bench_verdict "$r" 0 3.5))"
else
  if command -v taskset > /dev/null; then
    why="taskset cannot give this process cores 0 and 1 (it may use: $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status))"
  else
    why="there is no taskset (Debian: util-linux)"
  fi
  echo "  on two cores: not measured, as $why"
fi
r=$(bench_ratio "$load_cpu" "$read_cpu")
echo "  CPU time, user and system: $load_cpu s against $read_cpu s, $r x the read's (target <= 4.0: $(bench_verdict "$r" 0 4.0))"
echo "  peak resident memory: $peak KiB (target <= 16384: $(bench_verdict "$peak" 0 16384))"
echo "  on all $(nproc) cores the process may use: $load_wall s against $read_wall s," \
  "$(bench_ratio "$load_wall" "$read_wall") x the read; $(awk -v s="$seconds" -v t="$load_wall" 'BEGIN { printf "%.0f", s / t }') x real time"
if can_pin 0 0; then
  one_wall=$(bench_best "${bench_wall[-1]}")
  one_cpu=$(best_cpu "${bench_cpu[-1]}")
  echo "  pinned to one core (taskset -c 0): $one_wall s; CPU time $one_cpu s, $(bench_ratio "$one_cpu" "$read_cpu") x the read's"
fi

if [ -n "$kelmtape_exe" ]; then
  # Wine's own loader: the wine wrapper warns of a missing wine32 at each start.
  wine=$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)
  load_windows() { "$wine" "$kelmtape_exe" load hour.wav -d out; }
  bench_turns 0 5 load_windows
  windows_wall=$(bench_best "${bench_wall[1]}")
  echo "  kelmtape.exe under Wine: $windows_wall s ($(find out -type f | wc -l) files)," \
    "$(bench_ratio "$windows_wall" "$load_wall") x the Linux build's time on all cores"
fi

# A machine-code image of 32 KiB less a byte at 0x8000, up to 0xFFFF.
{
  printf 'VZF0BIG\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xF1\x00\x80'
  head -c 32767 /dev/urandom
} > big.vz
save_big() { "$kelmtape" save big.vz big.wav; }
bench_before_each=:
bench_turns 0 5 save_big
best=$(bench_best "${bench_wall[1]}")
seconds=$(audio_seconds big.wav)
ratio=$(awk -v s="$seconds" -v t="$best" 'BEGIN { printf "%.0f", s / t }')
echo "save of $seconds s of audio: $best s, $ratio x real time (target >= 1000: $(bench_verdict "$ratio" 1000 1e12))"
