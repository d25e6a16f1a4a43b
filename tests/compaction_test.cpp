#include "crunch/compaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "crunch/keyword_table.h"
#include "lines/line_collector.h"
#include "machine_lines.h"
#include "test_io.h"

namespace kelm {

namespace {

using namespace std::string_literals;

void set_line(std::string_view text) {
    current_line.length = static_cast<std::uint16_t>(text.size());
    std::memcpy(current_line.text.data(), text.data(), text.size());
}

std::string line_text() {
    return {current_line.text.begin(), current_line.text.begin() + current_line.length};
}

struct CrunchCase {
    std::string text;
    std::size_t pos;
    std::uint8_t token;  // 0: no keyword begins at pos
};

const CrunchCase crunch_cases[] = {
    {"PRINT\0"s, 0, 0xB2},   {"print\0"s, 0, 0xB2},    // case of letters does not matter
    {"APRINTB\0"s, 1, 0xB2}, {"SCORE\0"s, 2, 0xD3},    // OR hides in SCORE
    {"STOP\0"s, 0, 0x94},                              // STOP, not ST and TO
    {"DEFINT\0"s, 0, 0x99},                            // DEFINT before DEF
    {"DEFX\0"s, 0, 0xB0},    {"INPUT\0"s, 0, 0x89},    // INPUT before INP
    {"INPX\0"s, 0, 0xDB},    {"STRING$\0"s, 0, 0xC4},  // STRING$ before STR$
    {"STR$\0"s, 0, 0xF4},    {"GOTO\0"s, 0, 0x8D},    {"GOSUB\0"s, 0, 0x91},
    {"TAB(\0"s, 0, 0xBC},    {"TAB \0"s, 0, 0},  // only with its parenthesis
    {"=\0"s, 0, 0xD5},       {"ABC\0"s, 0, 0},   // no keyword here
    {"\xB2\0"s, 0, 0},                           // a token matches nothing
    {"\xE9ND\0"s, 0, 0},                         // high bytes are not letters
    {"PRIN"s, 0, 0},                             // past the line's end
};

// GOTO is read across blanks between its letters: the token stands for all
// the bytes from G to the last O.
struct SpacedCase {
    std::string text;
    std::size_t read;  // bytes taken from the read place; 0: no keyword there
};

const SpacedCase spaced_cases[] = {
    {"GO TO 30\0"s, 5}, {"G OTO\0"s, 5},    {"G  O T  O\0"s, 9},
    {"go to\0"s, 5},    {"GOT O\0"s, 5},    {"GO TO"s, 5},  // at the line's end
    {"GO T\0"s, 0},     {"GO SUB 9\0"s, 0}, {"G O\0"s, 0},  // no other keyword so
    {"GO  T"s, 0},                                          // cut by the line's end
};

// The keyword at the read place becomes its token at the write place; both
// move past it.
TEST(CrunchAt, WritesTheTokenOfTheKeywordAtTheReadPlace) {
    for (const CrunchCase& c : crunch_cases) {
        set_line(c.text);
        LineScan scan{c.pos, c.pos > 0 ? c.pos - 1 : 0};
        const LineScan before = scan;
        const bool crunched = crunch_at(scan);
        EXPECT_EQ(crunched, c.token != 0) << c.text;
        if (c.token == 0) {
            EXPECT_EQ(line_text(), c.text) << c.text;
            EXPECT_EQ(scan.from, before.from) << c.text;
            EXPECT_EQ(scan.to, before.to) << c.text;
            continue;
        }
        EXPECT_EQ(current_line.text[before.to], c.token) << c.text;
        EXPECT_EQ(scan.to, before.to + 1) << c.text;
        EXPECT_EQ(scan.from, before.from + token_text(c.token).size()) << c.text;
    }
}

TEST(CrunchAt, ReadsGotoAcrossBlanks) {
    for (const SpacedCase& c : spaced_cases) {
        set_line(c.text);
        LineScan scan{0, 0};
        EXPECT_EQ(crunch_at(scan), c.read != 0) << c.text;
        EXPECT_EQ(scan.from, c.read) << c.text;
        if (c.read != 0) {
            EXPECT_EQ(scan.to, 1U) << c.text;
            EXPECT_EQ(current_line.text[0], 0x8D) << c.text;
        }
    }
}

TEST(CrunchAt, StopsAtTheLineLength) {
    // The bytes past the length spell PRINT, but are no longer the line's.
    set_line("PRINT"s);
    current_line.length = 4;
    LineScan scan{0, 0};
    EXPECT_FALSE(crunch_at(scan));
    EXPECT_EQ(line_text(), "PRIN");
}

struct CompactCase {
    const char* what;
    std::string text;
    std::string compacted;
};

const CompactCase compact_cases[] = {
    {"keyword and squeezed spaces", "PRINT  A\0"s, "\xB2 A\0"s},
    {"quoted text keeps its spaces and words", "PRINT \"GO TO  IT\"\0"s, "\xB2 \"GO TO  IT\"\0"s},
    {"crunching goes on after the closing quote", "\"A\"PRINT\0"s, "\"A\"\xB2\0"s},
    {"an apostrophe is a remark, stored after colon and REM", "X=1 'PRINT  IT\0"s,
     "X\xD5"
     "1 :\x93\xFBPRINT  IT\0"s},
    {"a second apostrophe is part of the remark", "'TO  ' TO\0"s, ":\x93\xFBTO  ' TO\0"s},
    {"an apostrophe inside double quotes opens nothing", "\"IT'S\" PRINT\0"s, "\"IT'S\" \xB2\0"s},
    {"a double quote inside a remark opens nothing", "'A\"B' PRINT\0"s,
     ":\x93\xFB"
     "A\"B' PRINT\0"s},
    {"an apostrophe after a colon", "PRINT:'X\0"s, "\xB2::\x93\xFBX\0"s},
    {"unclosed double quote protects the rest", "A=\"X  PRINT\0"s, "A\xD5\"X  PRINT\0"s},
    {"REM text is crunched", "REM PRINT IT\0"s, "\x93 \xB2 IT\0"s},
    {"an apostrophe in REM text quotes up to the next", "REM 'X  ' PRINT\0"s, "\x93 'X  ' \xB2\0"s},
    {"? in REM text stays", "REM ?\0"s, "\x93 ?\0"s},
    {"DATA items are kept as typed", "DATA TO,END\0"s, "\x88 TO,END\0"s},
    {"DATA with signs, words and runs of spaces", "DATA -1,NAME  PRINT, 'X ?\0"s,
     "\x88 -1,NAME  PRINT, 'X ?\0"s},
    {"a colon ends DATA", "DATA 1:PRINT  X\0"s, "\x88 1:\xB2 X\0"s},
    {"a colon inside a DATA string does not", "DATA \"A:B\",C:?\0"s, "\x88 \"A:B\",C:\xB2\0"s},
    {"DATA after a statement", "READ A:DATA ELSE\0"s, "\x8B A:\x88 ELSE\0"s},
    {"ELSE is stored after a colon", "IF A THEN 10 ELSE 20\0"s, "\x8F A \xCA 10 :\x95 20\0"s},
    {"even right after a colon", "IF A THEN 10:ELSE 20\0"s, "\x8F A \xCA 10::\x95 20\0"s},
    {"ELSE inside a string", "PRINT \"ELSE\"\0"s, "\xB2 \"ELSE\"\0"s},
    {"? is PRINT", "?A;\"?\"\0"s,
     "\xB2"
     "A;\"?\"\0"s},
    {"a blank line's REM", "REM\0"s, "\x93\0"s},
    {"keywords hide in names", "SCORE\0"s,
     "SC\xD3"
     "E\0"s},
    {"no spaces needed", "FORI=1TO9\0"s,
     "\x81I\xD5"
     "1\xBD"
     "9\0"s},
    {"TO inside STOP is taken with it", "STOP\0"s, "\x94\0"s},
    {"spaces at the start and end keep one", "   A   \0"s, " A \0"s},
    {"spaces between tokens", "IF  X  THEN  20\0"s, "\x8F X \xCA 20\0"s},
    {"a zero byte inside the line stays", "PRINT\0  PRINT\0"s, "\xB2\0 \xB2\0"s},
    {"a zero byte does not close quotes", "\"A\0PRINT\"PRINT\0"s, "\"A\0PRINT\"\xB2\0"s},
    {"a semicolon opens nothing here", "PRINT;TAB(5);\"A\"\0"s,
     "\xB2;\xBC"
     "5);\"A\"\0"s},
    {"a flushed line without a zero", "PRINT  X"s, "\xB2 X"s},
    {"GO TO is GOTO", "10 GO TO 30\0"s, "10 \x8D 30\0"s},
    {"blanks anywhere between its letters", "IF A THEN G O T O  5\0"s, "\x8F A \xCA \x8D 5\0"s},
    {"GO SUB stays letters and TO", "GO SUB 9:GO T\0"s, "GO SUB 9:GO T\0"s},
    {"a name GO before TO is read as GOTO", "FOR I=GO TO 9\0"s, "\x81 I\xD5\x8D 9\0"s},
    {"GO TO in REM text", "REM GO TO\0"s, "\x93 \x8D\0"s},
    {"GO TO in a string, DATA and a remark", "?\"GO TO\":DATA GO TO:'GO TO\0"s,
     "\xB2\"GO TO\":\x88 GO TO::\x93\xFBGO TO\0"s},
};

TEST(CompactLine, CompactsTheLineInPlace) {
    for (const CompactCase& c : compact_cases) {
        current_line.length = static_cast<std::uint16_t>(c.text.size());
        std::memcpy(current_line.text.data(), c.text.data(), c.text.size());
        compact_line();
        EXPECT_EQ(
            std::string(current_line.text.begin(), current_line.text.begin() + current_line.length),
            c.compacted)
            << c.what;
    }
}

// How many bytes from i spell G, O, T, O with at least one blank between
// them, 0 if they do not.
std::size_t spaced_goto(const LineRecord& line, std::size_t i) {
    std::size_t at = i;
    for (const char letter : {'G', 'O', 'T', 'O'}) {
        while (letter != 'G' && at < line.length && line.text[at] == ' ') {
            ++at;
        }
        if (at == line.length || upper(line.text[at]) != letter) {
            return 0;
        }
        ++at;
    }
    return at - i > 4 ? at - i : 0;
}

// The pass as the format describes it: one position at a time, in place,
// each keyword collapsed and each run of spaces squeezed where it stands,
// DATA items and remarks left as typed.
void reference_compact_line() {
    LineRecord& line = current_line;
    std::uint8_t quote = 0;
    enum { code, data, remark } stretch = code;
    for (std::size_t i = 0; i < line.length; ++i) {
        std::uint8_t c = line.text[i];
        if (quote != 0 && c != quote) {
            continue;
        }
        if (c == quote) {
            quote = 0;
            continue;
        }
        if (c == '"' || (c == '\'' && stretch == remark)) {
            quote = c;
            continue;
        }
        if (stretch == data) {
            stretch = c == ':' ? code : data;
            continue;
        }
        if (stretch == code && c == '\'') {
            // Colon and REM go in before it; the rest of the line stays.
            std::memmove(&line.text[i + 3], &line.text[i + 1], line.length - i - 1);
            line.text[i] = ':';
            line.text[i + 1] = 0x93;
            line.text[i + 2] = 0xFB;
            line.length = static_cast<std::uint16_t>(line.length + 2);
            return;
        }
        if (stretch == code && c == '?') {
            line.text[i] = 0xB2;
        } else if (const std::size_t spelled = spaced_goto(line, i)) {
            // GOTO across blanks: its bytes collapse to the token.
            line.text[i] = 0x8D;
            std::memmove(&line.text[i + 1], &line.text[i + spelled], line.length - i - spelled);
            line.length = static_cast<std::uint16_t>(line.length - (spelled - 1));
        } else if (const std::uint8_t token = find_keyword(&line.text[i], line.length - i)) {
            // The keyword's first byte becomes the token; the rest of the
            // line moves up over its other bytes.
            const std::size_t removed = token_text(token).size() - 1;
            line.text[i] = token;
            std::memmove(&line.text[i + 1], &line.text[i + 1 + removed],
                         line.length - i - 1 - removed);
            line.length = static_cast<std::uint16_t>(line.length - removed);
            if (token == 0x95) {
                // ELSE goes after a colon: the token moves up by one.
                std::memmove(&line.text[i + 1], &line.text[i], line.length - i);
                line.text[i++] = ':';
                line.length = static_cast<std::uint16_t>(line.length + 1);
            }
        }
        c = line.text[i];
        if (stretch == code && c == 0x88) {
            stretch = data;
        } else if (stretch == code && c == 0x93) {
            stretch = remark;
        }
        if (c == ' ') {
            std::size_t end = i + 1;
            while (end < line.length && line.text[end] == ' ') {
                ++end;
            }
            std::memmove(&line.text[i + 1], &line.text[end], line.length - end);
            line.length = static_cast<std::uint16_t>(line.length - (end - i - 1));
        }
    }
}

TEST(CompactLine, AgreesWithTheInPlacePass) {
    // Pieces that make the rules meet: keywords, the words that change how
    // the rest is read, quotes, colons, spaces, zeros and token bytes.
    const std::string pieces[] = {"PRINT", "GOSUB", "DEF",  "STR",  "G$(",  "TO", "+",
                                  "=",     "<",     ">",    " ",    "  ",   "\"", "'",
                                  ":",     ";",     "GO",   "G",    "OT",   "O",  "?",
                                  "DATA",  "REM",   "ELSE", "ELS",  "A",    "19", "print",
                                  "\0"s,   "\xB2",  "\xFF", "\x88", "\x93", "X"};
    std::mt19937 random(2026);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> size(1, max_text_length);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t target = size(random) % (round % 2 == 0 ? 24 : max_text_length) + 1;
        std::string text;
        while (text.size() < target) {
            text += pieces[pick(random)];
        }
        text.resize(target);
        current_line.length = static_cast<std::uint16_t>(text.size());
        std::memcpy(current_line.text.data(), text.data(), text.size());
        reference_compact_line();
        const std::string expected(current_line.text.begin(),
                                   current_line.text.begin() + current_line.length);
        current_line.length = static_cast<std::uint16_t>(text.size());
        std::memcpy(current_line.text.data(), text.data(), text.size());
        compact_line();
        ASSERT_EQ(
            std::string(current_line.text.begin(), current_line.text.begin() + current_line.length),
            expected)
            << text;
    }
}

// A remark is measured as stored: colon, REM and its token, two bytes more
// than the apostrophe read.
TEST(CompactLine, RemarkThatFillsARecordIsStoredWhole) {
    const std::string remark(max_text_length - 4, 'X');
    EXPECT_EQ(collect("'" + remark + "\r\n"),
              record(0x7AE9 + 4 + 3 + remark.size() + 1, 1, ":\x93\xFB" + remark + "\0"s));
}

TEST(CompactLine, RunsOfSpacesFromTabsShrink) {
    EXPECT_EQ(collect("10 A\t\tB\r\n"), record(0x7AF1, 10, "A B\0"s));
}

// Each line typed is stored as the machine stores it.
TEST(CompactLine, LinesAreStoredAsTheMachineStoresThem) {
    for (const MachineLine& line : machine_lines) {
        const std::string text = line.stored + '\0';
        EXPECT_EQ(collect("10 " + line.typed + "\r\n"),
                  record(static_cast<std::uint16_t>(0x7AE9 + 4 + text.size()), 10, text))
            << line.what;
    }
}

// The way of "10 print  a" from the listing to its record.
TEST(CompactLine, OneLineFromListingToRecord) {
    EXPECT_EQ(collect("10 print  a\r\n"),
              Bytes({0xF1, 0x7A,                 // link: 0x7AE9 + 4 + 4
                     0x0A, 0x00,                 // line 10
                     0xB2, 0x20, 0x41, 0x00}));  // PRINT, space, A, end of line
}

}  // namespace

}  // namespace kelm
