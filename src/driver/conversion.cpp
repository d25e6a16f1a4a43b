/*
 * Runs header, records and end marker strictly in sequence; a read_source status passes through
 * unchanged, while a failed header or marker becomes write_failed.
 */
#include "driver/conversion.h"

namespace kelm {

SourceStatus convert(std::FILE* input, std::FILE* output, const NameField& name_field) {
    if (!write_header(output, name_field)) {
        return SourceStatus::write_failed;
    }
    reset_collector();
    const SourceStatus status = read_source(input, output);
    if (status != SourceStatus::ok) {
        return status;
    }
    return write_end_marker(output) ? SourceStatus::ok : SourceStatus::write_failed;
}

}  // namespace kelm
