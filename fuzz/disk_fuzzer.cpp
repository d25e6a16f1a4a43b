// Any bytes as a disk image: the directory read and checked, every entry's
// file extracted and its lines made; then a file added, which must read back
// as it went in, and removed again, which must leave no live file of its
// name.

#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_check.h"
#include "disk/disk_files.h"
#include "disk/disk_messages.h"
#include "disk/disk_reading.h"
#include "disk/disk_writer.h"
#include "fuzz_io.h"

namespace kelm {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DiskReading reading = read_disk(data, size);
    const DiskCheck check = check_disk(reading);
    directory_lines(reading, check, true, "fuzz.dsk");
    for (std::size_t entry = 0; entry < reading.entries.size(); ++entry) {
        const ExtractedFile file = extract_file(reading, data, entry);
        extracted_line(reading, entry, file.contents, "x");
    }

    std::vector<std::uint8_t> disk(data, data + size);
    const std::vector<std::uint8_t> bytes(size % 700, 0xA5);
    const std::string name = "FUZZ\x01";
    if (add_file(disk, name, 'B', 0x9000, bytes) != DiskChange::done) {
        return 0;
    }
    const DiskReading added = read_disk(disk.data(), disk.size());
    std::size_t entry = 0;
    if (!find_file(added, name, entry)) {
        finding("added file", "not in the directory");
    }
    const FileContents contents = read_file(added, disk.data(), entry);
    if (contents.bytes != bytes || !contents.damaged.empty()) {
        finding("added file", "does not read back");
    }
    if (remove_file(disk, name) != DiskChange::done) {
        finding("removal", "refused");
    }
    const DiskReading removed = read_disk(disk.data(), disk.size());
    if (find_file(removed, name, entry)) {
        finding("removal", "the file is still there");
    }
    return 0;
}

}  // namespace kelm
