/*
 * Reads an entry's bytes through read_file and picks the form they leave the disk in. A live BASIC
 * or binary file is wrapped as a program image; other entries keep their raw bytes. The extension
 * tells which it was and whether damage was found.
 */
#include "disk/disk_files.h"

#include "image/image_format.h"
#include "tape/tape_format.h"

namespace kelm {

ExtractedFile extract_file(const DiskReading& reading, const std::uint8_t* disk,
                           std::size_t entry) {
    const DiskEntry& file = reading.entries[entry];
    ExtractedFile extracted;
    extracted.contents = read_file(reading, disk, entry);
    const bool damaged = !extracted.contents.damaged.empty();
    const bool program = file.kind == EntryKind::file &&
                         (file.type == basic_file_type || file.type == binary_file_type);
    if (!program) {
        extracted.bytes = extracted.contents.bytes;
        // Deleted is tested before damaged, so damage to a deleted file shows only in contents.
        extracted.extension = file.kind == EntryKind::deleted ? ".deleted.bin"
                              : damaged                       ? ".bad.bin"
                                                              : ".bin";
        return extracted;
    }
    TapeFile tape_file;
    tape_file.type = file.type == basic_file_type ? image_type : machine_code_type;
    // Without a zero byte find gives npos, and substr keeps the whole name.
    tape_file.name = file.name.substr(0, file.name.find('\0'));
    tape_file.start = file.start;
    tape_file.data = extracted.contents.bytes;
    extracted.bytes = tape_file_to_image(tape_file);
    extracted.image = true;
    extracted.extension = damaged ? ".bad.vz" : ".vz";
    return extracted;
}

}  // namespace kelm
