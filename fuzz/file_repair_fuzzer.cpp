// Any bytes as a file read with losses: the first byte picks the type
// (BASIC or machine code), whether the recorded sum was read and whether it
// is the sum of the data as recorded; the next two the start address, the
// next the number of lost stretches (up to 7), three bytes each for where
// they lie and how long they are; the rest is the data as recorded, whose
// lost bytes are read wrong. Whatever is put back must lie in the lost
// stretches, and a file made whole must have its recorded sum.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_io.h"
#include "tape/file_repair.h"

namespace kelm {

namespace {

constexpr std::size_t stretch_bytes = 3;

bool in_stretches(const std::vector<DamagedStretch>& stretches, std::size_t at) {
    for (const DamagedStretch& stretch : stretches) {
        if (at >= stretch.offset && at < stretch.offset + stretch.count) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const auto start = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::size_t stretches = data[3] % 8;
    std::size_t at = 4 + stretches * stretch_bytes;
    if (at > size) {
        return 0;
    }
    const std::vector<std::uint8_t> recorded(data + at, data + size);
    if (start + recorded.size() > 0xFFFF) {
        return 0;
    }
    FoundFile found;
    found.file.type = (flags & 1) != 0 ? 0xF1 : 0xF0;
    found.file.name = "FUZZ";
    found.file.start = start;
    found.file.data = recorded;
    found.expected_size = recorded.size();
    found.fault = TapeFault::checksum_error;
    found.sum_read = (flags & 2) != 0;
    const auto end = static_cast<std::uint16_t>(start + recorded.size());
    const std::uint16_t true_sum = tape_checksum(start, end, recorded.data(), recorded.size());
    found.recorded_sum = (flags & 4) != 0 ? true_sum : static_cast<std::uint16_t>(true_sum ^ flags);
    for (std::size_t s = 0; s < stretches && !recorded.empty(); ++s) {
        const std::uint8_t* d = data + 4 + s * stretch_bytes;
        const std::size_t offset = (d[0] | d[1] << 8) % recorded.size();
        const std::size_t count = 1 + d[2] % 4;
        if (offset + count > recorded.size() ||
            (!found.damaged.empty() &&
             offset < found.damaged.back().offset + found.damaged.back().count)) {
            continue;  // stretches lie in tape order, apart
        }
        for (std::size_t i = offset; i < offset + count; ++i) {
            found.file.data[i] = static_cast<std::uint8_t>(found.file.data[i] + d[2] + 1);
        }
        found.damaged.push_back({static_cast<double>(s), offset, count});
    }

    FoundFile repaired;
    const FileRepair repair = repair_file(found, repaired);
    if (repaired.file.data.size() != recorded.size()) {
        finding("repair", "the data changed size");
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const bool was_lost = in_stretches(found.damaged, i);
        const bool still_lost = in_stretches(repaired.damaged, i);
        if (!was_lost && (still_lost || repaired.file.data[i] != found.file.data[i])) {
            finding("repair", "a byte read well changed at " + std::to_string(i));
        }
        changed += was_lost && !still_lost ? 1 : 0;
        if (still_lost && repaired.file.data[i] != found.file.data[i]) {
            finding("repair", "a byte still lost changed at " + std::to_string(i));
        }
    }
    if (changed != repair.count) {
        finding("repair", "the count is not that of the bytes put back");
    }
    if (repair.count > 0 && !in_stretches(found.damaged, repair.first_offset)) {
        finding("repair", "the first byte put back was not lost");
    }
    if (repaired.fault == TapeFault::none) {
        if (!repaired.damaged.empty() || repair.count == 0) {
            finding("repair", "whole with bytes still lost, or with none put back");
        }
        const std::uint16_t sum =
            tape_checksum(start, end, repaired.file.data.data(), repaired.file.data.size());
        if (found.sum_read && sum != found.recorded_sum) {
            finding("repair", "whole with a sum that is not the one recorded");
        }
        // Where only the checksum was used, the byte it gives is the one
        // recorded.
        if (found.sum_read && found.recorded_sum == true_sum && !repair.by_links &&
            repaired.file.data != recorded) {
            finding("repair", "the checksum gave a wrong byte");
        }
    } else if (repaired.fault != TapeFault::checksum_error) {
        finding("repair", "a fault other than the one found");
    }
    return 0;
}

}  // namespace kelm
