/*
 * Words the refusal of machine code that does not fit in memory, and writes the image of code that
 * does. write_machine_image checks no addresses itself: the caller is expected to have asked
 * place_code first, whose answer placement_message explains.
 */
#include "image/machine_image.h"

#include <array>
#include <cstring>

namespace kelm {

namespace {

std::string hex_address(std::uint32_t value) {
    constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string text = "0x";
    // 0x7800 takes shifts 12, 8, 4 and 0; a start above 0xFFFF needs the fifth digit, which serves
    // up to 0xFFFFF.
    const int count = value > 0xFFFF ? 5 : 4;
    for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) {
        text += digits[(value >> static_cast<unsigned>(shift)) & 15U];
    }
    return text;
}

}  // namespace

std::string placement_message(Placement placement, const std::string& binary_name,
                              std::uint32_t start, std::uint64_t length) {
    switch (placement) {
        case Placement::fits:
            return {};
        case Placement::below_ram:
            return binary_name + ": start " + hex_address(start) +
                   " lies below the RAM, which begins at " + hex_address(ram_start) + "\n";
        case Placement::past_memory:
            break;
    }
    // The end address itself must fit: from 0xFFF0, 15 bytes end at 0xFFFF and pass, 16 do not.
    return binary_name + ": " + std::to_string(length) + " bytes from " + hex_address(start) +
           " pass address 0xFFFF (start plus length must fit in 16 bits)\n";
}

NameField name_field_as_given(const std::string& name) {
    NameField field{};
    // A name of 17 bytes or more fills the field and leaves no zero at its end.
    for (std::size_t i = 0; i < name.size() && i < field.size(); ++i) {
        field[i] = static_cast<std::uint8_t>(name[i]);
    }
    return field;
}

bool write_machine_image(std::FILE* output, const NameField& name_field, std::uint16_t start,
                         const std::uint8_t* code, std::size_t size) {
    std::array<std::uint8_t, header_size> header{};
    std::memcpy(header.data(), magic.data(), magic.size());
    std::memcpy(header.data() + magic.size(), name_field.data(), name_field.size());
    header[image_type_offset] = machine_code_type;
    const std::array<std::uint8_t, 2> address = little_endian(start);
    header[load_address_offset] = address[0];
    header[load_address_offset + 1] = address[1];
    // Empty code skips the second fwrite, so code may then be null.
    return std::fwrite(header.data(), 1, header.size(), output) == header.size() &&
           (size == 0 || std::fwrite(code, 1, size, output) == size);
}

}  // namespace kelm
