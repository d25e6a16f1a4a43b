#include "sound/host_messages.h"

namespace kelm {

void quiet_sound_system() {}

}  // namespace kelm
