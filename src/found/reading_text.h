// What a recording's decoder is reading as it goes, in the words of the
// live line that kelmtape record and the page's live recording show beside
// the level and the time: "leader", "name "HELLO"", ""HELLO" 120 of 2210
// bytes", or "waiting for a tape" while every reading hunts.
#pragma once

#include <string>

#include "tape/file_reader.h"
#include "tape/recording_decoder.h"

namespace kelm {

// What one reading is in; empty while it hunts.
std::string reader_text(const FileReader& reader);

// What the recording is in: that of the first channel and reading (the
// half-cycle one first) that is in a leader or a file.
std::string reading_text(const RecordingDecoder& recording);

}  // namespace kelm
