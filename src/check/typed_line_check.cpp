#include "check/check_families.h"
#include "lines/line_record.h"
#include "listing/image_listing.h"

namespace kelm {

namespace {

// The most a line may have, as LIST shows it, to be typed or edited.
constexpr std::size_t typed_line_limit = 64;
// The highest line number the machine takes when it is typed.
constexpr std::uint16_t highest_typed_line = 65529;

// What LIST shows: the number, a space and the text, every token spelled.
std::size_t listed_length(const KeptLine& line) {
    std::size_t length = line.text.size();
    if (length > 0 && line.text[length - 1] == 0) {
        --length;
    }
    std::string listed;
    append_listing_line(line.number, line.text.data(), length, listed);
    return listed.size() - 2;  // without CR LF
}

}  // namespace

void check_typed_line(const LineCheck& check, bool continued) {
    const KeptLine& line = check.line;
    if (line.numbered && line.number > highest_typed_line) {
        check.report(Severity::warning, "the machine drops a line numbered above " +
                                            std::to_string(highest_typed_line) +
                                            " when it is typed; number it lower");
    }
    if (!line.numbered && !line.blank && !continued) {
        check.report(Severity::warning,
                     "no line number: typed, the machine runs a line without a number at once "
                     "and does not keep it; kelmtok numbers it " +
                         std::to_string(line.number) + "; give it a number at its start");
    }
    const std::size_t length = listed_length(line);
    if (length > typed_line_limit) {
        check.report(Severity::warning,
                     std::to_string(length) +
                         " characters as LIST shows it: the machine takes no "
                         "more than " +
                         std::to_string(typed_line_limit) +
                         " typed and cannot edit the line (it runs from this image); split it");
    }
}

}  // namespace kelm
