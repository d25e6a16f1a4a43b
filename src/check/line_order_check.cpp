#include "check/check_families.h"

namespace kelm {

// A blank line, kept as a remark under the next number, does nothing where
// it stands: typed it is no line at all, and from the image the line search
// that finds it runs on into the line after it, which may have its number.
void check_order(const std::vector<KeptLine>& lines, std::vector<Finding>& findings) {
    std::map<std::uint16_t, const KeptLine*> seen;
    const KeptLine* previous = nullptr;
    for (const KeptLine& line : lines) {
        if (line.blank && !line.numbered) {
            continue;
        }
        const std::string prefix = "line " + std::to_string(line.number) + ": ";
        const auto earlier = seen.find(line.number);
        if (earlier != seen.end()) {
            findings.push_back(
                {line.source_line, line.number, Severity::error,
                 prefix + "repeats line " + std::to_string(line.number) + " of file line " +
                     std::to_string(earlier->second->source_line) +
                     ": typed, it replaces that line; in this image both stay and the line search "
                     "finds the wrong one; renumber it"});
        } else if (previous != nullptr && line.number < previous->number) {
            findings.push_back(
                {line.source_line, line.number, Severity::error,
                 prefix + "comes after line " + std::to_string(previous->number) +
                     ": typed, the machine puts it in order; in this image the line search "
                     "finds the wrong lines; put the lines in order"});
        }
        seen.emplace(line.number, &line);
        previous = &line;
    }
}

}  // namespace kelm
