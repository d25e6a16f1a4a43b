#include <alsa/asoundlib.h>

#include "sound/host_messages.h"

namespace kelm {

namespace {

// ALSA's error handler takes a C variadic function.
extern "C" void ignore_alsa_message(const char* /*file*/, int /*line*/, const char* /*function*/,
                                    int /*error*/, const char* /*format*/, ...) {
}  // NOLINT(cert-dcl50-cpp)

}  // namespace

void quiet_sound_system() {
    snd_lib_error_set_handler(ignore_alsa_message);
}

}  // namespace kelm
