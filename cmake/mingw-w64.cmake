# Cross-builds the Windows commands with Debian's MinGW-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix thread flavour of the compiler is the one whose C++ library has
# std::mutex, which GoogleTest needs. The tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# MinGW-w64's own libraries, after any prefix given on the command line
# (cmake/windows_sound_libraries.sh gives its own).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks for Windows libraries only, in the same places: the build
# machine's own cannot be linked into a Windows program.
set(pkg_config_dirs "")
foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
  list(APPEND pkg_config_dirs "${root}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" pkg_config_dirs "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# Statically linked, so that no MinGW DLL has to stand beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 itself, not the wrapper, which warns about a missing wine32.
find_program(KELMTOK_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(KELMTOK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELMTOK_WINE})
endif()

# Without link-time optimisation: MinGW's linker warns of every C++17 inline
# variable in an optimised object ("no symbol for section"), harmlessly but
# on every link. Speed is measured on Linux.
if(NOT DEFINED CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
endif()
