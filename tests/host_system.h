// What the system the tests run on offers. A test that needs what Windows
// lacks (devices such as /dev/full, /proc, symbolic links a user may make)
// skips there with a message saying so.
#pragma once

namespace kelm {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

}  // namespace kelm
