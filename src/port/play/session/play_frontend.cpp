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
    bool network_level() override { return app_.network_core() != nullptr; }
    bool opened_network_session() override { return app_.opened_network_session(); }
    void tick_lobby_in_play(std::span<const std::uint8_t> preview, bool completed) override {
        app_.leave_network_game_session(preview, completed);
    }
    // The release prints its own lines.
    std::vector<std::string> release_network_game() override {
        app_.release_network_level();
        return {};
    }
    lan::LanNetCore* network_core() override { return app_.network_core(); }
    const AgentData* agent_record() override { return &app_.session().agent().data; }
    FrontendSession* session() override { return &app_.session(); }

private:
    FrontendApp app_;
};

}  // namespace

std::unique_ptr<PlayFrontend> make_play_frontend(const FrontendFactory& factory, DiscImage& disc,
                                                 const FrontendOptions& options) {
    if (!factory) {
        throw std::runtime_error(
            "The front end (tovik::FrontendApp) is not built into this version yet.");
    }
    return factory(disc, options);
}

std::unique_ptr<PlayFrontend> make_frontend_app(DiscImage& disc, const FrontendOptions& options) {
    return std::make_unique<FrontendAppPlayFrontend>(disc, options);
}

}  // namespace tovik::play
