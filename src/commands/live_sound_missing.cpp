// kelmtape built without PortAudio: play, record and devices say so.

#include "commands/live_sound.h"
#include "os/files.h"

namespace kelm {

namespace {

int without_portaudio() {
    return fail(
        "kelmtape was built without PortAudio (Debian: portaudio19-dev): play, record and "
        "devices are not available; save and load are\n");
}

}  // namespace

int play(const TapeOptions& /*options*/) {
    return without_portaudio();
}

int record(const TapeOptions& /*options*/) {
    return without_portaudio();
}

int list_devices() {
    return without_portaudio();
}

}  // namespace kelm
