// What kelmtape load reports for each file it reads, and whether the tape
// was read well in the end. Shared by the command and the page, so that
// both mend, repair and report alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tape/file_repair.h"
#include "tape/found_file.h"
#include "tape/tape_copies.h"

namespace kelm {

enum class ReportKind {
    found,     // the file as read
    mended,    // built from it and its earlier copies
    repaired,  // as read, with what its checksum or links give put back
};

// One line of the report, and the file it keeps.
struct FoundReport {
    FoundFile kept;
    ReportKind kind = ReportKind::found;
    std::size_t copies = 0;  // mended: the copies used
    FileRepair repair;       // repaired: what was put back
};

// What to report for a file just read, in order. A damaged file is first
// mended from its earlier copies: then its own line comes before the
// mended file's. Where that does not make it whole, it is repaired as far
// as its own arithmetic goes, and as far as its earlier copies and other
// readings agree (one line, of the repaired file).
std::vector<FoundReport> report_found(TapeCopies& copies, const FoundFile& found);

// The report's line as found_line, mended_line or repaired_line give it.
std::string report_line(const FoundReport& report, const std::string& path);

// Whether every program found is whole in the end. A copy damaged, cut
// short or the like counts as whole once another copy of it is read well,
// mended or repaired, before it or after it. A fragment, a leader whose
// header was not read, and a file whose type, name or addresses are not
// known never are.
struct TapeAccount {
    std::vector<FoundFile> whole;    // their headers only
    std::vector<FoundFile> damaged;  // their headers only
    bool unknown = false;            // a fault that no copy can make good
};

void account_report(TapeAccount& account, const FoundReport& report);
bool all_whole(const TapeAccount& account);

}  // namespace kelm
