// A disk's file as kelmdisk extract writes it: BASIC as a type-F0 image and
// machine code as a type-F1 image at the entry's start address, named as
// the directory names it; any other file as its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_reading.h"

namespace kelm {

struct ExtractedFile {
    FileContents contents;
    std::vector<std::uint8_t> bytes;  // the file to write
    bool image = false;               // a program image (.vz)
    // .vz, .bad.vz for a damaged file, .bin, .bad.bin, .deleted.bin.
    std::string extension;
};

ExtractedFile extract_file(const DiskReading& reading, const std::uint8_t* disk, std::size_t entry);

}  // namespace kelm
