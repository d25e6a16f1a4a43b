# shellcheck shell=bash
# Sourced by the benchmark scripts beside it (compare.sh, tape_compare.sh):
# the build, the scratch folder, the timing and the verdicts they share.
# Expects to be sourced from the top of the source tree, under bash 5
# (EPOCHREALTIME) with set -euo pipefail.

# bench_build FOLDER TARGET...: configures FOLDER for a release build with
# the benchmarks and builds the targets named. With KELMTOK_BENCH_PREBUILT=1
# the folder is taken as it is, already built (by hand, or with other
# options), and left alone.
bench_build() {
  local build=$1 target
  shift
  if [ "${KELMTOK_BENCH_PREBUILT:-0}" = 1 ]; then
    if [ ! -d "$build" ]; then
      echo "KELMTOK_BENCH_PREBUILT=1, but there is no build folder $build" >&2
      exit 1
    fi
    return
  fi
  local -a targets=()
  for target; do
    targets+=(--target "$target")
  done
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMTOK_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
  cmake --build "$build" --parallel 4 "${targets[@]}" > /dev/null
}

# bench_program FOLDER PATH: the full name of the program at PATH in the build
# FOLDER, or a line on standard error and the end of the script.
bench_program() {
  if [ ! -x "$1/$2" ]; then
    echo "no $2 in the build folder $1" >&2
    exit 1
  fi
  realpath "$1/$2"
}

# GNU time is the one that gives the peak resident memory (Debian: time).
bench_need_gnu_time() {
  if [ ! -x /usr/bin/time ]; then
    echo "needs GNU time at /usr/bin/time (Debian: time)" >&2
    exit 1
  fi
}

# Commands run at exit, before the scratch folder goes.
bench_at_exit=()

# bench_scratch: makes a scratch folder and enters it, removed when the
# script ends. It is in memory (/dev/shm) where there is one, so that the
# disk's write-back does not blur the times.
bench_scratch() {
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    bench_work=$(mktemp -d -p /dev/shm)
  else
    bench_work=$(mktemp -d)
  fi
  trap bench_clean_up EXIT
  cd "$bench_work" || exit 1
}
bench_clean_up() {
  local command
  for command in "${bench_at_exit[@]}"; do
    $command
  done
  cd /
  rm -rf "$bench_work"
}

# bench_microseconds VARIABLE TIME: sets VARIABLE to the microseconds of a
# time as bash gives it: $EPOCHREALTIME, or one of the times builtin's
# figures (such as 0m0.052s, to the millisecond), with the locale's decimal
# mark (the commands run in the user's locale, which is part of what they
# cost: cp takes a fifth longer in C.UTF-8 than in C). These set variables
# rather than print, as a command substitution runs in a process of its own,
# and the times builtin there would see none of the script's children.
bench_microseconds() {
  if [[ $2 =~ ^([0-9]+)m([0-9]+)[.,]([0-9]{3})s$ ]]; then
    printf -v "$1" %d $(((BASH_REMATCH[1] * 60 + 10#${BASH_REMATCH[2]}) * 1000000 + 10#${BASH_REMATCH[3]} * 1000))
  else
    printf -v "$1" %d $((10#${2/[.,]/}))
  fi
}

# bench_children_cpu VARIABLE: sets VARIABLE to the CPU time (user and
# system) that the script's finished child processes have spent so far, in
# microseconds.
bench_children_cpu() {
  local user system user_us system_us
  times > "$bench_work/.times"
  # The shell's own times first, then its children's.
  { read -r _ && read -r user system; } < "$bench_work/.times"
  bench_microseconds user_us "$user"
  bench_microseconds system_us "$system"
  printf -v "$1" %d $((user_us + system_us))
}

# bench_turns WARMUP ROUNDS COMMAND...: runs each COMMAND (a line of words,
# such as a function of the script and its arguments) once a round, in
# turn, round after round, so that a slow spell of the machine falls on all
# of them alike; the first WARMUP rounds are not counted. Standard output
# goes to /dev/null. For command i (from 1) it leaves the counted runs' wall
# times in bench_wall[i] and their CPU times (user and system, of the
# command and all its threads and children) in bench_cpu[i], each a list of
# microseconds. The function named by bench_before_each, if any, runs
# before each run, untimed.
bench_turns() {
  local warmup=$1 rounds=$2 round i start end start_us end_us cpu_start cpu_end
  shift 2
  bench_wall=() bench_cpu=()
  for ((round = 0; round < warmup + rounds; round++)); do
    for ((i = 1; i <= $#; i++)); do
      ${bench_before_each:-:}
      bench_children_cpu cpu_start
      start=$EPOCHREALTIME
      ${!i} > /dev/null
      end=$EPOCHREALTIME
      bench_children_cpu cpu_end
      if ((round >= warmup)); then
        bench_microseconds start_us "$start"
        bench_microseconds end_us "$end"
        bench_wall[i]+="$((end_us - start_us)) "
        bench_cpu[i]+="$((cpu_end - cpu_start)) "
      fi
    done
  done
}

# bench_best LIST: the least of a list of microseconds (from bench_turns),
# in seconds to the microsecond. bench_median: its median.
bench_best() {
  tr -s ' ' '\n' <<< "$1" | sort -n | awk 'NF && !n++ { printf "%.6f\n", $1 / 1e6 }'
}
bench_median() {
  tr -s ' ' '\n' <<< "$1" | sort -n | awk 'NF { t[++n] = $1 / 1e6 }
    END { printf "%.6f\n", (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2 }'
}

# bench_peak_kib COMMAND...: the peak resident memory of a run of COMMAND, in
# KiB. GNU time's own timing is not used: it keeps only whole hundredths of
# a second, cut off.
bench_peak_kib() {
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1
}

bench_ratio() {  # a, b: a / b to two places
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

bench_verdict() {  # value, low, high
  awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { print (v >= lo && v <= hi) ? "met" : "MISSED" }'
}
