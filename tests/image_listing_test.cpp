#include "listing/image_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine_lines.h"
#include "tape_signal.h"
#include "test_io.h"

namespace kelm {

namespace {

using namespace std::string_literals;

std::string listing_line(std::uint16_t number, std::string_view text) {
    std::string line;
    append_listing_line(number, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                        line);
    return line;
}

TEST(ListingLine, SpellsOutTokensOutsideQuotes) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x80"s, "10 END\r\n"},
        {"\xB2 \"\xB2 HI\"\xB2"s, "10 PRINT \"\xB2 HI\"PRINT\r\n"},  // quoted tokens stay bytes
        // The apostrophe's stored form, the remark after it as it stands.
        {"X\xD5"
         "1 :\x93\xFB\x80  'IT"s,
         "10 X=1 '\x80  'IT\r\n"},
        {"::\x93\xFB"s, "10 :'\r\n"},
        // A raw apostrophe outside REM text quotes nothing.
        {"'A\"B' \x80"s, "10 'A\"B' \x80\r\n"},
        {"'\x80"s, "10 'END\r\n"},
        // In REM text it quotes up to the next one, as the converter reads it.
        {"\x93 'A\x80' \x80"s, "10 REM 'A\x80' END\r\n"},
        {"\x93:\x93\xFB"s, "10 REM:REM'\r\n"},
        // ELSE after its colon, or alone as older images hold it.
        {"\x8F A \xCA 10 :\x95 20"s, "10 IF A THEN 10 ELSE 20\r\n"},
        {"::\x95"s, "10 :ELSE\r\n"},
        {"\x95"s, "10 ELSE\r\n"},
        {"\x93 :\x95"s, "10 REM ELSE\r\n"},
        // DATA items as they stand, up to a colon outside strings.
        {"\x88 \xB2,\"A:\x80\",B:\xB2"s, "10 DATA \xB2,\"A:\x80\",B:PRINT\r\n"},
        {"\x88 ::\x93\xFB"s, "10 DATA :'\r\n"},
        {"\"OPEN \x80"s, "10 \"OPEN \x80\r\n"},  // unclosed quote
        {"\x81I\xD5"
         "1\xBD"
         "9"s,
         "10 FORI=1TO9\r\n"},
        {"A\0B\x80"s, "10 A\0BEND\r\n"s},                  // a zero inside stays
        {"\x85\xFC\xFF\x7F"s, "10 \x85\xFC\xFF\x7F\r\n"},  // no keyword: as it is
        {"\xFB"s, "10 '\r\n"},
        {" X"s, "10  X\r\n"},
        {""s, "10 \r\n"},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(listing_line(10, text), line);
    }
    EXPECT_EQ(listing_line(65535, "\x93"), "65535 REM\r\n");
    EXPECT_EQ(listing_line(0, "A"), "0 A\r\n");
}

const Bytes header = {
    'V',  'Z',  'F', '0',                                         // magic
    'T',  0,    0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name field
    0xF0,                                                         // image type
    0xE9, 0x7A,                                                   // load address
};

struct ListResult {
    ListStatus status;
    std::uint64_t fault_offset;
    std::string listing;
};

ListResult list_bytes(const Bytes& image) {
    std::FILE* input = input_holding(std::string(image.begin(), image.end()));
    MemoryOutput output;
    ListResult result{};
    result.status = list_image(input, output.file, result.fault_offset);
    std::fclose(input);
    const Bytes listing = output.take();
    result.listing.assign(listing.begin(), listing.end());
    return result;
}

TEST(ListImage, ListsEveryRecord) {
    // 10 END, 20 PRINT A: links 0x7AE9 + 6 = 0x7AEF, then + 8 = 0x7AF7.
    const ListResult result = list_bytes(header + record(0x7AEF, 10, "\x80\0"s) +
                                         record(0x7AF7, 20, "\xB2 A\0"s) + Bytes{0, 0});
    EXPECT_EQ(result.status, ListStatus::ok);
    EXPECT_EQ(result.listing, "10 END\r\n20 PRINT A\r\n");
}

// Images in circulation carry other magics than the one written; each is
// read alike.
TEST(ListImage, ReadsEveryMagicInCirculation) {
    const std::pair<const char*, Bytes> magics[] = {
        {"VZF0", {'V', 'Z', 'F', '0'}},
        {"VZFO, a letter O", {'V', 'Z', 'F', 'O'}},
        {"two spaces, two zeros", {' ', ' ', 0, 0}},
    };
    const Bytes program = {0xEF, 0x7A, 0x0A, 0x00, 0x80, 0x00,  // 10 END
                           0x00, 0x00};                         // end marker
    for (const auto& [what, magic_bytes] : magics) {
        Bytes image = header;
        std::copy(magic_bytes.begin(), magic_bytes.end(), image.begin());
        const ListResult result = list_bytes(image + program);
        EXPECT_EQ(result.status, ListStatus::ok) << what;
        EXPECT_EQ(result.listing, "10 END\r\n") << what;
    }
}

// An image saved under a magic of its own, its header otherwise an image's
// (a BASIC or a machine-code type, a start in RAM), is listed as machine
// code, and its magic told; any other is no image.
TEST(ListImage, UnknownMagicIsListedAsMachineCode) {
    const struct {
        const char* what;
        std::string magic;
        std::uint8_t type;
        std::uint16_t start;
        bool listed;
    } cases[] = {
        {"a BASIC type", "VCF0", 0xF0, 0x7AE9, true},
        {"machine code", "VZFo", 0xF1, 0x8000, true},
        {"at the start of RAM", "VCF0", 0xF1, 0x7800, true},
        {"start below RAM", "VCF0", 0xF0, 0x77FF, false},
        {"another type", "VCF0", 0x00, 0x7AE9, false},
    };
    for (const auto& c : cases) {
        // Magic, an empty name, type, start; then two NOPs.
        const std::string image = c.magic + std::string(17, '\0') + static_cast<char>(c.type) +
                                  static_cast<char>(c.start & 0xFF) +
                                  static_cast<char>(c.start >> 8) + std::string(2, '\0');
        std::FILE* input = input_holding(image);
        MemoryOutput output;
        std::uint64_t fault_offset = 0;
        std::string magic_told;
        const ListStatus status = list_image(input, output.file, fault_offset, &magic_told);
        std::fclose(input);
        const Bytes listing = output.take();
        EXPECT_EQ(status, c.listed ? ListStatus::ok : ListStatus::not_an_image) << c.what;
        EXPECT_EQ(magic_told, c.listed ? c.magic : "") << c.what;
        const std::string text(listing.begin(), listing.end());
        EXPECT_EQ(text.find("\tNOP") != std::string::npos, c.listed) << c.what << ": " << text;
    }
}

TEST(ListImage, ChainStartsAtTheHeadersLoadAddress) {
    Bytes other = header;
    other[22] = 0x00;
    other[23] = 0x80;
    EXPECT_EQ(list_bytes(other + record(0x8006, 1, "A\0"s) + Bytes{0, 0}).listing, "1 A\r\n");
}

TEST(ListImage, ChainMayReachTheTopOfMemory) {
    Bytes high = header;
    high[22] = 0xF2;
    high[23] = 0xFF;
    // 0xFFF2 + 4 + 2 = 0xFFF8, + 4 + 2 = 0xFFFE: the end marker's place.
    const ListResult result =
        list_bytes(high + record(0xFFF8, 7, "A\0"s) + record(0xFFFE, 8, "B\0"s) + Bytes{0, 0});
    EXPECT_EQ(result.status, ListStatus::ok);
    EXPECT_EQ(result.listing, "7 A\r\n8 B\r\n");
}

TEST(ListImage, LinkThatWrapsIsABrokenChain) {
    Bytes high = header;
    high[22] = 0xFC;
    high[23] = 0xFF;
    // 0xFFFC + 4 + 2 would wrap to 0x0002; no program runs past the top.
    const ListResult result = list_bytes(high + record(0x0002, 7, "A\0"s) + Bytes{0, 0});
    EXPECT_EQ(result.status, ListStatus::broken_chain);
    EXPECT_EQ(result.fault_offset, 24u);
    EXPECT_EQ(result.listing, "");
}

TEST(ListImage, IgnoresBytesAfterTheEndMarker) {
    const ListResult result = list_bytes(header + Bytes{0, 0, 'J', 'U', 'N', 'K'});
    EXPECT_EQ(result.status, ListStatus::ok);
    EXPECT_EQ(result.listing, "");
}

struct BrokenImage {
    const char* what;
    Bytes image;
    ListStatus status;
    std::uint64_t fault_offset;
    std::string listed;  // the lines before the fault
};

Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

const Bytes good_record = record(0x7AEF, 10, "\x80\0"s);  // 10 END, at offset 24

const BrokenImage broken_images[] = {
    {"empty file", {}, ListStatus::not_an_image, 0, ""},
    {"truncated header", Bytes(header.begin(), header.begin() + 10), ListStatus::not_an_image, 0,
     ""},
    {"wrong magic, start below RAM", with(with(header, 3, '1'), 23, 0x70) + Bytes{0, 0},
     ListStatus::not_an_image, 0, ""},
    {"wrong magic and type", with(with(header, 3, '1'), 21, 0x00) + Bytes{0, 0},
     ListStatus::not_an_image, 0, ""},
    {"wrong type", with(header, 21, 0xF2) + Bytes{0, 0}, ListStatus::not_an_image, 0, ""},
    {"link pointing backwards", header + record(0x7AE0, 10, "\x80\0"s) + Bytes{0, 0},
     ListStatus::broken_chain, 24, ""},
    {"link past the end", header + record(0x7B20, 10, "\x80\0"s) + Bytes{0, 0},
     ListStatus::broken_chain, 24, ""},
    {"link naming no text", header + record(0x7AED, 10, ""s) + Bytes{0, 0},
     ListStatus::broken_chain, 24, ""},
    {"missing terminator", header + record(0x7AEF, 10, "AB"s) + Bytes{0, 0},
     ListStatus::broken_chain, 24, ""},
    {"second record broken", header + good_record + record(0x7AF5, 20, "AB"s) + Bytes{0, 0},
     ListStatus::broken_chain, 30, "10 END\r\n"},
    {"no end marker", header + good_record, ListStatus::no_end_marker, 0, "10 END\r\n"},
    {"half an end marker", header + good_record + Bytes{0}, ListStatus::no_end_marker, 0,
     "10 END\r\n"},
    {"no record and no end marker", header, ListStatus::no_end_marker, 0, ""},
};

TEST(ListImage, RefusesBrokenImages) {
    for (const BrokenImage& c : broken_images) {
        const ListResult result = list_bytes(c.image);
        EXPECT_EQ(result.status, c.status) << c.what;
        if (c.status == ListStatus::broken_chain) {
            EXPECT_EQ(result.fault_offset, c.fault_offset) << c.what;
        }
        EXPECT_EQ(result.listing, c.listed) << c.what;
    }
}

// Converting a listing, listing the image and converting that listing again
// gives the same records.
void expect_round_trip(const std::string& listing, const std::string& what) {
    const Bytes image = convert_listing(listing);
    const ListResult listed = list_bytes(image);
    ASSERT_EQ(listed.status, ListStatus::ok) << what;
    EXPECT_EQ(convert_listing(listed.listing), image) << what;
}

TEST(RoundTrip, HandMadeListing) {
    expect_round_trip(
        "10 print \"Hello,  World\";tab(5);\r\n"
        "\r\n"
        "  20 blanks before digits\r\n"
        "30\tX = 1 :REM  TABS\tAND  SPACES\r\n"
        "40 A$=\"OPEN\r\n"
        "50 'REMARK  PRINT\r\n"
        "60 IF SCORE>=10 THEN PRINT \"IT'S\";:GOTO 10\r\n"
        "70 DATA \"A\",B,;C\tD\r\n"
        "80 X Y  Z\r\n"
        "90 FORI=1TO9STEP2:NEXT\n100 END\x1A",
        "hand-made");
}

// Lines stored as the machine stores them list as its LIST shows them, and
// the listing converts back to the same records.
TEST(RoundTrip, MachineLines) {
    for (const MachineLine& line : machine_lines) {
        expect_round_trip("10 " + line.typed + "\r\n", line.what);
    }
    const std::pair<std::string, std::string> listed[] = {
        {"10 'HELLO  THERE\r\n", "10 'HELLO  THERE\r\n"},
        {"10 CLS:'GO\r\n", "10 CLS:'GO\r\n"},
        {"10 IF A THEN 10 ELSE 20\r\n", "10 IF A THEN 10 ELSE 20\r\n"},
        {"10 IF A THEN PRINT:ELSE END\r\n", "10 IF A THEN PRINT:ELSE END\r\n"},
        {"10 ?A\r\n", "10 PRINTA\r\n"},
        {"10 DATA A  B:?\r\n", "10 DATA A  B:PRINT\r\n"},
    };
    for (const auto& [typed, shown] : listed) {
        EXPECT_EQ(list_bytes(convert_listing(typed)).listing, shown) << typed;
    }
}

// A machine-code image's header: type 0xF1, loaded at start.
Bytes machine_code_header(std::uint16_t start) {
    Bytes bytes = header;
    bytes[21] = 0xF1;
    bytes[22] = static_cast<std::uint8_t>(start & 0xFF);
    bytes[23] = static_cast<std::uint8_t>(start >> 8);
    return bytes;
}

TEST(ListImage, MachineCodeIsListedAsAssembly) {
    // LD A,0x41; RET at 0x8000, in any of the magics read.
    for (const Bytes& magic :
         {Bytes{'V', 'Z', 'F', '0'}, Bytes{'V', 'Z', 'F', 'O'}, Bytes{' ', ' ', 0, 0}}) {
        Bytes image = machine_code_header(0x8000) + Bytes{0x3E, 0x41, 0xC9};
        std::copy(magic.begin(), magic.end(), image.begin());
        const ListResult result = list_bytes(image);
        EXPECT_EQ(result.status, ListStatus::ok);
        EXPECT_EQ(result.listing.substr(0, 4), "; T\n");
        EXPECT_NE(result.listing.find("\tORG 0x8000\n"), std::string::npos) << result.listing;
        EXPECT_NE(result.listing.find("L8000:\n\tLD A,0x41 "), std::string::npos) << result.listing;
        EXPECT_NE(result.listing.find("\tRET "), std::string::npos) << result.listing;
    }
}

TEST(ListImage, MachineCodeUpToTheTopOfMemory) {
    // Start plus length may reach 0xFFFF, as on tape, and no further; code
    // past it is refused before anything is written.
    const Bytes fifteen(15, 0x00);
    EXPECT_EQ(list_bytes(machine_code_header(0xFFF0) + fifteen).status, ListStatus::ok);
    const ListResult past = list_bytes(machine_code_header(0xFFF0) + fifteen + Bytes{0x00});
    EXPECT_EQ(past.status, ListStatus::code_past_memory);
    EXPECT_EQ(past.listing, "");
    const ListResult far = list_bytes(machine_code_header(0x7800) + Bytes(0x8800, 0x00));
    EXPECT_EQ(far.status, ListStatus::code_past_memory);
    EXPECT_EQ(far.listing, "");
}

TEST(ListImage, MachineCodeHeaderCutShort) {
    const Bytes whole = machine_code_header(0x8000);
    const Bytes cut(whole.begin(), whole.begin() + 23);
    const ListResult result = list_bytes(cut);
    EXPECT_EQ(result.status, ListStatus::not_an_image);
    EXPECT_EQ(result.listing, "");
}

void expect_round_trips(const std::vector<ListingText>& listings) {
    for (const ListingText& listing : listings) {
        expect_round_trip(listing.text, listing.name);
    }
}

TEST(RoundTrip, Fixtures) {
    expect_round_trips(listing_texts(ListingSet::fixtures));
}

TEST(RoundTrip, SharedListings) {
    const std::vector<ListingText> listings = listing_texts(ListingSet::shared);
    if (listings.empty()) {
        GTEST_SKIP() << no_shared_listings;
    }
    expect_round_trips(listings);
}

}  // namespace

}  // namespace kelm
