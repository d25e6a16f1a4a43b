#include "tape/reading_choice.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "tape/tape_copies.h"

namespace kelm {

namespace {

bool good(const ReadFile& f) {
    return f.found.fault == TapeFault::none;
}

bool from_halves(const ReadFile& f) {
    return f.kind == ReadingKind::halves;
}

bool overlaps(double from, double to, const ReadFile& f) {
    return f.found.seconds <= to && from <= f.out;
}

bool overlaps(const ReadFile& a, const ReadFile& b) {
    return overlaps(a.found.seconds, a.out, b);
}

// A group of readings of one stretch of tape, and which of its whole-cycle
// readings have been used.
struct Group {
    std::vector<ReadFile*> halves;
    std::vector<ReadFile*> whole;
    std::vector<bool> used;
};

// Whether a whole-cycle reading's file lies where the half-cycle reading
// read a file well: there that reading stands.
bool beside_a_good_one(const Group& g, const ReadFile& w) {
    return std::any_of(g.halves.begin(), g.halves.end(),
                       [&w](const ReadFile* h) { return good(*h) && overlaps(*h, w); });
}

// The whole-cycle reading's file overlapping near that fits, from the
// reading whose cycles were the steadiest; or none (the group's size).
template <typename Fits>
std::size_t steadiest(const Group& g, const ReadFile& near, Fits fits, bool unused_only) {
    std::size_t best = g.whole.size();
    for (std::size_t k = 0; k < g.whole.size(); ++k) {
        const ReadFile& w = *g.whole[k];
        if (overlaps(near, w) && fits(w) && !beside_a_good_one(g, w) &&
            !(unused_only && g.used[k]) &&
            (best == g.whole.size() || w.spread < g.whole[best]->spread)) {
            best = k;
        }
    }
    return best;
}

// A damaged reading of a file mended from the other readings' damaged
// files of the same stretch, taken as its copies (steadiest first), byte by
// byte; those used are marked.
bool merge(Group& g, const ReadFile& base, std::size_t base_whole, FoundFile& merged) {
    std::vector<std::size_t> others;
    for (std::size_t k = 0; k < g.whole.size(); ++k) {
        if (k != base_whole && !g.used[k] && overlaps(base, *g.whole[k]) &&
            !beside_a_good_one(g, *g.whole[k])) {
            others.push_back(k);
        }
    }
    if (others.empty()) {
        return false;
    }
    std::stable_sort(others.begin(), others.end(), [&g](std::size_t a, std::size_t b) {
        return g.whole[a]->spread < g.whole[b]->spread;
    });
    TapeCopies copies;
    for (const std::size_t k : others) {
        copies.damaged.push_back(g.whole[k]->found);
    }
    std::size_t count = 0;
    FoundFile mended;
    if (!mend_from_copies(copies, base.found, mended, count)) {
        return false;
    }
    mended.seconds = base.found.seconds;
    merged = std::move(mended);
    for (const std::size_t k : others) {
        g.used[k] = true;
    }
    return true;
}

// A damaged reading as it goes out, with what the group's other readings
// of the same file read well noted in it: a repair must agree with them.
FoundFile as_read(const Group& g, const ReadFile& f) {
    FoundFile out = f.found;
    if (good(f)) {
        return out;
    }
    for (const std::vector<ReadFile*>* readings : {&g.halves, &g.whole}) {
        for (const ReadFile* other : *readings) {
            if (other != &f && overlaps(f, *other)) {
                note_other_reading(out, other->found);
            }
        }
    }
    return out;
}

// How well a damaged reading holds its file: a header read (2), read while
// lost (1), or none (0); then how many of its data bytes were read well.
struct Held {
    int header = 0;
    std::size_t bytes = 0;
};

Held held(const FoundFile& f) {
    Held h;
    if (f.fault == TapeFault::fragment || f.fault == TapeFault::no_header) {
        return h;
    }
    h.header = f.header_damaged || f.name_damaged ? 1 : 2;
    std::size_t lost = 0;
    for (const DamagedStretch& d : f.damaged) {
        lost += d.count;
    }
    h.bytes = f.file.data.size() - std::min(lost, f.file.data.size());
    return h;
}

// Whether a whole-cycle reading's file holds more than every finding of
// the half-cycle reading that it overlaps: a header where they read none
// or read it while lost, or with headers alike, more bytes read well.
bool holds_more(const Group& g, const ReadFile& w) {
    const Held mine = held(w.found);
    return std::all_of(g.halves.begin(), g.halves.end(), [&](const ReadFile* h) {
        if (!overlaps(*h, w)) {
            return true;
        }
        const Held theirs = held(h->found);
        return mine.header > theirs.header ||
               (mine.header == theirs.header && mine.header > 0 && mine.bytes > theirs.bytes);
    });
}

// A whole-cycle reading's file going out in place of the half-cycle
// reading's damaged findings: where a finding of the half-cycle reading with
// a header read it otherwise, one of the two misread it unnoticed (the
// checksum does not cover the type and name), and the header is marked
// damaged, the name's disputed characters as lost.
FoundFile disputed_header(const Group& g, const ReadFile& w, FoundFile out) {
    for (const ReadFile* h : g.halves) {
        const FoundFile& theirs = h->found;
        if (!overlaps(*h, w) || held(theirs).header == 0) {
            continue;
        }
        std::string& name = out.file.name;
        const bool named_alike = out.file.type == theirs.file.type && name == theirs.file.name;
        if (named_alike && out.file.start == theirs.file.start &&
            out.expected_size == theirs.expected_size) {
            continue;
        }
        if (!named_alike) {
            out.name_damaged = true;
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (i >= theirs.file.name.size() || theirs.file.name[i] != name[i]) {
                    name[i] = '?';
                }
            }
        }
        if (!out.header_damaged) {
            out.header_damaged = true;
            out.header_damage_seconds =
                theirs.header_damaged ? theirs.header_damage_seconds : theirs.seconds;
        }
    }
    return out;
}

// The files that go out for a group, and whether the half-cycle reading's
// findings were replaced anywhere in it.
bool choose(Group& g, std::vector<FoundFile>& made) {
    bool replaced = false;
    const auto any_file = [](const ReadFile&) { return true; };
    // The whole-cycle readings' files that went out in place of the
    // half-cycle reading's damaged findings.
    std::vector<const ReadFile*> taken;
    for (const ReadFile* h : g.halves) {
        if (good(*h)) {
            made.push_back(h->found);
            continue;
        }
        const bool headless =
            h->found.fault == TapeFault::fragment || h->found.fault == TapeFault::no_header;
        if (std::any_of(taken.begin(), taken.end(),
                        [h](const ReadFile* w) { return overlaps(*h, *w); })) {
            continue;  // (its stretch went out as a whole-cycle reading's file)
        }
        // (Where the half-cycle reading read a type and name, the same
        // file.)
        const bool named = h->found.fault != TapeFault::fragment &&
                           h->found.fault != TapeFault::no_header && !h->found.name_damaged &&
                           !h->found.header_damaged;
        const auto same_good_file = [h, named](const ReadFile& w) {
            return good(w) && (!named || (w.found.file.type == h->found.file.type &&
                                          w.found.file.name == h->found.file.name));
        };
        const std::size_t w = steadiest(g, *h, same_good_file, false);
        if (w < g.whole.size()) {
            // The stretch read well by whole cycles: once, for every
            // half-cycle finding in it.
            if (!g.used[w]) {
                made.push_back(g.whole[w]->found);
                g.used[w] = true;
            }
            replaced = true;
            continue;
        }
        FoundFile merged;
        if (!headless && merge(g, *h, g.whole.size(), merged)) {
            made.push_back(std::move(merged));
            replaced = true;
            continue;
        }
        // Where a whole-cycle reading's file of the stretch holds more than
        // the half-cycle reading's findings there, it goes out in their
        // place, damaged as it may be: a lossy codec's ringing splits the
        // halves, and leaves whole cycles as they were.
        const std::size_t k = steadiest(g, *h, any_file, true);
        if (k < g.whole.size() && holds_more(g, *g.whole[k])) {
            if (!merge(g, *g.whole[k], k, merged)) {
                merged = as_read(g, *g.whole[k]);
            }
            made.push_back(disputed_header(g, *g.whole[k], std::move(merged)));
            g.used[k] = true;
            taken.push_back(g.whole[k]);
            replaced = true;
            continue;
        }
        made.push_back(as_read(g, *h));
    }
    // Stretches where the half-cycle reading found nothing.
    for (std::size_t k = 0; k < g.whole.size(); ++k) {
        const ReadFile& w = *g.whole[k];
        if (g.used[k] || std::any_of(g.halves.begin(), g.halves.end(),
                                     [&w](const ReadFile* h) { return overlaps(*h, w); })) {
            continue;
        }
        // (A stretch read well already, for the half-cycle findings beside
        // it, needs no other reading.)
        bool read_already = false;
        for (std::size_t j = 0; j < g.whole.size(); ++j) {
            read_already =
                read_already || (g.used[j] && good(*g.whole[j]) && overlaps(w, *g.whole[j]));
        }
        if (read_already) {
            g.used[k] = true;
            continue;
        }
        std::size_t best = steadiest(g, w, good, true);
        FoundFile merged;
        if (best == g.whole.size()) {
            best = steadiest(g, w, any_file, true);
            if (merge(g, *g.whole[best], best, merged)) {
                made.push_back(std::move(merged));
                g.used[best] = true;
                replaced = true;
                continue;
            }
        }
        made.push_back(as_read(g, *g.whole[best]));
        replaced = true;
        // The other readings of the stretch go with it.
        for (std::size_t j = 0; j < g.whole.size(); ++j) {
            g.used[j] = g.used[j] || overlaps(*g.whole[best], *g.whole[j]);
        }
        g.used[best] = true;
    }
    std::stable_sort(made.begin(), made.end(),
                     [](const FoundFile& a, const FoundFile& b) { return a.seconds < b.seconds; });
    return replaced;
}

void remember_settled(ReadingChoice& choice, double from, double to, bool replaced) {
    const std::size_t at = choice.settled_count++ % settled_kept;
    choice.settled_from[at] = from;
    choice.settled_to[at] = to;
    choice.settled_replaced[at] = replaced;
}

// Whether a file lies on a stretch whose files have gone out (for a
// half-cycle reading's file: from another reading).
bool settled_already(const ReadingChoice& choice, const ReadFile& f) {
    const std::size_t kept = std::min(choice.settled_count, settled_kept);
    for (std::size_t k = 0; k < kept; ++k) {
        if ((!from_halves(f) || choice.settled_replaced[k]) &&
            overlaps(choice.settled_from[k], choice.settled_to[k], f)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void offer_file(ReadingChoice& choice, ReadFile file) {
    if (!from_halves(file) &&
        (file.found.fault == TapeFault::fragment || file.found.fault == TapeFault::no_header)) {
        return;
    }
    // (A whole-cycle reading may come to a stretch later than the others,
    // its file read well too: that stretch's file has gone out.)
    if ((!good(file) || !from_halves(file)) && settled_already(choice, file)) {
        return;
    }
    choice.pending.push_back(std::move(file));
}

void settle_files(ReadingChoice& choice, const std::array<ReadingState, reading_count>& states,
                  bool finished, std::vector<FoundFile>& out) {
    auto& pending = choice.pending;
    std::stable_sort(pending.begin(), pending.end(), [](const ReadFile& a, const ReadFile& b) {
        return a.found.seconds < b.found.seconds;
    });
    while (!pending.empty()) {
        // The first file and every reading that overlaps it, or overlaps
        // one that does.
        const double from = pending.front().found.seconds;
        double to = pending.front().out;
        Group g;
        std::size_t count = 0;
        for (ReadFile& f : pending) {
            if (f.found.seconds > to) {
                break;
            }
            (from_halves(f) ? g.halves : g.whole).push_back(&f);
            to = std::max(to, f.out);
            ++count;
        }
        g.used.assign(g.whole.size(), false);
        const bool halves_all_good = std::all_of(g.halves.begin(), g.halves.end(),
                                                 [](const ReadFile* h) { return good(*h); });
        const bool whole_good =
            std::any_of(g.whole.begin(), g.whole.end(), [](const ReadFile* w) { return good(*w); });
        if (!finished && !(halves_all_good && !g.halves.empty())) {
            // A reading still inside this stretch may yet read it better.
            bool waits = false;
            for (std::size_t k = 0; k < reading_count; ++k) {
                const bool halves = k == static_cast<std::size_t>(ReadingKind::halves);
                waits =
                    waits || (states[k].busy && states[k].leader <= to && (halves || !whole_good));
            }
            if (waits) {
                return;
            }
        }
        std::vector<FoundFile> made;
        const bool replaced = choose(g, made);
        for (FoundFile& f : made) {
            out.push_back(std::move(f));
        }
        remember_settled(choice, from, to, replaced);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    }
}

bool choice_waiting(const ReadingChoice& choice) {
    return !choice.pending.empty();
}

double choice_first_seconds(const ReadingChoice& choice) {
    double first = std::numeric_limits<double>::infinity();
    for (const ReadFile& f : choice.pending) {
        first = std::min(first, f.found.seconds);
    }
    return first;
}

}  // namespace kelm
