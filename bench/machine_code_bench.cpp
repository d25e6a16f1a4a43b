// kelmlist on the largest machine-code images, in process: 34,815 bytes from
// 0x7800 up to 0xFFFF, listed as assembly (traced, decoded, written), the
// image read from memory and the listing going to /dev/null. The target is
// 5 ms an image.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/image_format.h"
#include "image/machine_image.h"
#include "listing/image_listing.h"

namespace kelm {

namespace {

constexpr std::uint16_t start = ram_start;
constexpr std::size_t largest = highest_end_address - ram_start;

std::string image_of(const std::vector<std::uint8_t>& code) {
    std::string image(magic.begin(), magic.end());
    image.resize(header_size, '\0');
    image[image_type_offset] = static_cast<char>(machine_code_type);
    image[load_address_offset] = static_cast<char>(start & 0xFF);
    image[load_address_offset + 1] = static_cast<char>(start >> 8);
    image.append(code.begin(), code.end());
    return image;
}

// Code all the way: blocks of loads, arithmetic, index and prefixed
// instructions, each ending in a call to the next block and a conditional
// jump back, with a text between two blocks now and then.
std::vector<std::uint8_t> dense_code() {
    const std::vector<std::uint8_t> block = {
        0x21, 0x34, 0x12,        // LD HL,0x1234
        0xDD, 0x7E, 0xFB,        // LD A,(IX-5)
        0xFD, 0xCB, 0x02, 0x46,  // BIT 0,(IY+2)
        0xCB, 0x3F,              // SRL A
        0xED, 0xB0,              // LDIR
        0x86,                    // ADD A,(HL)
        0x10, 0xEF,              // DJNZ back to the block's start
        0x20, 0xED,              // JR NZ, back there too
    };
    std::vector<std::uint8_t> code;
    const std::string text = "GAME OVER";
    while (code.size() + block.size() + 3 + text.size() + 3 < largest) {
        code.insert(code.end(), block.begin(), block.end());
        if (code.size() % 7 == 0) {
            // JR over the text to the next block.
            code.push_back(0x18);
            code.push_back(static_cast<std::uint8_t>(text.size()));
            code.insert(code.end(), text.begin(), text.end());
        }
    }
    code.resize(largest, 0x00);  // NOPs to the top
    code.back() = 0xC9;          // RET
    return code;
}

std::vector<std::uint8_t> random_bytes() {
    std::mt19937 random(27);
    std::vector<std::uint8_t> code(largest);
    for (std::uint8_t& byte : code) {
        byte = static_cast<std::uint8_t>(random());
    }
    return code;
}

// RET, then nothing but data: rows of bytes and texts.
std::vector<std::uint8_t> all_data() {
    std::vector<std::uint8_t> code = random_bytes();
    code[0] = 0xC9;
    for (std::size_t i = 1; i + 8 < code.size(); i += 40) {
        for (std::size_t k = 0; k < 8; ++k) {
            code[i + k] = static_cast<std::uint8_t>('A' + k);
        }
    }
    return code;
}

void list(benchmark::State& state, const std::vector<std::uint8_t>& code) {
    std::string image = image_of(code);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::FILE* input = fmemopen(image.data(), image.size(), "rb");
        std::uint64_t fault = 0;
        const ListStatus status = list_image(input, sink, fault);
        std::fclose(input);
        if (status != ListStatus::ok) {
            state.SkipWithError("not listed");
            break;
        }
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * code.size()));
}

void BM_MachineCodeDense(benchmark::State& state) {
    list(state, dense_code());
}
BENCHMARK(BM_MachineCodeDense)->Unit(benchmark::kMillisecond);

void BM_MachineCodeRandom(benchmark::State& state) {
    list(state, random_bytes());
}
BENCHMARK(BM_MachineCodeRandom)->Unit(benchmark::kMillisecond);

void BM_MachineCodeData(benchmark::State& state) {
    list(state, all_data());
}
BENCHMARK(BM_MachineCodeData)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace kelm

BENCHMARK_MAIN();
