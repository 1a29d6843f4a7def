/*
 * Translates agent names and slots to card entry names and back, and uses both directions to
 * decide what eight slot buttons show. A name that merely does not fit the scheme yields nothing,
 * while a NUL inside an entry name or a decoded slot past 7 throws. The slot list is built in
 * passes that must keep their order: names are checked, coded names claim their slots, older-form
 * names take what is left and are renamed, and only then are the buttons set. The passes share one
 * local array of entry names, so nothing carries over between calls.
 */
#include "agent_file_names.h"

#include <stdexcept>

namespace tovik {

namespace {

constexpr std::uint32_t kSlotListMaximum = 16;
// The longest accepted name is 31 bytes, exactly what a 15-character agent name takes once coded:
// 15 * 2 + 1.
constexpr std::size_t kCardNameLimit = 0x20;
constexpr std::uint32_t kCodeBase = 62;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The character a code pair stands for, when it is one.
std::optional<unsigned char> decode_pair(char high, char low, std::uint32_t range) {
    const auto d = static_cast<unsigned char>(high);
    const auto c = static_cast<unsigned char>(low);
    if (d < '0' || d > '4' || c < 0x40 || c > 0x7D) return std::nullopt;
    // The second byte carries a remainder of 0 to 61 and the digit carries the quotient. For '1'
    // and 'C' this is 3 + 1 * 62 = 65, and adding 32 gives 97, the letter 'a'.
    const std::uint32_t g = (c - 0x40u) + (d - 0x30u) * kCodeBase;
    // A range wider than the byte's characters would wrap them around.
    if (g >= range || g + 32 > 0xFF) return std::nullopt;
    return static_cast<unsigned char>(g + 32);
}

// Compares the bytes from the first dot with ".agt" without case, as the
// console's case-blind compare does: each byte it reaches is folded.
bool older_form_suffix(std::string_view suffix) {
    static constexpr char kSuffix[] = ".agt";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i >= suffix.size()) return false;
        const auto b = static_cast<unsigned char>(suffix[i]);
        if (b >= 0x80)
            throw std::runtime_error("Agent card: a name byte >= 0x80 reaches the case fold");
        const unsigned char folded = b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
        if (folded != static_cast<unsigned char>(kSuffix[i])) return false;
    }
    // At least one byte must follow the suffix, so "X.agt1" is an older save and "X.agt" is not.
    return suffix.size() > 4;
}

}  // namespace

std::optional<AgentFileName> decode_agent_file_name(std::string_view name,
                                                    std::uint32_t max_characters, bool enabled,
                                                    std::uint32_t range) {
    if (name.find('\0') != std::string_view::npos)
        throw std::runtime_error("Agent file name decode: a NUL inside the name");
    if (!enabled || range == 0 || max_characters == 0) return std::nullopt;
    const std::size_t length = name.size();
    // Pairs plus one slot digit make an odd length of 3 or more: "0a5" is the name "A" in slot 5.
    if (length < 2 || length % 2 == 0) return std::nullopt;
    const std::size_t count = (length - 1) / 2;
    if (count >= max_characters) return std::nullopt;
    AgentFileName decoded;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<unsigned char> c = decode_pair(name[2 * i], name[2 * i + 1], range);
        if (!c) return std::nullopt;
        decoded.name.push_back(static_cast<char>(*c));
    }
    const char last = name[length - 1];
    if (!is_digit(last)) return std::nullopt;
    decoded.slot = last - '0';
    return decoded;
}

std::optional<std::string> encode_agent_file_name(std::string_view agent_name, std::int32_t slot,
                                                  bool enabled, std::uint32_t range) {
    if (!enabled || range == 0 || agent_name.empty() || agent_name.size() > 15) return std::nullopt;
    if (slot < 0 || slot > 9) return std::nullopt;
    std::string out;
    for (char ch : agent_name) {
        const auto c = static_cast<unsigned char>(ch);
        // Testing for c below 32 first keeps the unsigned subtraction from wrapping.
        if (c < 32 || c - 32u >= range) return std::nullopt;
        out.push_back(static_cast<char>(0x30 + (c - 32) / kCodeBase));
        out.push_back(static_cast<char>(0x40 + (c - 32) % kCodeBase));
    }
    out.push_back(static_cast<char>('0' + slot));
    return out;
}

AgentSlotList build_agent_slot_list(
    std::span<const std::string> names, AgentSlotInput& input, bool enabled, std::uint32_t range,
    const std::function<void(std::string_view, std::string_view)>& rename) {
    for (const std::string& name : names) {
        if (name.size() >= kCardNameLimit)
            throw std::runtime_error("Agent slot list: a card name of 0x20 bytes or more");
        if (name.find('\0') != std::string::npos)
            throw std::runtime_error("Agent slot list: a NUL inside a card name");
    }

    // The entry name each slot shows, when one fills it.
    std::array<std::optional<std::string>, 8> slot_of;
    // Coded names go first so that older saves see which slots are taken. When two names decode to
    // the same slot, the later one replaces the earlier.
    for (const std::string& name : names) {
        if (name.empty() || name.find('.') != std::string::npos || !is_digit(name.front()))
            continue;
        const std::optional<AgentFileName> decoded =
            decode_agent_file_name(name, kSlotListMaximum, enabled, range);
        if (!decoded) continue;
        // The decoder accepts the digits 8 and 9, but slot_of has only eight entries.
        if (decoded->slot > 7)
            throw std::runtime_error(
                "Agent slot list: a decoded slot past the 8-entry vector (heap overrun)");
        slot_of[static_cast<std::size_t>(decoded->slot)] = name;
    }

    AgentSlotList list;
    for (const std::string& name : names) {
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos) continue;
        if (!older_form_suffix(std::string_view(name).substr(dot))) continue;
        std::size_t free_slot = 0;
        while (free_slot < slot_of.size() && slot_of[free_slot]) ++free_slot;
        if (free_slot == slot_of.size()) continue;
        // Set before coding is tried, so it is true even when the name cannot be coded, such as
        // one over 15 characters. The slot then stays free for the next older save.
        list.recoded_any = true;
        const std::optional<std::string> coded =
            encode_agent_file_name(std::string_view(name).substr(0, dot),
                                   static_cast<std::int32_t>(free_slot), enabled, range);
        if (!coded) continue;
        if (rename) rename(name, *coded);
        list.recoded.push_back({name, *coded});
        // Each renamed slot shows its own agent.
        slot_of[free_slot] = *coded;
    }

    bool focus_empty = false;
    bool any_agent = false;
    for (std::size_t j = 0; j < 8; ++j) {
        AgentSlotEntry& slot = input.slots[j];
        if (!slot.exists || !slot.is_button) continue;
        if (slot_of[j]) {
            // slot_of holds entry names, so the agent's name has to be decoded again for the list.
            const std::optional<AgentFileName> decoded =
                decode_agent_file_name(*slot_of[j], kSlotListMaximum, enabled, range);
            if (decoded) {
                list.state[j] = 1;
                list.names[j] = decoded->name;
                slot.flags |= kAgentSlotSelectable;
                any_agent = true;
                continue;
            }
        }
        list.state[j] = 2;
        // Focus on an empty slot matters only where empty slots cannot be chosen.
        if (!input.empty_selectable && input.focused == static_cast<std::int32_t>(j))
            focus_empty = true;
        if (input.empty_selectable)
            slot.flags |= kAgentSlotSelectable;
        else
            slot.flags &= static_cast<std::uint16_t>(~kAgentSlotSelectable);
    }
    // With focus on -1, one filled slot button is enough to ask for a move.
    list.focus_on_empty = focus_empty || (any_agent && input.focused == -1);
    return list;
}

}  // namespace tovik
