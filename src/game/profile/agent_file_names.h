#pragma once
// The card entry names of agent saves. An entry name spells the agent's name
// two bytes a character (a digit 0-4, then a byte 0x40-0x7D) followed by the
// load slot as one decimal digit; only characters the game's name table
// holds can be spelled. Older saves were named "<agent>.agt<anything>": the
// slot list gives them a free slot and the current naming.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// An agent save file name decoded from a card entry name.
struct AgentFileName {
    std::string name;  // at most 15 bytes
    std::int32_t slot = 0;
};

// One of the eight slot buttons of a load or save screen.
struct AgentSlotEntry {
    bool exists = false;      // a widget of that name exists
    bool is_button = false;   // it is a button widget
    std::uint16_t flags = 0;  // its flags; bit 0x0004 is set or cleared here
};

struct AgentSlotInput {
    std::array<AgentSlotEntry, 8> slots{};
    bool empty_selectable = false;  // the save screen: empty slots may be chosen
    std::int32_t focused = -2;      // the focused slot; -1 the screen itself, -2 elsewhere
};

struct AgentRecodedEntry {
    std::string old_name;
    std::string new_name;
};

struct AgentSlotList {
    std::array<std::int32_t, 8> state{};  // 0 not a slot button, 1 an agent, 2 empty
    std::array<std::string, 8> names;
    std::vector<AgentRecodedEntry> recoded;
    bool recoded_any = false;     // an older-form entry found a free slot
    bool focus_on_empty = false;  // the focus must move
};

inline constexpr std::uint16_t kAgentSlotSelectable = 0x0004;

// The agent name and slot an entry name spells; nothing for a name that is
// not an agent save of at most `max_characters` - 1 characters, or when the
// code is off (`enabled` false or `range` 0). A NUL inside the name raises
// "Agent file name decode: a NUL inside the name".
std::optional<AgentFileName> decode_agent_file_name(std::string_view name,
                                                    std::uint32_t max_characters, bool enabled,
                                                    std::uint32_t range);

// The entry name of an agent name in a slot; nothing when a character cannot
// be spelled, the name is empty or longer than 15 characters, or the slot is
// not one decimal digit.
std::optional<std::string> encode_agent_file_name(std::string_view agent_name, std::int32_t slot,
                                                  bool enabled, std::uint32_t range);

// Which entry fills which of the eight slots. Older-form entries take the
// first free slots and are renamed through `rename` (old name, new name);
// the flags of the slot buttons are updated in `input`.
AgentSlotList build_agent_slot_list(
    std::span<const std::string> names, AgentSlotInput& input, bool enabled, std::uint32_t range,
    const std::function<void(std::string_view old_name, std::string_view new_name)>& rename);

}  // namespace tovik
