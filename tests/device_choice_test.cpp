#include "sound/device_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelm {

namespace {

// Devices as a system might list them: a microphone, a line-in, speakers,
// and one that does both.
std::vector<DeviceName> devices() {
    std::vector<DeviceName> list(4);
    list[0].name = "Microphone (USB Audio)";
    list[0].inputs = 1;
    list[1].name = "Line In (Realtek Audio)";
    list[1].inputs = 2;
    list[1].default_input = true;
    list[2].name = "Speakers (Realtek Audio)";
    list[2].outputs = 2;
    list[2].default_output = true;
    list[3].name = "Line";
    list[3].inputs = 2;
    list[3].outputs = 2;
    for (int i = 0; i < 4; ++i) {
        list[i].index = i;
    }
    return list;
}

TEST(DeviceChoice, ListsInputsThenOutputsWithTheDefaultsMarked) {
    EXPECT_EQ(devices_text(devices()),
              "input   Microphone (USB Audio)\n"
              "input   Line In (Realtek Audio)  (default)\n"
              "input   Line\n"
              "output  Speakers (Realtek Audio)  (default)\n"
              "output  Line\n");
    EXPECT_EQ(devices_text({}), "");
}

struct ChoiceCase {
    const char* name;
    DeviceUse use;
    int chosen;  // the index, -1 for none
    const char* message;
};

const ChoiceCase choice_cases[] = {
    // The default where no name is given.
    {"", DeviceUse::input, 1, ""},
    {"", DeviceUse::output, 2, ""},
    // A part of one name alone.
    {"USB", DeviceUse::input, 0, ""},
    {"Speakers", DeviceUse::output, 2, ""},
    // The whole name wins over the names that hold it.
    {"Line", DeviceUse::input, 3, ""},
    // Only devices of the use count: Realtek is in one output's name.
    {"Realtek", DeviceUse::output, 2, ""},
    {"Realtek", DeviceUse::input, 1, ""},
    {"Audio", DeviceUse::input, -1,
     "more than one sound input named Audio (sound inputs: Microphone (USB Audio), Line In "
     "(Realtek Audio), Line)\n"},
    {"USB", DeviceUse::output, -1,
     "no sound output named USB (sound outputs: Speakers (Realtek Audio), Line)\n"},
    // Names are matched as given, case and all.
    {"usb", DeviceUse::input, -1,
     "no sound input named usb (sound inputs: Microphone (USB Audio), Line In (Realtek Audio), "
     "Line)\n"},
};

TEST(DeviceChoice, PicksByNameOrUniquePart) {
    const std::vector<DeviceName> list = devices();
    for (const ChoiceCase& c : choice_cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        const DeviceName* chosen = choose_device(list, c.name, c.use, message);
        EXPECT_EQ(chosen == nullptr ? -1 : chosen->index, c.chosen);
        EXPECT_EQ(message, c.message);
    }
}

TEST(DeviceChoice, SaysWhenThereIsNoDefaultOrNoDevice) {
    std::vector<DeviceName> list = devices();
    list[1].default_input = false;
    std::string message;
    EXPECT_EQ(choose_device(list, "", DeviceUse::input, message), nullptr);
    EXPECT_EQ(message,
              "no default sound input (sound inputs: Microphone (USB Audio), Line In (Realtek "
              "Audio), Line)\n");
    EXPECT_EQ(choose_device({}, "Line", DeviceUse::output, message), nullptr);
    EXPECT_EQ(message, "no sound output named Line (sound outputs: none)\n");
}

TEST(DeviceChoice, PlacesTheGapsAndCountsThemAll) {
    EXPECT_EQ(gaps_line({}, DeviceUse::input), "");
    EXPECT_EQ(gaps_line({12.34}, DeviceUse::output),
              "1 gap in the sound output (at 0:12.3): the files around it may be damaged\n");
    EXPECT_EQ(gaps_line({1, 2, 3, 4, 5, 61.05}, DeviceUse::input),
              "6 gaps in the sound input (at 0:01.0, 0:02.0, 0:03.0, 0:04.0, 0:05.0, …): the "
              "files around them may be damaged\n");
}

}  // namespace

}  // namespace kelm
