#include "lines/line_record.h"

LineRecord current_line;
