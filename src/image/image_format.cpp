#include "image/image_format.h"

#include <cstring>

namespace kelm {

namespace {

// A record is a few dozen bytes: records are gathered here and handed to the
// stream in large blocks.
std::array<std::uint8_t, std::size_t{64} * 1024> pending;
std::size_t pending_size = 0;

// A null output takes the bytes and keeps none, for a run that wants only
// the lines read.
bool write_bytes(std::FILE* output, const void* bytes, std::size_t count) {
    return output == nullptr || std::fwrite(bytes, 1, count, output) == count;
}

bool add_pending(std::FILE* output, const std::uint8_t* bytes, std::size_t count) {
    if (pending_size + count > pending.size() && !flush_records(output)) {
        return false;
    }
    std::memcpy(pending.data() + pending_size, bytes, count);
    pending_size += count;
    return true;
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
    const auto link_bytes = little_endian(link);
    const auto number_bytes = little_endian(number);
    const std::array<std::uint8_t, record_header_size> head = {link_bytes[0], link_bytes[1],
                                                               number_bytes[0], number_bytes[1]};
    return add_pending(output, head.data(), head.size()) && add_pending(output, text, length);
}

bool flush_records(std::FILE* output) {
    const std::size_t size = pending_size;
    pending_size = 0;
    return write_bytes(output, pending.data(), size);
}

bool write_end_marker(std::FILE* output) {
    return write_bytes(output, end_marker.data(), end_marker.size());
}

}  // namespace kelm
