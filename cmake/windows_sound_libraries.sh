#!/usr/bin/env bash
# Builds libsndfile for Windows, with FLAC, Ogg, Vorbis, Opus and MP3
# (mpg123 to read, LAME to write), and PortAudio with its WASAPI host API, as
# static libraries for kelmtape.exe.
# Run at every configure of the Windows build (windows_sound_libraries.cmake),
# it returns at once when the libraries are there:
#   cmake/windows_sound_libraries.sh FOLDER TOOLCHAIN_FILE JOBS
# The sources are Debian's own source packages of the system's release,
# fetched by name with apt-get source, which checks them against the
# release's signed index and applies Debian's patches. apt works from a
# sources list and index of its own in FOLDER/apt: the system's apt setup is
# left as it is, and neither root nor apt's lock is needed.
# The libraries go to FOLDER/prefix; FOLDER/prefix/complete marks a finished
# build by this script (it holds the script's checksum), which later runs
# reuse, as they reuse the sources fetched. Only the libraries, their headers
# and pkg-config files are built: no programs, documents, examples or tests.
set -euo pipefail

folder=$(realpath -m "$1")
toolchain=$(realpath "$2")
jobs=${3:-4}
prefix=$folder/prefix
sources=$folder/sources
builds=$folder/builds
host=x86_64-w64-mingw32

# The source packages, in the order they are built: each after those it uses.
packages=(libogg libvorbis flac opus mpg123 lame libsndfile portaudio19)

recipe=$(sha256sum < "$0")
if [ -e "$prefix/complete" ] && [ "$(cat "$prefix/complete")" = "$recipe" ]; then
  exit 0
fi
echo "-- Building libsndfile, its codecs and PortAudio for Windows in $folder (once, a few minutes)"
rm -rf "$prefix" "$builds"
mkdir -p "$prefix" "$builds" "$sources" "$folder/apt/lists/partial" \
  "$folder/apt/cache/archives/partial"

echo "-- sound libraries: Debian's source packages ${packages[*]}"
# The deb-src entries for the Debian archives the system installs from.
apt-get indextargets --format 'deb-src $(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Identifier: Packages' 'Origin: Debian' | sort -u > "$folder/apt/sources.list"
if [ ! -s "$folder/apt/sources.list" ]; then
  echo "no Debian archive in apt's sources: the sound libraries' sources cannot be fetched" >&2
  exit 1
fi
apt=(-o "Dir::Etc::SourceList=$folder/apt/sources.list" -o "Dir::Etc::SourceParts=$folder/apt/none"
  -o "Dir::State::Lists=$folder/apt/lists" -o "Dir::Cache=$folder/apt/cache")
apt-get "${apt[@]}" -q update > "$folder/apt/update.log" 2>&1 ||
  { cat "$folder/apt/update.log" >&2; exit 1; }
for package in "${packages[@]}"; do
  if [ ! -e "$sources/$package.fetched" ]; then
    rm -rf "$sources/$package"[-_]*
    (cd "$sources" && apt-get "${apt[@]}" -q source "$package") > "$sources/$package.log" 2>&1 ||
      { cat "$sources/$package.log" >&2; exit 1; }
    touch "$sources/$package.fetched"
  fi
done

# The folder a source package was unpacked into.
source_of() {
  local found=("$sources/$1"-[0-9]*/)
  echo "${found[0]%/}"
}

generator=()
if command -v ninja > /dev/null; then
  generator=(-G Ninja)
fi

# A failed step shows the end of its log and ends the run.
failed() {
  tail -n 20 "$builds/$1.log" >&2
  echo "the sound library $1 could not be built: see $builds/$1.log" >&2
  exit 1
}

# Configures, builds and installs a CMake project: name, source folder, options.
cmake_library() {
  local name=$1 source=$2
  shift 2
  echo "-- sound libraries: $name"
  {
    cmake -S "$source" -B "$builds/$name" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" &&
      cmake --build "$builds/$name" --parallel "$jobs" && cmake --install "$builds/$name"
  } > "$builds/$name.log" 2>&1 || failed "$name"
}

# Configures and builds a project that has only a configure script: name,
# source folder, the part of it to build and install (. for all), options.
configure_library() {
  local name=$1 source=$2 part=$3
  shift 3
  echo "-- sound libraries: $name"
  mkdir -p "$builds/$name"
  (
    cd "$builds/$name" &&
      "$source/configure" --host="$host" CC="$host-gcc-posix" --prefix="$prefix" \
        --disable-shared --enable-static --disable-dependency-tracking --disable-maintainer-mode \
        "$@" &&
      make -j"$jobs" -C "$part" && make -C "$part" install
  ) > "$builds/$name.log" 2>&1 || failed "$name"
}

# Three chains of builds run side by side, as a configure step keeps one core
# busy at most; libsndfile, which uses them all, follows.
ogg_vorbis_flac() {
  cmake_library ogg "$(source_of libogg)" -DINSTALL_DOCS=OFF -DINSTALL_CMAKE_PACKAGE_MODULE=OFF
  cmake_library vorbis "$(source_of libvorbis)" -DINSTALL_CMAKE_PACKAGE_MODULE=OFF
  # MinGW's stack protector and _FORTIFY_SOURCE need libssp at every link.
  cmake_library flac "$(source_of flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF
}
opus_lame() {
  # Opus's release lacks a file its CMake project includes. Its configure adds
  # _FORTIFY_SOURCE unless it is set, which MinGW would need libssp for.
  configure_library opus "$(source_of opus)" . --disable-doc --disable-extra-programs \
    --disable-stack-protector CPPFLAGS=-D_FORTIFY_SOURCE=0
  # Of LAME, its library and its header alone.
  configure_library lame "$(source_of lame)" libmp3lame --disable-frontend --disable-decoder \
    --disable-gtktest
  make -C "$builds/lame/include" install >> "$builds/lame.log" 2>&1 || failed lame
}
mpg123() {
  cmake_library mpg123 "$(source_of mpg123)/ports/cmake" -DBUILD_PROGRAMS=OFF \
    -DBUILD_LIBOUT123=OFF
  # Its pkg-config file leaves out the Windows library its file names use.
  sed -i 's/^Libs\.private:.*/& -lshlwapi/' "$prefix/lib/pkgconfig/libmpg123.pc"
}
# PortAudio with WASAPI alone (the device names kelmtape.exe lists are
# WASAPI's). Its configure builds in its source folder, here a copy. Its
# WASAPI code takes MinGW-w64's own Windows headers, as it takes Visual
# C++'s: the older stand-ins it carries lack what it uses, and the device's
# name key is in functiondiscoverykeys_devpkey.h there.
portaudio() {
  local copy=$builds/portaudio-source wasapi=src/hostapi/wasapi/pa_win_wasapi.c
  echo "-- sound libraries: portaudio"
  rm -rf "$copy"
  cp -r "$(source_of portaudio19)" "$copy"
  (
    cd "$copy" &&
      sed -i -e 's/^#if defined(_MSC_VER) && (_MSC_VER >= 1400)$/#if defined(_MSC_VER) || defined(__MINGW64_VERSION_MAJOR)/' \
        -e 's/<Avrt\.h>/<avrt.h>/' -e 's/<Audioclient\.h>/<audioclient.h>/' \
        -e '0,/#include <functiondiscoverykeys\.h>/s//#include <functiondiscoverykeys_devpkey.h>/' \
        "$wasapi" &&
      sed -i 's|-I\\$(top_srcdir)/src/hostapi/wasapi/mingw-include ||' configure &&
      ./configure --host="$host" CC="$host-gcc-posix" --prefix="$prefix" --disable-shared \
        --enable-static --disable-dependency-tracking --with-winapi=wasapi &&
      make -j"$jobs" lib/libportaudio.la && make install
  ) > "$builds/portaudio.log" 2>&1 || failed portaudio
}
ogg_vorbis_flac &
first=$!
opus_lame &
second=$!
{ mpg123 && portaudio; } &
third=$!
chains_failed=0
for chain in $first $second $third; do
  wait "$chain" || chains_failed=1
done
if [ $chains_failed -ne 0 ]; then
  exit 1
fi

# libsndfile, with every codec above; FLAC's headers are told that FLAC is
# linked statically.
cmake_library sndfile "$(source_of libsndfile)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_MANPAGES=OFF \
  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_C_FLAGS=-DFLAC__NO_DLL

# The builds' own folders are not needed any more; the sources and the logs
# stay for reading.
find "$builds" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
echo "$recipe" > "$prefix/complete"
