// kelmtape play, record and devices on a PulseAudio daemon of the test's
// own, in its scratch folder: a null sink, the default output, whose monitor
// is the default input, with ALSA (PortAudio's host API here) pointed at it.
// What play sends comes back through parec and load; what paplay sends into
// the sink, record reads. Each test skips, saying why, where the daemon
// cannot start.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/sound_file.h"
#include "sound_bytes.h"
#include "tape/tape_format.h"
#include "tape_signal.h"
#include "tool_runner.h"

namespace kelm {

namespace {

namespace fs = std::filesystem;

constexpr int rate = 44100;

// A small BASIC program of size data bytes, named name.
TapeFile program(const char* name, std::size_t size, std::uint8_t seed) {
    TapeFile file;
    file.type = 0xF0;
    file.name = name;
    file.start = 0x7AE9;
    for (std::size_t i = 0; i < size; ++i) {
        file.data.push_back(static_cast<std::uint8_t>(i * 29 + seed));
    }
    return file;
}

std::string image_bytes(const TapeFile& file) {
    const std::vector<std::uint8_t> image = tape_file_to_image(file);
    return {image.begin(), image.end()};
}

// A shell command's exit status.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The lines of a load or record without the image each names.
std::string without_paths(const std::string& lines) {
    std::string kept;
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t end = lines.find('\n', at);
        std::string line = lines.substr(at, end - at);
        const std::size_t path = line.rfind("  ");
        kept += line.substr(0, path) + "\n";
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return kept;
}

class LiveSound : public testing::Test {
   protected:
    void SetUp() override {
        const fs::path dir = scratch.path;
        for (const char* folder : {"home/.config/pulse", "runtime", "state"}) {
            fs::create_directories(dir / folder);
        }
        std::ofstream(dir / "default.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket="
            << (dir / "runtime/native").string() << "\n"
            << "load-module module-null-sink sink_name=tape rate=44100 channels=1\n"
            << "set-default-sink tape\n"
            << "set-default-source tape.monitor\n";
        std::ofstream(dir / "home/.config/pulse/client.conf") << "autospawn = no\n";
        std::ofstream(dir / "home/.asoundrc") << "pcm.!default { type pulse }\n"
                                              << "ctl.!default { type pulse }\n";
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (dir / "runtime").c_str(), 1);
        setenv("PULSE_STATE_PATH", (dir / "state").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + (dir / "runtime/native").string()).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir / "home/.config/pulse/client.conf").c_str(), 1);
        // Under AddressSanitizer: ALSA's PulseAudio plugin, loaded and
        // unloaded by the library, leaves allocations behind that
        // LeakSanitizer can no longer place (an "unknown module"); the
        // other tests look for kelmtape's own leaks.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        setenv(
            "ASAN_OPTIONS",
            ((sanitizer != nullptr ? std::string(sanitizer) + ":" : "") + "detect_leaks=0").c_str(),
            1);
        const int started = shell(
            "timeout 20 pulseaudio --daemonize=yes --system=false --exit-idle-time=-1 -n -F " +
            quoted(dir / "default.pa") + " --realtime=no --high-priority=no > " +
            quoted(dir / "daemon.log") + " 2>&1");
        daemon = started == 0 && shell("timeout 10 pactl info > /dev/null 2>&1") == 0;
        if (!daemon) {
            GTEST_SKIP() << "the PulseAudio daemon could not start (Debian: pulseaudio, "
                            "pulseaudio-utils, libasound2-plugins): "
                         << read_file(dir / "daemon.log");
        }
        // An idle null sink runs ahead, and its monitor then gives nothing
        // for a while: a reader of short latency keeps it flowing.
        background("exec parec --latency-msec=20 --raw > /dev/null");
    }

    void TearDown() override {
        shell("kill $(cat " + quoted(scratch.path / "pids") + " 2>/dev/null) 2>/dev/null");
        if (daemon) {
            shell("timeout 10 pulseaudio --kill > /dev/null 2>&1");
        }
    }

    // Runs a shell command (with no single quote) in the background, for
    // two minutes at most, for TearDown to stop.
    void background(const std::string& command) {
        shell("cd " + quoted(scratch.path) + " && { timeout 120 sh -c '" + command +
              "' > /dev/null 2>&1 & echo $! >> " + quoted(scratch.path / "pids") + "; }");
    }

    ToolRun kelmtape(const std::vector<std::string>& arguments) {
        return run_tool(KELMTAPE_BINARY, arguments, scratch.path);
    }

    ScratchFolder scratch;
    bool daemon = false;
};

TEST_F(LiveSound, DevicesListsTheSinkAndItsMonitorAndPicksByName) {
    const ToolRun devices = kelmtape({"devices"});
    EXPECT_EQ(devices.status, 0) << devices.errors;
    EXPECT_EQ(devices.errors, "");  // PortAudio's ALSA and JACK messages are kept back
    EXPECT_NE(devices.output.find("input   default  (default)\n"), std::string::npos)
        << devices.output;
    EXPECT_NE(devices.output.find("output  default  (default)\n"), std::string::npos)
        << devices.output;

    const ToolRun unknown = kelmtape({"record", "--device", "cassette", "--seconds", "1"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.errors.find("no sound input named cassette (sound inputs: "), 0u)
        << unknown.errors;
    EXPECT_NE(unknown.errors.find("default"), std::string::npos);
    // "e" is in more than one name.
    const ToolRun several = kelmtape({"record", "--device", "e", "--seconds", "1"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.errors.find("more than one sound input named e"), 0u) << several.errors;
}

TEST_F(LiveSound, PlayComesBackThroughLoadByteForByte) {
    const TapeFile first = program("FIRST", 40, 3);
    const TapeFile second = program("SECOND", 25, 11);
    write_file(scratch.path / "first.vz", image_bytes(first));
    write_file(scratch.path / "second.vz", image_bytes(second));
    background(
        "exec parec --latency-msec=20 --rate=44100 --channels=1 --format=s16le "
        "--file-format=wav played.wav");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ToolRun play =
        kelmtape({"play", "first.vz", "second.vz", "--device", "defau", "--speed", "110"});
    EXPECT_EQ(play.status, 0) << play.errors;
    EXPECT_EQ(play.errors, "");  // no gaps, nothing from the sound system
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shell("kill $(cat " + quoted(scratch.path / "pids") + ") 2>/dev/null; sleep 0.3");

    fs::create_directory(scratch.path / "found");
    const ToolRun load = kelmtape({"load", "played.wav", "-d", "found"});
    EXPECT_EQ(load.status, 0) << load.output << load.errors;
    EXPECT_EQ(read_file(scratch.path / "found/FIRST.vz"), image_bytes(first)) << load.output;
    EXPECT_EQ(read_file(scratch.path / "found/SECOND.vz"), image_bytes(second)) << load.output;
    EXPECT_EQ(folder_listing(scratch.path / "found").size(), 2u) << load.output;
}

TEST_F(LiveSound, RecordReadsWhatIsPlayedInAsLoadReadsItsRecording) {
    // A clean file, then one with noise at 20 dB and 6 % fast.
    const TapeFile clean = program("CLEAN", 30, 5);
    const TapeFile worn = program("WORN", 30, 17);
    EncoderSettings settings;
    settings.rate = rate;
    Samples tape = render(clean, settings);
    Samples degraded = change_speed(render(worn, settings), 1.06);
    add_noise(degraded, 20, 7);
    tape.insert(tape.end(), degraded.begin(), degraded.end());
    write_wav(scratch.path / "tape.wav", tape);
    const double seconds = static_cast<double>(tape.size()) / rate + 1.5;

    // Played once record has its input open (the kept recording's temporary
    // file shows it), so that a slow start misses nothing; --seconds counts
    // the input's own frames.
    background(
        "n=0; until ls .kelm-* > /dev/null 2>&1 || [ $n -ge 600 ]; do sleep 0.1; n=$((n + 1)); "
        "done; exec paplay tape.wav");
    fs::create_directory(scratch.path / "found");
    const ToolRun record = kelmtape(
        {"record", "-d", "found", "--keep", "kept.wav", "--seconds", std::to_string(seconds)});
    EXPECT_EQ(record.status, 0) << record.output << record.errors;
    EXPECT_EQ(record.errors, "");
    EXPECT_EQ(read_file(scratch.path / "found/CLEAN.vz"), image_bytes(clean)) << record.output;
    EXPECT_EQ(read_file(scratch.path / "found/WORN.vz"), image_bytes(worn)) << record.output;

    // The recording kept, read by load: the same lines.
    const ToolRun load = kelmtape({"load", "kept.wav", "--list"});
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(without_paths(record.output), load.output);
}

TEST_F(LiveSound, CtrlCFinishesTheFileBeingRead) {
    const TapeFile file = program("LONG", 600, 9);
    EncoderSettings settings;
    settings.rate = rate;
    write_wav(scratch.path / "tape.wav", render(file, settings));
    // The tape is played once record has its input open, which the kept
    // recording's temporary file shows (a slow start, as under a sanitizer
    // on a busy machine, would otherwise miss the leader); Ctrl-C then well
    // inside the data: a second of silence, 3.6 s of leader, then some 8 s of
    // data.
    const int status =
        shell("cd " + quoted(scratch.path) + " && { timeout 90 " + KELMTAPE_BINARY +
              " record --keep kept.wav > lines.txt 2> errors.txt & pid=$!; waited=0; "
              "until ls .kelm-* > /dev/null 2>&1 || [ $waited -ge 600 ]; do sleep 0.1; "
              "waited=$((waited + 1)); done; "
              "{ timeout 60 paplay tape.wav > /dev/null 2>&1 & }; sleep 7.5; kill -INT $pid; "
              "wait $pid; echo $? > status.txt; }");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_file(scratch.path / "status.txt"), "1\n");  // the file is not whole
    const std::string lines = read_file(scratch.path / "lines.txt");
    EXPECT_NE(lines.find("BASIC  \"LONG\"  "), std::string::npos) << lines;
    EXPECT_NE(lines.find("cut short at"), std::string::npos) << lines;
    EXPECT_NE(lines.find("LONG.bad.vz"), std::string::npos) << lines;
    EXPECT_EQ(read_file(scratch.path / "errors.txt"), "");
    // What was read up to Ctrl-C is kept, whole.
    const ToolRun load = kelmtape({"load", "kept.wav", "--list"});
    EXPECT_EQ(without_paths(lines), load.output);
}

TEST_F(LiveSound, CtrlCStopsPlayAtOnce) {
    write_file(scratch.path / "long.vz", image_bytes(program("LONG", 2000, 1)));
    const auto started = std::chrono::steady_clock::now();
    const int status = shell("cd " + quoted(scratch.path) + " && { timeout 60 " + KELMTAPE_BINARY +
                             " play long.vz 2> errors.txt & pid=$!; sleep 2; kill -INT $pid; "
                             "wait $pid; echo $? > status.txt; }");
    ASSERT_EQ(status, 0);
    // The image plays for some 35 s: stopped, it ends within a moment.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(read_file(scratch.path / "status.txt"), "1\n");
    const std::string errors = read_file(scratch.path / "errors.txt");
    EXPECT_EQ(errors.find("stopped playing long.vz at 0:0"), 0u) << errors;
}

}  // namespace

}  // namespace kelm
