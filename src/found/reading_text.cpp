/*
 * Puts the progress of a running tape read into a few words, taking the first reader, channel by
 * channel, that has something to say.
 */
#include "found/reading_text.h"

#include "found/tape_messages.h"

namespace kelm {

std::string reader_text(const FileReader& reader) {
    const TapeFile& file = reader.current.file;
    switch (reader.phase) {
        case ReadPhase::hunting:
            // Empty means nothing to show, which lets reading_text go on to another reader.
            return {};
        case ReadPhase::leader:
        case ReadPhase::sync:
            return "leader";
        case ReadPhase::name:
        case ReadPhase::addresses:
            return "name " + shown_name(file.name);
        case ReadPhase::data:
        case ReadPhase::checksum:
        case ReadPhase::after_sum:
            return shown_name(file.name) + " " + std::to_string(file.data.size()) + " of " +
                   std::to_string(reader.current.expected_size) + " bytes";
    }
    return {};
}

std::string reading_text(const RecordingDecoder& recording) {
    for (const TapeDecoder& decoder : recording.channels) {
        std::string text = reader_text(decoder.halves.reader);
        // The halves reader has precedence; these are asked in turn while the text is still empty.
        for (const auto& whole : decoder.whole) {
            if (text.empty()) {
                text = reader_text(whole.reader);
            }
        }
        if (!text.empty()) {
            return text;
        }
    }
    return "waiting for a tape";
}

}  // namespace kelm
