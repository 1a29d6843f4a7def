#pragma once
// The card-save state machine every save of the front end goes through:
// saving a new agent into a chosen slot, saving the current agent, the
// automatic save, the rename and the options file "QKV.CFG". It never waits
// for the player: each step does its work or opens a popup and returns, and
// the popup's answer comes back through `reply_step`. What it needs of the
// card, the strings, the popups and the agent it asks of its `SaveFlowHost`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_host_records.h"

namespace tovik {

using gui::SaveFlowState;

// The card record the flow borrows from its owner for one run.
struct SaveCardRecord {
    std::uint8_t card_seen = 0;      // a card was present while the agent played
    std::int32_t card_identity = 0;  // the card the agent belongs to; -1 none
    std::uint8_t busy = 0;           // a save is under way
};

// The twenty operations the flow uses, in this order.
struct SaveFlowHost {
    std::function<void()> refresh_card;
    std::function<SaveCardStatus()> card_status;
    std::function<std::uint32_t()> create_save_folder;
    std::function<std::uint32_t()> format_card;
    std::function<std::vector<std::string>()> card_files;
    std::function<void(const std::string& entry)> remove_file;
    std::function<std::int32_t(std::uint32_t bytes)> needed_kb;
    std::function<std::uint32_t(const std::string& entry)> find_file;
    std::function<std::string(const std::string& key)> flow_text;
    std::function<std::int32_t(std::int32_t kind, const std::optional<std::string>& title,
                               const std::optional<std::string>& text, std::int32_t reply)>
        open_popup;
    std::function<void(std::int32_t id)> close_popup;
    std::function<void(std::int32_t result)> finish;
    std::function<std::int32_t(std::uint32_t zero, std::uint32_t message, std::int32_t kind,
                               std::uint32_t value)>
        other_message;
    std::function<std::string()> agent_name;
    std::function<std::int32_t()> agent_slot;
    std::function<void(const std::string& name)> rename_agent;
    std::function<std::uint32_t()> save_agent;
    std::function<std::uint32_t(std::int32_t slot, std::uint32_t no_card)> create_agent;
    std::function<std::uint32_t()> write_options;
    std::function<std::optional<AgentFileName>(const std::string& entry)> decode_file_name;
};

class SaveAgentFlow {
public:
    // Every operation of `services` must be filled: an empty one stops here,
    // named, before the flow has touched the card.
    SaveAgentFlow(const SaveFlowState& saved, SaveFlowHost& services, SaveCardRecord& record);

    SaveFlowState state;
    SaveFlowHost& host;
    SaveCardRecord& card;

    // The entry of modes 0-2 and 4 and of every retry.
    void start_step();
    void card_check_step();
    // True when the card has room for the write.
    bool free_space_step();
    void overwrite_step();
    // Removes a file of another agent in the slot and writes.
    void write_step();
    // The answer to one of the flow's popups (messages 26 and 27), or any
    // other message the save's screen hands on; 1 when handled.
    std::int32_t reply_step(std::uint32_t zero, std::uint32_t message, std::int32_t reply,
                            std::int32_t value);
    // The entry of mode 3: keeps the old name, renames and starts.
    void rename_step(const std::string& new_name);

    void show_card_message(std::int32_t kind, const std::string& title_key,
                           const std::string& text_key, std::int32_t reply);
    // Whether the card holds a save of the slot that belongs to another agent
    // than `skip`; its entry name goes to `found`.
    bool card_file_name(std::int32_t slot, const std::optional<std::string>& skip,
                        std::string* found);

private:
    void check_mode() const;
    void close();
    void cancel();
    void notice_once();
    void create_folder_then_overwrite(bool close_before_error);
};

}  // namespace tovik
