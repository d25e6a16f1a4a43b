/*
 * Turns a program image into a TapeFile and back, and lays a TapeFile out as the bytes of a
 * recording. The checks sit in image_to_tape_file; tape_bytes makes none and relies on its caller
 * for an end address that fits. The address and checksum words pass through little_endian, so the
 * low byte comes first both on tape and in the sum. Nothing is kept between calls.
 */
#include "tape/tape_format.h"

#include <algorithm>
#include <cstring>

#include "image/image_format.h"

namespace kelm {

std::uint16_t tape_checksum(std::uint16_t start, std::uint16_t end, const std::uint8_t* data,
                            std::size_t size) {
    // Wrapping at 32 bits would do no harm, since the low 16 bits stay right. Start 0x7AE9, end
    // 0x7AEB and data 1, 2 give 233 + 122 + 235 + 122 + 3 = 715, or 0x02CB.
    std::uint32_t sum = 0;
    for (std::uint8_t byte : little_endian(start)) {
        sum += byte;
    }
    for (std::uint8_t byte : little_endian(end)) {
        sum += byte;
    }
    for (std::size_t i = 0; i < size; ++i) {
        sum += data[i];
    }
    return static_cast<std::uint16_t>(sum);
}

std::vector<std::uint8_t> tape_bytes(const TapeFile& file, std::size_t& name_end_index) {
    // Exclusive: start 0x7AE9 with 3 data bytes gives 0x7AEC. A larger sum would wrap here without
    // notice.
    const auto end = static_cast<std::uint16_t>(file.start + file.data.size());
    std::vector<std::uint8_t> bytes;
    // The two single bytes are the type and the name's 0x00; the 6 are start, end and checksum at
    // two bytes each.
    bytes.reserve(leader_count + sync_count + 1 + file.name.size() + 1 + 6 + file.data.size() +
                  trailer_count);
    bytes.insert(bytes.end(), leader_count, leader_byte);
    bytes.insert(bytes.end(), sync_count, sync_byte);
    bytes.push_back(file.type);
    bytes.insert(bytes.end(), file.name.begin(), file.name.end());
    // Taken before the 0x00 is appended, so it is that byte's own index: 255 + 5 + 1 + 5 = 266 for
    // a five-letter name.
    name_end_index = bytes.size();
    bytes.push_back(name_end);
    for (std::uint8_t byte : little_endian(file.start)) {
        bytes.push_back(byte);
    }
    for (std::uint8_t byte : little_endian(end)) {
        bytes.push_back(byte);
    }
    bytes.insert(bytes.end(), file.data.begin(), file.data.end());
    const std::uint16_t sum = tape_checksum(file.start, end, file.data.data(), file.data.size());
    for (std::uint8_t byte : little_endian(sum)) {
        bytes.push_back(byte);
    }
    bytes.insert(bytes.end(), trailer_count, trailer_byte);
    return bytes;
}

ImageProblem image_to_tape_file(const std::uint8_t* image, std::size_t size, TapeFile& file) {
    // Testing the size first keeps the header reads inside the image and size - header_size below
    // from wrapping.
    if (size < header_size || !is_read_magic(image)) {
        return ImageProblem::not_an_image;
    }
    // Stored before it is checked, so after unknown_type the caller still has the value for its
    // message.
    file.type = image[image_type_offset];
    if (file.type != image_type && file.type != machine_code_type) {
        return ImageProblem::unknown_type;
    }
    file.start = from_little_endian(image + load_address_offset);
    // The end address is exclusive and must still fit in 16 bits.
    if (file.start + (size - header_size) >= memory_top) {
        // A last byte at memory_top - 1 is refused too, as its exclusive end would be memory_top
        // itself.
        return ImageProblem::past_end;
    }
    const std::uint8_t* name = image + std::size(magic);
    // Without a zero the search stops at the field's end and the whole field is the name.
    const std::uint8_t* name_stop = std::find(name, name + name_field_size, 0);
    file.name.assign(name, name_stop);
    file.data.assign(image + header_size, image + size);
    return ImageProblem::none;
}

std::vector<std::uint8_t> tape_file_to_image(const TapeFile& file) {
    // The std::min below cuts a longer name, which would otherwise run into the type byte.
    std::vector<std::uint8_t> image(header_size + file.data.size(), 0);
    std::memcpy(image.data(), magic.data(), magic.size());
    // The name field stays zero after the name.
    std::memcpy(image.data() + magic.size(), file.name.data(),
                std::min(file.name.size(), name_field_size));
    image[image_type_offset] = file.type;
    const auto start = little_endian(file.start);
    image[load_address_offset] = start[0];
    image[load_address_offset + 1] = start[1];
    std::copy(file.data.begin(), file.data.end(), image.begin() + header_size);
    return image;
}

}  // namespace kelm
