// What the tools say when a run fails: one line each, naming the file. Every
// front end (the commands, the page) prints these same texts.
#pragma once

#include <cstdint>
#include <string>

#include "lines/line_collector.h"
#include "listing/image_listing.h"

namespace kelm {

// The formats, each with one %s for a file name and, where the message gives
// a number, one %u for it.
inline constexpr char not_found_format[] = "%s not found\n";
inline constexpr char cannot_create_format[] = "could not create %s\n";
inline constexpr char is_input_format[] = "could not create %s: it is the input file\n";
inline constexpr char cannot_read_format[] = "could not read %s\n";
inline constexpr char cannot_write_format[] = "could not write %s\n";
inline constexpr char too_large_format[] = "%s: program too large, line %u passes address 0xFFFF\n";
inline constexpr char not_an_image_format[] = "%s is not a basic image\n";
inline constexpr char broken_chain_format[] = "%s: broken line chain at offset %u\n";
inline constexpr char no_end_marker_format[] = "%s: image ends before its end marker\n";
inline constexpr char is_folder_format[] = "%s is a folder\n";
// A listing given where an image is asked for, or the other way round: the
// file would be lost if written over.
inline constexpr char not_replaced_listing_format[] = "%s is not a program image; not replaced\n";
inline constexpr char not_replaced_image_format[] = "%s is a program image; not replaced\n";
inline constexpr char image_as_listing_format[] =
    "%s is a program image, not a listing (kelmlist lists it)\n";
inline constexpr char image_as_binary_format[] =
    "%s is a program image, not a binary (kelmlist lists it)\n";
inline constexpr char wide_utf16_format[] =
    "%s is UTF-16 text with a character beyond 0xFF in line %u\n";

// What a command given more file names than it takes says (a glob that
// matched several files): each of these commands writes one file per run.
inline constexpr char too_many_names_kelmtok[] =
    "too many file names: kelmtok takes one listing and an optional output name; run it once "
    "for each file\n";
inline constexpr char too_many_names_kelmlist[] =
    "too many file names: kelmlist takes one image and an optional listing name; run it once "
    "for each file\n";
inline constexpr char code_past_memory_format[] =
    "%s: machine code passes address 0xFFFF (start plus length must fit in 16 bits)\n";

// The message of a format for a name, and a number where it gives one.
std::string file_message(const char* format, const std::string& name, std::uint64_t number = 0);

// What a command run without arguments says: the usage line, then what the
// command does, indented by a TAB.
std::string usage_message(const std::string& usage, const std::string& purpose);

// What is wrong with a line the converter refuses, naming its BASIC line and
// its line in the file, without the file's name: kelmcheck gives the same
// words as an error of that line.
std::string refusal_text(const Refusal& refusal);

// Why a conversion from input_name to output_name failed; empty for ok. A
// program too large names the line that would pass the top of memory (line,
// the collector's line_counter); a refused line says why (refusal, the
// collector's last_refusal).
std::string conversion_message(SourceStatus status, const std::string& input_name,
                               const std::string& output_name, std::uint32_t line,
                               const Refusal& refusal);

// The warning for an image listed though its magic is none of those read:
// the magic's bytes, those outside printable ASCII as \xNN.
std::string unknown_magic_message(const std::string& image_name, const std::string& magic);

// Why listing image_name to listing_name failed; empty for ok. fault_offset
// is where a broken chain breaks.
std::string listing_message(ListStatus status, const std::string& image_name,
                            const std::string& listing_name, std::uint64_t fault_offset);

}  // namespace kelm
