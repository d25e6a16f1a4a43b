// What kelmtape load makes of the files it finds: the line that shows each,
// and an image file named after it. Tape names are untrusted input: they
// never choose where a file goes, nor overwrite one.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tape/tape_decoder.h"

// A recording's time as minutes:seconds with tenths: 0:41.2, 61:05.0.
std::string position_text(double seconds);

// BASIC, machine code, or the type byte (type 0xF2).
std::string type_text(std::uint8_t type);

// The name in double quotes, every byte outside printable ASCII, a quote
// and a backslash written as \xNN, so that no tape name can steer a terminal.
std::string shown_name(const std::string& tape_name);

// ok, checksum error, cut short at 0:41.2, end address before start.
std::string fault_text(const FoundFile& found);

// The file name's stem for a tape name: letters, digits, space, - and _ kept,
// every other byte turned into _; TAPE for an empty name; a name reserved on
// Windows (CON, NUL, COM1, ... in any case) gets a _ appended.
std::string safe_stem(const std::string& tape_name);

// The image files written from one recording, and the names they took (in
// lower case, as a file system may not tell case apart).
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
