/*
 * Pins the exact wording of the messages about files found on a tape, from single pieces (name,
 * position, type, fault, repair) to the whole output line. Each test builds a FoundFile, and where
 * needed a FileRepair, by hand and compares complete strings, so spacing and field order count
 * too. Several tests change one object step by step, and a later check then depends on the fields
 * set before it.
 */
#include "found/tape_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace kelm {

namespace {

TEST(TapeMessages, ShownNameEscapesWhatCouldSteerATerminal) {
    EXPECT_EQ(shown_name("HELLO 2"), "\"HELLO 2\"");
    // The length of 7 counts ESC, [, 2, J, the quote, the backslash and 0xFF. Quote and backslash
    // come out as hex as well, so neither can be mistaken for the closing quote.
    EXPECT_EQ(shown_name(std::string("\x1B[2J\"\\\xFF", 7)), "\"\\x1B[2J\\x22\\x5C\\xFF\"");
}

TEST(TapeMessages, PositionAsMinutesSecondsAndTenths) {
    EXPECT_EQ(position_text(0), "0:00.0");
    EXPECT_EQ(position_text(41.24), "0:41.2");
    // Rounding has to carry into the minutes: 59.96 gives 1:00.0, not 0:60.0.
    EXPECT_EQ(position_text(59.96), "1:00.0");
    // Minutes run on past the hour: 3665 = 61 * 60 + 5.
    EXPECT_EQ(position_text(3665.0), "61:05.0");
}

TEST(TapeMessages, TypesAndFaults) {
    EXPECT_EQ(type_text(0xF0), "BASIC");
    EXPECT_EQ(type_text(0xF1), "machine code");
    EXPECT_EQ(type_text(0xF2), "type 0xF2");
    FoundFile found;
    EXPECT_EQ(fault_text(found), "ok");
    found.fault = TapeFault::checksum_error;
    EXPECT_EQ(fault_text(found), "checksum error");
    found.fault = TapeFault::cut_short;
    found.fault_seconds = 41.2;
    EXPECT_EQ(fault_text(found), "cut short at 0:41.2");
    found.fault = TapeFault::bad_addresses;
    // fault_seconds still holds 41.2 here, yet no position may appear with this fault.
    EXPECT_EQ(fault_text(found), "end address before start");
}

TEST(TapeMessages, LineForAFile) {
    FoundFile found;
    // 61.25 is exact in binary, so this pins a half tenth rounding up to 1:01.3.
    found.seconds = 61.25;
    found.file.type = 0xF1;
    found.file.name = "INTRO";
    found.file.data.assign(812, 0);
    found.fault = TapeFault::checksum_error;
    EXPECT_EQ(found_line(found, "out/INTRO.bad.vz"),
              "1:01.3  machine code  \"INTRO\"  812 bytes  checksum error  out/INTRO.bad.vz\n");
    // An empty path drops its separator too, leaving no trailing spaces.
    EXPECT_EQ(found_line(found, ""),
              "1:01.3  machine code  \"INTRO\"  812 bytes  checksum error\n");
}

// A BASIC program "BAS" of size bytes at 0x7AE9, found at 0:01.0.
FoundFile basic_file(std::size_t size) {
    FoundFile found;
    found.seconds = 1;
    found.file.type = 0xF0;
    found.file.name = "BAS";
    found.file.start = 0x7AE9;
    found.file.data.assign(size, 0);
    return found;
}

TEST(TapeMessages, LineForARepairedFile) {
    FoundFile found = basic_file(1002);
    FileRepair repair;
    repair.count = 2;
    repair.first_offset = 425;  // 0x7AE9 + 425 = 0x7C92
    repair.by_links = true;
    EXPECT_EQ(
        repaired_line(found, repair, "BAS.vz"),
        "0:01.0  BASIC  \"BAS\"  1002 bytes  ok  repaired 2 bytes at 0x7C92 (links)  BAS.vz\n");
    repair.count = 1;
    repair.by_links = false;
    repair.by_checksum = true;
    EXPECT_EQ(repair_text(repair, 0x7AE9), "repaired 1 byte at 0x7C92 (checksum)");
    repair.by_links = true;
    EXPECT_EQ(repair_text(repair, 0x7AE9), "repaired 1 byte at 0x7C92 (links and checksum)");
    // Links put back while other bytes stay lost: the damage left comes first.
    found.fault = TapeFault::checksum_error;
    found.sum_read = true;
    // Two bytes from offset 7, and 0x7AE9 + 7 = 0x7AF0. With a stretch listed, its place replaces
    // the plain "checksum error".
    found.damaged.push_back({10.0, 7, 2});
    repair.by_checksum = false;
    EXPECT_EQ(repaired_line(found, repair, ""),
              "0:01.0  BASIC  \"BAS\"  1002 bytes  damaged at 0:10.0 (2 bytes at 0x7AF0)  "
              "repaired 1 byte at 0x7C92 (links)\n");
}

// Bits re-aligned after a damaged stretch: said with the first stretch, or,
// with no damage left, after the repair.
TEST(TapeMessages, LineForARealignedProgram) {
    FoundFile found = basic_file(1200);
    found.fault = TapeFault::checksum_error;
    found.sum_read = true;
    // 0x7AE9 + 1147 = 0x7F64.
    found.damaged = {{19.1, 1147, 1}, {30.0, 1190, 2}, {40.0, 1195, 1}, {50.0, 1198, 1}};
    // The shift of -3 is printed without its sign. The first entry shares its time with the first
    // damaged stretch and joins that text.
    found.realigned = {{19.1, 1148, -3}, {40.0, 1196, 1}};
    EXPECT_EQ(found_line(found, ""),
              "0:01.0  BASIC  \"BAS\"  1200 bytes  damaged at 0:19.1 (1 byte at 0x7F64, 3 bits "
              "re-aligned) and in 3 more places\n");
    // Without damage the re-alignment gives its own address, 0x7AE9 + 1148 = 0x7F65, and the entry
    // at 1196 becomes the "1 more place".
    found.damaged.clear();
    found.fault = TapeFault::none;
    FileRepair repair;
    repair.count = 1;
    repair.first_offset = 1147;
    repair.by_links = true;
    EXPECT_EQ(repaired_line(found, repair, ""),
              "0:01.0  BASIC  \"BAS\"  1200 bytes  ok  repaired 1 byte at 0x7F64 (links), 3 bits "
              "re-aligned at 0x7F65 and in 1 more place\n");
}

}  // namespace

}  // namespace kelm
