// Each line's statements read as the interpreter runs them: the error the
// machine stops with, in its own words, and the names it reads as keywords
// where that changes what the line does.
#include <algorithm>

#include "check/check_families.h"
#include "check/grammar_table.h"
#include "check/statement_parser.h"
#include "lines/line_record.h"

namespace kelm {

namespace {

constexpr std::size_t no_name = static_cast<std::size_t>(-1);
// The most of a statement a message quotes.
constexpr std::size_t quoted_bytes = 16;

struct Record {
    const std::uint8_t* text;
    std::size_t length;
};

// PRINT is left out: typed as ?, it stood apart (L?A).
bool is_word_byte(std::uint8_t c) {
    return c < first_token ? is_letter(c) || is_digit(c)
                           : c != print_token && is_word_keyword(token_text(c));
}

// The word around byte at: letters, digits and keywords of letters with
// nothing between them, as the listing had them.
struct Word {
    std::size_t from;
    std::size_t to;
};

Word word_at(const Record& record, std::size_t at) {
    Word word{at, at};
    if (at >= record.length || !is_word_byte(record.text[at])) {
        return word;
    }
    while (word.from > 0 && is_word_byte(record.text[word.from - 1])) {
        --word.from;
    }
    while (word.from < at && is_digit(record.text[word.from])) {
        ++word.from;  // a number before the name
    }
    while (word.to < record.length && is_word_byte(record.text[word.to])) {
        ++word.to;
    }
    word.to += word.to < record.length && record.text[word.to] == '$' ? 1 : 0;
    return word;
}

// The name that the machine stopped in at byte at, from the word around it:
// the letters before a keyword there (SC of SCORE), or the keyword before
// letters there (END of ENDLOOP), not what the word holds before them
// (FORI=1TOATOB stops in ATOB).
Word name_at(const Record& record, std::size_t at) {
    Word word = word_at(record, at);
    if (word.from == word.to) {
        return word;
    }
    std::size_t from = at;
    while (from > word.from && record.text[from - 1] < first_token) {
        --from;
    }
    if (record.text[at] < first_token && from > word.from) {
        --from;  // the keyword the letters follow
    }
    word.from = from;
    return word;
}

// A word the cruncher split: letters and at least one keyword.
bool is_split(const Record& record, const Word& word) {
    bool keyword = false;
    bool letter = false;
    for (std::size_t i = word.from; i < word.to; ++i) {
        keyword = keyword || record.text[i] >= first_token;
        letter = letter || is_letter(record.text[i]);
    }
    return keyword && letter;
}

// The bytes [from, to) as LIST spells them; with keywords apart, as the
// interpreter reads them (TO TAL).
std::string spelled(const Record& record, std::size_t from, std::size_t to, bool apart = false) {
    std::string text;
    bool after_keyword = false;
    for (std::size_t i = from; i < to; ++i) {
        const std::uint8_t c = record.text[i];
        const bool keyword = c >= first_token;
        if (apart && !text.empty() && (keyword || after_keyword) && text.back() != ' ') {
            text += ' ';
        }
        text += keyword ? std::string(token_text(c)) : std::string(1, static_cast<char>(c));
        after_keyword = keyword;
    }
    return text;
}

// What stands from byte at to the statement's end, shortened.
std::string quoted_from(const Record& record, std::size_t at) {
    std::size_t end = at;
    bool quoted = false;
    while (end < record.length && end - at < quoted_bytes &&
           (quoted || record.text[end] != colon)) {
        quoted = quoted != (record.text[end] == double_quote);
        ++end;
    }
    std::string text = spelled(record, at, end);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

bool is_blamable(FaultDetail detail) {
    switch (detail) {
        case FaultDetail::remark_after_item:
        case FaultDetail::power_twice:
        case FaultDetail::type_suffix:
        case FaultDetail::tab_outside_print:
            return false;
        default:
            return true;
    }
}

std::string syntax_words(const Record& record, const LineFault& fault) {
    const std::size_t at = fault.at;
    const std::string rest = quoted_from(record, at);
    const std::string at_rest = rest.empty() ? std::string() : " at " + rest;
    switch (fault.detail) {
        case FaultDetail::no_colon:
            return rest + " follows a whole statement; put a colon before it";
        case FaultDetail::no_statement:
            return std::string(token_text(record.text[at])) + " begins no statement";
        case FaultDetail::value_missing:
            return rest.empty() ? "a value is missing at the end" : "a value is missing at " + rest;
        case FaultDetail::paren_missing:
            return "')' missing" + at_rest;
        case FaultDetail::paren_needed:
            return "'(' missing" + at_rest;
        case FaultDetail::comma_missing:
            return "',' missing" + at_rest;
        case FaultDetail::equals_missing:
            return "'=' missing" + at_rest;
        case FaultDetail::to_missing:
            return "TO missing" + at_rest;
        case FaultDetail::remark_after_item:
            return "a remark cannot follow a PRINT item; put a colon before REM";
        case FaultDetail::power_twice:
            return "** is no operator; write ^ for a power";
        case FaultDetail::type_suffix: {
            const Word name = word_at(record, at > 0 ? at - 1 : at);
            return spelled(record, name.from, at + 1) +
                   ": a name takes no type suffix but $; write " + spelled(record, name.from, at);
        }
        case FaultDetail::tab_outside_print:
            return "TAB( belongs to PRINT alone";
        default:
            break;
    }
    return rest.empty() ? "the statement ends too soon" : "the machine cannot read " + rest;
}

std::string mismatch_words(const Record& record, const LineFault& fault) {
    switch (fault.detail) {
        case FaultDetail::number_to_string:
            return "a number given to " + spelled(record, fault.name, fault.name_end);
        case FaultDetail::string_to_number:
            return "a string given to " + spelled(record, fault.name, fault.name_end);
        case FaultDetail::number_as_string:
            return "a number where a string is due";
        case FaultDetail::mixed:
            return "a string and a number on either side of " +
                   std::string(token_text(record.text[fault.at]));
        default:
            break;
    }
    return "a string where a number is due";
}

// A note on a name read as keywords where the line runs on.
std::string reading_words(const Record& record, const LineFault& fault, const Word& word,
                          Severity& severity) {
    const std::string name = spelled(record, word.from, word.to);
    const std::string read = name + " is read as " + spelled(record, word.from, word.to, true);
    severity = Severity::error;
    switch (fault.detail) {
        case FaultDetail::test_without_then:
            return read + ": no error, and nothing is assigned; rename it";
        case FaultDetail::negated_name:
            return read + ", -1 where " + spelled(record, word.from + 1, word.to) +
                   " is 0; rename it";
        default:
            break;
    }
    if (grammar_row(record.text[word.from]).form == Form::color) {
        return "?FUNCTION CODE ERROR: " + read + "; rename it";
    }
    return read + ", given a comparison, and nothing is assigned; rename it";
}

}  // namespace

void check_grammar(const LineCheck& check) {
    // The interpreter's line ends at its first zero byte.
    const std::vector<std::uint8_t>& text = check.line.text;
    const auto zero = std::find(text.begin(), text.end(), std::uint8_t{0});
    const Record record{text.data(), static_cast<std::size_t>(zero - text.begin())};
    std::vector<LineFault> faults;
    parse_record(record.text, record.length, faults);
    std::vector<std::string> named;  // one finding for each name
    const auto first_for = [&](const std::string& name) {
        if (std::find(named.begin(), named.end(), name) != named.end()) {
            return false;
        }
        named.push_back(name);
        return true;
    };
    for (const LineFault& fault : faults) {
        if (fault.fault == Fault::reads_otherwise) {
            const Word word = word_at(record, fault.name);
            Severity severity = Severity::error;
            if (is_split(record, word) && first_for(spelled(record, word.from, word.to))) {
                const std::string words = reading_words(record, fault, word, severity);
                check.report(severity, words);
            }
            continue;
        }
        if (fault.fault == Fault::type_mismatch) {
            check.report(Severity::error, "?TYPE MISMATCH ERROR: " + mismatch_words(record, fault));
            continue;
        }
        Word blamed = name_at(record, fault.at);
        if (!is_split(record, blamed) && fault.name != no_name) {
            blamed = word_at(record, fault.name);
            blamed.from = fault.name;
        }
        if (is_blamable(fault.detail) && is_split(record, blamed)) {
            const std::string name = spelled(record, blamed.from, blamed.to);
            if (first_for(name)) {
                check.report(Severity::error, "?SYNTAX ERROR: " + name + " is read as " +
                                                  spelled(record, blamed.from, blamed.to, true) +
                                                  "; rename it");
            }
            continue;
        }
        check.report(Severity::error, "?SYNTAX ERROR: " + syntax_words(record, fault));
    }
}

}  // namespace kelm
