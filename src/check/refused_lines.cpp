#include "check/refused_lines.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "driver/messages.h"
#include "lines/line_collector.h"

namespace kelm {

Finding refusal_finding(const Refusal& refusal) {
    // A number past 65535 is no line of the machine's: it is named in the
    // message, and the finding stands at the highest line there is.
    const auto basic_line =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(refusal.number, highest_line_number));
    return {refusal.file_line, basic_line, Severity::error, refusal_text(refusal)};
}

bool check_listing(std::FILE* input, std::vector<Finding>& findings) {
    findings.clear();
    std::vector<KeptLine> lines;
    std::vector<Refusal> refusals;
    kept_refusals = &refusals;
    const bool read = read_program(input, lines);
    kept_refusals = nullptr;
    if (!read) {
        return false;
    }
    findings = check_program(lines);
    // Each refusal comes first among its line's findings.
    std::vector<Finding> refused;
    refused.reserve(refusals.size());
    for (const Refusal& refusal : refusals) {
        refused.push_back(refusal_finding(refusal));
    }
    std::vector<Finding> merged;
    merged.reserve(findings.size() + refused.size());
    std::merge(refused.begin(), refused.end(), findings.begin(), findings.end(),
               std::back_inserter(merged),
               [](const Finding& a, const Finding& b) { return a.file_line < b.file_line; });
    findings = std::move(merged);
    return true;
}

}  // namespace kelm
