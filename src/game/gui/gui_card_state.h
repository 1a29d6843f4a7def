#pragma once
// What the runtime keeps of the memory card and the agent's looks the
// front-end screens show and edit.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_host_records.h"

namespace tovik::gui {

struct GuiCardState {
    // The memory card as the host read it at its last refresh_card_status
    // (the host fills these), who holds the card, and the card the agent
    // belongs to.
    static constexpr std::uint32_t kCardOwnerSaveFlow = 0x441C10;
    static constexpr std::uint32_t kCardOwnerFormatUpdate = 0x293650;
    std::uint8_t card_present = 1;
    std::uint8_t card_formatted = 0;
    std::uint8_t card_has_save_directory = 0;
    std::int32_t card_free_kb = 0;
    std::int32_t card_id = 0;
    std::vector<std::string> card_entries;
    std::uint8_t card_expected = 0;  // an automatic save reports a missing card
    std::uint32_t card_owner = 0;    // 0 free, or one of the two owners above
    std::int32_t agent_card_id = 0;
    // The title screen's card check ran; the agent creator's data is in.
    std::uint8_t title_card_checked = 0;
    // The appearance the front-end screens show (0055d510) and the flag
    // byte that goes with it (00493a60); a load copies the agent's in.
    AppearanceBlock shown_appearance{};
    std::uint8_t shown_appearance_flag = 0;
    // The agent editing screens' two working looks (the create screen's male
    // and female defaults, or the look the modify screen edits) and which
    // one is chosen: -1 until a screen chose, read as 0. The editors'
    // selections stay here between visits, so a reopened screen shows the
    // options last chosen: the modify editor's 16 category entries (kind,
    // pair, 16-bit option each) and the create editor's six 16-byte records.
    std::array<AppearanceBlock, 2> working_appearance{};
    std::int8_t working_slot = -1;
    std::array<std::uint8_t, 64> modify_selection{};
    std::array<std::uint8_t, 96> create_selection{};
    // Set once the agent flows should end in the command center; clear, they
    // end in the online-offline choice.
    std::uint8_t command_center_flag = 0;
    // The chosen working slot, -1 stored back as 0 first.
    AppearanceBlock& selected_working_appearance() {
        if (working_slot < 0 || working_slot > 1) working_slot = 0;
        return working_appearance[static_cast<std::size_t>(working_slot)];
    }
};

}  // namespace tovik::gui
