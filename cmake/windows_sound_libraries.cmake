# The Windows build's sound libraries for kelmtape.exe: libsndfile and its
# codecs, and PortAudio, built once by windows_sound_libraries.sh from Debian's source
# packages into the build folder (a few minutes), then found there by
# pkg-config and linked statically. The script returns at once when they are
# there, built by the same script.
option(KELMTOK_WINDOWS_SOUND
  "Build libsndfile, its codecs and PortAudio for Windows from Debian's sources, for kelmtape.exe"
  ON)
if(NOT KELMTOK_WINDOWS_SOUND)
  return()
endif()

set(sound_folder "${PROJECT_BINARY_DIR}/sound-libraries")
set(sound_prefix "${sound_folder}/prefix")
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 4)
  set(cores 4)
endif()
execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/windows_sound_libraries.sh" "${sound_folder}"
    "${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake" ${cores}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "The sound libraries for Windows could not be built (the logs are in "
    "${sound_folder}). -DKELMTOK_WINDOWS_SOUND=OFF builds the Windows commands "
    "without kelmtape.exe.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/cmake/windows_sound_libraries.sh")

list(PREPEND CMAKE_FIND_ROOT_PATH "${sound_prefix}")
set(ENV{PKG_CONFIG_LIBDIR} "${sound_prefix}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
# Every codec library libsndfile uses, as it is linked statically; asked
# again at every configure, as the libraries may have been built anew.
set(PKG_CONFIG_ARGN --static)
unset(__pkg_config_checked_SNDFILE CACHE)
unset(__pkg_config_checked_PORTAUDIO CACHE)
