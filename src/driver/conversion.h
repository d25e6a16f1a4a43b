// One whole conversion from an open listing to an open image.
#pragma once

#include <cstdio>

#include "image/image_format.h"
#include "lines/line_collector.h"

namespace kelm {

// Writes the header, a record for every line of the input and the end
// marker, starting the collector afresh. Stops at the first failed read or
// write; the caller still owns and closes both files.
SourceStatus convert(std::FILE* input, std::FILE* output, const NameField& name_field);

}  // namespace kelm
