/*
 * Turns disk readings, checks and changes into the lines shown to the user; nothing here prints or
 * alters a disk. The directory listing builds on entry_text for its entries and on fault_text for
 * its faults, which hands a file's faults on to file_fault_text. The same entry_text opens the
 * line for an extracted file, so both read alike. An entry number is an index into both
 * reading.entries and reading.chains, and the caller must keep it in range.
 */
#include "disk/disk_messages.h"

#include <cstdio>

#include "found/tape_messages.h"
#include "image/image_format.h"

namespace kelm {

namespace {

std::string place_text(int track, int sector) {
    return "track " + std::to_string(track) + " sector " + std::to_string(sector);
}

std::string count_text(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Fields padded to a width, so that the directory reads as columns.
std::string padded(std::string text, std::size_t width) {
    // Longer text is passed through whole, so it pushes the later columns right rather than losing
    // characters.
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// Meant for deleted entries. Only live files are given sectors in the owner table, so an owner on
// a deleted file's chain is a live file that holds the sector now. A live file with any sectors
// would answer true because of its own.
bool reused(const DiskReading& reading, std::size_t entry) {
    for (const int index : reading.chains[entry].sectors) {
        if (reading.owner[index] != no_owner) {
            return true;
        }
    }
    return false;
}

std::string file_name(const DiskReading& reading, std::size_t entry) {
    return shown_name(reading.entries[entry].name);
}

// A live file's fault.
std::string file_fault_text(const DiskReading& reading, const DiskFault& fault) {
    const std::string at = place_text(fault.track, fault.sector);
    const std::string name = file_name(reading, fault.entry);
    // Worked out again from the entry, because the fault carries only the sectors the chain has.
    // It is 0 for an entry without a length, but the two messages that use it come only from
    // entries that have one.
    const std::size_t needed = needed_sectors(reading.entries[fault.entry]);
    switch (fault.kind) {
        case DiskFaultKind::chain_short:
            return name + ": chain ends at " + at + " after " +
                   count_text(fault.count, "sector", "sectors") + "; its length needs " +
                   std::to_string(needed);
        case DiskFaultKind::chain_long:
            return name + ": chain runs on at " + at + " past the " +
                   count_text(needed, "sector", "sectors") + " its length needs (" +
                   std::to_string(fault.count) + " in all)";
        case DiskFaultKind::chain_bad_link:
            return name + ": chain links to " + at + ", which holds no file";
        case DiskFaultKind::chain_loop:
            return name + ": chain loops back to " + at;
        case DiskFaultKind::chain_unreadable:
            return name + ": chain lost at " + at + ", which is missing";
        case DiskFaultKind::chain_crosses:
            if (fault.count > 1) {
                return name + ": chain crosses " + file_name(reading, fault.other) + " at " +
                       std::to_string(fault.count) + " sectors, the first " + at;
            }
            return name + ": chain crosses " + file_name(reading, fault.other) + " at " + at;
        // In practice not_marked: fault_text has already answered the three sector kinds, and the
        // other chain kinds have their cases above.
        default:
            if (fault.count > 1) {
                return name + ": " + std::to_string(fault.count) +
                       " sectors not marked used in the map, the first at " + at;
            }
            return name + ": " + at + " not marked used in the map";
    }
}

// For a sector kind the fault's entry field means nothing, so these cases must not look up a file.
// The default passes on the kinds that do name one.
std::string fault_text(const DiskReading& reading, const DiskFault& fault) {
    const std::string at = place_text(fault.track, fault.sector);
    switch (fault.kind) {
        case DiskFaultKind::sector_missing:
            return at + " missing";
        case DiskFaultKind::id_sum_wrong:
            return at + ": ID sum wrong";
        case DiskFaultKind::data_sum_wrong:
            return at + ": data sum wrong";
        default:
            return file_fault_text(reading, fault);
    }
}

}  // namespace

std::string entry_type_text(const DiskEntry& entry) {
    switch (entry.kind) {
        case EntryKind::deleted:
            return "deleted";
        case EntryKind::label:
            return "label";
        case EntryKind::file:
            break;
    }
    // A live file's type is a letter, so the default below adds one printable character.
    switch (entry.type) {
        case basic_file_type:
            return "BASIC";
        case binary_file_type:
            return "binary";
        case data_file_type:
            return "data";
        default:
            return std::string() + static_cast<char>(entry.type);
    }
}

// With 3 sectors in its chain, a file without a length counts as 378 bytes, though its real end
// may lie earlier in the last sector.
std::size_t entry_length(const DiskReading& reading, std::size_t entry) {
    const DiskEntry& file = reading.entries[entry];
    return sized(file) ? static_cast<std::size_t>(file.end - file.start)
                       : reading.chains[entry].sectors.size() * chain_data_size;
}

std::string entry_text(const DiskReading& reading, std::size_t entry) {
    const DiskEntry& file = reading.entries[entry];
    const std::string type = padded(entry_type_text(file), 9);
    // A label has no name or address fields to take apart: its 16 bytes are shown as one text,
    // type byte included.
    if (file.kind == EntryKind::label) {
        std::string bytes(file.bytes.begin(), file.bytes.end());
        // For a label of nothing but spaces find_last_not_of gives npos; adding 1 wraps to 0, and
        // erase empties the string.
        bytes.erase(bytes.find_last_not_of(' ') + 1);
        return type + shown_name(bytes);
    }
    char addresses[32];
    std::snprintf(addresses, sizeof addresses, "0x%04X 0x%04X", file.start, file.end);
    const std::size_t sectors = reading.chains[entry].sectors.size();
    char sizes[64];
    // The sector count is that of the chain as far as it could be followed, which may differ from
    // what the length needs.
    std::snprintf(sizes, sizeof sizes, "%6zu bytes %4zu %s", entry_length(reading, entry), sectors,
                  sectors == 1 ? "sector" : "sectors");
    std::string text = type + padded(file_name(reading, entry), 12) + addresses + "  " + sizes;
    if (file.kind == EntryKind::deleted) {
        // Reuse is named before a lost chain: when both hold, only the reuse is shown.
        if (reused(reading, entry)) {
            text += "  its sectors reused";
        } else if (reading.chains[entry].stop != ChainStop::end) {
            text += "  its chain lost";
        }
    }
    return text;
}

bool listed(const DiskEntry& entry, bool all) {
    return all || entry.kind == EntryKind::file;
}

std::vector<std::string> directory_lines(const DiskReading& reading, const DiskCheck& check,
                                         bool all, const std::string& disk) {
    std::vector<std::string> lines;
    for (std::size_t entry = 0; entry < reading.entries.size(); ++entry) {
        if (listed(reading.entries[entry], all)) {
            lines.push_back(entry_text(reading, entry) + "\n");
        }
    }
    // The summary comes before the single faults. It counts only missing sectors, so wrong sums
    // elsewhere on the disk do not swell the number.
    if (reading.sectors.cut_short) {
        std::size_t missing = 0;
        for (const DiskFault& fault : check.faults) {
            missing += fault.kind == DiskFaultKind::sector_missing ? 1 : 0;
        }
        lines.push_back("fault: " + disk + " is cut short: " +
                        count_text(missing, "sector", "sectors") + " missing\n");
    }
    for (std::size_t i = 0; i < check.faults.size(); ++i) {
        const DiskFault& fault = check.faults[i];
        // A track's missing sectors on one line: a cut-short image misses many.
        std::size_t last = i;
        // This relies on check_disk listing sector faults in index order, which puts a track's
        // missing sectors side by side. A sector with a wrong sum between them splits the run: 3
        // and 4 missing, 5 with a bad sum and 6 missing give three lines.
        while (fault.kind == DiskFaultKind::sector_missing && last + 1 < check.faults.size() &&
               check.faults[last + 1].kind == DiskFaultKind::sector_missing &&
               check.faults[last + 1].track == fault.track) {
            ++last;
        }
        if (last == i) {
            lines.push_back("fault: " + fault_text(reading, fault) + "\n");
            continue;
        }
        std::string line = "fault: track " + std::to_string(fault.track);
        // The run stays within one track and holds no sector twice, so a length of 16 means the
        // whole track.
        if (last - i + 1 == static_cast<std::size_t>(sectors_per_track)) {
            line += " missing (all its sectors)";
        } else {
            line += " sectors " + std::to_string(fault.sector);
            for (std::size_t j = i + 1; j <= last; ++j) {
                line += ", " + std::to_string(check.faults[j].sector);
            }
            line += " missing";
        }
        lines.push_back(line + "\n");
        // The loop's own step then moves past the run; without this its sectors would be reported
        // again.
        i = last;
    }
    if (check.leftover > 0) {
        lines.push_back("note: " + count_text(check.leftover, "sector", "sectors") +
                        " marked used hold no file (left by deleted files)\n");
    }
    // Without the map check.free is 0, which would read as a full disk, so the line says unknown
    // instead. Free bytes count 126 per sector, as the link takes the other two: 10 sectors give
    // 1260 bytes.
    if (reading.map_read) {
        lines.push_back(count_text(check.free, "sector", "sectors") + " free (" +
                        std::to_string(check.free * chain_data_size) + " bytes)\n");
    } else {
        lines.emplace_back("free sectors unknown: the map is missing\n");
    }
    return lines;
}

std::string contents_text(const DiskEntry& entry, const FileContents& contents) {
    if (contents.damaged.empty()) {
        return "ok";
    }
    const DamagedPart& first = contents.damaged.front();
    char address[8];
    // The mask wraps addresses past the top of memory: start 0xFFF0 and offset 0x20 give 0x0010.
    // It also keeps the text to four digits, so it fits the buffer with its closing zero.
    std::snprintf(address, sizeof address, "0x%04X",
                  static_cast<unsigned>((entry.start + first.offset) & 0xFFFF));
    std::string text = "damaged at " + place_text(first.track, first.sector) + " (" +
                       count_text(first.count, "byte", "bytes") + " at " + address + ")";
    // Counts damaged parts, not bytes, and leaves out the one already described.
    const std::size_t more = contents.damaged.size() - 1;
    if (more > 0) {
        text += " and in " + count_text(more, "more place", "more places");
    }
    return text;
}

std::string extracted_line(const DiskReading& reading, std::size_t entry,
                           const FileContents& contents, const std::string& path) {
    std::string line =
        entry_text(reading, entry) + "  " + contents_text(reading.entries[entry], contents);
    if (!path.empty()) {
        line += "  " + path;
    }
    return line + "\n";
}

// Three separate conditions: undamaged bytes alone would not show a chain that failed after the
// last byte needed, nor a reused sector that lies beyond it.
bool still_reads(const DiskReading& reading, std::size_t entry, const FileContents& contents) {
    return contents.damaged.empty() && reading.chains[entry].stop == ChainStop::end &&
           !reused(reading, entry);
}

std::string change_message(DiskChange change, const std::string& disk, const std::string& name) {
    const std::string file = shown_name(name);
    switch (change) {
        case DiskChange::done:
            // An empty string stands for success, so the caller has nothing to show.
            return {};
        case DiskChange::directory_damaged:
            return disk + ": the directory or the map cannot be read well; not changed\n";
        case DiskChange::directory_full:
            return disk + ": the directory is full (120 files); " + file + " not added\n";
        case DiskChange::disk_full:
            return disk + ": not enough free sectors for " + file + "; not added\n";
        case DiskChange::name_taken:
            return disk + ": " + file + " is already on the disk; not added\n";
        // Leaves the switch for the shared return below, which also gives the function a result
        // after the last case.
        case DiskChange::not_found:
            break;
    }
    return disk + ": no file " + file + " on the disk\n";
}

std::string not_a_disk_message(const std::string& name, const std::uint8_t* bytes,
                               std::size_t size) {
    // The size is tested first, so the magic is looked at only when a whole header is present.
    if (size >= header_size && is_read_magic(bytes)) {
        return name + " is a program image, not a disk image (kelmlist lists it)\n";
    }
    return name + " is not a disk image\n";
}

}  // namespace kelm
