// What kelmtape says, named once so that every front end (the command, the
// page) says it alike: the line for each file found, and the failures that
// concern the tape format.
#pragma once

#include <cstdint>
#include <string>

#include "tape/file_repair.h"
#include "tape/tape_decoder.h"
#include "tape/tape_format.h"

namespace kelm {

// A recording's time as minutes:seconds with tenths: 0:41.2, 61:05.0.
std::string position_text(double seconds);

// BASIC, machine code, or the type byte (type 0xF2).
std::string type_text(std::uint8_t type);

// The name in double quotes, every byte outside printable ASCII, a quote
// and a backslash written as \xNN, so that no tape name can steer a terminal.
std::string shown_name(const std::string& tape_name);

// ok, checksum error, cut short at 0:41.2, end address before start; where
// the data was damaged, damaged at 0:19.1 (1 byte at 0x7F64, 3 bits
// re-aligned) and in 3 more places.
std::string fault_text(const FoundFile& found);

// The line for one file found, ending with a line feed: its position, type,
// name, data size and ok or its fault, then the image written (unless path
// is empty).
std::string found_line(const FoundFile& found, const std::string& path);

// The line for a file mended from copies copies (mended from 2 copies).
std::string mended_line(const FoundFile& mended, std::size_t copies, const std::string& path);

// What a repair put back: repaired 1 byte at 0x7C92 (checksum), repaired 4
// bytes at 0x7B02 (links), or (links and checksum) where both gave bytes.
std::string repair_text(const FileRepair& repair, std::uint16_t start);

// Where a BASIC program's bits were re-aligned after a slip: 3 bits
// re-aligned at 0x7F65, and in 2 more places where there were more.
std::string realigned_text(const FoundFile& found);

// The line for a repaired file: as found_line, with ok (or the damage still
// left) followed by the repair.
std::string repaired_line(const FoundFile& repaired, const FileRepair& repair,
                          const std::string& path);

// Why an image cannot go on tape, naming its file; empty for none.
std::string image_problem_message(ImageProblem problem, const std::string& name, std::uint8_t type);

std::string no_program_message(const std::string& recording);

}  // namespace kelm
