/*
 * Runs the conversion, the listing and the check on bytes in memory by passing them through
 * temporary files, since the code behind them works on streams. Each run returns a heap object
 * holding its outcome, which small accessors take apart; the object and the pointers into it last
 * until the matching free call. The name and token functions instead return a pointer into a
 * static string of their own, overwritten by the next call of the same function. Others hand out
 * constants of the image format. The definitions get their C linkage from the header's
 * declarations, so their parameters must match those exactly.
 */
#include "web/page_api.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "check/refused_lines.h"
#include "crunch/keyword_table.h"
#include "driver/command_line.h"
#include "driver/conversion.h"
#include "driver/listing_input.h"
#include "driver/messages.h"
#include "image/image_format.h"
#include "listing/image_listing.h"

namespace kelm {

namespace {

const std::string standard_output_name = "standard output";

// A temporary file in the module's memory holding the bytes, read from the
// start; null when it cannot be made.
std::FILE* open_bytes(const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return nullptr;
    }
    // An empty vector passes too: zero bytes written equal its size, and the caller gets an empty
    // file. The seek does more than set the position: on a stream open for both, C requires a
    // reposition or a flush between writing and reading.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Everything written to a temporary file, which is closed; false when it
// cannot be read back.
bool take_bytes(std::FILE* file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Buffered output can fail as late as the flush, and ferror still reports a write that failed
    // earlier, so both are asked before anything is read back.
    bool ok =
        std::fflush(file) == 0 && std::ferror(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
    std::array<std::uint8_t, 4096> block{};
    while (ok) {
        const std::size_t count = std::fread(block.data(), 1, block.size(), file);
        bytes.insert(bytes.end(), block.begin(), block.begin() + count);
        // A block that is not full means the end of the file or an error, and ferror tells which.
        // 5000 bytes come as 4096 and 904; exactly 4096 take a second read, which returns 0.
        if (count < block.size()) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    // fclose stands first so that it runs even when ok is already false; the other way round, &&
    // would skip it and leave the file open.
    return std::fclose(file) == 0 && ok;
}

// What failed, for the page's script: each status's name, in the order its
// enum lists them (ok names nothing). The assertions hold each table to its
// enum's last status.
constexpr std::array<const char*, 5> source_fault_names = {"", "read_failed", "write_failed",
                                                           "too_large", "refused"};
static_assert(source_fault_names.size() == static_cast<std::size_t>(SourceStatus::refused) + 1);
constexpr std::array<const char*, 7> list_fault_names = {"",
                                                         "not_an_image",
                                                         "broken_chain",
                                                         "no_end_marker",
                                                         "read_failed",
                                                         "write_failed",
                                                         "code_past_memory"};
static_assert(list_fault_names.size() ==
              static_cast<std::size_t>(ListStatus::code_past_memory) + 1);

// A listing refused before its conversion: a program image, or UTF-16 text
// with a character beyond 0xFF.
constexpr char not_a_listing_fault[] = "not_a_listing";

// The result of a run that ended with status, named from fault_names;
// message is empty for ok.
template <typename Status, std::size_t count>
PageResult* finish(PageResult* result, const std::array<const char*, count>& fault_names,
                   Status status, std::string message) {
    // Success is judged by the message, not by the status, so a message function must return an
    // empty text for ok and for no other status. A warning on a successful run can be added only
    // after this call.
    result->ok = message.empty();
    result->fault = fault_names[static_cast<std::size_t>(status)];
    result->message = std::move(message);
    return result;
}

// The magic kelmtok writes, zero-terminated for the page's script.
constexpr std::array<char, std::size(magic) + 1> magic_text = {magic[0], magic[1], magic[2],
                                                               magic[3], '\0'};

}  // namespace

PageResult* kelm_convert(const std::uint8_t* listing, std::size_t size, const char* name) {
    auto* result = new PageResult;
    // name must be zero-terminated, as the string is built from it; the listing needs no
    // terminator, since its size comes with it.
    const std::string input_name = name;
    const std::string output_name = derive_output_name(input_name, nullptr);
    std::FILE* opened = open_bytes(std::vector<std::uint8_t>(listing, listing + size));
    if (opened == nullptr) {
        return finish(result, source_fault_names, SourceStatus::read_failed,
                      file_message(cannot_read_format, input_name));
    }
    // An image given as a listing is refused, UTF-16 read as its 8-bit twin.
    const ListingInput prepared = prepare_listing(opened);
    if (prepared.check != ListingCheck::ok) {
        // Filled in here rather than by finish, because "not_a_listing" has no status in
        // SourceStatus to index the table with. ok keeps its initial false.
        result->fault =
            prepared.check == ListingCheck::read_failed
                ? source_fault_names[static_cast<std::size_t>(SourceStatus::read_failed)]
                : not_a_listing_fault;
        result->message = listing_check_message(prepared, input_name);
        return result;
    }
    std::FILE* input = prepared.stream;
    std::FILE* output = std::tmpfile();
    // The status that stands if convert cannot run: without an input it is a read failure,
    // otherwise a missing output makes it a write failure. With both files there, convert's own
    // status replaces it.
    SourceStatus status = input == nullptr ? SourceStatus::read_failed : SourceStatus::write_failed;
    if (input != nullptr && output != nullptr) {
        status = convert(input, output, make_name_field(input_name));
    }
    if (input != nullptr) {
        std::fclose(input);
    }
    // take_bytes comes before the test of status because it also closes the output, which must
    // happen after a failed conversion too. Its own failure replaces only ok, so an earlier fault
    // is still the one reported.
    if (output != nullptr && !take_bytes(output, result->output) && status == SourceStatus::ok) {
        status = SourceStatus::write_failed;
    }
    if (status != SourceStatus::ok) {
        result->output.clear();  // as the command leaves no image
    }
    return finish(result, source_fault_names, status,
                  conversion_message(status, input_name, output_name, line_counter, last_refusal));
}

PageResult* kelm_list(const std::uint8_t* image, std::size_t size, const char* name) {
    auto* result = new PageResult;
    const std::string image_name = name;
    std::FILE* input = open_bytes(std::vector<std::uint8_t>(image, image + size));
    std::FILE* listing = std::tmpfile();
    ListStatus status = input == nullptr ? ListStatus::read_failed : ListStatus::write_failed;
    std::string unknown_magic;
    if (input != nullptr && listing != nullptr) {
        status = list_image(input, listing, result->fault_offset, &unknown_magic);
    }
    if (input != nullptr) {
        std::fclose(input);
    }
    // As on standard output, the lines listed before a fault stay.
    if (listing != nullptr && !take_bytes(listing, result->output) && status == ListStatus::ok) {
        status = ListStatus::write_failed;
    }
    finish(result, list_fault_names, status,
           listing_message(status, image_name, standard_output_name, result->fault_offset));
    // The only case where ok is true and the message is not empty, so a caller must ask
    // kelm_result_ok rather than look for an empty message. The warning has to follow finish,
    // which would otherwise take it for a failure.
    if (result->ok && !unknown_magic.empty()) {
        // Listed all the same, with kelmlist's warning.
        result->message = unknown_magic_message(image_name, unknown_magic);
    }
    return result;
}

int kelm_result_ok(const PageResult* result) {
    return result->ok ? 1 : 0;
}

// The pointer may be null when the output is empty, so it is to be read only together with the
// size.
const std::uint8_t* kelm_result_output(const PageResult* result) {
    return result->output.data();
}

std::size_t kelm_result_output_size(const PageResult* result) {
    return result->output.size();
}

const char* kelm_result_message(const PageResult* result) {
    return result->message.c_str();
}

// Points to a constant string, not into the result, so unlike the message it outlives
// kelm_free_result.
const char* kelm_result_fault(const PageResult* result) {
    return result->fault;
}

// A double arrives in the script as an ordinary number, whereas a WebAssembly export hands over a
// 64-bit integer as a BigInt.
double kelm_result_fault_offset(const PageResult* result) {
    return static_cast<double>(result->fault_offset);
}

void kelm_free_result(PageResult* result) {
    delete result;
}

int kelm_is_read_magic(const std::uint8_t* bytes, std::size_t size) {
    // The size is tested first because is_read_magic is given no length; with fewer bytes than a
    // magic has, it is not called and the answer is 0.
    return size >= magic.size() && is_read_magic(bytes) ? 1 : 0;
}

const char* kelm_format_magic() {
    return magic_text.data();
}

std::size_t kelm_format_name_offset() {
    return std::size(magic);
}

std::size_t kelm_format_name_size() {
    return name_field_size;
}

std::size_t kelm_format_type_offset() {
    return image_type_offset;
}

std::size_t kelm_format_load_address_offset() {
    return load_address_offset;
}

std::size_t kelm_format_header_size() {
    return header_size;
}

std::size_t kelm_format_record_header_size() {
    return record_header_size;
}

std::size_t kelm_format_end_marker_size() {
    return end_marker.size();
}

std::uint8_t kelm_format_basic_type() {
    return image_type;
}

std::uint8_t kelm_format_machine_code_type() {
    return machine_code_type;
}

// memory_top is the first address past the memory a program may fill, hence the 1 taken off.
std::uint32_t kelm_format_last_address() {
    return memory_top - 1;
}

const char* kelm_listing_name(const char* name, const std::uint8_t* image, std::size_t size) {
    static std::string listing_name;
    // An image too short to hold the type byte is not read there and counts as BASIC. The magic is
    // not looked at.
    const bool machine_code =
        size > image_type_offset && image[image_type_offset] == machine_code_type;
    const std::string_view image_name = name;
    // Only the last dot counts: "a.b.vz" gives "a.b.bas". Without a dot, rfind returns npos and
    // substr keeps the whole name, so "prog" gives "prog.bas".
    listing_name = std::string(image_name.substr(0, image_name.rfind('.')));
    listing_name += machine_code ? ".asm" : ".bas";
    return listing_name.c_str();
}

const char* kelm_image_name(const char* name) {
    static std::string image_name;
    image_name = derive_output_name(name, nullptr);
    return image_name.c_str();
}

const char* kelm_token_text(std::uint8_t byte) {
    static std::string text;
    text = token_text(byte);
    return text.c_str();
}

void kelm_mark_tokens(const std::uint8_t* text, std::size_t length, std::uint8_t* marks) {
    // One scan is handed through all the pieces of a record, so text must start at the record's
    // first byte, and each record needs a call of its own. marks must have room for length
    // entries.
    ListingScan scan;
    for (std::size_t i = 0; i < length;) {
        const ListedPiece piece = next_listed_piece(text, length, i, scan);
        // For 3A 95 41, the first piece is ELSE with size 2: both its marks are cleared, then the
        // first becomes 2. The 41 stands for itself, giving 2 0 0. The loop moves on by the
        // piece's size, so it relies on that never being 0.
        std::fill(marks + i, marks + i + piece.size, std::uint8_t{0});
        if (!piece.keyword.empty()) {
            marks[i] = static_cast<std::uint8_t>(piece.size);  // a few bytes at most
        }
        i += piece.size;
    }
}

PageFindings* kelm_check(const std::uint8_t* listing, std::size_t size, const char* name) {
    auto* result = new PageFindings;
    std::FILE* opened = open_bytes(std::vector<std::uint8_t>(listing, listing + size));
    // As the conversion reads it: an image is no listing (the conversion
    // says so), UTF-16 is read as its 8-bit twin.
    const ListingInput prepared =
        opened != nullptr ? prepare_listing(opened) : ListingInput{ListingCheck::read_failed};
    // The && keeps check_listing from being called when the file could not be made or the listing
    // was refused; read is then false and there are no findings.
    result->read =
        prepared.check == ListingCheck::ok && check_listing(prepared.stream, result->findings);
    if (prepared.check == ListingCheck::ok) {
        std::fclose(prepared.stream);
    }
    // Each finding gets its text at the same index, so one i serves both lists; neither may be
    // reordered or changed alone afterwards.
    for (const Finding& finding : result->findings) {
        std::string text = finding_text(name, finding);
        text.pop_back();  // the line end
        result->texts.push_back(std::move(text));
    }
    return result;
}

int kelm_findings_read(const PageFindings* findings) {
    return findings->read ? 1 : 0;
}

std::size_t kelm_findings_count(const PageFindings* findings) {
    return findings->findings.size();
}

// Neither this nor the accessors below check i, which must be less than kelm_findings_count.
std::uint32_t kelm_finding_file_line(const PageFindings* findings, std::size_t i) {
    return findings->findings[i].file_line;
}

std::uint32_t kelm_finding_basic_line(const PageFindings* findings, std::size_t i) {
    return findings->findings[i].basic_line;
}

int kelm_finding_is_error(const PageFindings* findings, std::size_t i) {
    return findings->findings[i].severity == Severity::error ? 1 : 0;
}

const char* kelm_finding_message(const PageFindings* findings, std::size_t i) {
    return findings->findings[i].message.c_str();
}

const char* kelm_finding_text(const PageFindings* findings, std::size_t i) {
    return findings->texts[i].c_str();
}

void kelm_free_findings(PageFindings* findings) {
    delete findings;
}

}  // namespace kelm
