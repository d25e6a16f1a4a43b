#include "found/reading_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelm {

namespace {

// A reader in phase, having read so far of a file named HELLO whose
// addresses announce 2210 bytes.
FileReader reader_in(ReadPhase phase, std::size_t so_far = 0) {
    FileReader reader;
    reader.phase = phase;
    reader.current.file.name = "HELLO";
    reader.current.file.data.assign(so_far, 0);
    reader.current.expected_size = 2210;
    return reader;
}

TEST(ReadingText, SaysWhatAReaderIsIn) {
    struct Case {
        ReadPhase phase;
        const char* text;
    };
    const Case cases[] = {
        {ReadPhase::hunting, ""},
        {ReadPhase::leader, "leader"},
        {ReadPhase::sync, "leader"},
        {ReadPhase::name, "name \"HELLO\""},
        {ReadPhase::addresses, "name \"HELLO\""},
        {ReadPhase::data, "\"HELLO\" 120 of 2210 bytes"},
        {ReadPhase::checksum, "\"HELLO\" 120 of 2210 bytes"},
        {ReadPhase::after_sum, "\"HELLO\" 120 of 2210 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader_text(reader_in(c.phase, 120)), c.text) << static_cast<int>(c.phase);
    }
    // A name that could steer a terminal is shown escaped.
    FileReader odd = reader_in(ReadPhase::name);
    odd.current.file.name = "A\x1B[2J";
    EXPECT_EQ(reader_text(odd), "name \"A\\x1B[2J\"");
}

// The first channel and reading in a leader or a file: the half-cycle
// reading before the whole-cycle ones, the first channel before the second.
TEST(ReadingText, SaysWhatTheFirstBusyReadingIsIn) {
    RecordingDecoder recording;
    start_recording(recording, 44100, 2);
    EXPECT_EQ(reading_text(recording), "waiting for a tape");
    recording.channels[1].halves.reader = reader_in(ReadPhase::leader);
    EXPECT_EQ(reading_text(recording), "leader");
    recording.channels[0].whole[1].reader = reader_in(ReadPhase::name);
    EXPECT_EQ(reading_text(recording), "name \"HELLO\"");
    recording.channels[0].halves.reader = reader_in(ReadPhase::data, 7);
    EXPECT_EQ(reading_text(recording), "\"HELLO\" 7 of 2210 bytes");
}

}  // namespace

}  // namespace kelm
