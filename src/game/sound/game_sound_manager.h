#pragma once
// The game's sound manager: every sound the game plays (bank effects, quips,
// music) is a request wrapped in a message that is posted (delivered at the
// next pump, in the process-wide message order) or delivered at once. The
// manager keeps 50 sound slots, the level's bank handles and sound HOG table
// and its message queue, and reaches everything else through its host; it
// never touches audio data, it calls sound-library entry points by key.
//
// Single-threaded: every operation runs on the owner's game thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_sound_host.h"

namespace tovik {

// "Game sound: " + text, as a std::runtime_error.
[[noreturn]] void throw_game_sound_error(std::string_view text);
// "Game sound: <subject> (<address>) is not hosted": a routine of the console
// manager that the port does not carry.
[[noreturn]] void throw_game_sound_unhosted(std::string_view subject, std::string_view address);

// A sound name stored in a request: the bytes up to the first zero, at most 16.
std::string_view game_sound_name(const std::array<char, 16>& name);
// ASCII case-insensitive equality of equal-length names.
bool game_sound_names_equal(std::string_view a, std::string_view b);

// Slot states.
enum GameSoundSlotState : std::uint8_t {
    kSlotIdle = 0,          // idle, or to be stopped by the next update
    kSlotStarted = 1,       // waiting for the host's next report
    kSlotStartStream = 2,   // a stream the next update starts
    kSlotWaitLipSync = 3,   // a quip waiting for its lip-sync file
    kSlotLipSyncReady = 4,  // a quip whose lip-sync file is loaded
    kSlotLive = 6,          // the host reported a live handle
};

struct GameSoundSlot {
    // Reported by the host; the first two are the fall-off's minimum and
    // maximum distance (0: 5 and 200).
    std::array<std::int32_t, 4> parameters{};
    std::uint8_t looping = 0;
    GameSoundRequest sound;
};

class GameSoundManager {
public:
    static constexpr std::size_t kSlotCount = 50;
    static constexpr std::size_t kKindCount = 6;
    static constexpr std::int32_t kQuip = 4;
    static constexpr std::int32_t kMusic = 5;

    struct MessagePump {
        // The serial of the snapshot's next undelivered message; none when
        // all are delivered.
        std::function<std::optional<std::uint64_t>()> next_serial;
        // Delivers, in order, every undelivered message whose serial is at
        // most the argument.
        std::function<void(std::uint64_t)> deliver_through;
    };
    using PumpCallback = std::function<void(const MessagePump&)>;

    struct VolumePan {
        std::int32_t volume = 0;  // 0 to 1024
        std::int32_t pan = 0;     // degrees 0 to 359, -1 for none
        bool operator==(const VolumePan&) const = default;
    };

    // The host must outlive the manager.
    explicit GameSoundManager(GameSoundHost* host);
    ~GameSoundManager();
    GameSoundManager(const GameSoundManager&) = delete;
    GameSoundManager& operator=(const GameSoundManager&) = delete;

    // Builders.
    GameSoundRequest make_request(std::int32_t kind, std::string_view name, std::uint32_t owner,
                                  std::int32_t priority);
    GameSoundRequest copy_request(const GameSoundRequest& request, bool for_stop);
    GameSoundMessage play_on_message(const GameSoundRequest& request, std::uint32_t owner);
    GameSoundMessage stop_message(const GameSoundRequest& request, std::uint32_t owner);
    GameSoundMessage play_at_message(const GameSoundRequest& request,
                                     const std::array<float, 4>& position);

    // The queue.
    void post(const GameSoundMessage& message);
    void pump(const PumpCallback& callback);
    void deliver(const GameSoundMessage& message);

    // Playback.
    void play(const GameSoundRequest& request);
    void stop_sound(const GameSoundRequest& request);
    void pause(bool paused);
    void start_transition(std::int32_t kind, std::int32_t incoming, bool stop_all);
    void update();
    std::int32_t allocate_slot(const GameSoundRequest& request, std::uint8_t state);
    VolumePan volume_and_pan(std::size_t slot);

    // Reports of the host during the library's sync call; a slot index of 50
    // or more raises std::out_of_range.
    void set_slot_parameters(std::uint64_t slot, const std::array<std::int32_t, 4>& words);
    void report_handle(std::int32_t handle, std::uint64_t slot);
    // Returns 1 when the slot's quip became ready to start with lip sync.
    std::uint32_t lpd_loaded(std::uint64_t slot);

    // Level sounds.
    void initialize();
    bool load_level_sounds();
    void unload_level_sounds();
    std::int32_t register_hog(const std::string& path);
    std::int32_t add_hog(GameSoundHog record);
    std::int32_t find_member(std::int32_t row, std::string_view name) const;
    std::uint32_t member_sector(std::int32_t row, std::int32_t member, std::uint32_t address) const;
    void load_bank(std::string_view file, std::int32_t kind);
    static std::string language_suffix(std::uint32_t language);

    // Commands of scripts, menus and the network.
    void play_music(std::string_view name, std::uint32_t player);
    void stop_music(std::string_view name, std::uint32_t player);
    void play_quip(std::string_view name, std::int32_t priority);
    void play_quip_on(std::string_view name, std::uint32_t owner, std::int32_t priority);
    void play_snd(std::int32_t bank, std::string_view name);
    void play_snd_on(std::int32_t bank, std::string_view name, std::uint32_t owner);
    void stop_snd(std::int32_t bank, std::string_view name, std::uint32_t owner);
    void stop_all_quips();
    void post_received_sound(bool stop, std::int32_t kind, std::string_view name,
                             std::int32_t priority, std::uint32_t owner, std::uint8_t subtitle);
    void post_received_music(std::string_view name, bool stop);
    void set_channel_volume(std::int32_t channel, std::int32_t volume);
    std::int32_t channel_volume(std::int32_t channel);
    void set_output_mode(std::uint32_t mode);
    void pause_all(bool paused);
    void stop_music_streams();
    bool is_quip_playing(std::string_view name) const;

    // State, for the host and for inspection.
    GameSoundSlot& slot(std::size_t index) { return slots_.at(index); }
    const GameSoundSlot& slot(std::size_t index) const { return slots_.at(index); }
    const std::vector<GameSoundHog>& hogs() const { return hogs_; }
    const std::vector<GameSoundMessage>& queue() const { return queue_; }
    const std::vector<std::uint64_t>& serials() const { return serials_; }
    std::int32_t bank_handle(std::size_t kind) const { return bank_handles_.at(kind); }
    std::int32_t level_voice_row() const { return level_voice_row_; }
    std::int32_t common_voice_row() const { return common_voice_row_; }
    std::int32_t music_row() const { return music_row_; }
    bool music_paused() const { return music_paused_ != 0; }
    std::int32_t transition_out() const { return transition_out_; }
    std::int32_t transition_in() const { return transition_in_; }
    bool transition_pending() const { return transition_pending_ != 0; }
    bool fresh_level() const { return fresh_level_ != 0; }

private:
    struct Snapshot;

    std::uint32_t call(std::uint32_t entry, std::vector<std::uint32_t> args = {});
    // The owner's current serial, -1 without an owner.
    std::int32_t serial_of(std::uint32_t owner);
    bool owner_counts(const GameSoundRequest& request);
    GameSoundMessage owned_message(std::uint8_t kind, const GameSoundRequest& request,
                                   std::uint32_t owner, bool carry_priority);
    static std::uint32_t word(std::int32_t value) { return static_cast<std::uint32_t>(value); }
    void deliver_snapshot(Snapshot& snapshot, std::uint64_t limit);
    void schedule_transition_event();
    void end_transition();
    void post_command(std::uint8_t kind, std::uint8_t flags, const GameSoundRequest& request);
    void post_music(std::string_view name, std::uint32_t player, bool stop);
    void forget_hogs(const std::string& path);

    std::array<std::int32_t, kKindCount> bank_handles_{};
    std::int32_t level_voice_row_ = 0;
    std::int32_t common_voice_row_ = 0;
    std::int32_t music_row_ = 0;
    std::uint8_t music_paused_ = 0;
    std::int32_t transition_out_ = -1;
    std::int32_t transition_in_ = -1;
    std::uint8_t transition_pending_ = 0;
    std::uint8_t fresh_level_ = 1;
    GameSoundHost* host_ = nullptr;
    std::array<GameSoundSlot, kSlotCount> slots_;
    std::vector<GameSoundHog> hogs_;
    std::vector<GameSoundMessage> queue_;
    std::vector<std::uint64_t> serials_;

    // The row of the level's SND.HOG while its banks load.
    std::int32_t bank_row_ = 0;
    // The stream HOG paths of the loaded level, forgotten again at unload.
    std::array<std::string, 3> stream_paths_;
    // Scheduled callbacks hold this weakly, so one that runs after the
    // manager is gone does nothing.
    std::shared_ptr<GameSoundManager*> self_;
};

}  // namespace tovik
