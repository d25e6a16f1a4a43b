/*
 * Compares a finished disk reading with itself and lists where its parts disagree; the image bytes
 * are not needed again. Sector faults go into the list first, in index order, then each live
 * file's chain is held against the owner table, the map and the length its entry gives. Deleted
 * entries and labels are passed over. The fault list is both output and memory: a file's repeated
 * crossings are looked up in it and counted there.
 */
#include "disk/disk_check.h"

#include <algorithm>

namespace kelm {

namespace {

// The entry must be a live file: read_disk has then given every sector of its chain an owner, so
// owner is a usable entry index below. Crossings come out first, then the map fault, then at most
// one fault for how the chain ended.
void check_chain(const DiskReading& reading, std::size_t entry, std::vector<DiskFault>& faults) {
    const Chain& chain = reading.chains[entry];
    auto fault = [&](DiskFaultKind kind, int index) {
        DiskFault found;
        found.kind = kind;
        found.track = index / sectors_per_track;
        found.sector = index % sectors_per_track;
        found.entry = entry;
        found.count = chain.sectors.size();
        return found;
    };
    DiskFault unmarked = fault(DiskFaultKind::not_marked, 0);
    unmarked.count = 0;
    for (const int index : chain.sectors) {
        const int owner = reading.owner[index];
        if (owner != static_cast<int>(entry)) {
            // Two files that share sectors mostly share a run of them: one
            // fault for each file crossed.
            const auto other = static_cast<std::size_t>(owner);
            auto crossed = std::find_if(faults.begin(), faults.end(), [&](const DiskFault& f) {
                return f.kind == DiskFaultKind::chain_crosses && f.entry == entry &&
                       f.other == other;
            });
            if (crossed == faults.end()) {
                DiskFault crossing = fault(DiskFaultKind::chain_crosses, index);
                crossing.other = other;
                crossing.count = 1;
                faults.push_back(crossing);
            } else {
                ++crossed->count;
            }
        }
        // The count rises only for an unmarked sector; its old value of 0 picks the first one's
        // place.
        if (reading.map_read && !reading.marked[index] && unmarked.count++ == 0) {
            unmarked.track = index / sectors_per_track;
            unmarked.sector = index % sectors_per_track;
        }
    }
    // A map not brought up to date misses all of a file's sectors: one fault.
    if (unmarked.count > 0) {
        faults.push_back(unmarked);
    }
    const int stop_index = sector_index(chain.stop_track, chain.stop_sector);
    switch (chain.stop) {
        case ChainStop::bad_link: {
            DiskFault bad = fault(DiskFaultKind::chain_bad_link, 0);
            // The link bytes are kept as read: through an index, track 5 sector 20 would become
            // 100 and come back as track 6 sector 4.
            bad.track = chain.stop_track;
            bad.sector = chain.stop_sector;
            faults.push_back(bad);
            return;
        }
        case ChainStop::loop:
            faults.push_back(fault(DiskFaultKind::chain_loop, stop_index));
            return;
        case ChainStop::unreadable:
            faults.push_back(fault(DiskFaultKind::chain_unreadable, stop_index));
            return;
        case ChainStop::end:
            break;
    }
    // Only a chain that ended properly gets here, so it holds at least one sector. A need of 0
    // means the entry gives no length to compare.
    const std::size_t needed = needed_sectors(reading.entries[entry]);
    if (needed == 0 || chain.sectors.size() == needed) {
        return;
    }
    const bool short_chain = chain.sectors.size() < needed;
    // Short names the last sector held, long the first one too many: with 3 needed and 5 held,
    // that is sectors[3].
    faults.push_back(fault(short_chain ? DiskFaultKind::chain_short : DiskFaultKind::chain_long,
                           chain.sectors[short_chain ? chain.sectors.size() - 1 : needed]));
}

}  // namespace

DiskCheck check_disk(const DiskReading& reading) {
    DiskCheck check;
    for (int index = 0; index < disk_sectors; ++index) {
        const SectorState state = reading.sectors.places[index].state;
        if (state != SectorState::ok) {
            DiskFault fault;
            fault.kind = state == SectorState::missing        ? DiskFaultKind::sector_missing
                         : state == SectorState::id_sum_wrong ? DiskFaultKind::id_sum_wrong
                                                              : DiskFaultKind::data_sum_wrong;
            fault.track = index / sectors_per_track;
            fault.sector = index % sectors_per_track;
            check.faults.push_back(fault);
        }
    }
    for (std::size_t entry = 0; entry < reading.entries.size(); ++entry) {
        if (reading.entries[entry].kind == EntryKind::file) {
            check_chain(reading, entry, check.faults);
        }
    }
    // Without a map this loop does not run and both counts stay 0.
    for (int index = sector_index(first_file_track, 0); reading.map_read && index < disk_sectors;
         ++index) {
        if (!reading.marked[index]) {
            ++check.free;
        } else if (reading.owner[index] == no_owner) {
            ++check.leftover;
        }
    }
    return check;
}

}  // namespace kelm
