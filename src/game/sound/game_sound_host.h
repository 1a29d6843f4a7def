#pragma once
// The records the game sound manager exchanges with its host, and the host
// interface itself: everything the manager needs from outside (owners of
// positioned sounds, listener and camera, subtitles, multiplayer routes, the
// sound HOG tables, the LPD loader, delayed script callbacks and the sound
// library, called by the console address of its entry point) goes through
// `GameSoundHost`. The virtual operations keep the console's slot order.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fstream_loader.h"

namespace tovik {

// One file that the LPD loader or a stream reads: the loader's own resource
// record, so the loader works on the manager's slots in place. The manager
// only makes HOG members whose CD status the loader checks (flags 6); the
// buffer words and the loaded flag belong to the loader.
using GameSoundResource = snd743::FstreamResource;

// One sound to play or stop. Kinds 0 to 3 are bank sounds (the index of the
// bank: environment, weapons, voices, shell), 4 a quip, 5 music.
struct GameSoundRequest {
    std::int32_t kind = -1;
    std::array<char, 16> name{};  // zero-filled; compared up to the first zero byte
    std::uint32_t owner = 0;      // 0 = no owner
    std::int32_t owner_serial = -1;
    std::array<float, 4> position{};  // all zero: not positioned
    std::int32_t handle = 0;          // live only inside a slot
    std::uint8_t state = 0;           // live only inside a slot
    GameSoundResource sample;
    GameSoundResource lip_sync;
    std::int32_t priority = 0;
    std::int16_t slot_index = -1;
    std::uint8_t subtitle = 0;
};

// A queued sound message: kind 0 play, 1 play a quip, 2 stop, 3 pause or
// resume (pause non-zero pauses). Flags value 4 offers the message to the
// multiplayer route when it is posted.
struct GameSoundMessage {
    static constexpr std::uint8_t kPlay = 0;
    static constexpr std::uint8_t kPlayQuip = 1;
    static constexpr std::uint8_t kStop = 2;
    static constexpr std::uint8_t kPause = 3;
    static constexpr std::uint8_t kLocal = 1;
    static constexpr std::uint8_t kShared = 5;

    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    GameSoundRequest request;
    std::uint8_t pause = 0;
};

// What the host tells the manager about the owner of a positioned sound.
// Kinds: 2 actor, 10 scene node, 11 sound object, 14 population object named
// "no_wxm", 15 any other population object, 16 event object, 18 fire zone.
struct GameSoundOwnerView {
    static constexpr std::uint8_t kActor = 2;

    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t kind = 0;
    std::array<float, 4> position{};

    bool operator==(const GameSoundOwnerView&) const = default;
};

struct GameSoundCamera {
    std::array<float, 4> position{};
    float yaw = 0.0f;  // radians

    bool operator==(const GameSoundCamera&) const = default;
};

// One sound HOG archive's member table; member offsets are relative to the
// end of the header and index block.
struct GameSoundHog {
    std::string path;
    bool valid = false;
    std::uint32_t first_sector = 0;  // the HOG's disc byte position / 2048
    std::uint32_t header_size = 0;
    std::vector<std::string> member_names;
    std::vector<std::uint32_t> member_offsets;

    bool operator==(const GameSoundHog&) const = default;
};

// A host that cannot serve an operation throws std::runtime_error "Game sound
// host: <subject> (<console address>) is not hosted". All operations are
// called on the thread of the manager's owner.
class GameSoundHost {
public:
    virtual ~GameSoundHost() = default;

    virtual std::uint32_t owner_serial(std::uint32_t owner) = 0;
    virtual GameSoundOwnerView owner_view(std::uint32_t owner) = 0;
    virtual std::uint32_t owner_state(std::uint32_t owner) = 0;  // 3 = dead
    virtual std::uint32_t owner_value(std::uint32_t owner) = 0;  // ends the owner's lip sync
    virtual std::uint32_t quip_lip_sync(std::uint32_t owner, const GameSoundResource& lpd) = 0;
    virtual std::optional<std::array<float, 4>> positioned_listener() = 0;
    virtual std::optional<GameSoundCamera> positioned_camera() = 0;
    virtual std::uint8_t hud_object_query() = 0;  // non-zero: show subtitles
    virtual void show_quip_subtitle(const char* text) = 0;
    virtual std::string level_name() = 0;
    virtual std::uint8_t language() = 0;
    virtual std::uint8_t sound_mode() = 0;
    virtual bool multiplayer_active() = 0;
    virtual bool multiplayer_authority() = 0;
    virtual bool player_is_local(std::uint32_t player) = 0;
    virtual std::uint32_t multiplayer_sound_route(const GameSoundMessage& message) = 0;
    virtual std::uint32_t multiplayer_music_route(std::uint32_t player, std::array<char, 16> music,
                                                  std::uint8_t stop) = 0;
    virtual std::uint32_t initial_play_mode() = 0;
    virtual GameSoundHog hog_member_table(GameSoundHog hog) = 0;
    virtual void load_lpd(std::int32_t slot) = 0;
    virtual void release_lpd(std::int32_t slot) = 0;
    // Runs the callback after the delay, counted in script-clock milliseconds.
    virtual void script_callback_list(std::int32_t delay, std::function<void()> callback) = 0;
    virtual std::uint32_t call_sound_library(std::uint32_t entry,
                                             const std::vector<std::uint32_t>& args) = 0;
};

}  // namespace tovik
