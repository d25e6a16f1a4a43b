/*
 * Turns plain device records, peaks and gap times into a choice of device and the text shown to
 * the user. The functions keep no state and call no sound library. Listing, choosing and error
 * messages share serves, which leaves out devices without channels for the use in question, so a
 * message names only devices that could have been picked.
 */
#include "sound/device_choice.h"

#include <cmath>
#include <cstddef>

#include "found/tape_messages.h"

namespace kelm {

namespace {

// The gaps named on the line; more are counted but not placed.
constexpr std::size_t gaps_shown = 5;
// Peaks below this are too quiet to read well; at this, the input clips.
constexpr double quiet_db = -30;
// 0.99 is about -0.09 dB, so such a peak shows as "0 dB clipping".
constexpr float clipping_peak = 0.99F;

bool serves(const DeviceName& device, DeviceUse use) {
    return use == DeviceUse::input ? device.inputs > 0 : device.outputs > 0;
}

bool is_default(const DeviceName& device, DeviceUse use) {
    return use == DeviceUse::input ? device.default_input : device.default_output;
}

const char* use_word(DeviceUse use) {
    return use == DeviceUse::input ? "input" : "output";
}

std::string names_for(const std::vector<DeviceName>& devices, DeviceUse use) {
    std::string names;
    for (const DeviceName& device : devices) {
        if (serves(device, use)) {
            names += (names.empty() ? "" : ", ") + device.name;
        }
    }
    return names.empty() ? "none" : names;
}

}  // namespace

// A device with both inputs and outputs gets a line in each group.
std::string devices_text(const std::vector<DeviceName>& devices) {
    std::string text;
    for (const DeviceUse use : {DeviceUse::input, DeviceUse::output}) {
        for (const DeviceName& device : devices) {
            if (serves(device, use)) {
                text += std::string(use == DeviceUse::input ? "input   " : "output  ") +
                        device.name + (is_default(device, use) ? "  (default)" : "") + "\n";
            }
        }
    }
    return text;
}

// The pointer returned points into devices, so it holds only while that vector lives unchanged.
// The message is set only when null is returned.
const DeviceName* choose_device(const std::vector<DeviceName>& devices, const std::string& name,
                                DeviceUse use, std::string& message) {
    const DeviceName* found = nullptr;
    std::size_t matching = 0;
    for (const DeviceName& device : devices) {
        if (!serves(device, use)) {
            continue;
        }
        // A full match wins at once, even after partial ones: "USB" picks the device "USB"
        // although "USB Audio" came before it.
        if (name.empty() ? is_default(device, use) : device.name == name) {
            return &device;
        }
        if (!name.empty() && device.name.find(name) != std::string::npos) {
            found = &device;
            ++matching;
        }
    }
    // found is the last partial match, which is the right one only when there was no other.
    if (matching == 1) {
        return found;
    }
    const std::string what = std::string("sound ") + use_word(use);
    if (name.empty()) {
        message = "no default " + what + " (sound " + use_word(use) +
                  "s: " + names_for(devices, use) + ")\n";
    } else {
        message = (matching == 0 ? "no " : "more than one ") + what + " named " + name + " (" +
                  what + "s: " + names_for(devices, use) + ")\n";
    }
    return nullptr;
}

double level_db(float peak) {
    // The logarithm has no finite value at 0, so silence is given the floor directly. A peak of
    // 0.25 gives about -12 dB, and one of 0.0001 (-80 dB) is raised to -60.
    const double db = peak > 0 ? 20 * std::log10(peak) : level_floor_db;
    return db < level_floor_db ? level_floor_db : db;
}

std::string level_text(float peak) {
    const double db = level_db(peak);
    std::string text = std::to_string(static_cast<int>(std::lround(db))) + " dB";
    // The words go by the unrounded level: a peak of 0.03 is about -30.5 dB, shown as "-30 dB too
    // quiet". The floor is tested before quiet_db, since a level at the floor is below both.
    if (peak >= clipping_peak) {
        text += " clipping";
    } else if (db <= level_floor_db) {
        text += " no signal";
    } else if (db < quiet_db) {
        text += " too quiet";
    }
    return text;
}

std::string gaps_line(const std::vector<double>& gaps, DeviceUse use) {
    if (gaps.empty()) {
        return {};
    }
    std::string places;
    for (std::size_t i = 0; i < gaps.size() && i < gaps_shown; ++i) {
        places += (i == 0 ? "" : ", ") + position_text(gaps[i]);
    }
    // With 7 gaps the line says "7 gaps", gives the first five places and ends them with the
    // ellipsis.
    if (gaps.size() > gaps_shown) {
        places += ", …";
    }
    return std::to_string(gaps.size()) + (gaps.size() == 1 ? " gap" : " gaps") + " in the sound " +
           use_word(use) + " (at " + places +
           (gaps.size() == 1 ? "): the files around it may be damaged\n"
                             : "): the files around them may be damaged\n");
}

}  // namespace kelm
