/*
 * Builds the name from the text alone, without looking at any file.
 */
#include "sound/audio_name.h"

namespace kelm {

std::string default_audio_name(const std::string& image_name) {
    const std::size_t slash = image_name.find_last_of('/');
    const std::size_t dot = image_name.find_last_of('.');
    // In a.b/prog the dot at 1 comes before the slash at 3, so nothing is cut.
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? image_name.substr(0, dot) : image_name) + ".wav";
}

}  // namespace kelm
