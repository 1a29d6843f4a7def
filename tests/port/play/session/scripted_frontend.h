#pragma once
// A front end for the play session's tests: it hands off the levels of its
// script one after another (a run or resume without a level left ends the
// run) and records what the session asked of it.

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "play_frontend.h"

namespace scripted_frontend {

struct Call {
    std::string what;  // "run", "resume <state> <block> <keep>", "tick", "release"
    bool operator==(const Call&) const = default;
};

class ScriptedFrontend final : public tovik::play::PlayFrontend {
public:
    struct Step {
        std::optional<std::string> level;  // none: the front end ends
        bool network_level = false;
        std::uint64_t frames = 100;
        std::size_t captures = 0;
    };

    std::deque<Step> steps;
    std::vector<std::string> calls;
    tovik::PortSettings settings;
    std::string source = "local/fe_settings.txt";
    bool vsync_value = true;
    bool opened_network = false;
    std::vector<std::string> lobby_messages;
    // The core a network level's hand-off gives (the test keeps it).
    tovik::lan::LanNetCore* core = nullptr;

    tovik::FrontendResult run() override {
        calls.push_back("run");
        return next();
    }
    tovik::FrontendResult resume_after_level(std::uint8_t state, std::uint32_t block,
                                             bool keep) override {
        calls.push_back("resume " + std::to_string(state) + " " + std::to_string(block) + " " +
                        (keep ? "keep" : "drop"));
        return next();
    }
    tovik::PortSettings current_settings() override { return settings; }
    std::string settings_source() override { return source; }
    bool vsync() override { return vsync_value; }
    bool network_level() override { return current_network_; }
    tovik::lan::LanNetCore* network_core() override { return current_network_ ? core : nullptr; }
    bool opened_network_session() override { return opened_network; }
    void tick_lobby_in_play(std::span<const std::uint8_t>, bool completed) override {
        calls.push_back(completed ? "tick completed" : "tick");
    }
    std::vector<std::string> release_network_game() override {
        calls.push_back("release");
        return lobby_messages;
    }

private:
    tovik::FrontendResult next() {
        tovik::FrontendResult result;
        current_network_ = false;
        if (steps.empty()) return result;
        const Step step = steps.front();
        steps.pop_front();
        result.level = step.level;
        result.frames = step.frames;
        result.captures.assign(step.captures, "capture.bmp");
        current_network_ = step.network_level;
        return result;
    }
    bool current_network_ = false;
};

// The session owns the front end it makes; this one hands every call to a
// front end the test keeps, so the test reads its record afterwards.
class ForwardingFrontend final : public tovik::play::PlayFrontend {
public:
    explicit ForwardingFrontend(tovik::play::PlayFrontend& to) : to_(to) {}
    tovik::FrontendResult run() override { return to_.run(); }
    tovik::FrontendResult resume_after_level(std::uint8_t state, std::uint32_t block,
                                             bool keep) override {
        return to_.resume_after_level(state, block, keep);
    }
    tovik::PortSettings current_settings() override { return to_.current_settings(); }
    std::string settings_source() override { return to_.settings_source(); }
    bool vsync() override { return to_.vsync(); }
    bool network_level() override { return to_.network_level(); }
    tovik::lan::LanNetCore* network_core() override { return to_.network_core(); }
    bool opened_network_session() override { return to_.opened_network_session(); }
    void tick_lobby_in_play(std::span<const std::uint8_t> preview, bool completed) override {
        to_.tick_lobby_in_play(preview, completed);
    }
    std::vector<std::string> release_network_game() override { return to_.release_network_game(); }

private:
    tovik::play::PlayFrontend& to_;
};

}  // namespace scripted_frontend
