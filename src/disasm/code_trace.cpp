/*
 * Marks code bytes from a worklist of offsets: each one taken is decoded onward in a straight
 * line, while targets found on the way wait their turn.
 */
#include "disasm/code_trace.h"

#include "disasm/z80_decoder.h"

namespace kelm {

CodeMap trace_code(const std::uint8_t* data, std::size_t size, std::uint16_t start) {
    CodeMap map;
    map.start = start;
    map.marks.assign(size, 0);
    if (size == 0) {
        return map;
    }
    map.marks[0] |= jump_target;  // the start is labelled as a target is
    std::vector<std::size_t> pending = {0};
    // Leaves out jump_target, which byte 0 already carries: counting it would end the trace before
    // the first instruction.
    constexpr std::uint8_t reached = instruction_start | instruction_inside;
    while (!pending.empty()) {
        std::size_t pos = pending.back();
        pending.pop_back();
        // An offset can be pending twice or be reached by another path while it waits; this test
        // then drops it.
        while (pos < size && (map.marks[pos] & reached) == 0) {
            const Instruction instruction =
                decode_instruction(data + pos, size - pos, static_cast<std::uint16_t>(start + pos));
            bool overlaps = false;
            for (std::size_t k = 1; k < instruction.length; ++k) {
                overlaps = overlaps || (map.marks[pos + k] & reached) != 0;
            }
            if (overlaps) {
                break;
            }
            // Marked before the target is looked at, so an instruction that jumps to itself is not
            // queued again.
            map.marks[pos] |= instruction_start;
            for (std::size_t k = 1; k < instruction.length; ++k) {
                map.marks[pos + k] |= instruction_inside;
            }
            if (instruction.has_target && in_image(map, instruction.target)) {
                const std::size_t at = instruction.target - start;
                // Set even where the target falls inside an instruction already reached, so this
                // bit can stand beside instruction_inside.
                map.marks[at] |= jump_target;
                if ((map.marks[at] & reached) == 0) {
                    pending.push_back(at);
                }
            }
            if (instruction.flow == Flow::jump || instruction.flow == Flow::end) {
                break;
            }
            pos += instruction.length;
        }
    }
    return map;
}

}  // namespace kelm
