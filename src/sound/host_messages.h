// The sound system's own messages, kept from standard error while kelmtape
// uses a sound device: it says itself what went wrong (a gap, a device that
// would not open). Linux's ALSA reports every underrun it recovers from
// there (host_messages_alsa.cpp); elsewhere there is nothing to keep back
// (host_messages_none.cpp).
#pragma once

namespace kelm {

void quiet_sound_system();

}  // namespace kelm
