// Windows, through the C runtime's own calls.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "driver/platform.h"

void use_binary_standard_output() {
    _setmode(_fileno(stdout), _O_BINARY);
}
