// The sound devices as kelmtape shows them and as --device picks one, and
// what it says of their input's level and of the gaps in their sound (the
// page says them alike). Knows nothing of PortAudio, so
// that every rule here is tested without a sound card.
#pragma once

#include <string>
#include <vector>

namespace kelm {

enum class DeviceUse { input, output };

struct DeviceName {
    std::string name;
    int index = 0;   // PortAudio's
    int inputs = 0;  // channels
    int outputs = 0;
    double rate = 0;  // its own sample rate
    bool default_input = false;
    bool default_output = false;
};

// The lines of kelmtape devices: every input, then every output, one a line,
// the defaults marked.
std::string devices_text(const std::vector<DeviceName>& devices);

// The device for use that name picks: the one of that name, else the only
// one whose name holds it; the default where name is empty. Null, with the
// message to give, when there is none or more than one.
const DeviceName* choose_device(const std::vector<DeviceName>& devices, const std::string& name,
                                DeviceUse use, std::string& message);

// The input level as record shows it, from the highest peak since it was
// last shown: in dB of full scale, no lower than level_floor_db, and in
// words: "-12 dB", with " too quiet" below -30 dB, " clipping" at full scale
// and " no signal" for silence.
constexpr double level_floor_db = -60;
double level_db(float peak);
std::string level_text(float peak);

// The line after a run whose sound had gaps (at seconds each): "3 gaps in
// the sound input (at 0:12.3, 0:40.0, 1:02.5): the files around them may be
// damaged"; empty for none.
std::string gaps_line(const std::vector<double>& gaps, DeviceUse use);

}  // namespace kelm
