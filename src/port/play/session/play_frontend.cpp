/*
 * Connects the play session to the front end's application through the PlayFrontend interface. The
 * adapter owns one application for its whole life, so what the application holds carries over from
 * a hand-off to the resume after the level. The free functions make the adapter through a factory
 * and wrap a borrowed front end in callbacks for a level's frames.
 */
#include "play_frontend.h"

#include <stdexcept>

#include "frontend_session.h"

namespace tovik::play {
namespace {

// The front end's application as the play session drives it. A hand-off is
// a network level when the front end built the level's LAN core for it; the
// run's end releases that core before the session whose transport it uses.
class FrontendAppPlayFrontend final : public PlayFrontend {
public:
    FrontendAppPlayFrontend(DiscImage& disc, const FrontendOptions& options) : app_(disc, options) {}

    FrontendResult run() override { return app_.run(); }
    FrontendResult resume_after_level(std::uint8_t level_end_state, std::uint32_t teardown_block,
                                      bool keep_network_transport) override {
        // The block number is the state the front end was left in, one byte.
        return app_.resume_after_level(level_end_state, static_cast<std::uint8_t>(teardown_block),
                                       keep_network_transport);
    }
    PortSettings current_settings() override { return app_.current_port_settings(); }
    std::string settings_source() override { return app_.settings_source(); }
    bool vsync() override { return app_.vsync(); }
    // The presence of the core is the whole test, so with this adapter a network level always has
    // a non-null network_core().
    bool network_level() override { return app_.network_core() != nullptr; }
    bool opened_network_session() override { return app_.opened_network_session(); }
    void tick_lobby_in_play(std::span<const std::uint8_t> preview, bool completed) override {
        app_.leave_network_game_session(preview, completed);
    }
    // The release prints its own lines.
    std::vector<std::string> release_network_game() override {
        // The empty list keeps the caller, which prints each returned message, from adding lines
        // of its own.
        app_.release_network_level();
        return {};
    }
    lan::LanNetCore* network_core() override { return app_.network_core(); }
    void lobby_destroy_in_level(std::int32_t value) override { app_.lobby_destroy_in_level(value); }
    std::vector<std::string> send_lobby_reports() override { return app_.send_lobby_reports(); }
    std::optional<std::string> player_platform_badge(const std::string& name) override {
        return app_.player_platform_badge(name);
    }
    // This pointer, like those to the agent record and the session below, leads into app_ and must
    // not be used after the adapter is destroyed.
    const std::map<std::int32_t, Texture>* decoded_pictures() override { return &app_.decoded_pictures(); }
    std::optional<snd743::VolumeState> level_sound_state() override { return app_.level_sound_state(); }
    void adopt_level_sound_state(const snd743::VolumeState& state) override {
        app_.adopt_level_sound_state(state);
    }
    const AgentData* agent_record() override { return &app_.session().agent().data; }
    FrontendSession* session() override { return &app_.session(); }

private:
    FrontendApp app_;
};

}  // namespace

std::unique_ptr<PlayFrontend> make_play_frontend(const FrontendFactory& factory, DiscImage& disc,
                                                 const FrontendOptions& options) {
    // An empty std::function would throw bad_function_call when called; the test gives an error
    // that names the missing part instead.
    if (!factory) {
        throw std::runtime_error(
            "The front end (tovik::FrontendApp) is not built into this version yet.");
    }
    return factory(disc, options);
}

netbind::FrontendLevelLobby frontend_level_lobby(PlayFrontend* frontend, HudObject* hud) {
    netbind::FrontendLevelLobby lobby;
    // Without a front end the HUD is not set either, so the caller gets a default lobby.
    if (frontend == nullptr) return lobby;
    // The callbacks capture the raw pointer, so the front end must outlive the returned lobby.
    lobby.send_reports = [frontend] { return frontend->send_lobby_reports(); };
    lobby.lobby_destroy = [frontend](std::int32_t value) { frontend->lobby_destroy_in_level(value); };
    lobby.hud = hud;
    return lobby;
}

PlatformBadge frontend_platform_badge(PlayFrontend* frontend) {
    if (frontend == nullptr) return {};
    // Borrows the front end in the same way: the badge function must not be called after it is
    // gone.
    return [frontend](const std::string& name) { return frontend->player_platform_badge(name); };
}

std::unique_ptr<PlayFrontend> make_frontend_app(DiscImage& disc, const FrontendOptions& options) {
    return std::make_unique<FrontendAppPlayFrontend>(disc, options);
}

}  // namespace tovik::play
