// POSIX systems: standard output already passes bytes through unchanged.

#include "driver/platform.h"

void use_binary_standard_output() {}
