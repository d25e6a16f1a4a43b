/*
 * Runs the listing checker over short BASIC listings and compares what it finds: the file line,
 * the severity and the message. The table of cases covers the findings kind by kind, with rows
 * that must give none; two loops over hidden_words then hold a rule for each word there, first as
 * a statement and then inside a name. The last two tests fix the printed form of a finding and the
 * counting of file lines. Severity depends on where a word stands: MEM by itself is a warning, as
 * the image still runs, while MEMBER is an error, as the image breaks a name that works when
 * typed.
 */
#include "check/listing_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/hidden_words.h"
#include "check_cases.h"

namespace kelm {

namespace {

// clang-format off
const CheckCase check_cases[] = {
    // Hidden words that run from an image: warnings.
    {"ON ... GOTO", "10 ON A GOTO 10,10\r\n", {{1, W, "line 10: ON \xE2\x80\xA6 GOTO runs from this image, but the machine cannot list or edit this line, and typed it is a syntax error"}}},
    {"ON ... GOSUB", "10 ON A GOSUB 10\r\n", {{1, W, "ON \xE2\x80\xA6 GOSUB runs"}}},
    {"RANDOM", "10 RANDOM\r\n", {{1, W, "RANDOM runs"}}},
    {"DEFINT", "10 DEFINT A-Z\r\n", {{1, W, "DEFINT runs"}}},
    {"DEFSNG", "10 DEFSNG A\r\n", {{1, W, "DEFSNG runs"}}},
    {"DEFDBL", "10 DEFDBL A\r\n", {{1, W, "DEFDBL runs"}}},
    {"RESUME", "10 RESUME\r\n", {{1, W, "RESUME runs"}}},
    {"STRING$", "10 A$=STRING$(5,42)\r\n", {{1, W, "STRING$ runs"}}},
    {"MEM FRE POS", "10 PRINT MEM;FRE(0);POS(0)\r\n", {{1, W, "MEM runs"}, {1, W, "FRE runs"}, {1, W, "POS runs"}}},
    {"FIX CINT CSNG CDBL", "10 A=FIX(B)+CINT(B)+CSNG(B)+CDBL(B)\r\n", {{1, W, "FIX runs"}, {1, W, "CINT runs"}, {1, W, "CSNG runs"}, {1, W, "CDBL runs"}}},
    {"ERR ERL", "10 PRINT ERR;ERL\r\n", {{1, W, "ERR runs"}, {1, W, "ERL runs"}}},
    // Hidden words that need the disk system, and the five of their own: errors.
    {"DEF FN", "10 DEF FNA(X)=X\r\n", {{1, E, "DEF needs the disk system: the machine stops with ?DISK COMMAND?SYNTAX ERROR"}, {1, E, "FN needs"}}},
    {"INSTR TIME$", "10 A=INSTR(A$,B$):B$=TIME$\r\n", {{1, E, "INSTR needs"}, {1, E, "TIME$ needs"}}},
    {"file statements", "10 OPEN\r\n20 FIELD\r\n30 GET\r\n40 PUT\r\n50 CLOSE\r\n60 LOAD\r\n70 MERGE\r\n80 NAME\r\n90 KILL\r\n100 LSET\r\n110 RSET\r\n120 SAVE\r\n",
     {{1, E, "OPEN needs"}, {2, E, "FIELD needs"}, {3, E, "GET needs"}, {4, E, "PUT needs"}, {5, E, "CLOSE needs"}, {6, E, "LOAD needs"}, {7, E, "MERGE needs"}, {8, E, "NAME needs"}, {9, E, "KILL needs"}, {10, E, "LSET needs"}, {11, E, "RSET needs"}, {12, E, "SAVE needs"}}},
    {"file functions", "10 A=CVI(A$)+CVS(A$)+CVD(A$)+EOF(1)+LOC(1)+LOF(1)\r\n20 A$=MKI$(1)+MKS$(1)+MKD$(1)\r\n",
     {{1, E, "CVI needs"}, {1, E, "CVS needs"}, {1, E, "CVD needs"}, {1, E, "EOF needs"}, {1, E, "LOC needs"}, {1, E, "LOF needs"}, {2, E, "MKI$ needs"}, {2, E, "MKS$ needs"}, {2, E, "MKD$ needs"}}},
    {"VARPTR", "10 A=VARPTR(B)\r\n", {{1, E, "VARPTR from this image stops with ?FUNCTION CODE ERROR"}}},
    {"ON ERROR GOTO", "10 ON ERROR GOTO 10\r\n", {{1, E, "ON ERROR GOTO stops with a syntax error"}}},
    {"SYSTEM", "10 SYSTEM\r\n", {{1, E, "SYSTEM from this image restarts the machine"}}},
    {"AUTO DELETE", "10 AUTO\r\n20 DELETE\r\n", {{1, E, "AUTO from this image acts as the command and ends the program"}, {2, E, "DELETE from this image acts as the command"}}},
    // Hidden words inside names: only the image fails.
    {"ON in MONEY and DONE", "10 MONEY=5:DONE=1\r\n", {{1, E, "MONEY holds ON: typed it is a name, but this image stores M ON E Y (a syntax error)"}, {1, E, "DONE holds ON"}}},
    {"NAME in NAME$", "10 NAME$=\"X\"\r\n", {{1, E, "NAME$ holds NAME: typed it is a name, but this image stores NAME $ (?DISK COMMAND?SYNTAX ERROR)"}}},
    {"GET in TARGET", "10 TARGET=1\r\n", {{1, E, "TARGET holds GET"}}},
    {"a name that begins with ON", "10 ONE=1\r\n", {{1, E, "ONE holds ON"}}},
    {"MEM, POS and FIX in names", "10 MEMBER=1:APOS=2:PREFIX=3\r\n", {{1, E, "MEMBER holds MEM"}, {1, E, "APOS holds POS"}, {1, E, "PREFIX holds FIX"}}},
    // The machine's own keywords inside names: typed and image alike.
    {"SCORE", "10 SCORE=5\r\n", {{1, E, "line 10: ?SYNTAX ERROR: SCORE is read as SC OR E; rename it"}}},
    {"LANDAREA", "10 LANDAREA=1\r\n", {{1, E, "?SYNTAX ERROR: LANDAREA is read as L AND AREA; rename it"}}},
    {"a name that begins with a function", "10 INTEREST=1:LENGTH=2:DEFENSE=3\r\n", {{1, E, "?SYNTAX ERROR: INTEREST is read as INT EREST"}, {1, E, "?SYNTAX ERROR: LENGTH is read as LEN GTH"}, {1, E, "DEFENSE holds DEF"}}},
    {"a statement that begins with an operator's word", "10 TOTAL=1:IF A THEN ORDER=2\r\n", {{1, E, "?SYNTAX ERROR: TOTAL is read as TO TAL"}, {1, E, "?SYNTAX ERROR: ORDER is read as OR DER"}}},
    {"keywords between names are no finding", "10 FOR I=1 TO 9:IF A AND B THEN 10\r\n", {}},
    {"a keyword glued to its name is no finding", "10 FORI=1TO9:IFA=BTHEN10\r\n", {}},
    {"a FOR statement's own TO and STEP between names", "10 FORI=ATOBSTEPC:FORJ=KTOL\r\n", {}},
    {"a second TO in a FOR statement is a name's", "10 FORI=1TOATOB\r\n", {{1, E, "?SYNTAX ERROR: ATOB is read as A TO B"}}},
    {"nor keywords glued to each other and to names", "10 PRINTINT(X);TAB(5);A:DEFINTA-Z:IFNOTATHEN10\r\n", {{1, W, "DEFINT runs"}}},
    // Two names that are one variable.
    {"AB1 and AB2", "10 AB1=1:AB2=2:PRINT AB1\r\n", {{1, E, "AB2 and AB1 are one variable: the machine tells names apart by their first two characters only"}}},
    {"SCREEN and SCALE", "10 SCREEN=1\r\n20 SCALE=2\r\n", {{2, E, "SCALE and SCREEN are one variable"}}},
    {"types and arrays keep names apart", "10 AB=1:ABC$=\"\":ABD%=2:ABE(1)=3:AB!=4\r\n", {{1, E, "?SYNTAX ERROR: ABD%: a name takes no type suffix but $"}, {1, E, "?SYNTAX ERROR: AB!: a name takes"}}},
    {"the same name, or one of two characters", "10 AB=1:AB=AB+1:A=2:ABC=3\r\n", {{1, E, "ABC and AB are one variable"}}},
    {"numbers, hex and function names are no names", "10 A=1E5+1D3+&HFFAB+&HFFAC\r\n20 DEF FNAB(X)=X\r\n30 PRINT FNAC(1)\r\n",
     {{2, E, "DEF needs"}, {2, E, "FN needs"}, {3, E, "FN needs"}}},
    // Line order.
    {"out of order", "20 PRINT \"TWENTY\"\r\n10 PRINT \"TEN\"\r\n", {{2, E, "line 10: comes after line 20: typed, the machine puts it in order"}}},
    {"repeated", "10 PRINT\r\n10 END\r\n", {{2, E, "line 10: repeats line 10 of file line 1: typed, it replaces that line"}}},
    {"a blank line before the next number", "10 PRINT\r\n\r\n11 END\r\n", {}},
    // Jumps to missing lines, each kind.
    {"GOTO GOSUB", "10 GOTO 99:GOSUB 98\r\n", {{1, E, "GOTO 99: there is no line 99, and the machine stops with ?UNDEF'D STATEMENT ERROR"}, {1, E, "GOSUB 98: there is no line 98"}}},
    {"THEN ELSE", "10 IF A THEN 97 ELSE 96\r\n", {{1, E, "THEN 97: there is no line 97"}, {1, E, "ELSE 96: there is no line 96"}}},
    {"ON ... GOTO and ON ... GOSUB lists", "10 ON A GOTO 10,95\r\n20 ON A GOSUB 20, 94\r\n", {{1, W, "ON \xE2\x80\xA6 GOTO runs"}, {1, E, "GOTO 95"}, {2, W, "ON \xE2\x80\xA6 GOSUB runs"}, {2, E, "GOSUB 94"}}},
    {"RESTORE RUN", "10 RESTORE 93:RUN 92\r\n", {{1, E, "RESTORE 93: there is no line 93"}, {1, E, "RUN 92: there is no line 92"}}},
    {"a jump to a blank line's remark", "10 GOTO 11\r\n\r\n20 GOTO 10\r\n", {{1, W, "GOTO 11: line 11 is the remark kelmtok keeps of a blank line"}}},
    {"jumps to lines that are there", "10 GOTO 20:GOSUB 10:RESTORE:RUN\r\n20 IF A THEN 10 ELSE 20\r\n30 ON A GOTO 10,20,30:RESTORE 10:RUN 10\r\n", {{3, W, "GOTO runs"}}},
    // Line numbers and lengths.
    {"65529 and 65530", "65529 PRINT\r\n65530 END\r\n", {{2, W, "line 65530: the machine drops a line numbered above 65529 when it is typed"}}},
    {"64 and 65 characters", "10 PRINT \"" + std::string(53, 'A') + "\"\r\n20 PRINT \"" + std::string(54, 'A') + "\"\r\n", {{2, W, "65 characters as LIST shows it: the machine takes no more than 64 typed"}}},
    {"? counts as PRINT", "10 ?\"" + std::string(56, 'A') + "\"\r\n", {{1, W, "66 characters as LIST shows it"}}},
    {"a line without a number", "10 PRINT\r\nEND\r\n", {{2, W, "line 11: no line number: typed, the machine runs a line without a number at once and does not keep it; kelmtok numbers it 11"}}},
    {"a number after blanks is the line's number", "10 PRINT\r\n \t20 END\r\n", {}},
    {"a number above 65529", "65530 END\r\n", {{1, W, "line 65530: the machine drops a line numbered above 65529 when it is typed; number it lower"}}},
    // GO TO, GO SUB and a name GO before TO.
    {"GO TO is GOTO", "10 GO TO 10\r\n20 IF A THEN GO TO 10\r\n", {}},
    {"GO SUB", "10 GO SUB 10\r\n", {{1, E, "GO SUB is no keyword on the machine: it stops with a syntax error, typed and from this image; write GOSUB"}}},
    {"a name GO before TO", "10 GO=5:FOR I=GO TO 9:NEXT\r\n", {{1, E, "GO TO in a FOR statement: the machine reads a name GO before TO as GOTO"}}},
    // ? after a letter.
    {"L? lists as LPRINT", "10 L?A\r\n", {{1, E, "?SYNTAX ERROR: '=' missing at PRINTA"}, {1, W, "L? lists as LPRINT on the machine, which reads back as LPRINT"}}},
    {"X? lists as XPRINT, which reads back the same", "10 X?\r\n", {{1, E, "?SYNTAX ERROR: '=' missing at PRINT"}}},
    // Strings, DATA items and apostrophe remarks are never looked into.
    {"in strings", "10 PRINT \"ON GOTO SCORE MONEY FN GO SUB L? AB1 AB2 GOTO 99\"\r\n", {}},
    {"in DATA", "10 DATA ON,SCORE,MONEY,FN,GO SUB,L?,AB1,AB2,GOTO 99\r\n20 READ A$\r\n", {}},
    {"the colon after DATA starts a statement", "10 DATA 1:FOR I=GO TO 9:NEXT\r\n20 DATA 2:TOTAL=1\r\n", {{1, E, "GO TO in a FOR statement"}, {2, E, "TOTAL is read as TO TAL"}}},
    {"in an apostrophe remark", "10 A=1 'ON A GOTO 99: SCORE MONEY FN GO SUB L? AB1 AB2\r\n", {}},
    // After REM the hidden words are tokens in the image, which LIST cuts.
    {"a hidden word after REM", "10 REM ON AND ON: GOTO 99 SCORE AB1 AB2\r\n", {{1, W, "ON after REM is a token in this image: the machine's LIST shows the line only up to it"}}},
    {"the machine's own keywords after REM", "10 REM PRINT THE SCORE\r\n", {}},
};
// clang-format on

TEST(CheckProgram, FindsWhatTheMachineDoes) {
    expect_findings(check_cases);
}

// Every hidden token is found in a statement, whichever word it is.
TEST(CheckProgram, EveryHiddenWordIsFound) {
    // The loop takes its words from the checker's own table, so a word added there is tested here
    // without a new row. Such a word must give one finding when it stands bare after the line
    // number; one that needs more around it needs a listing of its own, as token 0xA1 has.
    for (const HiddenWord& word : hidden_words) {
        const std::string text(word.text);
        const std::string listing =
            word.token == 0xA1 ? "10 ON A GOTO 10\r\n" : "10 " + text + "\r\n";
        const std::vector<Finding> findings = check(listing);
        // An assertion that ends the test, since the lines below read findings[0], which an empty
        // result does not have. The exact count also shows that a bare word, such as CVI without
        // its argument, brings no second complaint.
        ASSERT_EQ(findings.size(), 1U) << text;
        // Only the kind "runs" is a warning; every other kind must come out as an error, whatever
        // the reason the word fails for.
        EXPECT_EQ(findings[0].severity, word.kind == HiddenKind::runs ? W : E) << text;
        // The message has to name the word itself. For ON this holds too, as its message speaks of
        // ON … GOTO.
        EXPECT_NE(findings[0].message.find(text), std::string::npos) << text;
    }
}

// Inside a name, after a letter, every hidden word is an error: typed, the
// name runs.
TEST(CheckProgram, EveryHiddenWordInsideANameIsAnError) {
    for (const HiddenWord& word : hidden_words) {
        // The letter in front makes the word part of a name: MEM becomes QMEM, to be reported as
        // "QMEM holds MEM".
        const std::string name = "Q" + std::string(word.text);
        // Behind PRINT the name is a value to print, so no '=' is expected after it. At the start
        // of a statement a name without one is a finding of its own, as the row for X? shows.
        const std::vector<Finding> findings = check("10 PRINT " + name + "\r\n");
        // At least one, not exactly one: further findings are allowed, but the one about the
        // hidden word must come first, because only findings[0] is looked at.
        ASSERT_GE(findings.size(), 1U) << name;
        // An error for every kind, also for the words that give just a warning when they stand
        // alone.
        EXPECT_EQ(findings[0].severity, E) << name;
        // The whole word must follow "holds". For DEFINT a message that stopped at the shorter DEF
        // would not match, so this also checks that the right table entry was found.
        EXPECT_NE(findings[0].message.find(name + " holds " + std::string(word.text)),
                  std::string::npos)
            << findings[0].message;
    }
}

// The text is compared whole, from the file name to the closing line feed, so a change to any part
// of the wording or the punctuation shows here.
TEST(CheckProgram, CompilerFormat) {
    const std::vector<Finding> findings = check("\r\n10 GOTO 20\r\n");
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(finding_text("game.bas", findings[0]),
              "game.bas:2: error: line 10: GOTO 20: there is no line 20, and the machine stops "
              "with ?UNDEF'D STATEMENT ERROR; jump to a line the program has\n");
    // The single finding is an error, so the list as a whole must count as having one.
    EXPECT_TRUE(has_error(findings));
}

// The listing's lines as an editor counts them: LF, CR LF and CR alike.
TEST(CheckProgram, FileLinesAsAnEditorCountsThem) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        std::string listing = "10 PRINT";
        listing += end;
        listing += end;
        listing += "20 GOTO 5";
        listing += end;
        const std::vector<Finding> findings = check(listing);
        ASSERT_EQ(findings.size(), 1U) << findings.size();
        EXPECT_EQ(findings[0].file_line, 3U);
        // The BASIC number is the one written in the listing and stays 20 whichever line end is
        // used.
        EXPECT_EQ(findings[0].basic_line, 20U);
    }
}

}  // namespace

}  // namespace kelm
