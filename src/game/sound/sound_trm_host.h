#pragma once
// The sound host: the one implementation of `GameSoundHost`. It loads the
// console sound module from the disc, runs the carried-over sound library
// (the bank engine) over the model of the sound processor, serves the
// library entry points the game sound manager calls by console address,
// loads banks and LPD files from the level's sound HOGs and renders 48 kHz
// stereo for its owner to hand to the audio device.
//
// Single-threaded but for the mod-stream preloads, which run on their own
// tasks and share only a stop flag, a byte counter and their results with the
// host; the destructor stops and awaits them. The owner's frame loop calls
// everything else. The owner fills
// the callback members, creates the manager, attaches it, and then per frame
// calls `step_loader`, lets the manager pump and update, calls `render` and
// prints what `take_messages` returns.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio_source.h"
#include "bank_engine.h"
#include "disc_image.h"
#include "fstream_loader.h"
#include "game_sound_host.h"
#include "mod_audio.h"
#include "mod_set.h"
#include "nlar_voices.h"
#include "sample_stream.h"
#include "sound_bank.h"
#include "sound_mixer.h"
#include "volume_state.h"

namespace tovik {

class GameSoundManager;

struct SoundHostSettings {
    std::string level_name;  // "TEST" in the front end
    std::uint8_t language = 0;
    std::uint8_t sound_mode = 15;
    std::uint32_t initial_play_mode = 0;
};

// "Game sound host: <subject> (<address>) is not hosted", as a
// std::runtime_error: a service the host does not provide.
[[noreturn]] void throw_sound_host_unhosted(std::string_view subject, std::string_view address);

// The label of a mod's replacement in every mod audio line: "<path> <- <mod>
// (<file>[, audio_overrides <target>][, volume <n>%])".
std::string describe_audio_override(std::string_view path, const mods::AudioOverride& found);

// Whether a manifest entry's target names at least one sample of the table,
// by number or by the name of a sound that plays it.
bool bank_has_target(const std::vector<audio::BankSample>& samples, const mods::EntryRow& entry,
                     const std::string& bank_path);

// A disc stream playing as a clip on the mixer under a host handle.
struct HostStream {
    std::int64_t cookie = 0;  // the manager's slot, reported back in notices
    std::uint32_t sector = 0;
    std::shared_ptr<const audio::PcmClip> clip;
    std::uint32_t source = 0;
    bool has_source = false;
    bool ended = false;
    bool stopped = false;
    bool paused = false;
    std::uint8_t group = 0;
    std::int32_t volume = 0;  // 0..127
    std::int32_t pan = 0;     // degrees
    std::uint32_t fade_lease = 0;
    std::uint32_t sweep_lease = 0;
    snd743::VolumeFade fade;  // its flags to its active flag
    snd743::PanFade sweep;    // all but the angle, which is `pan`
    // Per clip channel: left level in the low 16 bits, right in the high.
    std::vector<std::uint32_t> gains;
};

// One replaced stream for a background preload: the clip goes to `result`,
// empty when it was not decoded.
struct PreloadJob {
    std::string label;
    std::filesystem::path file;
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    float gain = 1.0f;
    std::promise<std::shared_ptr<audio::PcmClip>> result;
};

class SoundTrmHost final : public GameSoundHost {
public:
    // TRM memory areas of the host.
    static constexpr std::uint32_t kArgumentArea = 0x2ff00;
    static constexpr std::uint32_t kUserDataResults = 0x2ff60;
    static constexpr std::uint32_t kFirstBankHead = 0x30000;
    static constexpr std::uint32_t kTrmEnd = 0x80000;
    static constexpr std::uint32_t kFirstLoaderBlock = 0x10000000;
    static constexpr std::uint64_t kFramesPerTick = 200;
    // One minute of library ticks at 240 a second.
    static constexpr std::uint32_t kStopAllTickLimit = 14400;

    struct QueuedLibraryCall {
        std::uint32_t entry = 0;
        std::vector<std::uint32_t> args;
    };
    struct SoundQueryResult {
        std::uint64_t cookie = 0;
        std::array<std::uint32_t, 4> words{};
    };
    struct StreamNotice {
        std::int32_t handle = 0;  // 0: nothing plays
        std::uint64_t cookie = 0;
    };
    struct SampleRegion {
        std::uint32_t address = 0;
        std::uint32_t size = 0;
    };
    struct LoaderBlock {
        std::vector<std::uint8_t> bytes;
        std::uint32_t filled = 0;
    };

    // The LPD loader's view of the host: members of the level's sound HOGs,
    // read at once into host-side blocks under made-up addresses.
    class LpdHost final : public FstreamHost {
    public:
        explicit LpdHost(SoundTrmHost& host) : host_(host) {}
        std::uint32_t open_resource(snd743::FstreamResource& resource) override;
        std::uint32_t resource_size(snd743::FstreamResource& resource) override;
        std::uint32_t allocate_block(std::uint32_t bytes) override;
        void free_block(std::uint32_t address) override;
        void request_retired(std::uint32_t) override {}
        void read_async(snd743::FstreamResource& resource, std::uint32_t address,
                        std::uint32_t size) override;
        void read(snd743::FstreamResource& resource, std::uint32_t address,
                  std::uint32_t size) override;
        std::int32_t cd_status(snd743::FstreamResource& resource) override;
        std::int32_t loader_callback(std::uint32_t argument_1, snd743::FstreamResource& resource,
                                     std::uint32_t argument_2, std::int32_t loaded) override;
        std::uint32_t step_count() override;
        std::int32_t frame_gate() override { return 1; }

    private:
        SoundTrmHost& host_;
    };

    // Loads "KMX/743NOMID.KMX" from the disc and starts the library on it.
    // The disc image and the mixer are borrowed and must outlive the host.
    SoundTrmHost(DiscImage& disc, SoundHostSettings settings, audio::Mixer& mixer);
    ~SoundTrmHost() override;
    SoundTrmHost(const SoundTrmHost&) = delete;
    SoundTrmHost& operator=(const SoundTrmHost&) = delete;

    // Filled by the owner; an empty one makes its slot refuse or answer its
    // default.
    std::function<void(std::int32_t, std::function<void()>)> on_script_callback_list;
    std::function<bool()> on_hud_object_query;
    std::function<void(const std::string&)> on_quip_subtitle;
    std::function<std::uint32_t(std::uint32_t)> on_owner_serial;
    std::function<GameSoundOwnerView(std::uint32_t)> on_owner_view;
    std::function<std::optional<std::array<float, 4>>()> on_positioned_listener;
    std::function<std::optional<GameSoundCamera>()> on_positioned_camera;
    std::function<std::uint32_t(std::uint32_t)> on_owner_state;
    std::function<std::uint32_t(std::uint32_t, const std::string&, std::span<const std::uint8_t>)>
        on_quip_lip_sync;
    std::function<std::uint32_t(std::uint32_t)> on_owner_value;
    std::function<bool()> on_multiplayer_active;
    std::function<bool()> on_multiplayer_authority;
    std::function<bool(std::uint32_t)> on_player_is_local;
    std::function<std::uint32_t(std::uint32_t, std::array<char, 16>, std::uint8_t)>
        on_multiplayer_music_route;
    std::function<std::uint32_t(const GameSoundMessage&)> on_multiplayer_sound_route;

    // The manager is not owned; it must stay attached while it calls in.
    void attach_manager(GameSoundManager* manager) { manager_ = manager; }

    // Appends `frames` stereo frames: the library ticks at the start of every
    // 200 frames, the mixer's clips come first and the voices are added onto
    // them with saturation.
    void render(std::uint64_t frames, std::vector<std::int16_t>& out);
    std::vector<std::string> take_messages();
    void step_loader(float frame_time, void* frame_context);
    void adopt_level_state(const snd743::VolumeState& source);
    void report_library_errors();
    // The member name recorded for a disc sector, else "sector <n>".
    std::string sector_name(std::uint32_t sector) const;

    // Bank loading and the batch of queued bank commands. A head takes its
    // size rounded up to 16 bytes of the library's memory.
    static std::uint64_t head_room(std::uint32_t head_size) {
        return (std::uint64_t{head_size} + 15) / 16 * 16;
    }
    std::uint32_t load_bank(std::uint32_t sector, std::uint32_t offset);
    void run_bank_commands();

    // Mod audio. Bank samples: the samples of a bank just placed at `address`
    // in sound RAM that mods replace get their re-encoded replacement as an
    // overlay; mod problems end up in the mods log, never thrown.
    void replace_bank_samples(std::uint32_t sector, std::span<const std::uint8_t> file,
                              std::uint32_t address);
    // Streams: a stream's clip, the mod's replacement when a mod replaces it
    // (else empty), and the background conversion of a HOG's replaced
    // streams within a budget of 64 MiB of decoded sound per host.
    static constexpr std::int64_t kPreloadBudget = std::int64_t{64} << 20;
    // A looping replacement keeps its file's own length, and its clip is
    // allocated whole when it first plays: mods::check_looping_length's limit
    // (the mod tool's check-sounds holds files to the same one).
    static void check_looping_length(const mods::AudioSource& source);
    std::shared_ptr<const audio::PcmClip> clip(std::uint32_t sector, bool looping);
    std::shared_ptr<audio::PcmClip> replacement_clip(std::uint32_t sector, bool looping);
    void preload_mod_streams(const std::string& path, const GameSoundHog& hog);

    // Host streams.
    void apply_stream_gains(HostStream& stream);
    void stop_host_stream(HostStream& stream);
    const std::map<std::uint32_t, HostStream>& host_streams() const { return streams_; }
    const std::vector<StreamNotice>& pending_stream_notices() const { return stream_notices_; }

    // GameSoundHost.
    std::uint32_t owner_serial(std::uint32_t owner) override;
    GameSoundOwnerView owner_view(std::uint32_t owner) override;
    std::uint32_t owner_state(std::uint32_t owner) override;
    std::uint32_t owner_value(std::uint32_t owner) override;
    std::uint32_t quip_lip_sync(std::uint32_t owner, const GameSoundResource& lpd) override;
    std::optional<std::array<float, 4>> positioned_listener() override;
    std::optional<GameSoundCamera> positioned_camera() override;
    std::uint8_t hud_object_query() override;
    void show_quip_subtitle(const char* text) override;
    std::string level_name() override { return settings_.level_name; }
    // The front end names the level it hands off before the level's sounds load.
    void set_level_name(std::string name) { settings_.level_name = std::move(name); }
    std::uint8_t language() override { return settings_.language; }
    std::uint8_t sound_mode() override { return settings_.sound_mode; }
    bool multiplayer_active() override;
    bool multiplayer_authority() override;
    bool player_is_local(std::uint32_t player) override;
    std::uint32_t multiplayer_sound_route(const GameSoundMessage& message) override;
    std::uint32_t multiplayer_music_route(std::uint32_t player, std::array<char, 16> music,
                                          std::uint8_t stop) override;
    std::uint32_t initial_play_mode() override { return settings_.initial_play_mode; }
    GameSoundHog hog_member_table(GameSoundHog hog) override;
    void load_lpd(std::int32_t slot) override;
    void release_lpd(std::int32_t slot) override;
    void script_callback_list(std::int32_t delay, std::function<void()> callback) override;
    // Results fit the interface's 32-bit word: head addresses lie below
    // 0x80000, masters below 1025, the rest are 0 or 1.
    std::uint32_t call_sound_library(std::uint32_t entry,
                                     const std::vector<std::uint32_t>& args) override;

    // Inspection.
    const snd743::VolumeState& volumes() const { return volumes_; }
    snd743::BankEngine& engine() { return *engine_; }
    audio::NlarVoices& voices() { return *voices_; }
    std::uint64_t frames_until_tick() const { return frames_until_tick_; }
    std::uint64_t ticks() const { return ticks_; }
    const std::map<std::uint32_t, std::uint32_t>& head_regions() const { return head_regions_; }
    const std::map<std::uint32_t, std::string>& bank_names() const { return bank_names_; }
    const std::map<std::uint32_t, SampleRegion>& sample_regions() const { return sample_regions_; }
    const std::vector<QueuedLibraryCall>& queued_calls() const { return queued_; }
    bool stream_buffers_open() const { return buffers_open_ != 0; }
    std::uint32_t stream_buffer_address() const { return buffer_address_; }
    std::uint32_t stream_buffer_size() const { return buffer_size_; }
    const std::map<std::uint32_t, std::string>& sector_mod_keys() const { return sector_keys_; }
    const std::map<std::string, std::vector<std::uint32_t>>& hog_offsets() const {
        return hog_offsets_;
    }
    const std::map<std::uint32_t, LoaderBlock>& loader_blocks() const { return blocks_; }
    using SampleBlocks = std::shared_ptr<const std::vector<std::uint8_t>>;
    // Sample path to its ADPCM replacement, empty for a refusal.
    const std::map<std::string, SampleBlocks>& replaced_samples() const {
        return replaced_samples_;
    }
    // What a conversion was made from: a later set replacing the same sound
    // with another file, volume or entry needs a conversion of its own.
    struct ReplacementOrigin {
        std::filesystem::path file;
        float volume = 1.0f;
        std::string source;
        bool operator==(const ReplacementOrigin&) const = default;
    };
    struct PreloadedStream {
        std::uint32_t rate = 0;
        std::uint32_t channels = 0;
        std::shared_future<std::shared_ptr<audio::PcmClip>> result;
        ReplacementOrigin origin;
    };
    const std::map<std::string, PreloadedStream>& preloaded_streams() const { return preloaded_; }
    std::int64_t preloaded_bytes() const { return decoded_bytes_->load(); }
    std::size_t clip_decoders() const { return disc_decoders_.size() + mod_decoders_.size(); }
    LpdHost& lpd_host() { return lpd_host_; }
    snd743::FstreamLoader& loader() { return loader_; }

private:
    friend class LpdHost;

    void tick();
    void log(std::string line) { messages_.push_back(std::move(line)); }
    void queue_call(std::uint32_t entry, const std::vector<std::uint32_t>& args);
    void sync();
    std::uint32_t open_stream_buffers(const std::vector<std::uint32_t>& args);
    void close_stream_buffers();
    void set_master(const std::vector<std::uint32_t>& args);
    void set_duck_record(const std::vector<std::uint32_t>& args);
    void refresh_groups(std::uint32_t mask);
    void stop_all_and_wait();
    void play_queued(const std::vector<std::uint32_t>& args);
    void user_data_queued(const std::vector<std::uint32_t>& args);
    void unload_queued(const std::vector<std::uint32_t>& args);
    std::uint32_t place_head(std::uint32_t size, const std::string& name) const;
    std::string bank_label(std::uint32_t head, std::string_view prefix) const;

    // LPD loads: the member a loader record names and the blocks.
    struct ResolvedMember {
        const GameSoundHog* hog = nullptr;
        std::int32_t index = -1;
    };
    ResolvedMember resolve_member(const snd743::FstreamResource& resource,
                                  std::string_view address) const;
    std::uint32_t member_size(const ResolvedMember& member) const;
    LoaderBlock& check_block(std::uint32_t address, std::string_view console_address);
    void read_member(snd743::FstreamResource& resource, std::uint32_t address, std::uint32_t size,
                     std::string_view console_address);
    snd743::FstreamResource& lpd_record(std::int32_t slot);

    struct DiscStreamShape {
        std::uint32_t rate = 0;
        std::uint32_t channels = 0;
        std::uint64_t frames = 0;
        bool loops = false;
    };
    std::vector<std::uint8_t> read_stream_bytes(std::uint32_t sector, std::uint64_t offset,
                                                std::uint64_t count) const;
    DiscStreamShape disc_stream_shape(std::uint32_t sector);
    void advance_decoders(std::uint64_t frames);
    void stop_preloads();
    void start_host_stream(const std::vector<std::uint32_t>& args);
    void fade_host_stream(const std::vector<std::uint32_t>& args);
    void restart_host_stream(const std::vector<std::uint32_t>& args);
    void stop_group_streams(std::uint32_t mask);
    void pause_group_streams(std::uint32_t mask, bool paused);
    void stop_all_streams();
    void stop_stream_handle(std::uint32_t handle);
    void release_streams(bool quiet);
    void step_stream_effects();
    void end_streams(const std::vector<std::uint32_t>& ended);
    std::uint32_t stream_groups_sounding() const;
    void refresh_stream_gains(std::uint32_t mask);
    void release_stream_leases(HostStream& stream);
    void hold_lease(std::uint32_t& lease, bool active);
    void apply_fade_step(std::uint32_t handle, HostStream& stream,
                         const snd743::FadeResult& result);
    void apply_pan_sweep_step(HostStream& stream, std::int32_t angle);
    void report_bank_overrides(const mods::ModSet& set, const std::string& bank_path,
                               const std::vector<audio::BankSample>& samples,
                               const std::string& table_error);
    // What a bank's pass installs, by the bank's start sector. The pass
    // depends only on the bank's bytes, which the disc and the installed mod
    // set decide, and on the caches above, whose entries never change; so
    // a later load under the same mod set installs the same blocks without
    // reading the table or asking the mods again.
    struct BankReplacement {
        std::uint64_t generation = 0;  // of the mod set it was made under
        std::vector<std::pair<std::uint32_t, SampleBlocks>> overlays;  // body offset, blocks
        std::string line_start;  // the host's line on them, up to the body's address
    };
    BankReplacement plan_bank_replacement(const mods::ModSet& set, const std::string& bank_path,
                                          std::span<const std::uint8_t> file);
    SampleBlocks build_sample_replacement(const audio::BankSample& sample,
                                          const std::string& sample_path,
                                          const mods::AudioOverride& found);

    snd743::VolumeState volumes_;
    std::uint64_t frames_until_tick_ = 0;
    std::uint64_t ticks_ = 0;
    std::vector<std::uint8_t> module_;
    std::unique_ptr<audio::NlarVoices> voices_;
    std::unique_ptr<snd743::BankEngine> engine_;
    std::uint64_t errors_reported_ = 0;
    std::map<std::uint32_t, std::uint32_t> head_regions_;
    std::uint8_t buffers_open_ = 0;
    std::uint32_t buffer_address_ = 0;
    std::uint32_t buffer_size_ = 0;
    std::map<std::uint32_t, std::string> bank_names_;
    std::vector<QueuedLibraryCall> queued_;
    std::vector<SoundQueryResult> query_results_;
    DiscImage& disc_;
    SoundHostSettings settings_;
    audio::Mixer& mixer_;
    GameSoundManager* manager_ = nullptr;
    std::map<std::uint32_t, std::string> sector_names_;
    std::map<std::uint32_t, std::string> sector_keys_;
    std::map<std::uint32_t, SampleRegion> sample_regions_;
    std::vector<StreamNotice> stream_notices_;
    std::vector<std::string> messages_;
    std::map<std::string, std::vector<std::uint32_t>> hog_offsets_;
    std::map<std::uint32_t, LoaderBlock> blocks_;
    std::uint32_t next_block_ = kFirstLoaderBlock;
    std::uint32_t loader_steps_ = 0;
    std::map<std::string, SampleBlocks> replaced_samples_;
    std::map<std::string, ReplacementOrigin> replaced_sample_origins_;
    std::set<std::string> reported_banks_;
    std::map<std::uint32_t, BankReplacement> bank_replacements_;
    std::map<std::uint32_t, std::shared_ptr<audio::PcmClip>> disc_clips_;
    std::vector<std::unique_ptr<audio::VpkStream>> disc_decoders_;
    std::map<std::pair<std::uint32_t, bool>, std::shared_ptr<audio::PcmClip>> replacement_clips_;
    std::map<std::pair<std::uint32_t, bool>, ReplacementOrigin> replacement_clip_origins_;
    std::vector<std::pair<std::string, std::unique_ptr<mods::AudioClipDecoder>>> mod_decoders_;
    std::map<std::string, PreloadedStream> preloaded_;
    // Shared with the preload tasks, which touch nothing else of the host.
    std::shared_ptr<std::atomic<bool>> stop_flag_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::int64_t>> decoded_bytes_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::vector<std::future<void>> preload_tasks_;
    std::map<std::uint32_t, HostStream> streams_;
    std::uint32_t next_stream_handle_ = 1;
    LpdHost lpd_host_{*this};
    snd743::FstreamLoader loader_{lpd_host_};
};

}  // namespace tovik
