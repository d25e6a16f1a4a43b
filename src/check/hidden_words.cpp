#include "check/hidden_words.h"

namespace kelm {

namespace {

// Every byte's entry, looked up at each token of a listing.
constexpr std::array<std::int8_t, 256> entry_of = [] {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (std::size_t i = 0; i < hidden_words.size(); ++i) {
        table[hidden_words[i].token] = static_cast<std::int8_t>(i);
    }
    return table;
}();

}  // namespace

const HiddenWord* hidden_word(std::uint8_t token) {
    const int entry = entry_of[token];
    return entry < 0 ? nullptr : &hidden_words[static_cast<std::size_t>(entry)];
}

}  // namespace kelm
