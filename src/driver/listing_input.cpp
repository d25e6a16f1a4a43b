/*
 * Decides from the first bytes of an open listing how it is to be read, and hands back a stream
 * standing at the first byte to convert. Plain bytes are put back on the input, while UTF-16 is
 * narrowed block by block into a scratch file that takes the input's place. Utf16Text carries a
 * split character and the line count from one block to the next. One stream is left open on
 * success, none on failure.
 */
#include "driver/listing_input.h"

#include <array>
#include <vector>

#include "driver/messages.h"
#include "image/image_format.h"
#include "lines/line_collector.h"
#include "os/platform.h"

namespace kelm {

namespace {

constexpr std::array<std::uint8_t, 2> little_endian_mark = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> big_endian_mark = {0xFE, 0xFF};
constexpr std::size_t mark_size = little_endian_mark.size();
// Must not be less than mark_size, or a byte-order mark could not be recognised from the bytes
// read.
constexpr std::size_t start_size = std::size(magic);

template <std::size_t count>
bool begins_with(const std::uint8_t* start, std::size_t size,
                 const std::array<std::uint8_t, count>& bytes) {
    // Without this a very short file would be compared with bytes that were never read.
    if (size < count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (start[i] != bytes[i]) {
            return false;
        }
    }
    return true;
}

// Puts the bytes read back in front of the stream: a file seeks back to its
// start; a pipe or FIFO, which cannot, takes them back as pushed-back bytes.
bool put_back(std::FILE* input, const std::uint8_t* bytes, std::size_t size) {
    // Seeking also clears the end-of-file flag, which a listing shorter than start_size has
    // already set.
    if (std::fseek(input, 0, SEEK_SET) == 0) {
        return true;
    }
    // Pushed-back bytes return in reverse order, so the last goes first: for A B, B is pushed and
    // then A, and A is read first. Only one byte of push-back is guaranteed by the C standard,
    // hence the check on each.
    for (std::size_t i = size; i > 0; --i) {
        if (std::ungetc(bytes[i - 1], input) == EOF) {
            return false;
        }
    }
    return true;
}

// Writes the 8-bit twin of the UTF-16 input, from after its mark (the rest
// of start on), into a scratch file, left at its start in listing.stream.
void narrow_into_scratch(std::FILE* input, bool big_endian, const std::uint8_t* rest,
                         std::size_t rest_size, ListingInput& listing) {
    std::FILE* scratch = make_scratch_file();
    if (scratch == nullptr) {
        listing.check = ListingCheck::read_failed;
        return;
    }
    Utf16Text text;
    text.big_endian = big_endian;
    std::string narrowed;
    // These few characters stay in narrowed and are written together with the first block.
    bool narrow = narrow_utf16(text, rest, rest_size, narrowed);
    std::vector<std::uint8_t> block(std::size_t{64} * 1024);
    std::size_t got = 0;
    bool written = true;
    // The flags are tested before the read, so nothing more is consumed once a step has failed.
    while (narrow && written && (got = std::fread(block.data(), 1, block.size(), input)) > 0) {
        narrow = narrow_utf16(text, block.data(), got, narrowed);
        written = std::fwrite(narrowed.data(), 1, narrowed.size(), scratch) == narrowed.size();
        narrowed.clear();
    }
    // Writes something only when the loop never ran, for a text that fitted in the start bytes;
    // otherwise narrowed is empty and zero bytes written equal its size.
    written =
        written && std::fwrite(narrowed.data(), 1, narrowed.size(), scratch) == narrowed.size();
    // A wide character is reported ahead of any stream error. A read that returns 0 may mean the
    // end or a failure, and ferror tells them apart below.
    if (!narrow) {
        listing.check = ListingCheck::beyond_8_bits;
        listing.line = text.line;
    } else if (std::ferror(input) != 0 || !written || std::fflush(scratch) != 0 ||
               std::fseek(scratch, 0, SEEK_SET) != 0) {
        listing.check = ListingCheck::read_failed;
    }
    if (listing.check == ListingCheck::ok) {
        listing.stream = scratch;
    } else {
        std::fclose(scratch);
    }
}

}  // namespace

ListingKind listing_kind(const std::uint8_t* start, std::size_t size) {
    // is_read_magic gets no length, so the size has to be checked here.
    if (size >= start_size && is_read_magic(start)) {
        return ListingKind::program_image;
    }
    if (begins_with(start, size, little_endian_mark)) {
        return ListingKind::utf16_little_endian;
    }
    if (begins_with(start, size, big_endian_mark)) {
        return ListingKind::utf16_big_endian;
    }
    return ListingKind::bytes;
}

bool narrow_utf16(Utf16Text& text, const std::uint8_t* bytes, std::size_t size,
                  std::string& narrowed) {
    for (std::size_t i = 0; i < size; ++i) {
        // The first byte of a pair waits in text, so a character split between two blocks is
        // completed by the next call.
        if (!text.half_held) {
            text.half = bytes[i];
            text.half_held = true;
            continue;
        }
        text.half_held = false;
        const unsigned first = text.half;
        const unsigned second = bytes[i];
        // The bytes 41 00 in little-endian order and 00 41 in big-endian order both give 0x41.
        const unsigned character = text.big_endian ? first << 8 | second : second << 8 | first;
        // A CR LF ends one line: the LF after a CR was counted with it.
        if (character == carriage_return ||
            (character == line_feed && !text.after_carriage_return)) {
            ++text.line;
        }
        text.after_carriage_return = character == carriage_return;
        // Characters beyond 0xFFFF stop here too, as each half of a surrogate pair is at least
        // 0xD800.
        if (character > 0xFF) {
            return false;
        }
        narrowed += static_cast<char>(character);
    }
    return true;
}

ListingInput prepare_listing(std::FILE* input) {
    ListingInput listing;
    std::array<std::uint8_t, start_size> start{};
    const std::size_t got = std::fread(start.data(), 1, start.size(), input);
    // A short read without an error is just a short or empty listing and goes on as usual.
    if (std::ferror(input) != 0) {
        listing.check = ListingCheck::read_failed;
    } else {
        switch (listing_kind(start.data(), got)) {
            case ListingKind::program_image:
                listing.check = ListingCheck::program_image;
                break;
            case ListingKind::utf16_little_endian:
            case ListingKind::utf16_big_endian:
                // The mark matched, so got is at least mark_size and the subtraction cannot wrap.
                narrow_into_scratch(
                    input, listing_kind(start.data(), got) == ListingKind::utf16_big_endian,
                    start.data() + mark_size, got - mark_size, listing);
                break;
            case ListingKind::bytes:
                if (put_back(input, start.data(), got)) {
                    listing.stream = input;
                    // The only path that keeps the input open; the others fall through to the
                    // close below.
                    return listing;
                }
                listing.check = ListingCheck::read_failed;
                break;
        }
    }
    std::fclose(input);
    return listing;
}

std::string listing_check_message(const ListingInput& listing, const std::string& input_name) {
    switch (listing.check) {
        case ListingCheck::ok:
            return {};
        case ListingCheck::program_image:
            return file_message(image_as_listing_format, input_name);
        case ListingCheck::beyond_8_bits:
            return file_message(wide_utf16_format, input_name, listing.line);
        case ListingCheck::read_failed:
            return file_message(cannot_read_format, input_name);
    }
    return {};
}

}  // namespace kelm
