#include "web/page_tape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "found/found_reports.h"
#include "found/reading_text.h"
#include "found/tape_messages.h"
#include "sound/audio_name.h"
#include "sound/device_choice.h"
#include "tape/tape_copies.h"
#include "tape/tape_encoder.h"
#include "tape/tape_format.h"

namespace kelm {

namespace {

constexpr int wav_rate = 44100;
constexpr std::size_t encode_block = 16384;
// A float sample of full scale is this 16-bit value, as libsndfile writes it.
constexpr float pcm16_scale = 32767.0F;

void put_u16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    put_u16(bytes, value & 0xFFFF);
    put_u16(bytes, value >> 16);
}

void put_tag(std::vector<std::uint8_t>& bytes, const char (&tag)[5]) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

// A RIFF WAVE file: the fmt chunk of 16-bit PCM, then the data chunk of
// data_size bytes, whose samples follow.
void put_wav_header(std::vector<std::uint8_t>& bytes, std::uint32_t data_size,
                    std::uint32_t rate = wav_rate, std::uint32_t channels = 1) {
    constexpr std::uint32_t fmt_size = 16;
    constexpr std::uint32_t pcm = 1;
    constexpr std::uint32_t sample_bytes = 2;
    put_tag(bytes, "RIFF");
    put_u32(bytes, 4 + (8 + fmt_size) + 8 + data_size);  // everything after this field
    put_tag(bytes, "WAVE");
    put_tag(bytes, "fmt ");
    put_u32(bytes, fmt_size);
    put_u16(bytes, pcm);
    put_u16(bytes, channels);
    put_u32(bytes, rate);
    put_u32(bytes, rate * channels * sample_bytes);  // bytes per second
    put_u16(bytes, channels * sample_bytes);         // bytes per frame
    put_u16(bytes, 8 * sample_bytes);                // bits per sample
    put_tag(bytes, "data");
    put_u32(bytes, data_size);
}

void put_samples(std::vector<std::uint8_t>& bytes, const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float scaled = std::clamp(samples[i] * pcm16_scale, -32768.0F, pcm16_scale);
        put_u16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(scaled))));
    }
}

// The names the page knows the trace's kinds of half-cycle and parts of a
// file by, in the order of HalfKind and TracePart.
constexpr std::array<const char*, 3> half_kind_names = {"short", "long", "other"};
static_assert(half_kind_names.size() == static_cast<std::size_t>(HalfKind::other) + 1);
constexpr std::array<const char*, 8> part_names = {"leader",    "sync", "type",     "name",
                                                   "addresses", "data", "checksum", "none"};
static_assert(part_names.size() == static_cast<std::size_t>(TracePart::none) + 1);

// The decoders' state is kept this often, in seconds of the recording: a
// window is read again from the last keeping before it.
constexpr double checkpoint_seconds = 5;

// Where a found file's parts lie: the layout the decoder of some channel
// traced for it (the same leader and the same fault), and that channel. The
// trace follows the half-cycle reading: where a whole-cycle reading's file
// went out in its place, the half-cycle reading's file of the same stretch
// (the nearest leader) shows where its other parts lie.
void find_layout(const PageTape& tape, const FoundFile& found, TraceFile& layout,
                 std::size_t& channel) {
    for (std::size_t c = 0; c < tape.traces.size(); ++c) {
        const TapeTrace& trace = tape.traces[c];
        for (const TraceFile& file : trace.files) {
            if (file.fault == found.fault &&
                std::fabs(file.leader / trace.rate - found.seconds) < 1e-6) {
                layout = file;
                channel = c;
                return;
            }
        }
    }
    double nearest = same_file_seconds;
    for (std::size_t c = 0; c < tape.traces.size(); ++c) {
        const TapeTrace& trace = tape.traces[c];
        for (const TraceFile& file : trace.files) {
            const double apart = std::fabs(file.leader / trace.rate - found.seconds);
            if (apart < nearest && file.end > file.leader) {
                nearest = apart;
                layout = file;
                channel = c;
            }
        }
    }
    if (nearest < same_file_seconds) {
        // (The file begins where the reading that went out found its leader.)
        layout.leader = found.seconds * tape.rate;
        if (layout.header > 0) {
            layout.leader = std::min(layout.leader, layout.header);
        }
        return;
    }
    layout = TraceFile{};
    layout.leader = found.seconds * tape.rate;
    layout.end = layout.leader;
    channel = 0;
}

// Where the file went wrong, in tape order.
std::vector<double> fault_marks(const FoundFile& found) {
    std::vector<double> marks;
    if (found.header_damaged) {
        marks.push_back(found.header_damage_seconds);
    }
    for (const DamagedStretch& stretch : found.damaged) {
        marks.push_back(stretch.seconds);
    }
    if (found.fault == TapeFault::cut_short || found.fault == TapeFault::signal_lost ||
        found.fault == TapeFault::no_header) {
        marks.push_back(found.fault_seconds);
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

// Adds one file to those found, with its line and the name its image takes;
// its parts lie where those of read, the file as the decoder found it, do.
void add_found(PageTape& tape, FoundFile kept, const FoundFile& read, const std::string& line,
               const std::string& name) {
    tape.lines.push_back(line);
    tape.file_names.push_back(name);
    TraceFile layout;
    std::size_t channel = 0;
    find_layout(tape, read, layout, channel);
    tape.layouts.push_back(std::move(layout));
    tape.file_channels.push_back(channel);
    tape.fault_marks.push_back(fault_marks(kept));
    tape.found.push_back(std::move(kept));
}

// Names and describes the files found since the last call, as kelmtape load
// does: each file, then the file mended from it and its earlier copies when
// they make it whole; else the file repaired where its own arithmetic gives
// lost bytes back.
void take_found(PageTape& tape) {
    std::vector<FoundFile> files;
    take_files(tape.recording, files);
    for (const FoundFile& found : files) {
        for (FoundReport& report : report_found(tape.copies, found)) {
            unsigned long number = 1;
            const std::string name = report.kept.fault == TapeFault::no_header
                                         ? ""
                                         : take_image_name(tape.images, report.kept, number);
            const std::string line = report_line(report, name);
            // Where the decoder traced the file read; a mended file was traced as none.
            const FoundFile read = report.kind == ReportKind::mended ? report.kept : found;
            add_found(tape, std::move(report.kept), read, line, name);
        }
    }
}

// A trace of where files lie only: its window holds no time.
void trace_files_only(TapeTrace& trace) {
    trace.from_seconds = 1;
    trace.to_seconds = 0;
}

}  // namespace

PageResult* kelm_tape_save(const std::uint8_t* image, std::size_t size, const char* name) {
    auto* result = new PageResult;
    TapeFile file;
    const ImageProblem problem = image_to_tape_file(image, size, file);
    if (problem != ImageProblem::none) {
        result->message = image_problem_message(problem, name, file.type);
        return result;
    }
    EncoderSettings settings;
    settings.rate = wav_rate;
    TapeEncoder encoder;
    start_encoder(encoder, file, settings);
    result->output.reserve(44 + 2 * encoder.total_samples);
    put_wav_header(result->output, static_cast<std::uint32_t>(2 * encoder.total_samples));
    std::vector<float> block(encode_block);
    std::size_t count = 0;
    while ((count = encode_samples(encoder, block.data(), block.size())) > 0) {
        put_samples(result->output, block.data(), count);
    }
    result->ok = true;
    return result;
}

const char* kelm_tape_audio_name(const char* name) {
    static std::string audio_name;
    audio_name = default_audio_name(name);
    return audio_name.c_str();
}

PageTape* kelm_tape_start(double rate, std::size_t channels) {
    auto* tape = new PageTape;
    tape->channels = channels;
    tape->rate = rate;
    start_recording(tape->recording, rate, channels);
    tape->traces.resize(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        trace_files_only(tape->traces[c]);
        tape->recording.channels[c].trace = &tape->traces[c];
    }
    return tape;
}

float* kelm_tape_block(PageTape* tape, std::size_t frames) {
    tape->block.resize(frames * tape->channels);
    return tape->block.data();
}

std::size_t kelm_tape_decode(PageTape* tape, std::size_t frames, int at_end) {
    if (tape->checkpoints.empty() ||
        static_cast<double>(tape->frames - tape->checkpoints.back().frame) >=
            checkpoint_seconds * tape->rate) {
        TapeCheckpoint checkpoint;
        checkpoint.frame = tape->frames;
        checkpoint.channels = tape->recording.channels;
        for (TapeDecoder& decoder : checkpoint.channels) {
            decoder.trace = nullptr;
            decoder.found.clear();
        }
        tape->checkpoints.push_back(std::move(checkpoint));
    }
    decode_frames(tape->recording, tape->block.data(), frames);
    tape->frames += static_cast<std::int64_t>(frames);
    if (at_end != 0) {
        finish_recording(tape->recording);
    }
    take_found(*tape);
    return tape->found.size();
}

double kelm_tape_seconds(const PageTape* tape) {
    return recording_seconds(tape->recording);
}

const char* kelm_tape_reading(const PageTape* tape) {
    static std::string text;
    text = reading_text(tape->recording);
    return text.c_str();
}

PageResult* kelm_tape_file(const PageTape* tape, std::size_t index) {
    auto* result = new PageResult;
    const FoundFile& found = tape->found[index];
    result->ok = found.fault == TapeFault::none;
    // As kelmtape load keeps it: a fragment's bytes as read, nothing for a
    // leader alone.
    if (found.fault == TapeFault::fragment) {
        result->output = found.file.data;
    } else if (found.fault != TapeFault::no_header) {
        result->output = tape_file_to_image(found.file);
    }
    result->message = tape->lines[index];
    return result;
}

PageResult* kelm_wav_file(const float* frames, std::size_t count, std::size_t channels,
                          double rate) {
    auto* result = new PageResult;
    const std::size_t samples = count * channels;
    result->output.reserve(44 + 2 * samples);
    put_wav_header(result->output, static_cast<std::uint32_t>(2 * samples),
                   static_cast<std::uint32_t>(std::lround(rate)),
                   static_cast<std::uint32_t>(channels));
    put_samples(result->output, frames, samples);
    result->ok = true;
    return result;
}

double kelm_level_db(float peak) {
    return level_db(peak);
}

const char* kelm_level_text(float peak) {
    static std::string text;
    text = level_text(peak);
    return text.c_str();
}

const char* kelm_sound_gaps(const double* seconds, std::size_t count) {
    static std::string line;
    line = gaps_line(std::vector<double>(seconds, seconds + count), DeviceUse::input);
    return line.c_str();
}

const char* kelm_tape_no_program(const char* name) {
    static std::string message;
    message = no_program_message(name);
    return message.c_str();
}

const char* kelm_tape_file_name(const PageTape* tape, std::size_t index) {
    return tape->file_names[index].c_str();
}

double kelm_tape_file_start(const PageTape* tape, std::size_t index) {
    return tape->found[index].seconds;
}

double kelm_tape_file_end(const PageTape* tape, std::size_t index) {
    return tape->layouts[index].end / tape->rate;
}

const char* kelm_tape_file_result(const PageTape* tape, std::size_t index) {
    const FoundFile& found = tape->found[index];
    switch (found.fault) {
        case TapeFault::none:
            return "ok";
        case TapeFault::checksum_error:
            return found.damaged.empty() && !found.header_damaged ? "checksum_error" : "damaged";
        case TapeFault::no_header:
            return "no_header";
        case TapeFault::fragment:
            return "fragment";
        case TapeFault::cut_short:
        case TapeFault::signal_lost:
        case TapeFault::bad_addresses:
        case TapeFault::name_damaged:
            break;
    }
    return "damaged";
}

double kelm_tape_file_fault_seconds(const PageTape* tape, std::size_t index) {
    const std::vector<double>& marks = tape->fault_marks[index];
    return marks.empty() ? -1 : marks.front();
}

std::size_t kelm_tape_file_fault_count(const PageTape* tape, std::size_t index) {
    return tape->fault_marks[index].size();
}

double kelm_tape_file_fault_at(const PageTape* tape, std::size_t index, std::size_t mark) {
    return tape->fault_marks[index][mark];
}

std::size_t kelm_tape_file_realigned_count(const PageTape* tape, std::size_t index) {
    return tape->found[index].realigned.size();
}

double kelm_tape_file_realigned_at(const PageTape* tape, std::size_t index, std::size_t mark) {
    return tape->found[index].realigned[mark].seconds;
}

int kelm_tape_file_realigned_bits(const PageTape* tape, std::size_t index, std::size_t mark) {
    return tape->found[index].realigned[mark].bits;
}

double kelm_tape_file_part(const PageTape* tape, std::size_t index, int part) {
    const TraceFile& layout = tape->layouts[index];
    const std::array<double, 4> parts = {layout.leader, layout.header, layout.data, layout.end};
    const double at = parts.at(static_cast<std::size_t>(part));
    // Nothing of a file lies at the recording's first sample but its leader.
    return part != 0 && at <= 0 ? -1 : at / tape->rate;
}

std::size_t kelm_tape_file_channel(const PageTape* tape, std::size_t index) {
    return tape->file_channels[index];
}

double kelm_tape_replay_start(PageTape* tape, double from_seconds, double to_seconds,
                              std::size_t channel) {
    const auto from_frame = static_cast<std::int64_t>(from_seconds * tape->rate);
    auto checkpoint = tape->checkpoints.begin();
    for (auto it = tape->checkpoints.begin(); it != tape->checkpoints.end(); ++it) {
        if (it->frame <= from_frame) {
            checkpoint = it;
        }
    }
    tape->replay_channel = channel;
    tape->window = TapeTrace{};
    tape->window.from_seconds = from_seconds;
    tape->window.to_seconds = to_seconds;
    if (checkpoint == tape->checkpoints.end()) {
        start_decoder(tape->replay, tape->rate);
        tape->replay.trace = &tape->window;
        return 0;
    }
    tape->replay = checkpoint->channels.at(channel);
    tape->replay.trace = &tape->window;
    return static_cast<double>(checkpoint->frame);
}

void kelm_tape_replay(PageTape* tape, std::size_t frames, int at_end) {
    decode_samples(tape->replay, tape->block.data() + tape->replay_channel, frames, tape->channels);
    tape->replay.found.clear();
    if (at_end == 0) {
        return;
    }
    const TapeTrace& trace = tape->window;
    const double rate = tape->rate;
    auto& halves = tape->lists[0];
    halves.clear();
    for (const TraceHalf& half : trace.halves) {
        halves.insert(halves.end(), {half.start / rate, half.length / rate,
                                     static_cast<double>(half.kind), half.high ? 1.0 : 0.0});
    }
    auto& bits = tape->lists[1];
    bits.clear();
    for (const TraceBit& bit : trace.bits) {
        bits.insert(bits.end(), {bit.start / rate, bit.end / rate, static_cast<double>(bit.value)});
    }
    auto& bytes = tape->lists[2];
    bytes.clear();
    for (const TraceByte& byte : trace.bytes) {
        bytes.insert(bytes.end(),
                     {byte.start / rate, static_cast<double>(byte.value),
                      static_cast<double>(byte.part), static_cast<double>(byte.offset)});
    }
}

std::size_t kelm_tape_trace_count(const PageTape* tape, int list) {
    constexpr std::array<std::size_t, 3> widths = {4, 3, 4};
    const auto which = static_cast<std::size_t>(list);
    return tape->lists.at(which).size() / widths.at(which);
}

const double* kelm_tape_trace_list(const PageTape* tape, int list) {
    return tape->lists.at(static_cast<std::size_t>(list)).data();
}

int kelm_tape_trace_truncated(const PageTape* tape) {
    return tape->window.truncated ? 1 : 0;
}

const char* kelm_tape_half_kind(int kind) {
    return half_kind_names.at(static_cast<std::size_t>(kind));
}

const char* kelm_tape_part(int part) {
    return part_names.at(static_cast<std::size_t>(part));
}

void kelm_tape_free(PageTape* tape) {
    delete tape;
}

}  // namespace kelm
