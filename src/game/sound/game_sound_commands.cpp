// The commands of mission scripts, menus and the network. Script commands
// post messages (flags 5 also offers them to the peers in a multiplayer
// game); the menus' commands call the sound library directly.

#include "game_sound_manager.h"
#include "sound_library_keys.h"

namespace tovik {

namespace lib = sound_library;

// Turns each command into either a queued message or an immediate library call. The queued ones
// build a request with make_request, which stamps the owner's current serial, and hand a message
// to post; it acts only when a later pump delivers it. The shared or local flag decides whether
// post also offers the message to the multiplayer route. The volume, output mode, pause and stream
// commands skip the queue, so they can overtake messages that are still waiting.
void GameSoundManager::post_command(std::uint8_t kind, std::uint8_t flags,
                                    const GameSoundRequest& request) {
    GameSoundMessage message;
    message.kind = kind;
    message.flags = flags;
    message.request = request;
    message.pause = 0;
    post(message);
}

// Outside a multiplayer game the player number is ignored and the message is queued here. In a
// multiplayer game player 0 throws, a local player gets a message that stays on this machine, and
// for a remote player only the host's music route is called, with nothing queued here. The request
// is built first, so an overlong name throws in each case.
void GameSoundManager::post_music(std::string_view name, std::uint32_t player, bool stop) {
    const GameSoundRequest request = make_request(kMusic, name, 0, 0);
    const std::uint8_t kind = stop ? GameSoundMessage::kStop : GameSoundMessage::kPlay;
    if (!host_->multiplayer_active())
        return post_command(kind, GameSoundMessage::kShared, copy_request(request, false));
    if (player == 0) {
        if (stop) throw_game_sound_unhosted("multiplayer StopMusic without a player", "001c6890");
        throw_game_sound_unhosted("multiplayer PlayMusic without a player", "001c6a00");
    }
    if (host_->player_is_local(player))
        return post_command(kind, GameSoundMessage::kLocal, copy_request(request, false));
    host_->multiplayer_music_route(player, request.name, stop ? 1 : 0);
}

void GameSoundManager::play_music(std::string_view name, std::uint32_t player) {
    post_music(name, player, false);
}

void GameSoundManager::stop_music(std::string_view name, std::uint32_t player) {
    post_music(name, player, true);
}

// An empty name is ignored. The quip asks for its subtitle, which play_quip_on leaves at 0.
void GameSoundManager::play_quip(std::string_view name, std::int32_t priority) {
    if (name.empty()) return;
    GameSoundRequest request = make_request(kQuip, name, 0, priority);
    request.subtitle = 1;
    // In a multiplayer game only the authority starts unowned quips.
    if (host_->multiplayer_active() && !host_->multiplayer_authority()) return;
    post_command(GameSoundMessage::kPlayQuip, GameSoundMessage::kShared,
                 copy_request(request, false));
}

// Unlike play_quip, this has no authority test, so whichever machine runs the command posts the
// quip and offers it to the peers.
void GameSoundManager::play_quip_on(std::string_view name, std::uint32_t owner,
                                    std::int32_t priority) {
    const GameSoundRequest request = make_request(kQuip, name, owner, priority);
    post_command(GameSoundMessage::kPlayQuip, GameSoundMessage::kShared,
                 copy_request(request, false));
}

void GameSoundManager::play_snd(std::int32_t bank, std::string_view name) {
    const GameSoundRequest request = make_request(bank, name, 0, 0);
    // Bank 4 is the quip kind and gets the quip message, any other bank a plain play. deliver
    // treats the two alike.
    post_command(bank == kQuip ? GameSoundMessage::kPlayQuip : GameSoundMessage::kPlay,
                 GameSoundMessage::kShared, copy_request(request, false));
}

void GameSoundManager::play_snd_on(std::int32_t bank, std::string_view name, std::uint32_t owner) {
    const GameSoundRequest request = make_request(bank, name, owner, 0);
    // In a multiplayer game only the authority offers an owned sound to the peers; elsewhere it
    // stays local.
    const bool shared = host_->multiplayer_active() && host_->multiplayer_authority();
    post_command(bank == kQuip ? GameSoundMessage::kPlayQuip : GameSoundMessage::kPlay,
                 shared ? GameSoundMessage::kShared : GameSoundMessage::kLocal,
                 copy_request(request, false));
}

void GameSoundManager::stop_snd(std::int32_t bank, std::string_view name, std::uint32_t owner) {
    const GameSoundRequest request = make_request(bank, name, owner, 0);
    // A stop without an owner stays local even on the authority: owner 0 gives kLocal, owner 12
    // gives kShared there.
    const bool shared = owner != 0 && host_->multiplayer_active() && host_->multiplayer_authority();
    post_command(GameSoundMessage::kStop,
                 shared ? GameSoundMessage::kShared : GameSoundMessage::kLocal,
                 copy_request(request, false));
}

void GameSoundManager::stop_all_quips() {
    post_command(GameSoundMessage::kStop, GameSoundMessage::kShared,
                 copy_request(make_request(kQuip, "", 0, 0), false));
}

void GameSoundManager::post_received_sound(bool stop, std::int32_t kind, std::string_view name,
                                           std::int32_t priority, std::uint32_t owner,
                                           std::uint8_t subtitle) {
    // The owner's serial is looked up here, on the receiving machine; the sender's serial is not
    // among the arguments.
    GameSoundRequest request = make_request(kind, name, owner, priority);
    request.subtitle = stop ? 0 : subtitle;
    GameSoundMessage message;
    // A received quip also travels as a plain play, since its request still carries the quip kind.
    message.kind = stop ? GameSoundMessage::kStop : GameSoundMessage::kPlay;
    message.flags = GameSoundMessage::kLocal;  // never routed back to the peers
    message.request = request;
    post(message);
}

void GameSoundManager::post_received_music(std::string_view name, bool stop) {
    const GameSoundRequest request = make_request(kMusic, name, 0, 0);
    post_command(stop ? GameSoundMessage::kStop : GameSoundMessage::kPlay, GameSoundMessage::kLocal,
                 copy_request(request, stop));
}

// A channel is not a library group: channel 0 sets groups 0 and 3, and channel 2 sets both quip
// groups, so that owned and unowned quips stay equally loud. Other channels change nothing.
void GameSoundManager::set_channel_volume(std::int32_t channel, std::int32_t volume) {
    const auto v = static_cast<std::uint32_t>(volume);
    switch (channel) {
        case 0:
            call(lib::kSetMaster, {0, v});
            call(lib::kSetMaster, {3, v});
            break;
        case 1:
            call(lib::kSetMaster, {lib::kMusicGroup, v});
            break;
        case 2:
            call(lib::kSetMaster, {lib::kQuipGroup, v});
            call(lib::kSetMaster, {lib::kOwnedQuipGroup, v});
            break;
        default:
            break;
    }
}

std::int32_t GameSoundManager::channel_volume(std::int32_t channel) {
    // Anything outside 0 to 2 reads as 0 without asking the library.
    if (channel < 0 || channel > 2) return 0;
    return static_cast<std::int32_t>(call(lib::kGetMaster, {static_cast<std::uint32_t>(channel)}));
}

void GameSoundManager::set_output_mode(std::uint32_t mode) {
    call(lib::kPlayMode, {mode});
}

// Acts on the library at once and leaves music_paused_ and the slots alone, unlike a queued kPause
// message, which goes through pause.
void GameSoundManager::pause_all(bool paused) {
    call(paused ? lib::kPauseGroups : lib::kResumeGroups, {0xffffffffu});
}

void GameSoundManager::stop_music_streams() {
    for (GameSoundSlot& slot : slots_) {
        if (slot.sound.kind != kMusic) continue;
        // A stream that has not been given a handle yet has nothing to stop in the library, but
        // its slot must still be reset below.
        if (slot.sound.handle != 0) {
            call(lib::kStopHandle, {static_cast<std::uint32_t>(slot.sound.handle)});
            slot.sound.handle = 0;
        }
        // Idle also cancels a stream that was waiting in kSlotStartStream, which the next update
        // would otherwise start.
        slot.sound.state = kSlotIdle;
    }
    call(lib::kSync);
}

// Looks at the slots alone, so a quip whose message is still queued is not seen. Any state but
// idle counts as playing, including a quip that still waits for its lip-sync file.
bool GameSoundManager::is_quip_playing(std::string_view name) const {
    for (const GameSoundSlot& slot : slots_)
        if (slot.sound.kind == kQuip &&
            game_sound_names_equal(game_sound_name(slot.sound.name), name))
            return slot.sound.state != kSlotIdle;
    return false;
}

}  // namespace tovik
