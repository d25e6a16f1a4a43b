#include "driver/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "crunch/keyword_table.h"
#include "image/image_format.h"
#include "image_invariants.h"
#include "tape_signal.h"
#include "test_io.h"

namespace kelm {

namespace {

using namespace std::string_literals;

const Bytes header_named_ab = {
    'V',  'Z',  'F', '0',                                         // magic
    'A',  'B',  0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name field
    0xF0,                                                         // image type
    0xE9, 0x7A,                                                   // load address
};

const NameField name_ab = {'A', 'B'};

TEST(Convert, EmptyInputIsHeaderAndEndMarker) {
    EXPECT_EQ(convert_listing("", name_ab), header_named_ab + Bytes({0x00, 0x00}));
}

TEST(Convert, OneLineProgram) {
    const Bytes image = convert_listing("10 END\r\n", name_ab);
    EXPECT_EQ(image.size(), 32u);
    EXPECT_EQ(image, header_named_ab + Bytes({
                                           0xEF, 0x7A,  // link: 0x7AE9 + 6
                                           0x0A, 0x00,  // line 10
                                           0x80, 0x00,  // END, end of line
                                           0x00, 0x00,  // end marker
                                       }));
}

TEST(Convert, LinksFollowEachOther) {
    // 10 PRINT A: B2 20 41 00, 0x7AE9 + 8 = 0x7AF1; 20 GOTO 10: 8D 20 31 30
    // 00, 0x7AF1 + 9 = 0x7AFA.
    EXPECT_EQ(convert_listing("10 PRINT A\r\n20 GOTO 10\r\n", name_ab),
              header_named_ab + record(0x7AF1, 10, "\xB2 A\0"s) + record(0x7AFA, 20, "\x8D 10\0"s) +
                  Bytes({0x00, 0x00}));
}

TEST(Convert, StartsAfreshEachTime) {
    convert_listing("100 \"OPEN", name_ab);
    EXPECT_EQ(convert_listing("A\r\n", name_ab),
              header_named_ab + record(0x7AEF, 1, "A\0"s) + Bytes({0x00, 0x00}));
}

std::size_t check_chain(const Bytes& image) {
    std::size_t records = 0;
    EXPECT_EQ(image_problem(image.data(), image.size(), NameField{}, records), "");
    return records;
}

void expect_consistent_chains(const std::vector<ListingText>& listings) {
    for (const ListingText& listing : listings) {
        const Bytes image = convert_listing(listing.text);
        // Every CR ends one line, and every LF that no CR stands beside;
        // none of these listings has a line too long for one record.
        const std::string& text = listing.text;
        std::size_t lines = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool beside_carriage_return =
                (i > 0 && text[i - 1] == '\r') || (i + 1 < text.size() && text[i + 1] == '\r');
            lines += text[i] == '\r' || (text[i] == '\n' && !beside_carriage_return) ? 1 : 0;
        }
        EXPECT_EQ(check_chain(image), lines) << listing.name;
        // The same listing as Unix and Windows editors save it, with LF
        // line ends, or with a byte-order mark, gives the same image.
        std::string unix_listing = listing.text;
        unix_listing.erase(std::remove(unix_listing.begin(), unix_listing.end(), '\r'),
                           unix_listing.end());
        EXPECT_EQ(convert_listing(unix_listing), image) << listing.name << " with LF line ends";
        EXPECT_EQ(convert_listing("\xEF\xBB\xBF" + listing.text), image)
            << listing.name << " with a byte-order mark";
    }
}

TEST(Convert, FixturesGiveConsistentChains) {
    expect_consistent_chains(listing_texts(ListingSet::fixtures));
}

TEST(Convert, SharedListingsGiveConsistentChains) {
    const std::vector<ListingText> listings = listing_texts(ListingSet::shared);
    if (listings.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    expect_consistent_chains(listings);
}

// The fixtures hold what the tests that read them are to cover: every token
// in code, lines as long as one record holds, and a large program.
TEST(Convert, FixturesHoldEveryTokenLongLinesAndALargeProgram) {
    std::array<bool, 256> stored{};
    std::set<std::size_t> text_lengths;
    std::size_t largest = 0;
    for (const ListingText& listing : listing_texts(ListingSet::fixtures)) {
        // Their strings and remarks are ASCII: a byte from 0x80 on is a token.
        EXPECT_TRUE(std::all_of(listing.text.begin(), listing.text.end(), [](char c) {
            return static_cast<unsigned char>(c) < first_token;
        })) << listing.name;
        const Bytes image = convert_listing(listing.text);
        std::size_t records = 0;
        ASSERT_EQ(image_problem(image.data(), image.size(), NameField{}, records), "")
            << listing.name;
        largest = std::max(largest, image.size());
        std::uint16_t address = load_address;
        for (std::size_t at = header_size; at + end_marker.size() < image.size();) {
            const std::uint16_t link = from_little_endian(&image[at]);
            const std::size_t length = link - address - record_header_size;
            for (std::size_t i = 0; i < length; ++i) {
                stored[image[at + record_header_size + i]] = true;
            }
            text_lengths.insert(length);
            address = link;
            at += record_header_size + length;
        }
    }
    for (std::size_t token = first_token; token < stored.size(); ++token) {
        const std::string_view text = token_text(static_cast<std::uint8_t>(token));
        EXPECT_EQ(stored[token], !text.empty()) << "token " << token << " " << text;
    }
    // Lines of 252 characters and the zero; and the longest a record
    // takes, a line with an apostrophe's remark, stored two bytes longer
    // than it was read.
    EXPECT_EQ(text_lengths.count(max_text_length - 1), 1u);
    EXPECT_EQ(*text_lengths.rbegin(), max_text_length);
    // About half the memory the machine has for a program.
    EXPECT_GT(largest, std::size_t{16} * 1024);
}

// A Unix listing and its CR LF twin, line for line, with the places where
// LF could be read otherwise: strings and remarks left open, blank lines, a
// last line without its line end.
TEST(Convert, UnixListingGivesTheImageOfItsTwin) {
    const std::string lines[] = {"10 PRINT \"A\"", "20 A$=\"OPEN", "",          "30 ' REMARK",
                                 "40 X=1;\"B",     "50 DATA 1, 2", "60 GOTO 10"};
    std::string unix_listing;
    std::string dos_listing;
    for (const std::string& line : lines) {
        unix_listing += line + "\n";
        dos_listing += line + "\r\n";
    }
    EXPECT_EQ(convert_listing(unix_listing), convert_listing(dos_listing));
    unix_listing.pop_back();
    dos_listing.resize(dos_listing.size() - 2);
    EXPECT_EQ(convert_listing(unix_listing), convert_listing(dos_listing));
}

// Inputs kept for the fuzzers: small hand-made cases, and any input that
// once broke the conversion.
TEST(Convert, FuzzSeedsGiveValidImages) {
    const std::filesystem::path seeds = FUZZ_SEEDS_DIR;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string listing{std::istreambuf_iterator<char>(file), {}};
        std::FILE* input = input_holding(listing);
        MemoryOutput output;
        const SourceStatus status = convert(input, output.file, NameField{});
        std::fclose(input);
        Bytes image = output.take();
        if (status == SourceStatus::too_large || status == SourceStatus::refused) {
            // Cut short before the refused record: the chain so far is sound.
            image.insert(image.end(), end_marker.begin(), end_marker.end());
        } else {
            EXPECT_EQ(status, SourceStatus::ok) << entry.path();
        }
        std::size_t records = 0;
        EXPECT_EQ(image_problem(image.data(), image.size(), NameField{}, records), "")
            << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace

}  // namespace kelm
