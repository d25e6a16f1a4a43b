#include "image/image_format.h"

#include <cstring>

namespace {

bool write_bytes(std::FILE* output, const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, output) == count;
}

}  // namespace

bool write_header(std::FILE* output, const NameField& name_field) {
    std::array<std::uint8_t, header_size> header{};
    std::uint8_t* at = header.data();
    std::memcpy(at, magic.data(), magic.size());
    at += magic.size();
    std::memcpy(at, name_field.data(), name_field.size());
    at += name_field.size();
    *at++ = image_type;
    for (std::uint8_t byte : little_endian(load_address)) {
        *at++ = byte;
    }
    return write_bytes(output, header.data(), header.size());
}

bool write_record(std::FILE* output, std::uint16_t link, std::uint16_t number,
                  const std::uint8_t* text, std::size_t length) {
    std::array<std::uint8_t, record_header_size + max_text_length> record;
    const auto link_bytes = little_endian(link);
    const auto number_bytes = little_endian(number);
    record[0] = link_bytes[0];
    record[1] = link_bytes[1];
    record[2] = number_bytes[0];
    record[3] = number_bytes[1];
    std::memcpy(record.data() + record_header_size, text, length);
    return write_bytes(output, record.data(), record_header_size + length);
}

bool write_end_marker(std::FILE* output) {
    return write_bytes(output, end_marker.data(), end_marker.size());
}
