// The page's entry points into the toolkit: the conversion and the listing run
// on bytes in memory, as the commands run them on files, and hand back the
// bytes and the message the command would have written. Plain C functions,
// called from the page's script through the WebAssembly module's exports; the
// script copies its bytes into the module's memory and reads the results out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/listing_check.h"

namespace kelm {

// What one run leaves: the output (the image, or the listing, written as far
// as the command would write it to standard output), and the command's
// message, empty when it succeeded.
struct PageResult {
    bool ok = false;
    const char* fault = "";  // what failed, as named below; empty on success
    std::vector<std::uint8_t> output;
    std::string message;
    std::uint64_t fault_offset = 0;  // of the record at fault, for a broken chain
};

// kelmcheck's findings for one listing.
struct PageFindings {
    bool read = false;  // false when the listing could not be read
    std::vector<Finding> findings;
    std::vector<std::string> texts;  // each as kelmcheck prints it, without its line end
};

extern "C" {

// Converts a listing as `kelmtok NAME` does, NAME being the file's own name
// without a folder (it gives the program name and appears in messages). The
// caller frees the result.
PageResult* kelm_convert(const std::uint8_t* listing, std::size_t size, const char* name);

// Lists an image as `kelmlist NAME` does to standard output: a BASIC
// program as its listing, machine code (type 0xF1) as assembly source.
PageResult* kelm_list(const std::uint8_t* image, std::size_t size, const char* name);

int kelm_result_ok(const PageResult* result);
const std::uint8_t* kelm_result_output(const PageResult* result);
std::size_t kelm_result_output_size(const PageResult* result);
const char* kelm_result_message(const PageResult* result);  // zero-terminated
// What failed, for the page to lay out what was read: "too_large",
// "not_a_listing" (a program image given as a listing, or UTF-16 text with
// a character beyond 0xFF), "not_an_image", "broken_chain", "no_end_marker",
// "read_failed" or "write_failed"; empty on success.
const char* kelm_result_fault(const PageResult* result);
double kelm_result_fault_offset(const PageResult* result);  // exact below 2^53
void kelm_free_result(PageResult* result);

// Whether an image's first four bytes (size of them at hand) are one of the
// magics the commands read it with: "VZF0" as kelmtok writes it, "VZFO", or
// two spaces and two zero bytes.
int kelm_is_read_magic(const std::uint8_t* bytes, std::size_t size);

// The image's layout as the commands read and write it, so that the page lays
// out an image's header and records without a copy of its own: the magic
// kelmtok writes (zero-terminated), the header's fields (offsets and sizes in
// bytes), a record's link and line number, the end marker, the type byte of
// a BASIC program, and the highest address a program may fill.
const char* kelm_format_magic();
std::size_t kelm_format_name_offset();
std::size_t kelm_format_name_size();
std::size_t kelm_format_type_offset();
std::size_t kelm_format_load_address_offset();
std::size_t kelm_format_header_size();
std::size_t kelm_format_record_header_size();
std::size_t kelm_format_end_marker_size();
std::uint8_t kelm_format_basic_type();
std::uint8_t kelm_format_machine_code_type();
std::uint32_t kelm_format_last_address();

// The name the command gives the image of a listing NAME (`prog.bas` gives
// `prog.vz`), zero-terminated; valid until the next call.
const char* kelm_image_name(const char* name);

// The name the listing of an image NAME is offered under: NAME with
// everything from its last dot replaced by .asm for machine code (an image
// whose header says type 0xF1), by .bas otherwise; valid until the next call.
const char* kelm_listing_name(const char* name, const std::uint8_t* image, std::size_t size);

// The keyword of a token byte, zero-terminated, empty for a byte that is no
// token.
const char* kelm_token_text(std::uint8_t byte);

// Marks the keywords in a record's text (without its terminating zero), as
// the listing spells them out: marks[i] is the number of bytes the keyword
// that begins at byte i stands for, 0 for a byte listed as it stands and for
// the later bytes of a keyword. A token is a keyword of one byte; colon, REM
// and the apostrophe's token (3A 93 FB) are listed as the apostrophe alone,
// and colon and ELSE's token (3A 95) as ELSE, as the machine's LIST shows
// them. The keyword is that of its last byte.
void kelm_mark_tokens(const std::uint8_t* text, std::size_t length, std::uint8_t* marks);

// Checks a listing as `kelmcheck NAME` does. The caller frees the result.
PageFindings* kelm_check(const std::uint8_t* listing, std::size_t size, const char* name);
int kelm_findings_read(const PageFindings* findings);
std::size_t kelm_findings_count(const PageFindings* findings);
// The listing's line (from 1), the BASIC line number, whether it is an
// error (else a warning), the message, and the whole line kelmcheck prints
// (zero-terminated, without its line end) of finding i.
std::uint32_t kelm_finding_file_line(const PageFindings* findings, std::size_t i);
std::uint32_t kelm_finding_basic_line(const PageFindings* findings, std::size_t i);
int kelm_finding_is_error(const PageFindings* findings, std::size_t i);
const char* kelm_finding_message(const PageFindings* findings, std::size_t i);
const char* kelm_finding_text(const PageFindings* findings, std::size_t i);
void kelm_free_findings(PageFindings* findings);
}

}  // namespace kelm
