/*
 * Fills a vector of records from a listing and runs each record through the checks in
 * check_families.h. check_program first notes which line numbers exist, then checks record by
 * record, and looks at order and names across the program last, when the name map is complete. The
 * checks share one LineCheck, through which they add to the same findings and names.
 */
#include "check/listing_check.h"

#include <algorithm>
#include <map>

#include "check/check_families.h"

namespace kelm {

bool read_program(std::FILE* input, std::vector<KeptLine>& lines) {
    lines.clear();
    reset_collector();
    // The collector writes through this global pointer, so it is set only while read_source runs
    // and cleared before the caller's vector can go away.
    kept_lines = &lines;
    const SourceStatus status = read_source(input, nullptr);
    kept_lines = nullptr;
    return status != SourceStatus::read_failed;
}

std::vector<Finding> check_program(const std::vector<KeptLine>& lines) {
    std::vector<Presence> present(65536, Presence::none);
    for (const KeptLine& line : lines) {
        const bool blank = line.blank && !line.numbered;
        // A blank record without a number never lowers a slot already marked as a line, whichever
        // of the two comes first.
        if (!blank || present[line.number] == Presence::none) {
            present[line.number] = blank ? Presence::blank_only : Presence::line;
        }
    }
    std::vector<Finding> findings;
    std::map<std::string, std::vector<NameUse>> names;
    std::vector<Piece> pieces;
    std::vector<bool> in_name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        split_pieces(lines[i].text, pieces);
        const LineCheck check{lines[i], pieces, present, findings, names};
        const bool continued = i > 0 && lines[i - 1].source_line == lines[i].source_line;
        check_typed_line(check, continued);
        const std::size_t before = findings.size();
        check_spaced_words(check);
        // GO SUB and GO TO in a FOR statement are syntax errors that finding
        // names; the statements are not read again for them.
        if (findings.size() == before) {
            check_grammar(check);
        }
        // in_name is filled here and handed on to check_hidden, so this call has to come first.
        check_words(check, in_name);
        check_hidden(check, in_name);
        check_print_shorthand(check);
        check_characters(check);
        check_jumps_outside_for(check);
    }
    check_order(lines, findings);
    check_names(names, findings);
    // Stable, so findings of one line stay in the order the checks made them; check_listing's
    // merge relies on this sorting.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.file_line < b.file_line; });
    return findings;
}

std::string finding_text(const std::string& file_name, const Finding& finding) {
    return file_name + ":" + std::to_string(finding.file_line) +
           (finding.severity == Severity::error ? ": error: " : ": warning: ") + finding.message +
           "\n";
}

bool has_error(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity == Severity::error; });
}

}  // namespace kelm
