// The image files kelmtape load writes for the files it finds, named after
// them. Tape names are untrusted input: they never choose where a file goes,
// nor overwrite one.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tape/tape_decoder.h"

namespace kelm {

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

// Bytes read with no file start before them are kept under this name.
constexpr const char* fragment_stem = "FRAGMENT";

// The number-th name a found file's image may take: STEM.vz, or STEM.bad.vz
// for a file with a fault, FRAGMENT.raw for a fragment, with -2, -3, ...
// before the extension from the second on.
std::string image_name(const FoundFile& found, unsigned long number);

// The first of those names, from number on, not taken earlier on the same
// recording (letter case aside); marks it taken and leaves number at it.
// Chooses the name only: the page names its files with this alone.
std::string take_image_name(ImageFolder& images, const FoundFile& found, unsigned long& number);

// The first name STEM.EXTENSION, STEM-2.EXTENSION, ... from number on not
// taken earlier (letter case aside); marks it taken and leaves number at it.
// Chooses the name only, as the page names its files.
std::string take_file_name(ImageFolder& folder, const std::string& stem,
                           const std::string& extension, unsigned long& number);

enum class Stored { written, same, failed };

// Writes bytes as a new file in the folder under STEM.EXTENSION (extension
// with its dot), or STEM-2.EXTENSION, ... : the first name neither taken
// earlier in the same run nor present in the folder; never over an existing
// file. A present file that already holds exactly these bytes is the file
// itself (same: writing the same files again writes nothing new). path gets
// the file written or found (with the folder), or the file that could not
// be written.
Stored store_file(ImageFolder& folder, const std::string& stem, const std::string& extension,
                  const std::vector<std::uint8_t>& bytes, std::string& path);

// Writes a found file's image as store_file does, under the names
// image_name gives.
Stored store_image(ImageFolder& images, const FoundFile& found,
                   const std::vector<std::uint8_t>& image, std::string& path);

}  // namespace kelm
