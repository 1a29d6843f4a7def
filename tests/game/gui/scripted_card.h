#pragma once
// A memory card for tests of the card-save flow and the screens that read
// the card: the recording host's card operations answer from it, its
// refresh copies it into the runtime's card snapshot, and what the flow did
// to it is logged in order.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::test {

struct ScriptedCard {
    bool present = true;
    bool formatted = true;
    bool has_save_directory = true;
    std::int32_t free_kb = 1000;
    std::int32_t id = 7;
    std::vector<std::string> entries;
    // What the card's operations answer.
    bool make_directory_works = true;
    bool format_works = true;
    bool writes_work = true;
    // "mkdir", "format", "remove <entry>", "rename <old> <new>", "save",
    // "create <slot> <no card>", "options", "find <entry>", and the popups:
    // "popup <kind> <title>/<message> <value>", "close <id>".
    std::vector<std::string> events;
    // The card owner each nested frame of a card wait saw.
    std::vector<std::uint32_t> wait_owners;

    // The KB a file of that many bytes needs: its KB, with one more for a
    // directory entry and the save folder's own 46 when there is no folder.
    std::int32_t needed_kb(std::int32_t bytes) const {
        if (bytes <= 0) return 0;
        return (bytes + 1023) / 1024 + (has_save_directory ? 1 : 47);
    }

    void refresh(gui::GuiRuntime& runtime) const {
        runtime.card_present = present;
        runtime.card_formatted = formatted;
        runtime.card_has_save_directory = has_save_directory;
        runtime.card_free_kb = free_kb;
        runtime.card_id = id;
        runtime.card_entries = entries;
    }

    // Serves the host's card operations and popups (the popups go to the
    // host while the runtime does not serve its own screens).
    void attach(RecordingGuiHost& host, gui::GuiRuntime& runtime) {
        host.on_refresh_card_status = [this, &runtime] { refresh(runtime); };
        host.on_card_state = [this](std::int32_t bytes) { return needed_kb(bytes); };
        host.on_card_create_directory = [this, &runtime] {
            events.push_back("mkdir");
            if (!make_directory_works) return 0;
            has_save_directory = true;
            refresh(runtime);
            return 1;
        };
        host.on_card_format = [this, &runtime] {
            events.push_back("format");
            if (!format_works) return 0;
            formatted = true;
            refresh(runtime);
            return 1;
        };
        host.on_card_remove_entry = [this, &runtime](const std::string& entry) {
            events.push_back("remove " + entry);
            entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
            refresh(runtime);
        };
        host.on_card_rename_entry = [this, &runtime](const std::string& old_name,
                                                     const std::string& new_name) {
            events.push_back("rename " + old_name + " " + new_name);
            std::replace(entries.begin(), entries.end(), old_name, new_name);
            refresh(runtime);
        };
        host.on_card_find_entry = [this](const std::string& entry) {
            events.push_back("find " + entry);
            return std::find(entries.begin(), entries.end(), entry) != entries.end();
        };
        host.on_save_agent_profile = [this](std::uint32_t) {
            events.push_back("save");
            return writes_work ? 1 : 0;
        };
        host.on_agent_create = [this](std::int32_t, std::int32_t slot, std::uint32_t no_card) {
            events.push_back("create " + std::to_string(slot) + " " + std::to_string(no_card));
            return writes_work ? 1u : 0u;
        };
        host.on_options_file = [this](gui::OptionsRecord&) {
            events.push_back("options");
            return writes_work ? 1 : 0;
        };
        host.on_card_wait_poll = [this, &runtime] { wait_owners.push_back(runtime.card_owner); };
        host.on_host_popup_open = [this](std::int32_t kind, const std::optional<std::string>& title,
                                         const std::optional<std::string>& message, gui::Widget*,
                                         std::int32_t value) {
            events.push_back("popup " + std::to_string(kind) + " " + title.value_or("-") + "/" +
                             message.value_or("-") + " " + std::to_string(value));
            return next_popup++;
        };
        host.on_host_popup_close = [this](std::int32_t popup) {
            events.push_back("close " + std::to_string(popup));
        };
    }

    std::int32_t next_popup = 0;
};

// The card texts, each its own key, with "MC_NOSPACE" carrying the number
// the flow puts in.
inline void add_card_strings(RecordingGuiHost& host) {
    for (const char* key :
         {"MC_ALERT", "MC_ERROR", "MC_ASKFORMAT", "MC_NOREMOVE", "MC_FORMATTING", "MC_OVERWRITE",
          "MC_BADMAKEDIR", "MC_BADFORMAT", "MC_BADSAVE", "MC_BADAUTOSAVE", "MC_NOCARDCONT",
          "MC_AUTONOCARD", "MC_WRONGCARD", "MC_CARDCHANGE", "MC_CANCELSAVE", "MC_OPTNOCARD"})
        host.strings[key] = key;
    host.strings["MC_NOSPACE"] = "Needs 1000 KB of 1000";
}

}  // namespace tovik::test
