// The machine's cassette format: the byte stream of one file as CSAVE records
// it, the bit timing, and how a .vz image maps onto a tape file. Shared by
// the encoder, the decoder and the kelmtape command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

// The byte stream, in tape order.
constexpr std::uint8_t leader_byte = 0x80;  // a 1 then seven 0s: the loader's byte boundary
constexpr std::size_t leader_count = 255;
constexpr std::uint8_t sync_byte = 0xFE;
constexpr std::size_t sync_count = 5;
// CSAVE writes at most 16 name bytes; the loader takes up to 17 before the 0x00.
constexpr std::size_t max_name_length = 17;
constexpr std::uint8_t name_end = 0x00;
constexpr std::size_t trailer_count = 20;  // zeros, never read by the loader
constexpr std::uint8_t trailer_byte = 0x00;

// Bit timing written by kelmtape save, in microseconds at 100 % speed. A bit
// is one short cycle, then two more short cycles for a 1 or one long cycle
// for a 0, so both take six short half-cycles. The ROM's own recordings run
// at about 290 and 570 µs; these sit a little faster, nearer the middle of
// the loader's window.
constexpr int short_halves_per_bit = 6;
constexpr std::uint64_t short_half_us = 270;
constexpr std::uint64_t long_half_us = 2 * short_half_us;
constexpr std::uint64_t bit_us = short_halves_per_bit * short_half_us;
// The ROM holds the line low about 3 ms after the name's 0x00 while the
// loader compares the name; more than about 30 ms makes the loader fail.
constexpr std::uint64_t pause_us = 3000;
constexpr std::uint64_t silence_us = 1000000;  // before and after the file

// One file on tape. The end address the tape carries is start + data size.
struct TapeFile {
    std::uint8_t type = 0;
    std::string name;  // 0 to 17 bytes, none of them 0x00
    std::uint16_t start = 0;
    std::vector<std::uint8_t> data;
};

// The sum, modulo 65536, of the four address bytes and every data byte: the
// type and the name are not included.
std::uint16_t tape_checksum(std::uint16_t start, std::uint16_t end, const std::uint8_t* data,
                            std::size_t size);

// The whole byte stream: leader, sync, type, name, 0x00, start, end, data,
// checksum, trailer. name_end_index is set to the index of the name's 0x00,
// after which the pause lies. The file's end must fit in 16 bits.
std::vector<std::uint8_t> tape_bytes(const TapeFile& file, std::size_t& name_end_index);

// Why an image cannot go on tape.
enum class ImageProblem { none, not_an_image, past_end, unknown_type };

// Reads a .vz image: type = byte 21, name = bytes 4-20 up to the first zero,
// start = bytes 22-23, data = the rest. Only BASIC programs and machine code
// are written.
ImageProblem image_to_tape_file(const std::uint8_t* image, std::size_t size, TapeFile& file);

// The image of a file read from tape: the name padded with zeros, the type,
// the start address and the data.
std::vector<std::uint8_t> tape_file_to_image(const TapeFile& file);

}  // namespace kelm
