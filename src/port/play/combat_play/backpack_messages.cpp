#include "backpack_messages.h"

#include <string>

#include "combat_play_impl.h"

namespace tovik {

std::uint32_t backpack_holder_word(std::uint8_t owner) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(owner)));
}

void check_backpack_message(std::uint8_t type, const std::vector<std::uint8_t>& contents) {
    if (contents.empty())
        combat_play_fail("00281680: a cNetBackpackMsg type " + std::to_string(type) +
                         " without its packed contents");
    // The console reads and stores first and refuses the extra bytes after;
    // checking the consumed length first keeps a refused message from storing.
    if (check_backpack_contents(contents.data(), contents.size()) < contents.size())
        combat_play_fail("00281680: trailing bytes after the packed backpack contents");
}

void receive_backpack_message(WeaponBackpackOps& ops, std::uint8_t type,
                              const std::vector<std::uint8_t>& contents) {
    check_backpack_message(type, contents);
    read_backpack_contents(ops, contents.data(), contents.size());
}

}  // namespace tovik
