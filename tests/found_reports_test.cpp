#include "found/found_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace kelm {

namespace {

// A machine code file of 100 bytes, each i * 7 + 3.
TapeFile game(const std::string& name = "GAME") {
    TapeFile file;
    file.type = 0xF1;
    file.name = name;
    file.start = 0x8000;
    for (int i = 0; i < 100; ++i) {
        // The cast keeps the low eight bits. None of the 100 bytes is zero, as i * 7 + 3 first
        // reaches a multiple of 256 at i = 219 (1536), so a zero written by damaged() always
        // differs from the true byte.
        file.data.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    return file;
}

FoundFile read_well(const std::string& name = "GAME") {
    FoundFile found;
    found.file = game(name);
    found.expected_size = 100;
    found.sum_read = true;
    // The end address is the one after the last byte: 0x8000 + 100 = 0x8064.
    found.recorded_sum = tape_checksum(0x8000, 0x8064, found.file.data.data(), 100);
    return found;
}

// Bytes [from, from + count) read while lost, as zeros.
FoundFile damaged(std::size_t from, std::size_t count, const std::string& name = "GAME") {
    // The sum is taken here, before the bytes are zeroed, so it remains that of the whole file and
    // can show what a lost byte was.
    FoundFile found = read_well(name);
    for (std::size_t i = from; i < from + count; ++i) {
        found.file.data[i] = 0;
    }
    // The 5 is the time in seconds that the report line shows as 0:05.0.
    found.damaged.push_back({5, from, count});
    found.fault = TapeFault::checksum_error;
    return found;
}

TEST(FoundReports, OneLostByteIsRepairedOnTheFilesOwnLine) {
    TapeCopies copies;
    const std::vector<FoundReport> reports = report_found(copies, damaged(10, 1));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, ReportKind::repaired);
    EXPECT_EQ(reports[0].kept.file.data, game().data);
    // Byte 10 lies at 0x8000 + 10.
    EXPECT_EQ(report_line(reports[0], "GAME.vz"),
              "0:00.0  machine code  \"GAME\"  100 bytes  ok  repaired 1 byte at 0x800A "
              "(checksum)  GAME.vz\n");
}

TEST(FoundReports, CopiesMendFirstAndEachCopyKeepsItsLine) {
    TapeCopies copies;
    const std::vector<FoundReport> first = report_found(copies, damaged(10, 5));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, ReportKind::found);
    EXPECT_EQ(report_line(first[0], ""),
              "0:00.0  machine code  \"GAME\"  100 bytes  damaged at 0:05.0 (5 bytes at "
              "0x800A)\n");
    // The checksum alone could give back this single byte, but the first copy has it too, and lost
    // only bytes 10 to 14. The copies are tried first, hence mended and not repaired.
    const std::vector<FoundReport> second = report_found(copies, damaged(60, 1));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].kind, ReportKind::found);
    EXPECT_EQ(second[1].kind, ReportKind::mended);
    EXPECT_EQ(second[1].kept.file.data, game().data);
    EXPECT_EQ(report_line(second[1], ""),
              "0:00.0  machine code  \"GAME\"  100 bytes  mended from 2 copies\n");
}

// A copy that lost byte 10 and misread byte 20 unnoticed (one more than
// it was): the sum alone would put byte 10 back one less, and the copy
// would read as ok. An earlier copy read well, or damaged elsewhere but
// with byte 20 read well, shows the repair wrong: the copy stays damaged.
// An earlier copy that agrees leaves the repair be.
TEST(FoundReports, ARepairMustAgreeWithTheEarlierCopies) {
    FoundFile misread = damaged(10, 1);
    ++misread.file.data[20];
    struct Case {
        const char* what;
        FoundFile earlier;
        ReportKind kind;
    };
    // (The earlier damaged copies lost byte 10 too: else the two mend.)
    FoundFile elsewhere = damaged(10, 1);
    elsewhere.damaged.push_back({6, 50, 3});
    FoundFile agreeing = elsewhere;
    ++agreeing.file.data[20];
    const Case cases[] = {
        {"an earlier copy read well", read_well(), ReportKind::found},
        {"an earlier copy damaged elsewhere", elsewhere, ReportKind::found},
        {"an earlier copy that agrees", agreeing, ReportKind::repaired},
        {"an earlier copy of another file", read_well("OTHER"), ReportKind::repaired},
    };
    for (const Case& c : cases) {
        TapeCopies copies;
        report_found(copies, c.earlier);
        const std::vector<FoundReport> reports = report_found(copies, misread);
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].kind, c.kind) << c.what;
        EXPECT_EQ(reports[0].kept.fault,
                  c.kind == ReportKind::repaired ? TapeFault::none : TapeFault::checksum_error)
            << c.what;
    }
}

// What was reported, in order: read well (r), damaged with a known header
// (d), a fragment (f), a leader alone (l), for GAME unless another name
// follows the letter.
struct AccountCase {
    const char* what;
    std::vector<std::string> files;
    bool whole;
};

void PrintTo(const AccountCase& c, std::ostream* os) {
    *os << c.what;
}

// A damaged file is made good by a well read copy of the same name, whether that comes before or
// after. A fragment or a leader alone is not, even beside a well read GAME.
const AccountCase account_cases[] = {
    {"every file read well", {"r", "r ONE"}, true},
    {"a damaged copy, then one read well", {"d", "r"}, true},
    {"a copy read well, then a damaged one", {"r", "d"}, true},
    {"a damaged file alone", {"r ONE", "d"}, false},
    {"a damaged copy of another file", {"r ONE", "d TWO"}, false},
    {"a fragment", {"r", "f"}, false},
    {"a leader alone", {"l", "r"}, false},
};

FoundFile reported(const std::string& code) {
    // The name starts after the letter and a space: "r ONE" gives ONE, and "r" alone gives GAME.
    const std::string name = code.size() > 2 ? code.substr(2) : "GAME";
    FoundFile found = code[0] == 'r' ? read_well(name) : damaged(10, 3, name);
    if (code[0] == 'f') {
        found.fault = TapeFault::fragment;
    } else if (code[0] == 'l') {
        found = FoundFile{};
        found.fault = TapeFault::no_header;
    }
    return found;
}

class FoundAccount : public testing::TestWithParam<AccountCase> {};

TEST_P(FoundAccount, WholeInTheEnd) {
    const AccountCase& c = GetParam();
    TapeAccount account;
    for (const std::string& code : c.files) {
        FoundReport report;
        report.kept = reported(code);
        account_report(account, report);
    }
    EXPECT_EQ(all_whole(account), c.whole);
}

INSTANTIATE_TEST_SUITE_P(Reports, FoundAccount, testing::ValuesIn(account_cases), CaseName());

TEST(FoundReports, MendedAndRepairedFilesAreWhole) {
    TapeCopies copies;
    TapeAccount account;
    // The losses do not overlap, so the second file is mended from both, and that settles the
    // damage reported for the first.
    for (const FoundFile& found : {damaged(10, 5), damaged(60, 5)}) {
        for (const FoundReport& report : report_found(copies, found)) {
            account_report(account, report);
        }
    }
    EXPECT_TRUE(all_whole(account));
    for (const FoundReport& report : report_found(copies, damaged(10, 1, "ONE"))) {
        account_report(account, report);
    }
    EXPECT_TRUE(all_whole(account));
    // Two lost bytes are too many for one checksum, and the copies held under other names do not
    // help, although their data is the same. This step comes last because it leaves the account
    // not whole.
    for (const FoundReport& report : report_found(copies, damaged(10, 2, "TWO"))) {
        account_report(account, report);
    }
    EXPECT_FALSE(all_whole(account));
}

}  // namespace

}  // namespace kelm
