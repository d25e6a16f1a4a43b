/*
 * Reads a stored record from left to right by recursive descent and lists what the interpreter
 * would stop at or read differently. parse_record calls statement() for each part between colons;
 * that picks a reader by the keyword's grammar row, and the readers come down to expression() and
 * operand(), which hand back the type of a value. All of them share one Parser, whose position is
 * the only lookahead they have. The first fault in a statement sets done, which makes the readers
 * unwind without adding further faults, until parse_record clears it and goes on after the next
 * colon.
 */
#include "check/statement_parser.h"

#include "check/grammar_table.h"
#include "lines/line_record.h"

namespace kelm {

namespace {

// The largest size_t, because 0 is a real position: a keyword may be the record's first byte.
constexpr std::size_t no_name = static_cast<std::size_t>(-1);

// The interpreter's place in the record, and what it has found.
struct Parser {
    const std::uint8_t* text;
    std::size_t length;
    std::vector<LineFault>& faults;
    std::size_t at = 0;
    std::size_t statement = 0;
    bool done = false;  // an error found in the statement, or the machine stops there
    // A statement keyword glued to a name and an = after it (COLORADO=1):
    // the keyword, and the form it gives the statement.
    std::size_t glued = no_name;
    Form glued_form = Form::none;
    // Set by THEN or GOTO in if_then. In IFA=1 THEN 20 no nested statement() clears glued, so this
    // flag alone keeps parse_record from reporting a test without THEN.
    bool then_seen = false;
};

bool is_letter(std::uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

// The next byte that counts, past blanks, which the interpreter skips
// everywhere in code (AB and A B are one name); 0 at the end.
std::uint8_t peek(Parser& p) {
    while (p.at < p.length && p.text[p.at] == ' ') {
        ++p.at;
    }
    return p.at < p.length ? p.text[p.at] : 0;
}

bool at_statement_end(Parser& p) {
    const std::uint8_t c = peek(p);
    return c == 0 || c == colon;
}

bool is_word_byte(std::uint8_t c) {
    if (c < first_token) {
        return is_letter(c) || is_digit(c);
    }
    // A keyword spelled with letters counts as part of a word, while an operator such as + ends
    // it.
    const std::string_view text = token_text(c);
    return !text.empty() && is_letter(static_cast<std::uint8_t>(text[0]));
}

// Whether byte at, or the word that ends right before it, holds a hidden
// word.
bool in_hidden_word(const Parser& p, std::size_t at) {
    if (at < p.length && hidden_word(p.text[at]) != nullptr) {
        return true;
    }
    for (std::size_t i = at; i > 0 && is_word_byte(p.text[i - 1]); --i) {
        if (hidden_word(p.text[i - 1]) != nullptr) {
            return true;
        }
    }
    return false;
}

void fail(Parser& p, Fault fault, FaultDetail detail, std::size_t at, std::size_t name = no_name,
          std::size_t name_end = 0) {
    if (p.done) {
        return;
    }
    // Set before the hidden word test, so the statement is given up even when no fault is added
    // for it.
    p.done = true;
    // A hidden word has a finding of its own, which says what the machine
    // does there: also in a name it splits (QFRE is Q FRE, then no '(').
    if (in_hidden_word(p, at)) {
        return;
    }
    // A syntax fault is blamed on the glued name if there is one. FORI=1TO9 is an ordinary way to
    // write a loop, so a glued FOR is blamed only when TO is missing: FORT=5 is then reported as a
    // name that begins with FOR.
    if (fault == Fault::syntax && name == no_name &&
        (p.glued_form != Form::for_loop || detail == FaultDetail::to_missing)) {
        name = p.glued;
    }
    p.faults.push_back({fault, detail, at, p.statement, name, name_end});
}

void syntax(Parser& p, FaultDetail detail) {
    fail(p, Fault::syntax, detail, p.at);
}

// Only a definite clash fails; Kind::either passes as both types. After an earlier fault the call
// does nothing, since fail() returns at once when done is set, so callers need not test first.
void need(Parser& p, Kind kind, Kind wanted, std::size_t at) {
    if (wanted == Kind::number && kind == Kind::string) {
        fail(p, Fault::type_mismatch, FaultDetail::string_as_number, at);
    } else if (wanted == Kind::string && kind == Kind::number) {
        fail(p, Fault::type_mismatch, FaultDetail::number_as_string, at);
    }
}

// To the colon that ends the statement, past strings.
void skip_statement(Parser& p) {
    bool quoted = false;
    while (p.at < p.length && (quoted || p.text[p.at] != colon)) {
        // Flips quoted at each quotation mark and keeps it otherwise, so in "A:B" the colon is
        // passed over. A string left open runs to the end of the record. The call must start
        // outside a string.
        quoted = quoted != (p.text[p.at] == double_quote);
        ++p.at;
    }
}

// Takes the byte the form asks for next, or fails with what is missing.
bool expect(Parser& p, std::uint8_t c, FaultDetail missing) {
    // Once a fault is found this only returns false, so a chain of calls does not report the
    // consequences of the first one.
    if (p.done) {
        return false;
    }
    if (peek(p) != c) {
        syntax(p, missing);
        return false;
    }
    ++p.at;
    return true;
}

void close_paren(Parser& p) {
    expect(p, ')', FaultDetail::paren_missing);
}

Kind expression(Parser& p, std::uint8_t precedence = 0);

// A name, perhaps with $ and subscripts; its end (past the $) in name_end.
Kind variable(Parser& p, std::size_t& name_end) {
    // The caller has made sure that a letter stands at p.at.
    ++p.at;
    std::uint8_t c = peek(p);
    while (is_letter(c) || is_digit(c)) {
        ++p.at;
        c = peek(p);
    }
    Kind kind = Kind::number;
    if (c == '$') {
        kind = Kind::string;
        ++p.at;
    } else if (c == '%' || c == '!' || c == '#') {
        syntax(p, FaultDetail::type_suffix);
        return kind;
    }
    // Taken before the next peek(), which would move past blanks, so the name ends right after its
    // last letter, digit or $.
    name_end = p.at;
    if (peek(p) == '(') {
        ++p.at;
        while (true) {
            const std::size_t at = p.at;
            // Any number of subscripts is accepted, each a number; the array's dimensions are not
            // known here.
            need(p, expression(p), Kind::number, at);
            if (p.done || peek(p) != ',') {
                break;
            }
            ++p.at;
        }
        close_paren(p);
    }
    return kind;
}

// A function's arguments in parentheses, each of the type its row asks.
void arguments(Parser& p, const GrammarRow& row) {
    if (!expect(p, '(', FaultDetail::paren_needed)) {
        return;
    }
    for (std::size_t i = 0; i < row.arguments.size() && !p.done; ++i) {
        const std::size_t at = p.at;
        const Kind kind = expression(p);
        const char wanted = row.arguments[i];
        need(p, kind,
             wanted == 'n'   ? Kind::number
             : wanted == 's' ? Kind::string
                             : Kind::either,
             at);
        const std::uint8_t c = peek(p);
        if (c == ',' && i + 1 < row.arguments.size()) {
            ++p.at;
            continue;
        }
        // With arguments "snn" and required 2, (A$,2) leaves the loop at i = 1, as 2 < 2 is false,
        // and only the ) is asked for. (A$) stops at i = 0, where 1 < 2 reports the missing comma.
        // An argument too many shows up in close_paren() as a missing parenthesis.
        if (i + 1 < row.required) {
            syntax(p, FaultDetail::comma_missing);
            return;
        }
        close_paren(p);
        return;
    }
}

// Digits, a point, an exponent with its sign; a precision mark after it.
void number(Parser& p) {
    std::uint8_t c = peek(p);
    while (is_digit(c) || c == '.') {
        ++p.at;
        c = peek(p);
    }
    if (c == 'E' || c == 'D') {
        ++p.at;
        c = peek(p);
        // The sign of an exponent is stored as an operator token, so 1E-5 holds minus_token here
        // and not the character. Without this test the number would end at the E and the 5 be read
        // as a subtraction.
        if (c == plus_token || c == minus_token) {
            ++p.at;
        }
        while (is_digit(peek(p))) {
            ++p.at;
        }
        c = peek(p);
    }
    if (c == '!' || c == '#' || c == '%') {
        ++p.at;
    }
}

// NOT at the start of a word of letters, after a blank or a separator:
// a name that begins with NOT (PRINT NOTE), not NOT before a name.
void note_negated_name(Parser& p) {
    const std::size_t at = p.at;
    if (at == 0 || at + 1 >= p.length || !is_letter(p.text[at + 1])) {
        return;
    }
    const std::uint8_t before = p.text[at - 1];
    if (before != ' ' && before != ';' && before != ',' && before != '(') {
        return;
    }
    std::size_t end = at + 1;
    while (end < p.length && (is_letter(p.text[end]) || is_digit(p.text[end]))) {
        ++end;
    }
    if (end < p.length && (is_word_byte(p.text[end]) || p.text[end] == '$')) {
        return;
    }
    // Added directly and not through fail(), so done stays clear and the statement is read on as
    // NOT applied to the rest of the word.
    p.faults.push_back(
        {Fault::reads_otherwise, FaultDetail::negated_name, at, p.statement, at, end});
}

Kind operand(Parser& p) {
    const std::uint8_t c = peek(p);
    const std::size_t at = p.at;
    if (c == minus_token) {
        ++p.at;
        // Takes in the operators that bind at least as tightly as minus_precedence and leaves
        // looser ones to the caller's loop.
        need(p, expression(p, minus_precedence), Kind::number, at);
        return Kind::number;
    }
    if (c == plus_token) {
        ++p.at;
        // A leading plus keeps the type of what follows, so +A$ is still a string.
        return operand(p);
    }
    if (c == not_token) {
        note_negated_name(p);
        ++p.at;
        need(p, expression(p, negation_precedence), Kind::number, at);
        return Kind::number;
    }
    if (c == double_quote) {
        ++p.at;
        while (p.at < p.length && p.text[p.at] != double_quote) {
            ++p.at;
        }
        // The closing quotation mark may be missing: the string then ends with the record, and
        // p.at must not go past length.
        p.at += p.at < p.length ? 1 : 0;
        return Kind::string;
    }
    if (is_digit(c) || c == '.') {
        number(p);
        return Kind::number;
    }
    if (c == '&') {  // &H and its hex digits
        ++p.at;
        while (p.at < p.length && (is_letter(p.text[p.at]) || is_digit(p.text[p.at]))) {
            ++p.at;
        }
        return Kind::number;
    }
    if (is_letter(c)) {
        std::size_t end = 0;
        return variable(p, end);
    }
    if (c == '(') {
        ++p.at;
        const Kind kind = expression(p);
        close_paren(p);
        return kind;
    }
    if (c >= first_token) {
        const GrammarRow& row = grammar_row(c);
        switch (row.form) {
            case Form::stops:
                // Ends the statement without a fault; either keeps the callers from finding a type
                // mismatch in it.
                p.done = true;
                return Kind::either;
            case Form::value:
                ++p.at;
                return row.result;
            case Form::call:
                ++p.at;
                arguments(p, row);
                return row.result;
            case Form::tab:
                syntax(p, FaultDetail::tab_outside_print);
                return Kind::either;
            default:
                break;
        }
        // In A**B expression() takes the first * as its operator, and the second arrives here
        // where a value should stand. Only two adjacent tokens count; with a blank between them
        // the fault is value_missing.
        if (c == times_token && at > 0 && p.text[at - 1] == times_token) {
            syntax(p, FaultDetail::power_twice);
            return Kind::either;
        }
    }
    syntax(p, FaultDetail::value_missing);
    return Kind::either;
}

// The type of left OP right, or a mismatch.
Kind combine(Parser& p, const GrammarRow& op, Kind left, Kind right, std::size_t at) {
    // A relation gives a number whatever it compares. An operator whose result is either, working
    // on both types, gives the type of its operands, and when the left one is unknown the right
    // one decides.
    if (op.form == Form::relation || op.result == Kind::either) {
        if (left != Kind::either && right != Kind::either && left != right) {
            fail(p, Fault::type_mismatch, FaultDetail::mixed, at);
        }
        return op.form == Form::relation ? Kind::number : left == Kind::either ? right : left;
    }
    if (left == Kind::string || right == Kind::string) {
        fail(p, Fault::type_mismatch, FaultDetail::string_as_number, at);
    }
    return Kind::number;
}

// Operators from the given precedence up, each binding its left side first.
Kind expression(Parser& p, std::uint8_t precedence) {
    Kind left = operand(p);
    while (!p.done) {
        const std::uint8_t c = peek(p);
        if (c < first_token) {
            break;
        }
        const GrammarRow& op = grammar_row(c);
        if (op.token_class != TokenClass::operation || op.precedence < precedence) {
            break;
        }
        const std::size_t at = p.at;
        ++p.at;
        // The two signs are separate tokens, so any two relations in a row, even with blanks
        // between, are taken as one operator.
        if (op.form == Form::relation) {  // <>, <=, >=: two together
            const std::uint8_t next = peek(p);
            if (next >= first_token && grammar_row(next).form == Form::relation) {
                ++p.at;
            }
        }
        // One higher than the operator's own precedence, which makes equal operators group to the
        // left: in 1-2-3 the right side is just 2, and the second minus is left to this loop. In
        // 1+2*3 the right side takes 2*3, since * binds tighter.
        const Kind right = expression(p, static_cast<std::uint8_t>(op.precedence + 1));
        if (!p.done) {
            left = combine(p, op, left, right, at);
        }
    }
    return left;
}

void assignment(Parser& p) {
    // Calls peek() for its side effect too: it moves p.at past blanks, so name on the next line is
    // the position of the letter.
    const bool letter = is_letter(peek(p));
    const std::size_t name = p.at;
    if (!letter) {
        syntax(p, FaultDetail::unexpected);
        return;
    }
    std::size_t name_end = 0;
    const Kind target = variable(p, name_end);
    if (!expect(p, equals_token, FaultDetail::equals_missing)) {
        return;
    }
    // An = inside the value is a comparison. A$=B$=C$ therefore has a number on its right side and
    // fails as number_to_string, placed at A$.
    const Kind value = expression(p);
    if (p.done) {
        return;
    }
    if (target == Kind::string && value == Kind::number) {
        fail(p, Fault::type_mismatch, FaultDetail::number_to_string, name, name, name_end);
    } else if (target == Kind::number && value == Kind::string) {
        fail(p, Fault::type_mismatch, FaultDetail::string_to_number, name, name, name_end);
    }
}

// Serves NEXT, DIM, READ and INPUT alike, so it asks for at least one name and accepts each with
// or without subscripts.
void names(Parser& p) {
    while (true) {
        if (!is_letter(peek(p))) {
            syntax(p, FaultDetail::unexpected);
            return;
        }
        std::size_t end = 0;
        variable(p, end);
        if (p.done || peek(p) != ',') {
            return;
        }
        ++p.at;
    }
}

void numbers(Parser& p, std::size_t count) {
    for (std::size_t i = 0; i < count && !p.done; ++i) {
        if (i > 0 && !expect(p, ',', FaultDetail::comma_missing)) {
            return;
        }
        const std::size_t at = p.at;
        need(p, expression(p), Kind::number, at);
    }
}

void in_parens(Parser& p, std::size_t count) {
    if (expect(p, '(', FaultDetail::paren_needed)) {
        numbers(p, count);
        close_paren(p);
    }
}

void for_loop(Parser& p) {
    // If this fails, expect() sees done and returns false, so no missing TO is reported on top.
    assignment(p);
    if (expect(p, to_token, FaultDetail::to_missing)) {
        numbers(p, 1);
        if (!p.done && peek(p) == step_token) {
            ++p.at;
            numbers(p, 1);
        }
    }
}

void print_items(Parser& p) {
    std::uint8_t c = peek(p);
    if (c == '#') {  // to the cassette
        skip_statement(p);
        return;
    }
    // True after a value or TAB, false after a separator. It matters only for REM, which is
    // reported as a remark after an item when true and otherwise goes to expression().
    bool after_item = false;
    while (!p.done) {
        c = peek(p);
        const std::size_t at = p.at;
        if (c == 0 || c == colon) {
            return;
        }
        if (c == ';' || c == ',') {
            ++p.at;
            after_item = false;
        } else if (c == '@') {  // a place on the screen, then a comma
            ++p.at;
            numbers(p, 1);
            expect(p, ',', FaultDetail::comma_missing);
            after_item = false;
        } else if (c == using_token) {
            ++p.at;
            need(p, expression(p), Kind::string, at + 1);
            c = peek(p);
            p.at += c == ';' || c == ',' ? 1 : 0;
            after_item = false;
        } else if (c == tab_token) {
            ++p.at;
            // The TAB token includes its opening parenthesis, so only the closing one is asked
            // for.
            numbers(p, 1);
            close_paren(p);
            after_item = true;
        } else if (c == rem_token && after_item) {
            syntax(p, FaultDetail::remark_after_item);
        } else {
            // No separator is needed between items: PRINT "A"B comes round the loop twice. Each
            // round moves p.at on or sets done, so the loop ends.
            expression(p);
            after_item = true;
        }
    }
}

void statement(Parser& p);

void if_then(Parser& p) {
    expression(p);
    if (p.done) {
        return;
    }
    if (peek(p) == ',') {
        ++p.at;
    }
    const std::uint8_t c = peek(p);
    if (c == then_token || c == goto_token) {
        p.then_seen = true;
        ++p.at;
        if (c == goto_token || is_digit(peek(p))) {
            skip_statement(p);  // the line number is the jump's
        } else {
            // The nested call replaces p.statement and clears glued and then_seen, so from here on
            // faults belong to the branch and not to the IF.
            statement(p);
        }
    } else if (!at_statement_end(p)) {
        statement(p);
    }
}

// Whether the keyword at p.at - 1 is glued to a name that an = follows, as
// an assignment to a name that begins with the keyword would be.
bool glued_to_assignment(const Parser& p) {
    // Looks at raw bytes, without peek(), because a blank after the keyword means it is not glued,
    // and p.at must stay put. For COLORADO=1 it starts after COLOR, passes ADO and finds the =. A
    // name with subscripts does not count.
    std::size_t i = p.at;
    if (i >= p.length || !is_letter(p.text[i])) {
        return false;
    }
    while (i < p.length && (is_letter(p.text[i]) || is_digit(p.text[i]))) {
        ++i;
    }
    i += i < p.length && p.text[i] == '$' ? 1 : 0;
    while (i < p.length && p.text[i] == ' ') {
        ++i;
    }
    return i < p.length && p.text[i] == equals_token;
}

void statement(Parser& p) {
    const std::uint8_t c = peek(p);
    if (c == 0 || c == colon) {
        return;
    }
    p.statement = p.at;
    p.glued = no_name;
    p.glued_form = Form::none;
    p.then_seen = false;
    if (is_letter(c)) {
        assignment(p);
    } else if (c < first_token) {
        syntax(p, FaultDetail::unexpected);
    } else {
        const GrammarRow& row = grammar_row(c);
        const std::size_t keyword = p.at;
        ++p.at;
        // Has to come before the form is read, since fail() looks at glued to name the fault.
        if (row.token_class == TokenClass::statement && glued_to_assignment(p)) {
            p.glued = keyword;
            p.glued_form = row.form;
        }
        // Any other token, such as an operator or a function, becomes Form::none and ends in the
        // default case, even if its row has a form for use inside expressions.
        switch (row.token_class == TokenClass::statement ||
                        row.token_class == TokenClass::apostrophe
                    ? row.form
                    : Form::none) {
            case Form::bare:
                break;
            case Form::free:
            case Form::data:
                skip_statement(p);
                break;
            case Form::stops:
                p.done = true;
                return;
            case Form::let:
                assignment(p);
                break;
            case Form::for_loop:
                for_loop(p);
                break;
            case Form::next:
                if (!at_statement_end(p)) {
                    names(p);
                }
                break;
            case Form::input:
                if (peek(p) == '#') {
                    skip_statement(p);
                    break;
                }
                if (peek(p) == double_quote) {
                    operand(p);
                    if (peek(p) != ';' && peek(p) != ',') {
                        syntax(p, FaultDetail::unexpected);
                        break;
                    }
                    ++p.at;
                }
                names(p);
                break;
            case Form::dim:
            case Form::read:
                names(p);
                break;
            case Form::if_then:
                if_then(p);
                break;
            case Form::remark:
                // Goes to the end of the record, not to the next colon, because colons in a remark
                // separate nothing.
                p.at = p.length;
                break;
            case Form::else_branch:
                if (is_digit(peek(p))) {
                    skip_statement(p);
                } else {
                    statement(p);
                }
                break;
            case Form::print:
                print_items(p);
                break;
            case Form::in_parens:
                in_parens(p, 1);
                break;
            case Form::pair:
                in_parens(p, 2);
                break;
            case Form::numbers:
                numbers(p, 2);
                break;
            case Form::color:
                numbers(p, 1);
                if (!p.done && peek(p) == ',') {
                    ++p.at;
                    numbers(p, 1);
                }
                break;
            default:
                if (c == mid_token) {  // MID$(A$,2)="X", the machine's own business
                    skip_statement(p);
                    break;
                }
                // Back to the keyword, as syntax() reports the fault at p.at.
                p.at = keyword;
                syntax(p, FaultDetail::no_statement);
                return;
        }
    }
    // Whatever the form left unread before the colon is an error, as in a bare keyword followed by
    // a name.
    if (!p.done && !at_statement_end(p)) {
        syntax(p, FaultDetail::no_colon);
    }
}

}  // namespace

// Clears faults first, so the vector can be reused from record to record. An empty record gives
// none.
void parse_record(const std::uint8_t* text, std::size_t length, std::vector<LineFault>& faults) {
    faults.clear();
    Parser p{text, length, faults};
    while (true) {
        statement(p);
        if (p.done) {
            // The machine stops here; the statements after it are read as
            // they would run once this one is mended.
            p.done = false;
            // A statement that already failed gets no second report about its glued name.
            p.glued = no_name;
            skip_statement(p);
        }
        if (p.glued != no_name) {
            // These statements parse without error but mean something else: IFA=1 alone is a test
            // that does nothing, and COLORADO=1 is COLOR with the result of comparing ADO to 1.
            if (p.glued_form == Form::if_then && !p.then_seen) {
                faults.push_back({Fault::reads_otherwise, FaultDetail::test_without_then, p.glued,
                                  p.statement, p.glued, 0});
            } else if (p.glued_form == Form::color || p.glued_form == Form::numbers) {
                faults.push_back({Fault::reads_otherwise, FaultDetail::comparison_given, p.glued,
                                  p.statement, p.glued, 0});
            }
            p.glued = no_name;
        }
        // What remains here is a colon or the end of the record, since statement() or
        // skip_statement() has passed everything else.
        if (peek(p) != colon) {
            break;
        }
        ++p.at;
    }
}

}  // namespace kelm
