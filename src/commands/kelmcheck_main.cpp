// kelmcheck: says, for each listing, what the machine will do with it where
// that is not what the listing means, before anyone types it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/listing_check.h"
#include "check/refused_lines.h"
#include "driver/listing_input.h"
#include "driver/messages.h"
#include "os/files.h"
#include "os/platform.h"

namespace {

constexpr char usage[] =
    "usage: kelmcheck listing...\n"
    "       kelmcheck -h | --help | --version\n"
    "\n"
    "Reports, one line each as FILE:LINE: warning: or FILE:LINE: error:, what the\n"
    "machine will do with a listing typed at its prompt or loaded as kelmtok's image\n"
    "where that is not what the listing means. Exit status: 0 without errors,\n"
    "1 with an error in any listing, 2 for a usage problem or a listing not read.\n";

// Exit statuses, as compilers and diff have them; the highest of the run wins.
constexpr int no_error = 0;
constexpr int found_error = 1;
constexpr int trouble = 2;

int check_file(const std::string& name) {
    using namespace kelm;
    std::FILE* opened = open_input(name);
    if (opened == nullptr) {
        std::fputs(
            file_message(is_folder(name) ? is_folder_format : not_found_format, name).c_str(),
            stderr);
        return trouble;
    }
    // As kelmtok reads it: an image is no listing, UTF-16 is read as its
    // 8-bit twin.
    const ListingInput listing = prepare_listing(opened);
    if (listing.check != ListingCheck::ok) {
        std::fputs(listing_check_message(listing, name).c_str(), stderr);
        return trouble;
    }
    std::vector<Finding> findings;
    const bool read = check_listing(listing.stream, findings);
    std::fclose(listing.stream);  // read to its end; nothing is lost if closing fails
    if (!read) {
        std::fputs(file_message(cannot_read_format, name).c_str(), stderr);
        return trouble;
    }
    for (const Finding& finding : findings) {
        std::fputs(finding_text(name, finding).c_str(), stdout);
    }
    return has_error(findings) ? found_error : no_error;
}

}  // namespace

int main(int argc, char** argv) {
    // One LF after each line, on Windows too, as the findings read the same
    // there.
    kelm::use_binary_standard_output();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "--help")) {
        std::fputs(usage, stdout);
        return EXIT_SUCCESS;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::printf("kelmcheck %s\n", KELMTOK_VERSION);
        return EXIT_SUCCESS;
    }
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0 || arguments[0] == "-h") {
        std::fputs(usage, stderr);
        return trouble;
    }
    int status = no_error;
    for (const std::string& name : arguments) {
        const int file_status = check_file(name);
        status = file_status > status ? file_status : status;
    }
    // Findings written but lost count as trouble too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("kelmcheck: could not write standard output\n", stderr);
        return trouble;
    }
    return status;
}
