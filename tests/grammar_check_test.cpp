// The statements as the machine's interpreter runs them: for each kind of
// statement, lines and the finding the machine's rules give for each (or
// none), worked out by hand from what the machine does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "check_cases.h"

namespace kelm {

namespace {

// A listing of one line numbered 10, or of more where the text holds the
// next numbers.
CheckCase line(const char* what, const char* text, std::vector<Expected> findings) {
    // The text gets only the first line number and the last line ending, so "A=5" becomes "10
    // A=5\r\n". A case of two lines must hold the break and the next number itself, as in "...:?"
    // built from "\r\n20 PRINT". Jumps in the cases go to 10, the one line that is there in each
    // of them.
    return {what, std::string("10 ") + text + "\r\n", std::move(findings)};
}

// Keywords are found inside names, since the machine needs no spaces around them: SCORE splits at
// its OR into SC, OR and E. What follows decides the error. COLORADO=1 still has the form of COLOR
// with a value, ADO=1, so a FUNCTION CODE error is expected and not a SYNTAX error.
TEST(Grammar, Assignments) {
    const CheckCase cases[] = {
        line("with and without LET", "A=1:LET B=2:C$=\"X\"+D$:E(1,2)=3", {}),
        line("a number given to a string", "A$=5",
             {{1, E, "line 10: ?TYPE MISMATCH ERROR: a number given to A$"}}),
        line("a string given to a number", "A=B$",
             {{1, E, "?TYPE MISMATCH ERROR: a string given to A"}}),
        line("two statements without a colon", "A=1 B=2",
             {{1, E, "?SYNTAX ERROR: B=2 follows a whole statement; put a colon before it"}}),
        line("a type suffix other than $", "A%=5",
             {{1, E, "?SYNTAX ERROR: A%: a name takes no type suffix but $; write A"}}),
        line("each statement is read", "B!=1:C#=2",
             {{1, E, "B!: a name takes"}, {1, E, "C#: a name takes"}}),
        line("AND at the start of a name", "X=1:Y=ANDY+1",
             {{1, E, "?SYNTAX ERROR: ANDY is read as AND Y; rename it"}}),
        line("one finding for a name in a line", "SCORE=SCORE+1",
             {{1, E, "?SYNTAX ERROR: SCORE is read as SC OR E; rename it"}}),
        line("COLOR at the start of a name", "COLORADO=1",
             {{1, E, "?FUNCTION CODE ERROR: COLORADO is read as COLOR ADO; rename it"}}),
        line("STEP at the start of a name", "STEPS=3",
             {{1, E, "?SYNTAX ERROR: STEPS is read as STEP S"}}),
        line("a name at the start of a statement", "THEN=1",
             {{1, E, "?SYNTAX ERROR: THEN begins no statement"}}),
    };
    expect_findings(cases);
}

// The first = of a statement assigns and a later one compares, so A=B$=1 is a test of B$ against 1
// and fails for its mixed types. A$+"X"<=B$ is joined first and compared after, which gives a
// number that A can take. In 1E-5 the minus belongs to the number, and in /-4 it is a sign, not a
// second operator.
TEST(Grammar, Expressions) {
    const CheckCase cases[] = {
        line("parentheses, signs and numbers", "A=((1+2)*3)^2/-4+1E-5+.5-NOT B AND C OR D<>E", {}),
        line("strings joined and compared", "A=A$+\"X\"<=B$", {}),
        line("** for a power", "A=2**3",
             {{1, E, "?SYNTAX ERROR: ** is no operator; write ^ for a power"}}),
        line("a parenthesis left open", "A=(1+2", {{1, E, "?SYNTAX ERROR: ')' missing"}}),
        line("nothing after an operator", "A=1+",
             {{1, E, "?SYNTAX ERROR: a value is missing at the end"}}),
        line("a string added to a number", "A=\"X\"+1",
             {{1, E, "?TYPE MISMATCH ERROR: a string and a number on either side of +"}}),
        line("strings subtracted", "A=B$-C$",
             {{1, E, "?TYPE MISMATCH ERROR: a string where a number is due"}}),
        line("a string compared with a number", "A=B$=1",
             {{1, E, "?TYPE MISMATCH ERROR: a string and a number on either side of ="}}),
        line("TAB( outside PRINT", "A=TAB(3)",
             {{1, E, "?SYNTAX ERROR: TAB( belongs to PRINT alone"}}),
        line("TO at the start of a name", "A=TOTAL",
             {{1, E, "?SYNTAX ERROR: TOTAL is read as TO TAL"}}),
    };
    expect_findings(cases);
}

// MID$ is taken with two arguments or three, but LEFT$ needs its second, so a missing comma is an
// error there. A function's keyword at the start of a name splits it as a statement's does: COST
// is COS and T, with no parenthesis. In FNA(1)+X% only FN is expected to be reported: the suffix
// of X%, a finding of its own elsewhere, comes after the point where the machine stops.
TEST(Grammar, Functions) {
    const CheckCase cases[] = {
        line("numbers", "A=POINT(1,1)+INP(0)+PEEK(1)+ABS(-1)+RND(0)+LEN(A$)+ASC(\"A\")", {}),
        line("strings", R"(A$=MID$("ABC",2)+MID$("ABC",2,1)+LEFT$(B$,1)+CHR$(65)+INKEY$)", {}),
        line("a routine the program may have set", "A=USR(0)", {}),
        line("an argument left out", "A$=LEFT$(\"AB\")", {{1, E, "?SYNTAX ERROR: ',' missing"}}),
        line("one argument too many", "A=SIN(1,2)", {{1, E, "?SYNTAX ERROR: ')' missing at ,2)"}}),
        line("no parentheses", "A=SGN 1", {{1, E, "?SYNTAX ERROR: '(' missing at 1"}}),
        line("a number for a string", "A=LEN(5)",
             {{1, E, "?TYPE MISMATCH ERROR: a number where a string is due"}}),
        line("a string for a number", "A$=CHR$(\"A\")",
             {{1, E, "?TYPE MISMATCH ERROR: a string where a number is due"}}),
        line("a function at the start of a name", "A=COST",
             {{1, E, "?SYNTAX ERROR: COST is read as COS T"}}),
        line("the machine stops at a word of the disk system", "A=FNA(1)+X%",
             {{1, E, "FN needs the disk system"}}),
        line("a hidden word in a name has its own finding", "PRINT QFRE",
             {{1, E, "QFRE holds FRE"}}),
    };
    expect_findings(cases);
}

// A PRINT list may run items together without separators, so a word after an item is read as the
// next item. That is why REM needs a colon before it here, while an apostrophe does not.
TEST(Grammar, Print) {
    // The remark case expects two findings from one line: the missing colon, and a warning for the
    // ON inside DONE. NOTE=0 cases differ by spacing alone: NOTE is reported because it looks like
    // a name, while NOT E and NOT(E) are plainly meant as the operator. NOT 0 is -1, hence the
    // value in the message.
    const CheckCase cases[] = {
        line("@, USING, TAB( and separators",
             "PRINT @ 64,\"X\":PRINT USING \"##\";5\r\n20 PRINT TAB(3);\"X\":PRINT A,B;:?", {}),
        line("items without separators", "PRINT\"A\"B$C", {}),
        line("a remark after an item", "PRINT \"RIGHT!\"\tREM WELL DONE",
             {{1, E, "?SYNTAX ERROR: a remark cannot follow a PRINT item; put a colon before REM"},
              {1, W, "ON after REM"}}),
        line("a remark after a colon or an apostrophe", R"(PRINT "RIGHT!":REM X:PRINT "RIGHT!" 'X)",
             {}),
        line("TO in a PRINT list", "PRINT \"AVERAGE\";TOTAL/N",
             {{1, E, "?SYNTAX ERROR: TOTAL is read as TO TAL; rename it"}}),
        line("NOT at the start of a name", "N=1:PRINT NOTE",
             {{1, E, "NOTE is read as NOT E, -1 where E is 0; rename it"}}),
        line("NOT before a name", "PRINT NOT E;NOT(E)", {}),
        line("@ without its comma", "PRINT @ 64 \"X\"", {{1, E, "?SYNTAX ERROR: ',' missing"}}),
        line("a statement's keyword as an item", "PRINT \"A\" GOTO 10",
             {{1, E, "?SYNTAX ERROR: a value is missing at GOTO 10"}}),
    };
    expect_findings(cases);
}

// DATA is not parsed as expressions: SCORE and ** are errors in an assignment but plain items
// here. The colon in "X:Y" is inside quotes and does not end the statement; the one after it does,
// and A=1 is then read as a statement again.
TEST(Grammar, InputReadDimData) {
    const CheckCase cases[] = {
        line("a prompt and names", "INPUT \"NAME\";N$:INPUT A,B(1)", {}),
        line("a prompt without its semicolon", "INPUT \"NAME\" N$",
             {{1, E, "?SYNTAX ERROR: the machine cannot read N$"}}),
        line("names and arrays", "READ A,B$:DIM C(10),D$(2,3)", {}),
        line("a number to read into", "READ 5",
             {{1, E, "?SYNTAX ERROR: the machine cannot read 5"}}),
        line("a size left open", "DIM A(1", {{1, E, "?SYNTAX ERROR: ')' missing"}}),
        line("DATA items as typed", "DATA 1,SCORE,A B,**,\"X:Y\":A=1", {}),
        line("AND in a name after INPUT", "INPUT LANDAREA",
             {{1, E, "?SYNTAX ERROR: LANDAREA is read as L AND AREA"}}),
    };
    expect_findings(cases);
}

// A test with nothing after it is accepted, which is why IFFY=5 gives no machine error: it runs as
// IF FY=5 and assigns nothing. The finding is there because the program silently does something
// else.
TEST(Grammar, If) {
    // The compact lines guard against false findings: JANDG6THEN10 must be read as J AND G6 THEN
    // 10, and M1ORYTHEN10 as M1 OR Y THEN 10. A keyword within a run of letters is therefore no
    // finding by itself.
    const CheckCase cases[] = {
        line("THEN, GOTO and ELSE",
             "IF 1 GOTO 10:IF 0 THEN 10 ELSE 10\r\n20 IF A THEN PRINT:B=1 ELSE C=2", {}),
        line("a test alone", "IF X=5", {}),
        line("IF at the start of a name", "IFFY=5",
             {{1, E, "IFFY is read as IF FY: no error, and nothing is assigned; rename it"}}),
        line("TO at the start of a name in a test", "IF TOTAL>100 THEN 10",
             {{1, E, "?SYNTAX ERROR: TOTAL is read as TO TAL; rename it"}}),
        line("a statement after THEN", "IF A THEN B=1 C=2",
             {{1, E, "?SYNTAX ERROR: C=2 follows a whole statement"}}),
        line("compact code",
             "IFJANDG6THEN10:IFA=BTHEN10:IFXXTHENX=2\r\n20 IFM1ORYTHEN10:IFNOTATHEN10", {}),
    };
    expect_findings(cases);
}

// ATOB is right or wrong by its place. In FORJ=ATOBSTEPC it holds the TO that FOR needs, so it
// reads as A TO B STEP C. In FORI=1TOATOB that TO has already been read, and the second can only
// be part of a name.
TEST(Grammar, ForNext) {
    const CheckCase cases[] = {
        line("spaced and compact",
             "FOR I=1 TO 9 STEP 2:NEXT I:FORI=1TO9:NEXT\r\n20 FORJ=ATOBSTEPC:NEXTJ,I", {}),
        line("FOR at the start of a name", "FORMAT=4",
             {{1, E, "?SYNTAX ERROR: FORMAT is read as FOR MAT; rename it"}}),
        line("TO left out", "FOR I=1 STEP 2", {{1, E, "?SYNTAX ERROR: TO missing at STEP 2"}}),
        line("a second TO", "FORI=1TOATOB",
             {{1, E, "?SYNTAX ERROR: ATOB is read as A TO B; rename it"}}),
        line("a string to count", "FOR A$=1 TO 2",
             {{1, E, "?TYPE MISMATCH ERROR: a number given to A$"}}),
        line("a number after NEXT", "NEXT 5", {{1, E, "?SYNTAX ERROR: the machine cannot read 5"}}),
    };
    expect_findings(cases);
}

// MODE, SET and RESET take their values in parentheses; COLOR, SOUND, OUT and POKE take them bare.
// COLOR is accepted with one value or two, SOUND only with both. The last case holds A= with no
// value, which is no error because it stands in a remark, and the colon after it does not end that
// remark.
TEST(Grammar, TheMachinesOwnStatements) {
    const CheckCase cases[] = {
        line("as the machine runs them",
             "MODE(1):SET(10,10):RESET(10,10):COLOR 2:COLOR 2,1\r\n20 SOUND 20,1:OUT 0,0:POKE "
             "30000,1:CLS",
             {}),
        line("MODE without parentheses", "MODE 1", {{1, E, "?SYNTAX ERROR: '(' missing at 1"}}),
        line("SET without parentheses", "SET 10,10",
             {{1, E, "?SYNTAX ERROR: '(' missing at 10,10"}}),
        line("SOUND with one value", "SOUND 20", {{1, E, "?SYNTAX ERROR: ',' missing"}}),
        line("more after a bare statement", "CLS 5",
             {{1, E, "?SYNTAX ERROR: 5 follows a whole statement"}}),
        line("END at the start of a name", "ENDLOOP",
             {{1, E, "?SYNTAX ERROR: ENDLOOP is read as END LOOP"}}),
        line("POKE at the start of a name", "POKEY=5",
             {{1, E, "?SYNTAX ERROR: POKEY is read as POKE Y"}}),
        line("jumps, tapes and remarks are not looked into",
             "GOSUB 10:RESTORE:CLOAD \"X\":RETURN:REM A=:PRINT", {}),
    };
    expect_findings(cases);
}

// The shared listings were written for a BASIC close to the machine's. Read
// by hand, their statements run on the machine as they stand but for two
// listings written for another BASIC still (names with _, remarks after #,
// endif) and one slip of the original program, which subtracts a number
// from a string. Nothing else in them is a statement the machine cannot run:
// their compact code is read as its keywords say.
TEST(Grammar, SharedListingsRunAsWritten) {
    const std::filesystem::path folder = LISTINGS_DIR;
    // The test must leave before the loop when the folder is missing, since directory_iterator
    // throws on a folder it cannot open.
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no shared listings beside the tree";
    }
    std::size_t read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The two names are the listings written for another BASIC; their findings would be right
        // but say nothing about compact code.
        if (entry.path().extension() != ".bas" || name == "23_checkers.annotated.bas" ||
            name == "53_king_variable_update.bas") {
            continue;
        }
        // Binary mode keeps the line endings as they are in the file, so the check sees the same
        // bytes on every platform.
        std::ifstream file(entry.path(), std::ios::binary);
        // The braces matter: with parentheses this line would declare a function and not a string.
        const std::string text{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        for (const Finding& finding : check(text)) {
            // Statement findings are told apart by their wording alone. The second phrase catches
            // those without a machine error, such as IFFY or NOTE; findings like "QFRE holds FRE"
            // match neither and are let through. If the messages are reworded, these phrases must
            // change too, or the test passes without checking anything.
            const bool statement = finding.message.find("ERROR: ") != std::string::npos ||
                                   finding.message.find(" is read as ") != std::string::npos;
            // The exception is tied to the listing, the BASIC line number and the kind of error,
            // so any other statement finding in the same listing still fails.
            const bool slip = name == "83_stockmarket.bas" && finding.basic_line == 658 &&
                              finding.message.find("?TYPE MISMATCH ERROR") != std::string::npos;
            EXPECT_TRUE(!statement || slip) << name << ": " << finding.message;
        }
        ++read;
    }
    // Guards against an empty or nearly empty folder, where the loop would find nothing wrong: at
    // least 101 listings must have been read, not counting those passed over.
    EXPECT_GT(read, 100U);
}

}  // namespace

}  // namespace kelm
