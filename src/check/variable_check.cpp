/*
 * Reports names the machine would take for one variable, by looking for more than one spelling
 * among the uses gathered under a key. Each further spelling gives one error, placed at its first
 * use and naming the spelling met first under that key.
 */
#include <algorithm>

#include "check/check_families.h"

namespace kelm {

void check_names(const std::map<std::string, std::vector<NameUse>>& names,
                 std::vector<Finding>& findings) {
    // The map's order decides the order of the findings, so they come grouped by key and not by
    // line.
    for (const auto& [key, uses] : names) {
        std::vector<const NameUse*> spellings;
        for (const NameUse& use : uses) {
            const bool known =
                std::any_of(spellings.begin(), spellings.end(),
                            [&](const NameUse* u) { return u->spelling == use.spelling; });
            // Uses spelled COUNT, COST, COUNT, COST under one key give a single finding, at the
            // first COST.
            if (known) {
                continue;
            }
            if (!spellings.empty()) {
                findings.push_back(
                    {use.file_line, use.basic_line, Severity::error,
                     "line " + std::to_string(use.basic_line) + ": " + use.spelling + " and " +
                         spellings.front()->spelling +
                         " are one variable: the machine tells names apart by their first two "
                         "characters only; rename one"});
            }
            spellings.push_back(&use);
        }
    }
}

}  // namespace kelm
