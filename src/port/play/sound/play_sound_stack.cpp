/*
 * Builds the session's sound objects as members of one heap-allocated struct and joins them by
 * filling the host's callback slots. The constructor's order matters: the owner lookups go in
 * first, the thrown-item layer then wraps two of them, and the step parts are bound last. The
 * callbacks keep addresses inside that struct and references to the caller's worlds, so the struct
 * must stay where it was built.
 */
#include "play_sound_stack.h"

#include <utility>

#include "game_sound_manager.h"
#include "play_sound_requests.h"
#include "sound_owners.h"

namespace tovik::play {

// Members are declared in order of need, since the manager takes the host's address. Destruction
// runs the other way, so the manager goes before the host it points to.
struct PlaySoundStack::Parts {
    SoundTrmHost sound_host;
    GameSoundManager sound_manager;
    SoundOwners sound_owners;
    PlaySoundRequests sound_requests;
    PlaySoundParts sound_parts;

    explicit Parts(const PlaySoundStackInputs& in)
        : sound_host(in.disc, in.sound_settings, in.mixer),
          sound_manager(&sound_host),
          sound_owners(in.sound_owners),
          sound_requests(in.sound_world, in.frame, in.log) {
        // Host and manager point at each other. The manager gets its pointer at construction, so
        // the way back can only be set here.
        sound_host.attach_manager(&sound_manager);
        // The requests hold this same world by reference, so they see the manager from here on.
        in.sound_world.manager = &sound_manager;
        // Must run before the two wraps below. Run after them, it would overwrite the thrown-item
        // layer; left out, the layer would hold an empty function to pass on to.
        sound_owners.install(sound_host);
        // Thrown items answer before the owners they would not be found in.
        sound_host.on_owner_serial =
            projectile_owner_serial(in.throw_world, std::move(sound_host.on_owner_serial));
        // The installed function is moved out as an argument before the slot is assigned, so the
        // new function holds the old one and not itself.
        sound_host.on_owner_view =
            projectile_owner_view(in.throw_world, std::move(sound_host.on_owner_view));
        sound_host.on_multiplayer_sound_route = [this](const GameSoundMessage& message) {
            return sound_requests.on_multiplayer_sound_route(message);
        };
        sound_host.on_multiplayer_music_route =
            [this](std::uint32_t player, std::array<char, 16> name, std::uint8_t stop) {
                return sound_requests.on_multiplayer_music_route(player, name, stop);
            };
        // A network game is one with the LAN core, asked at each call; the
        // player's sounds are those of the player's roster object.
        sound_host.on_multiplayer_active = [&world = in.sound_world] {
            return world.lan != nullptr;
        };
        // The capture binds to the world itself, not to the inputs struct, and a player key that
        // changes later is honoured.
        sound_host.on_player_is_local = [&owners = in.sound_owners](std::uint32_t object) {
            return object == owners.player_key;
        };
        sound_parts = bind_play_sound(sound_host, &sound_manager);
    }
};

PlaySoundStack::PlaySoundStack(const PlaySoundStackInputs& inputs) : parts_(std::make_unique<Parts>(inputs)) {}

// Defined here because the unique_ptr needs the complete Parts to delete it, and the header only
// declares that type.
PlaySoundStack::~PlaySoundStack() = default;

SoundTrmHost& PlaySoundStack::sound_host() {
    return parts_->sound_host;
}

GameSoundManager& PlaySoundStack::sound_manager() {
    return parts_->sound_manager;
}

PlaySoundRequests& PlaySoundStack::sound_requests() {
    return parts_->sound_requests;
}

const PlaySoundParts& PlaySoundStack::sound_parts() const {
    return parts_->sound_parts;
}

// Appends without clearing, so one list can gather names from several sources. A filled slot only
// means that a function is set; the serial and view slots hold the thrown-item wrappers, which
// count as filled whatever lies beneath them.
void PlaySoundStack::add_unfilled_slots(std::vector<std::string>& out) const {
    const auto check = [&out](bool filled, const char* name) {
        if (!filled) out.emplace_back(name);
    };
    const SoundTrmHost& sound = parts_->sound_host;
    check(static_cast<bool>(sound.on_owner_serial), "SoundTrmHost.on_owner_serial");
    check(static_cast<bool>(sound.on_owner_view), "SoundTrmHost.on_owner_view");
    check(static_cast<bool>(sound.on_owner_state), "SoundTrmHost.on_owner_state");
    check(static_cast<bool>(sound.on_quip_lip_sync), "SoundTrmHost.on_quip_lip_sync");
    check(static_cast<bool>(sound.on_owner_value), "SoundTrmHost.on_owner_value");
    check(static_cast<bool>(sound.on_multiplayer_sound_route),
          "SoundTrmHost.on_multiplayer_sound_route");
    check(static_cast<bool>(sound.on_multiplayer_music_route),
          "SoundTrmHost.on_multiplayer_music_route");
    const PlaySoundParts& parts = parts_->sound_parts;
    check(parts.has_manager, "PlaySoundParts.has_manager");
    check(static_cast<bool>(parts.step_loader), "PlaySoundParts.step_loader");
    check(static_cast<bool>(parts.pump), "PlaySoundParts.pump");
    check(static_cast<bool>(parts.update), "PlaySoundParts.update");
    check(static_cast<bool>(parts.render), "PlaySoundParts.render");
    check(static_cast<bool>(parts.take_messages), "PlaySoundParts.take_messages");
}

}  // namespace tovik::play
