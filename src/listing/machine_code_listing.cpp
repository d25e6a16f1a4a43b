/*
 * Reads all the code that follows a header its caller has consumed, checks its length, then builds
 * the whole assembly text in memory before writing any.
 */
#include "listing/machine_code_listing.h"

#include <string>
#include <vector>

#include "disasm/assembly_writer.h"

namespace kelm {

ListStatus list_machine_code(std::FILE* image, const std::array<std::uint8_t, header_size>& header,
                             std::FILE* listing) {
    MachineCode code;
    code.start = from_little_endian(&header[load_address_offset]);
    code.type = header[image_type_offset];
    for (std::size_t i = 0; i < code.name.size(); ++i) {
        code.name[i] = header[std::size(magic) + i];
    }
    // Room for all the code may hold, and one byte more to tell one too long.
    const std::size_t room = 0xFFFF - std::size_t{code.start};
    std::vector<std::uint8_t> data(room + 1);
    const std::size_t got = std::fread(data.data(), 1, data.size(), image);
    // A short count is normal here, so only ferror tells a failed read from the end of the image.
    if (std::ferror(image) != 0) {
        return ListStatus::read_failed;
    }
    // With start 0x8000, room is 32767: that many bytes end at 0xFFFF, and one more is refused.
    if (got > room) {
        return ListStatus::code_past_memory;
    }
    // Points into the local buffer, which must stay alive and unresized until append_assembly
    // returns.
    code.data = data.data();
    code.size = got;
    std::string text;
    append_assembly(code, text);
    if (std::fwrite(text.data(), 1, text.size(), listing) != text.size()) {
        return ListStatus::write_failed;
    }
    return ListStatus::ok;
}

}  // namespace kelm
