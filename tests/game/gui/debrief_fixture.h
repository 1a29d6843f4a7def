/*
 * Answers the GUI host's callbacks from in-memory maps keyed by agent handle. A test fills
 * DebriefAgents and calls install on its RecordingGuiHost, and the host's callers then read
 * through the lambdas. These look the maps up at call time, so edits made after install show at
 * the next call. queued_voices turns a screen's voice queue into strings to compare.
 */
#pragma once
// Agents for the debrief screens' tests: a host whose agent records,
// statistics, rank rows, rating rows and bonus tables the test scripts per
// agent handle, with the ZIRI archive present and bitmaps that load.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::test {

struct ScriptedAgent {
    // Keys left out of bytes, words and statistics read as 0, so a test sets just the values it
    // needs.
    std::map<std::int32_t, std::uint8_t> bytes;
    std::map<std::int32_t, std::int32_t> words;
    std::map<std::int32_t, std::int32_t> statistics;
    gui::RankRow rank;
    std::vector<gui::RatingRow> ratings;
    std::map<std::int32_t, std::vector<std::int32_t>> bonus_rows;  // three words a row
};

struct DebriefAgents {
    std::map<std::uint32_t, ScriptedAgent> agents;
    bool network = false;
    std::uint32_t current = 4096;

    ScriptedAgent& agent(std::uint32_t handle) { return agents[handle]; }

    // The lambdas hold this, so the object must outlive their use and stay at the same address.
    void install(RecordingGuiHost& host) {
        host.on_current_agent = [this] { return current; };
        // Client 2 maps to handle 258. A handle counts as present once it is in the map, and the
        // agents[...] lookups below insert an empty agent for an unknown handle, so reading a
        // client's statistic makes it present from then on.
        host.on_network_debrief_agent = [this](std::int32_t client) {
            const std::uint32_t handle = 256u + static_cast<std::uint32_t>(client);
            return agents.count(handle) ? handle : 0xFFFFFFFFu;
        };
        host.on_network_debrief_statistic = [this](std::int32_t client, std::int32_t n) {
            return value(agents[256u + static_cast<std::uint32_t>(client)].statistics, n);
        };
        // The first argument is ignored: the statistics are those of whichever agent is current at
        // the call.
        host.on_agent_statistic = [this](std::int32_t, std::int32_t n) {
            return value(agents[current].statistics, n);
        };
        host.on_profile_byte = [this](std::uint32_t a, std::int32_t offset) {
            const auto& bytes = agents[a].bytes;
            const auto found = bytes.find(offset);
            return found == bytes.end() ? std::uint8_t{0} : found->second;
        };
        host.on_profile_word = [this](std::uint32_t a, std::int32_t offset) {
            return value(agents[a].words, offset);
        };
        host.on_agent_rank_row = [this](std::uint32_t a) { return agents[a].rank; };
        host.on_agent_rating_rows = [this](std::uint32_t a) { return agents[a].ratings; };
        // A row the test did not script comes back as an empty vector.
        host.on_profile_bonus_vector = [this](std::uint32_t a, std::int32_t row) {
            return agents[a].bonus_rows[row];
        };
        host.on_Loc_GetTextById = [](std::int32_t id) { return "T" + std::to_string(id); };
        host.on_ziri_archive_present = [] { return true; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
            return gui::GuiHost::BitmapTexture{7, 64, 64};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        host.on_radio_log_sound = [](std::int32_t, std::int32_t, const std::string&, std::int32_t) {
        };
        host.on_is_quip_playing = [](const std::string&) { return false; };
    }

    static std::int32_t value(const std::map<std::int32_t, std::int32_t>& values,
                              std::int32_t key) {
        const auto found = values.find(key);
        return found == values.end() ? 0 : found->second;
    }
};

// The queued voices of a debrief screen as "name/delay", silent ones with "!".
inline std::vector<std::string> queued_voices(const gui::Widget& screen) {
    // The screen must have its end_game data set; the strings keep the queue's order.
    std::vector<std::string> out;
    for (const gui::DebriefVoice& voice : screen.data.end_game->voices)
        out.push_back((voice.silent ? "!" : "") + voice.name + "/" + std::to_string(voice.delay));
    return out;
}

}  // namespace tovik::test
