// The sound host's construction, its callback slots, the render loop with the
// library tick, and the log of library error codes.

#include "sound_trm_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "sound_module.h"
#include "sound_text.h"

namespace tovik {

// Starts the bank engine on a module read from disc, answers the manager's questions through
// callbacks, and renders sound in chunks cut at the library ticks. A question whose callback is
// empty ends in the not-hosted error, except the three multiplayer state questions, which have
// defaults. Rendering drives the tick, and the tick steps the engine and the stream effects, then
// brings the volumes up to date. Library errors become log lines that wait until the owner takes
// them.
void throw_sound_host_unhosted(std::string_view subject, std::string_view address) {
    throw std::runtime_error("Game sound host: " + std::string(subject) + " (" +
                             std::string(address) + ") is not hosted");
}

namespace {

// The callback of a slot, or the not-hosted error naming what is missing.
template <typename Callback>
const Callback& required(const Callback& callback, std::string_view subject,
                         std::string_view address) {
    // Calling an empty std::function would raise std::bad_function_call, which names neither the
    // service nor its address.
    if (!callback) throw_sound_host_unhosted(subject, address);
    return callback;
}

}  // namespace

SoundTrmHost::SoundTrmHost(DiscImage& disc, SoundHostSettings settings, audio::Mixer& mixer)
    : disc_(disc), settings_(std::move(settings)), mixer_(mixer) {
    // The order matters: the engine is started on the module bytes and the voices, so both must
    // exist first. All three are members, with the engine declared last and therefore destroyed
    // first.
    module_ = disc_.read(disc_.file({"KMX", "743NOMID.KMX"}));
    voices_ = std::make_unique<audio::NlarVoices>();
    engine_ = snd743::start_bank_engine(module_, *voices_, volumes_);
}

SoundTrmHost::~SoundTrmHost() {
    stop_preloads();
}

std::uint32_t SoundTrmHost::owner_serial(std::uint32_t owner) {
    return required(on_owner_serial, "an owned sound's object serial", "00150c60")(owner);
}

GameSoundOwnerView SoundTrmHost::owner_view(std::uint32_t owner) {
    return required(on_owner_view, "an owned sound's object view (+2c..+2e, +49, +50 root)",
                    "001c75c0")(owner);
}

std::uint32_t SoundTrmHost::owner_state(std::uint32_t owner) {
    return required(on_owner_state, "an owned sound's object state (virtual +108)",
                    "001c8e10")(owner);
}

std::uint32_t SoundTrmHost::owner_value(std::uint32_t owner) {
    return required(on_owner_value, "an owned sound's object +2dc8", "001c8e10")(owner);
}

std::uint32_t SoundTrmHost::quip_lip_sync(std::uint32_t owner, const GameSoundResource& lpd) {
    const auto& callback = required(on_quip_lip_sync, "the quip lip sync", "00391810");
    const std::uint32_t address = lpd.data_address();
    // Flag 4, a nonzero loaded mark and an address are all required before the address is looked
    // up among the loader blocks.
    if ((lpd.flags & 4) == 0 || lpd.loaded == 0 || address == 0)
        throw_sound_host_unhosted("the data of an LPD that is not loaded", "0036dc60");
    // The callback gets a view of the block's filled part, not a copy, so the view is good only
    // while the block stays in place.
    const LoaderBlock& block = check_block(address, "0036dc60");
    return callback(owner, lpd.name,
                    std::span<const std::uint8_t>(block.bytes.data(), block.filled));
}

// An empty optional from the callback is a valid answer and passes through; only an empty slot
// throws.
std::optional<std::array<float, 4>> SoundTrmHost::positioned_listener() {
    return required(on_positioned_listener, "the listener of a positioned sound", "004ffc0c")();
}

std::optional<GameSoundCamera> SoundTrmHost::positioned_camera() {
    return required(on_positioned_camera, "the camera of a positioned sound", "004ffc14")();
}

std::uint8_t SoundTrmHost::hud_object_query() {
    return required(on_hud_object_query, "the HUD object query", "004ffc2c")() ? 1 : 0;
}

void SoundTrmHost::show_quip_subtitle(const char* text) {
    // `strnlen` stops at 16, so a 20-character text passes on its first 16 and a full field needs
    // no terminator.
    const auto& callback = required(on_quip_subtitle, "the quip subtitle", "00245e00");
    // The console copied the text into a 16-character field.
    callback(std::string(text, strnlen(text, 16)));
}

// With no callbacks set, this and the next two answer as for a game on one machine: no session,
// authority here, every player local.
bool SoundTrmHost::multiplayer_active() {
    return on_multiplayer_active ? on_multiplayer_active() : false;
}

bool SoundTrmHost::multiplayer_authority() {
    return on_multiplayer_authority ? on_multiplayer_authority() : true;
}

bool SoundTrmHost::player_is_local(std::uint32_t player) {
    return on_player_is_local ? on_player_is_local(player) : true;
}

std::uint32_t SoundTrmHost::multiplayer_sound_route(const GameSoundMessage& message) {
    return required(on_multiplayer_sound_route, "the multiplayer queued sound route",
                    "003c9420")(message);
}

std::uint32_t SoundTrmHost::multiplayer_music_route(std::uint32_t player,
                                                    std::array<char, 16> music, std::uint8_t stop) {
    return required(on_multiplayer_music_route, "the multiplayer player-targeted music route",
                    "001c6890 / 001c6a00")(player, music, stop);
}

void SoundTrmHost::script_callback_list(std::int32_t delay, std::function<void()> callback) {
    required(on_script_callback_list, "the script callback list", "003ea1d0")(delay,
                                                                              std::move(callback));
}

void SoundTrmHost::render(std::uint64_t frames, std::vector<std::int16_t>& out) {
    std::vector<std::uint32_t> ended;
    while (frames > 0) {
        // The counter starts at 0 and outlives the call, so the first render ticks at once. Asking
        // for 500 frames then gives chunks of 200, 200 and 100, and the next call renders 100 more
        // before it ticks.
        if (frames_until_tick_ == 0) {
            tick();
            frames_until_tick_ = kFramesPerTick;
        }
        const std::uint64_t chunk = std::min(frames_until_tick_, frames);
        advance_decoders(chunk);
        // Emptied for each chunk, so that a source that ended in one chunk is not handed to
        // `end_streams` again in the next.
        ended.clear();
        mixer_.mix(ended, chunk, out);
        voices_->render(chunk, out);
        end_streams(ended);
        frames_until_tick_ -= chunk;
        frames -= chunk;
    }
}

void SoundTrmHost::tick() {
    ++ticks_;
    // The result is kept until the stream effects have run, so the ducking below sees the stream
    // groups as they stand after this tick's effects.
    const bool groups_changed = engine_->tick() != 0;
    step_stream_effects();
    report_library_errors();
    if (groups_changed) {
        // Bank sounds and streams count together as groups in use, and the resulting mask goes to
        // both sides so their volumes change in the same tick.
        const std::uint32_t changed =
            snd743::update_ducking(volumes_, engine_->groups_in_use() | stream_groups_sounding());
        refresh_stream_gains(changed);
        engine_->refresh_group_volumes(changed);
    }
}

void SoundTrmHost::report_library_errors() {
    const auto& codes = engine_->error_codes();
    // The index is kept between calls, so each code is logged once: with one reported and three in
    // the list, only the last two are logged. The 32-bit cast keeps a code to eight digits at
    // most.
    for (; errors_reported_ < codes.size(); ++errors_reported_)
        log("743snd error 0x" + hex_text(static_cast<std::uint32_t>(codes[errors_reported_])));
}

std::vector<std::string> SoundTrmHost::take_messages() {
    std::vector<std::string> lines = std::move(messages_);
    // A moved-from vector has no guaranteed content; clearing it ensures that no line is handed
    // out twice.
    messages_.clear();
    return lines;
}

void SoundTrmHost::step_loader(float frame_time, void* frame_context) {
    // Counted before the step, so whatever runs inside the step already sees the new number.
    ++loader_steps_;
    loader_.step(frame_time, frame_context);
}

std::string SoundTrmHost::sector_name(std::uint32_t sector) const {
    // A lookup with `find` adds no entry for an unknown sector; 5120 without a recorded name reads
    // "sector 5120".
    const auto found = sector_names_.find(sector);
    return found != sector_names_.end() ? found->second : "sector " + std::to_string(sector);
}

}  // namespace tovik
