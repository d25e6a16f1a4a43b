// The image files kelmtape load writes for the files it finds, named after
// them. Tape names are untrusted input: they never choose where a file goes,
// nor overwrite one.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tape/tape_decoder.h"

// The file name's stem for a tape name: spaces at its ends dropped, letters,
// digits, space, - and _ kept, every other byte turned into _; TAPE for an
// empty name (or one of spaces); _ before a name that starts with -; a name reserved on
// Windows (CON, NUL, COM1, ... in any case) gets a _ appended.
std::string safe_stem(const std::string& tape_name);

// The image files written from one recording, and the names they took (in
// upper case, as a file system may not tell case apart).
struct ImageFolder {
    std::string folder;  // empty for the current folder
    std::set<std::string> taken;
};

// Writes image as a new file in the folder: STEM.vz, or STEM.bad.vz for a
// file with a fault, or with -2, -3, ... before the extension when that name
// exists in the folder or was taken earlier; never over an existing file.
// path gets the name written (with the folder); false when the file could not
// be written (path then names the file that failed).
bool store_image(ImageFolder& images, const FoundFile& found,
                 const std::vector<std::uint8_t>& image, std::string& path);
