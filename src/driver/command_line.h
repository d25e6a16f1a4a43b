// What the command line names: the image file written, and the program name
// the image's header carries.
#pragma once

#include <string>
#include <string_view>

#include "image/image_format.h"

namespace kelm {

inline constexpr char default_extension[] = ".vz";

// Where a name's file-name part begins: after its last folder separator
// ("/", and on Windows "\\" too), 0 when it has none.
std::size_t file_name_start(std::string_view name);

// The output file name. Without a second argument (output_arg null): the
// input name with everything from the last dot of its file-name part
// replaced by the default extension, or with the extension appended when
// that part holds no dot; a dot in a folder's name never counts
// (my.games/pacman gives my.games/pacman.vz). A second argument ending in a
// folder separator names the folder the image goes in, under the name
// derived from the input's file-name part (out/ gives out/prog.vz); any
// other second argument is the output name, with the extension appended
// when its file-name part holds no dot, unless it names a device or a FIFO
// (is_device), which is written as named.
std::string derive_output_name(std::string_view input_arg, const char* output_arg);

// Whether an image may be written under output_name: where no regular file
// is (devices are written as they are), or over an empty file or another
// image. Anything else there is most likely a listing or a binary named by
// mistake (arguments swapped, a glob), which would be lost.
bool may_replace_with_image(const std::string& output_name);

// The header's program name: the input name as typed, upper-cased, up to its
// first dot, cut or zero-padded to the field's size.
NameField make_name_field(std::string_view input_name);

}  // namespace kelm
