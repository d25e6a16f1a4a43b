/*
 * Scans a raw track stream for ID marks and records, for each track and sector number, where its
 * data lies and how well it checked out. find_sectors jumps from mark to mark, pairs each ID field
 * with a data mark close behind it and grades the copy by its two sums. After the scan it compares
 * the first data offsets of tracks 0 and 1 to tell the padded layout from the unpadded one, which
 * sets the size a whole image should have.
 */
#include "disk/disk_sectors.h"

#include <algorithm>

#include "image/image_format.h"

namespace kelm {

namespace {

bool mark_at(const std::uint8_t* image, std::size_t size, std::size_t at,
             const std::array<std::uint8_t, 4>& mark) {
    // The length test comes first, so the comparison never reads past the image's end.
    return at + mark.size() <= size && std::equal(mark.begin(), mark.end(), image + at);
}

// Where the data mark after an ID field lies, or size when none is near.
std::size_t find_data_mark(const std::uint8_t* image, std::size_t size, std::size_t from) {
    for (std::size_t at = from; at <= from + data_mark_reach && at < size; ++at) {
        if (mark_at(image, size, at, data_mark)) {
            return at;
        }
    }
    return size;
}

// Where the first data of a track lies in the image; 0 when none was found.
std::size_t first_data(const DiskSectors& sectors, int track) {
    std::size_t first = 0;
    for (int number = 0; number < sectors_per_track; ++number) {
        const SectorPlace& place = sectors.places[sector_index(track, number)];
        // Zero can stand for "none yet" because a found sector's data always follows its marks, so
        // its offset is above 0.
        if (place.state != SectorState::missing && (first == 0 || place.data_offset < first)) {
            first = place.data_offset;
        }
    }
    return first;
}

}  // namespace

std::uint16_t sector_sum(const std::uint8_t* data) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < sector_size; ++i) {
        sum += data[i];
    }
    return static_cast<std::uint16_t>(sum);
}

DiskSectors find_sectors(const std::uint8_t* image, std::size_t size) {
    DiskSectors sectors;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t* next_mark =
            std::search(image + at, image + size, id_mark.begin(), id_mark.end());
        at = static_cast<std::size_t>(next_mark - image);
        if (at >= size) {
            break;
        }
        const std::size_t field = at + id_mark.size();
        if (field + id_field_size > size) {
            sectors.cut_short = true;
            break;
        }
        const int track = image[field];
        const int number = image[field + 1];
        const bool id_ok = static_cast<std::uint8_t>(track + number) == image[field + 2];
        const std::size_t data = find_data_mark(image, size, field + id_field_size);
        // The range tests also protect the index into places below. Scanning resumes right after
        // the mark, not after the field, as a real mark may start within those bytes.
        if (track >= disk_tracks || number >= sectors_per_track || data >= size) {
            // Not a sector's ID: look on just past the mark.
            at = field;
            continue;
        }
        const std::size_t data_offset = data + data_mark.size();
        if (data_offset + sector_size + data_sum_size > size) {
            sectors.cut_short = true;
            break;
        }
        SectorPlace& place = sectors.places[sector_index(track, number)];
        const std::uint16_t sum = from_little_endian(image + data_offset + sector_size);
        const SectorState state = !id_ok ? SectorState::id_sum_wrong
                                  : sector_sum(image + data_offset) != sum
                                      ? SectorState::data_sum_wrong
                                      : SectorState::ok;
        if (place.state == SectorState::missing) {
            ++sectors.found;
        }
        // Relies on SectorState running from worst to best: a later copy replaces an earlier one
        // only when strictly better, so of two equal copies the first stays.
        if (state > place.state) {
            place = {state, data_offset};
        }
        at = data_offset + sector_size + data_sum_size;
    }
    // A track 1 with no sector found gives 0 here, which counts as unpadded.
    sectors.padded =
        first_data(sectors, 1) >= first_data(sectors, 0) + track_record_size + track_padding;
    const std::size_t whole_size = sectors.padded ? padded_disk_size : unpadded_disk_size;
    if (sectors.found < static_cast<std::size_t>(disk_sectors) && size < whole_size) {
        sectors.cut_short = true;
    }
    return sectors;
}

}  // namespace kelm
