/*
 * Turns the arguments into DiskOptions in two passes: the loop in parse_disk_command_line takes
 * words and options as they come, then check_words judges the combination. Options may therefore
 * stand before, between or after the names, and one that does not suit the command is refused only
 * at the end. Errors travel as returned text, with an empty string for success; after an error the
 * options may be partly filled. Help and version return at once and skip the second pass.
 */
#include "commands/disk_command_line.h"

#include <array>
#include <utility>

namespace kelm {

const char disk_usage[] =
    "usage: kelmdisk dir DISK [--all]\n"
    "       kelmdisk extract DISK [NAME...] [-d FOLDER] [--all]\n"
    "       kelmdisk add DISK IMAGE... [--name NAME]\n"
    "       kelmdisk remove DISK NAME\n"
    "       kelmdisk new DISK\n"
    "       kelmdisk --help | --version\n"
    "\n"
    "dir      lists the files on a .dsk floppy image, then its faults and free sectors\n"
    "         --all  deleted entries and labels too\n"
    "extract  writes every file (or those named) as NAME.vz, data files as NAME.bin\n"
    "         -d, --folder FOLDER  where they go (default: here); - for standard\n"
    "                              output, with one NAME\n"
    "         --all                deleted files that still read, as NAME.deleted.bin\n"
    "add      puts program images on the disk (BASIC as T, machine code as B)\n"
    "         --name NAME  the name on the disk, 1 to 8 characters, with one image\n"
    "                      (default: the image's name field, cut to 8)\n"
    "remove   marks a file deleted and frees its sectors\n"
    "new      writes an empty disk\n";

namespace {

// The text is a whole line with its newline, ready to print, and is never empty, which is how the
// caller tells an error from success.
std::string usage_error(const std::string& what) {
    return "kelmdisk: " + what + " (kelmdisk --help shows how to use it)\n";
}

// help and version are missing here because they are reached only as options; a plain word "help"
// is an unknown command.
constexpr std::array<std::pair<const char*, DiskCommand>, 5> commands = {{
    {"dir", DiskCommand::dir},
    {"extract", DiskCommand::extract},
    {"add", DiskCommand::add},
    {"remove", DiskCommand::remove},
    {"new", DiskCommand::make_new},
}};

// Whether word is the option, alone or as option=value (value set then).
bool option_with_value(const std::string& word, const char* option, bool& inline_value,
                       std::string& value) {
    const std::string name = option;
    if (word == name) {
        inline_value = false;
        return true;
    }
    // The '=' is part of the comparison, so that --name=A matches --name and gives "A", while
    // --names=A does not: its first seven characters are "--names", not "--name=". A word shorter
    // than that simply compares unequal.
    if (word.compare(0, name.size() + 1, name + "=") == 0) {
        inline_value = true;
        value = word.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Which options each command takes, and how many names.
std::string check_words(DiskOptions& options, std::vector<std::string>& words, bool folder_given) {
    // Options are judged before the names are counted, so dir --name X without a disk is told
    // about --name first.
    const DiskCommand command = options.command;
    if (options.all && command != DiskCommand::dir && command != DiskCommand::extract) {
        return usage_error("--all goes with dir and extract");
    }
    if (folder_given && command != DiskCommand::extract) {
        return usage_error("-d goes with extract");
    }
    if (options.named && command != DiskCommand::add) {
        return usage_error("--name goes with add");
    }
    if (words.empty()) {
        return usage_error("a disk image is needed");
    }
    // The first word after the command is the disk, the rest are names: in add a.dsk x.vz y.vz the
    // names are x.vz and y.vz. The caller has words left only if the check above found at least
    // one.
    options.disk = words.front();
    options.names.assign(words.begin() + 1, words.end());
    const std::size_t names = options.names.size();
    switch (command) {
        case DiskCommand::dir:
        case DiskCommand::make_new:
            if (names > 0) {
                return usage_error("too many arguments");
            }
            break;
        case DiskCommand::extract:
            // Standard output has no place for a boundary between two files, and no names at all
            // would mean every file. The extraction relies on this check when it writes only the
            // first entry chosen.
            if (options.folder == "-" && names != 1) {
                return usage_error("-d - writes one file to standard output: name one");
            }
            break;
        case DiskCommand::add:
            if (names == 0) {
                return usage_error("an image to add is needed");
            }
            if (options.named && names > 1) {
                return usage_error("--name names one image");
            }
            break;
        case DiskCommand::remove:
            if (names != 1) {
                return usage_error(names == 0 ? "the name of the file to remove is needed"
                                              : "remove takes one name");
            }
            break;
        // The parser returns before this check for these two; the cases only make the switch
        // complete.
        case DiskCommand::help:
        case DiskCommand::version:
            break;
    }
    return {};
}

}  // namespace

std::string parse_disk_command_line(const std::vector<std::string>& arguments,
                                    DiskOptions& options) {
    std::vector<std::string> words;
    bool command_read = false;
    bool folder_given = false;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        bool inline_value = false;
        std::string value;
        // A lone "-" counts as a word, not an option. As a folder it never gets here, since -d
        // takes the argument after it.
        if (options_end || word == "-" || word.empty() || word[0] != '-') {
            if (!command_read) {
                bool known = false;
                // The first plain word has to be the command, wherever it stands: --all dir a.dsk
                // reads the same as dir a.dsk --all.
                for (const auto& [name, command] : commands) {
                    if (word == name) {
                        options.command = command;
                        known = true;
                    }
                }
                if (!known) {
                    return usage_error("unknown command " + word +
                                       " (dir, extract, add, remove or new)");
                }
                command_read = true;
            } else {
                words.push_back(word);
            }
        } else if (word == "--") {
            // What follows is taken as plain words, so that remove a.dsk -- -X can name a file
            // that begins with a dash.
            options_end = true;
        } else if (word == "-h" || word == "--help") {
            options.command = DiskCommand::help;
            // The words after this one are not read and nothing is missed: dir --help needs no
            // disk. An error in an earlier word has already been returned, so foo --help is still
            // an unknown command.
            return {};
        } else if (word == "--version") {
            options.command = DiskCommand::version;
            return {};
        } else if (word == "--all") {
            options.all = true;
        } else if (option_with_value(word, "-d", inline_value, value) ||
                   option_with_value(word, "--folder", inline_value, value)) {
            if (!inline_value) {
                if (i + 1 >= arguments.size()) {
                    return usage_error(word + " needs a folder");
                }
                // The argument after the option is taken as it stands, and the loop steps over it.
                // This is what lets "-d -" through as standard output.
                value = arguments[++i];
            }
            // Catches --folder= as well as an empty argument; an empty folder in the options means
            // that none was given.
            if (value.empty()) {
                return usage_error("-d needs a folder");
            }
            options.folder = value;
            folder_given = true;
        } else if (option_with_value(word, "--name", inline_value, value)) {
            if (!inline_value) {
                if (i + 1 >= arguments.size()) {
                    return usage_error("--name needs a name");
                }
                value = arguments[++i];
            }
            // A longer name is refused, not cut: ABCDEFGH passes and ABCDEFGHI does not. The
            // length is counted in bytes.
            if (value.empty() || value.size() > 8 || value.find('\0') != std::string::npos) {
                return usage_error("--name takes a name of 1 to 8 characters");
            }
            options.name = value;
            options.named = true;
        } else {
            return usage_error("unknown option " + word);
        }
    }
    if (!command_read) {
        return usage_error("a command is needed (dir, extract, add, remove or new)");
    }
    // Only now are all options known, including those after the last name.
    return check_words(options, words, folder_given);
}

}  // namespace kelm
