#include "web/page_tape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tape/tape_command_line.h"
#include "tape/tape_encoder.h"
#include "tape/tape_format.h"
#include "tape/tape_messages.h"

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

// A RIFF WAVE file: the fmt chunk of 16-bit PCM, mono, then the data chunk
// of data_size bytes, whose samples follow.
void put_wav_header(std::vector<std::uint8_t>& bytes, std::uint32_t data_size) {
    constexpr std::uint32_t fmt_size = 16;
    constexpr std::uint32_t pcm = 1;
    constexpr std::uint32_t channels = 1;
    constexpr std::uint32_t sample_bytes = 2;
    put_tag(bytes, "RIFF");
    put_u32(bytes, 4 + (8 + fmt_size) + 8 + data_size);  // everything after this field
    put_tag(bytes, "WAVE");
    put_tag(bytes, "fmt ");
    put_u32(bytes, fmt_size);
    put_u16(bytes, pcm);
    put_u16(bytes, channels);
    put_u32(bytes, wav_rate);
    put_u32(bytes, wav_rate * channels * sample_bytes);  // bytes per second
    put_u16(bytes, channels * sample_bytes);             // bytes per frame
    put_u16(bytes, 8 * sample_bytes);                    // bits per sample
    put_tag(bytes, "data");
    put_u32(bytes, data_size);
}

void put_samples(std::vector<std::uint8_t>& bytes, const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float scaled = std::clamp(samples[i] * pcm16_scale, -32768.0F, pcm16_scale);
        put_u16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(scaled))));
    }
}

// Names and describes the files found since the last call.
void take_found(PageTape& tape) {
    std::vector<FoundFile> files;
    take_files(tape.recording, files);
    for (FoundFile& found : files) {
        unsigned long number = 1;
        const std::string name = take_image_name(tape.images, found, number);
        tape.lines.push_back(found_line(found, name));
        tape.file_names.push_back(name);
        tape.found.push_back(std::move(found));
    }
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
    start_recording(tape->recording, rate, channels);
    return tape;
}

float* kelm_tape_block(PageTape* tape, std::size_t frames) {
    tape->block.resize(frames * tape->channels);
    return tape->block.data();
}

std::size_t kelm_tape_decode(PageTape* tape, std::size_t frames, int at_end) {
    decode_frames(tape->recording, tape->block.data(), frames);
    if (at_end != 0) {
        finish_recording(tape->recording);
    }
    take_found(*tape);
    return tape->found.size();
}

double kelm_tape_seconds(const PageTape* tape) {
    return recording_seconds(tape->recording);
}

PageResult* kelm_tape_file(const PageTape* tape, std::size_t index) {
    auto* result = new PageResult;
    const FoundFile& found = tape->found[index];
    result->ok = found.fault == TapeFault::none;
    result->output = tape_file_to_image(found.file);
    result->message = tape->lines[index];
    return result;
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
    return tape->found[index].end_seconds;
}

const char* kelm_tape_file_result(const PageTape* tape, std::size_t index) {
    switch (tape->found[index].fault) {
        case TapeFault::none:
            return "ok";
        case TapeFault::checksum_error:
            return "checksum_error";
        case TapeFault::cut_short:
        case TapeFault::bad_addresses:
            break;
    }
    return "damaged";
}

double kelm_tape_file_fault_seconds(const PageTape* tape, std::size_t index) {
    const FoundFile& found = tape->found[index];
    return found.fault == TapeFault::cut_short ? found.fault_seconds : -1;
}

void kelm_tape_free(PageTape* tape) {
    delete tape;
}
