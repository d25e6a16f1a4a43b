#include "lines/line_record.h"

namespace kelm {

LineRecord current_line;

}  // namespace kelm
