// What the command line names: the image file written, and the program name
// the image's header carries.
#pragma once

#include <string>
#include <string_view>

#include "image/image_format.h"

namespace kelm {

inline constexpr char default_extension[] = ".vz";

// The output file name: the second argument if given (output_arg not null),
// otherwise the input name with everything from its last dot replaced by the
// default extension; a name that then holds no dot at all gets it appended.
std::string derive_output_name(std::string_view input_arg, const char* output_arg);

// The header's program name: the input name as typed, upper-cased, up to its
// first dot, cut or zero-padded to the field's size.
NameField make_name_field(std::string_view input_name);

}  // namespace kelm
