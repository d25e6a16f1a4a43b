// Made-up but realistic BASIC listings of any size, for measuring.
#pragma once

#include <cstddef>
#include <string>

namespace kelm {

// A listing of about size bytes (CR LF line ends, numbered lines of
// statements with keywords, strings, remarks and arithmetic), the same for
// the same size.
std::string generate_listing(std::size_t size);

}  // namespace kelm
