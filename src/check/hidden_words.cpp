#include "check/hidden_words.h"

namespace kelm {

namespace {

// Every byte's entry, looked up at each token of a listing; none for a
// byte that is no hidden token.
constexpr std::uint8_t none = 0xFF;
static_assert(hidden_words.size() < none);
constexpr std::array<std::uint8_t, 256> entry_of = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = none;
    }
    for (std::size_t i = 0; i < hidden_words.size(); ++i) {
        table[hidden_words[i].token] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

}  // namespace

const HiddenWord* hidden_word(std::uint8_t token) {
    const std::uint8_t entry = entry_of[token];
    return entry == none ? nullptr : &hidden_words[entry];
}

}  // namespace kelm
