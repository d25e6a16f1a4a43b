/*
 * Decides what is said about a file read from tape and whether the tape as a whole came out well.
 * report_found first tries to mend the file from its copies and, where that fails, hands it to
 * repair_file; report_line then picks the wording by the report's kind. account_report sorts the
 * kept files into whole, damaged and unknown, and all_whole compares those lists. That question
 * belongs at the end of a tape, since a later good copy can still make up for a damaged one.
 */
#include "found/found_reports.h"

#include <algorithm>

#include "found/tape_messages.h"

namespace kelm {

namespace {

// A file's header, for telling copies apart: its data is not needed.
FoundFile header_of(const FoundFile& found) {
    FoundFile header;
    header.file.type = found.file.type;
    header.file.name = found.file.name;
    header.file.start = found.file.start;
    header.expected_size = found.expected_size;
    return header;
}

// Whether a damaged file is known as a copy of some file: its type, name
// and addresses were read well.
bool known_copy(const FoundFile& found) {
    switch (found.fault) {
        case TapeFault::checksum_error:
        case TapeFault::cut_short:
        case TapeFault::signal_lost:
            return !found.header_damaged;
        case TapeFault::none:
        case TapeFault::bad_addresses:
        case TapeFault::name_damaged:
        case TapeFault::no_header:
        case TapeFault::fragment:
            break;
    }
    return false;
}

bool holds_copy(const std::vector<FoundFile>& headers, const FoundFile& found) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const FoundFile& header) { return same_tape_file(header, found); });
}

}  // namespace

std::vector<FoundReport> report_found(TapeCopies& copies, const FoundFile& found) {
    std::vector<FoundReport> reports;
    keep_whole_copy(copies, found);
    // Counted before mend_from_copies, which adds this file to damaged; the count marks off the
    // copies before it, so that the file does not vouch for itself.
    const std::size_t earlier = copies.damaged.size();
    FoundReport mended;
    mended.kind = ReportKind::mended;
    if (mend_from_copies(copies, found, mended.kept, mended.copies)) {
        FoundReport own;
        own.kept = found;
        reports.push_back(std::move(own));
        reports.push_back(std::move(mended));
        return reports;
    }
    // What the earlier copies read well checks the repair (the mend has
    // kept this one among the damaged ones, after them).
    FoundFile checked = found;
    note_copies(copies, earlier, checked);
    FoundReport report;
    report.repair = repair_file(checked, report.kept);
    report.kind = report.repair.count > 0 ? ReportKind::repaired : ReportKind::found;
    reports.push_back(std::move(report));
    return reports;
}

std::string report_line(const FoundReport& report, const std::string& path) {
    switch (report.kind) {
        case ReportKind::mended:
            return mended_line(report.kept, report.copies, path);
        case ReportKind::repaired:
            return repaired_line(report.kept, report.repair, path);
        case ReportKind::found:
            break;
    }
    return found_line(report.kept, path);
}

// Judged by the kept file's fault, not by the report's kind, so a file that was repaired but still
// has a fault does not count as whole.
void account_report(TapeAccount& account, const FoundReport& report) {
    const FoundFile& kept = report.kept;
    if (kept.fault == TapeFault::none) {
        if (!holds_copy(account.whole, kept)) {
            account.whole.push_back(header_of(kept));
        }
    } else if (known_copy(kept)) {
        if (!holds_copy(account.damaged, kept)) {
            account.damaged.push_back(header_of(kept));
        }
    } else {
        account.unknown = true;
    }
}

// Nothing here clears unknown, so one such file settles the answer. With nothing recorded the
// result is true, as all_of holds for an empty list.
bool all_whole(const TapeAccount& account) {
    return !account.unknown &&
           std::all_of(account.damaged.begin(), account.damaged.end(),
                       [&](const FoundFile& header) { return holds_copy(account.whole, header); });
}

}  // namespace kelm
