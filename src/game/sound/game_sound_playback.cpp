// What happens to delivered play, stop and pause messages: the 50 slots and
// their states, quip and music streams with fades between them, volume and
// pan of positioned sounds, and the once-per-frame update.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "console_float.h"
#include "game_sound_manager.h"
#include "npc_conversions.h"
#include "sound_library_keys.h"
#include "zh_math.h"

namespace tovik {

namespace lib = sound_library;

namespace {

// The fade times go to the library's kFade call, the two delays to the host's script callbacks.
// kTransitionDelay has to outlast the fade of kFadeOutTime, because end_transition() idles the
// outgoing slot and the next update() then stops its handle, cutting whatever is still audible.
constexpr std::int32_t kFadeOutTime = 480;
constexpr std::int32_t kPauseFadeTime = 500;
constexpr std::int32_t kTransitionDelay = 2000;
constexpr std::int32_t kPauseDelay = 4000;
constexpr std::uint32_t kFadeMode = 2;
// Used by volume_and_pan() for a slot whose distance parameters are 0. The maximum is also a
// divisor there, so its default must not be 0.
constexpr std::int32_t kDefaultMinDistance = 5;
constexpr std::int32_t kDefaultMaxDistance = 200;
// 180 / pi as the console's single-precision constant.
constexpr float kDegreesPerRadian = 57.2957763671875f;
// A HOG member whose CD status the loader checks.
constexpr std::uint32_t kHogMemberWithStatus = 2 | 4;

// The 16 name bytes as four little-endian words.
std::array<std::uint32_t, 4> name_words(const std::array<char, 16>& name) {
    // Byte 0 lands in the low bits, so a name starting "ABCD" gives 0x44434241 as its first word.
    // The cast to an unsigned byte keeps a character above 0x7f from smearing sign bits over the
    // rest of the word.
    std::array<std::uint32_t, 4> words{};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            words[w] |= std::uint32_t{static_cast<std::uint8_t>(name[w * 4 + b])} << (8 * b);
    return words;
}

// A position of exactly 0, 0, 0 means "no position", so such a sound plays at full volume without
// direction. The fourth component is not looked at.
bool positioned(const std::array<float, 4>& p) {
    return !(p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f);
}

}  // namespace

// Claims the first slot that is idle and has no library handle, fills it from the request and
// returns its index, or -1 when none is free. The sample and lip-sync resources are left as they
// were; play() sets them for quips.
std::int32_t GameSoundManager::allocate_slot(const GameSoundRequest& request, std::uint8_t state) {
    std::int32_t taken = -1;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        GameSoundRequest& sound = slots_[i].sound;
        // Lip-sync data of a quip that has ended is released here and not when the quip stops. The
        // scan does this for each such slot it passes, including the one it is about to take.
        if (sound.kind == kQuip && sound.state == kSlotIdle && sound.handle == 0 &&
            sound.lip_sync.loaded != 0) {
            if (owner_counts(sound) &&
                host_->owner_view(sound.owner).kind == GameSoundOwnerView::kActor)
                host_->owner_value(sound.owner);
            host_->release_lpd(static_cast<std::int32_t>(i));
        }
        // An idle slot with a handle is still known to the library until update() stops it. Taking
        // it earlier would tie the old sound's handle to the new sound.
        if (sound.handle == 0 && sound.state == kSlotIdle) {
            taken = static_cast<std::int32_t>(i);
            break;
        }
    }
    if (taken < 0) return -1;  // a full table drops the sound
    GameSoundSlot& slot = slots_[static_cast<std::size_t>(taken)];
    GameSoundRequest& sound = slot.sound;
    sound.kind = request.kind;
    sound.name = request.name;
    // An owned sound stores no position, since volume_and_pan() asks the host where the owner is
    // each time. The serial is read from the host now, not taken from the request; -1 marks a slot
    // without an owner.
    if (owner_counts(request)) {
        sound.owner = request.owner;
        sound.owner_serial = static_cast<std::int32_t>(host_->owner_serial(request.owner));
        sound.position[0] = sound.position[1] = sound.position[2] = 0.0f;
    } else {
        sound.owner = 0;
        sound.owner_serial = -1;
        sound.position = request.position;
    }
    sound.state = state;
    sound.slot_index = static_cast<std::int16_t>(taken);
    sound.priority = request.priority;
    sound.subtitle = request.subtitle;
    // Zero parameters select the default distances until set_slot_parameters() overrides them, so
    // a reused slot does not inherit the last sound's range.
    slot.parameters = {};
    slot.looping = 1;
    return taken;
}

// Music takes a slot first and then hands it to the transition; a quip is checked against the
// playing one, looked up, and only then replaces it; a bank sound is passed straight to the
// library. In each path, a request that is dropped or deferred before allocation uses no slot.
void GameSoundManager::play(const GameSoundRequest& request) {
    // Unknown kinds play nothing; a negative one (a peer's message can carry
    // any) would otherwise pick a bank handle from before the table.
    if (request.kind > kMusic || request.kind < 0) return;
    // The slot comes first because start_transition() needs an index to hold while the old track
    // fades. It waits as kSlotStarted, which update() skips, until the transition sets
    // kSlotStartStream. With a full table the current music simply goes on.
    if (request.kind == kMusic) {
        const std::int32_t slot = allocate_slot(request, kSlotStarted);
        if (slot >= 0) start_transition(kMusic, slot, false);
        return;
    }
    if (request.kind == kQuip) {
        if (level_voice_row_ == 0 && common_voice_row_ == 0) return;
        // Only the first active quip found is compared. A lower priority is dropped, an equal one
        // is queued, and a higher one falls through to replace it.
        for (const GameSoundSlot& slot : slots_) {
            if (slot.sound.kind != kQuip || slot.sound.state == kSlotIdle) continue;
            if (request.priority < slot.sound.priority) return;
            if (request.priority == slot.sound.priority) {
                // Defer behind the playing quip; at most four wait, the
                // oldest giving way.
                std::size_t waiting = 0, oldest = queue_.size();
                for (std::size_t m = 0; m < queue_.size(); ++m) {
                    if (queue_[m].kind != GameSoundMessage::kPlayQuip) continue;
                    if (waiting++ == 0) oldest = m;
                }
                if (waiting >= 4) {
                    // queue_ and serials_ are parallel, so both lose the same index. With four
                    // quips waiting, the oldest goes and the new one brings the count back to
                    // four.
                    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(oldest));
                    serials_.erase(serials_.begin() + static_cast<std::ptrdiff_t>(oldest));
                }
                post_command(GameSoundMessage::kPlayQuip, GameSoundMessage::kLocal,
                             copy_request(request, false));
                return;
            }
            break;
        }
        const std::string base(game_sound_name(request.name));
        const std::string sample = base + ".QSN";
        const std::string lip_sync = base + ".LPD";
        std::int32_t row = 0;
        // The level's own voice row wins over the common one. A quip found in neither returns
        // before start_transition(), so a missing sample does not silence the quip that is
        // playing.
        if (level_voice_row_ != 0 && find_member(level_voice_row_, sample) != -1)
            row = level_voice_row_;
        else if (common_voice_row_ != 0 && find_member(common_voice_row_, sample) != -1)
            row = common_voice_row_;
        else
            return;
        // The old quip is faded or idled before the new slot exists, so the new one cannot be
        // caught by the same sweep. Passing -1 means nothing waits for the fade: the new quip sets
        // its own start state below.
        start_transition(kQuip, -1, false);
        const std::int32_t index = allocate_slot(request, kSlotStarted);
        if (index < 0) return;
        GameSoundRequest& sound = slots_[static_cast<std::size_t>(index)].sound;
        sound.sample = GameSoundResource{};
        sound.sample.flags = kHogMemberWithStatus;
        sound.sample.name = sample;
        sound.sample.hog_row = row;
        sound.lip_sync = GameSoundResource{};
        // Lip sync needs an actor as owner and an LPD member in the same row as the sample. Such a
        // quip stays in kSlotWaitLipSync until lpd_loaded() moves it on; without lip sync it can
        // start at the next update().
        if (owner_counts(request) &&
            host_->owner_view(request.owner).kind == GameSoundOwnerView::kActor &&
            find_member(row, lip_sync) != -1) {
            sound.lip_sync.flags = kHogMemberWithStatus;
            sound.lip_sync.name = lip_sync;
            sound.lip_sync.hog_row = row;
            host_->load_lpd(index);
            sound.state = kSlotWaitLipSync;
        } else {
            sound.state = kSlotStartStream;
        }
        return;
    }
    // Bank sounds. Outside the play modes that allow them (all but the shell
    // bank's) they wait in the queue.
    const std::uint8_t mode = host_->sound_mode();
    if (mode != 15 && mode != 2 && request.kind != 3) {
        post_command(GameSoundMessage::kPlay, GameSoundMessage::kLocal,
                     copy_request(request, false));
        return;
    }
    // Allocation has to precede the volume, because volume_and_pan() works from the slot and not
    // from the request. The slot stays kSlotStarted until report_handle() delivers a handle for
    // its index.
    const std::int32_t index = allocate_slot(request, kSlotStarted);
    if (index < 0) return;
    const std::uint32_t bank = word(bank_handles_[static_cast<std::size_t>(request.kind)]);
    const auto words = name_words(request.name);
    call(lib::kUserData, {bank, 0, word(-1), words[0], words[1], words[2], words[3], word(index)});
    const VolumePan vp = volume_and_pan(static_cast<std::size_t>(index));
    call(lib::kPlay, {bank, 0, words[0], words[1], words[2], words[3], word(vp.volume),
                      word(vp.pan), 0, 0, word(index)});
}

// Music and quips are stopped by kind alone, whatever name the request carries: music fades, quips
// are cut. A bank sound is searched by name, and at most one slot is stopped per call.
void GameSoundManager::stop_sound(const GameSoundRequest& request) {
    if (request.kind == kMusic) return start_transition(kMusic, -1, false);
    if (request.kind == kQuip) return start_transition(kQuip, -1, true);
    enum class Mode { owner, no_owner, any };
    const std::uint32_t wanted = owner_counts(request) ? request.owner : 0;
    const std::string_view name = game_sound_name(request.name);
    // The search widens pass by pass: same owner, then ownerless, then any owner; a request
    // without an owner begins at ownerless. If owner 7 asks and the only match belongs to owner 9,
    // the third pass stops it.
    Mode mode = wanted != 0 ? Mode::owner : Mode::no_owner;
    for (;;) {
        bool named = false;
        for (GameSoundSlot& slot : slots_) {
            GameSoundRequest& sound = slot.sound;
            // A slot keeps its name after its sound ended, so a name can be
            // found without a sound to stop: the console looped for ever then.
            if (!game_sound_names_equal(game_sound_name(sound.name), name)) continue;
            named = true;
            if (sound.state == kSlotIdle || sound.kind != request.kind) continue;
            const std::uint32_t owner = owner_counts(sound) ? sound.owner : 0;
            const bool match =
                mode == Mode::any || (mode == Mode::owner ? owner == wanted : owner == 0);
            if (match) {
                // Marking the slot idle is enough: the handle stays, and the closing loop of
                // update() sends the stop and clears it.
                sound.state = kSlotIdle;
                return;
            }
        }
        // Every slot with the name holds a sound that has ended (a fire's
        // sound stopped after it finished, say): there is nothing to stop.
        // The console looped for ever here; the level goes on instead.
        if (!named || mode == Mode::any) return;
        mode = mode == Mode::owner ? Mode::no_owner : Mode::any;
    }
}

// Fades out what plays of one kind and decides when the incoming slot may start: after the fade
// through end_transition(), or at once if nothing had to fade. An incoming of -1 means nothing
// follows, and stop_all cuts everything but music without a fade.
void GameSoundManager::start_transition(std::int32_t kind, std::int32_t incoming, bool stop_all) {
    // The first call after the flag is set forgets any earlier transition. Otherwise a leftover
    // pending flag would make the new sound wait for a fade that no longer concerns it.
    if (fresh_level_ != 0) {
        fresh_level_ = 0;
        transition_pending_ = 0;
        transition_out_ = -1;
        transition_in_ = -1;
    }
    // While a transition is pending, a newer incoming sound takes over the waiting place. The
    // callback already scheduled will start it, so no second fade is needed.
    if (transition_pending_ != 0 && incoming >= 0) {
        transition_in_ = incoming;
        return;
    }
    const std::string_view incoming_name =
        incoming >= 0 ? game_sound_name(slots_.at(static_cast<std::size_t>(incoming)).sound.name)
                      : std::string_view{};
    bool faded = false, incoming_given = false;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        GameSoundRequest& sound = slots_[i].sound;
        if (sound.kind != kind) continue;
        // This spares the incoming slot itself, which is already in the table and of the same
        // kind, and also a slot already holding the same name.
        if (incoming >= 0 && game_sound_names_equal(game_sound_name(sound.name), incoming_name))
            continue;
        if (sound.state == kSlotIdle) continue;
        // Without a handle there is nothing the library could fade, so the slot is idled directly.
        // That also withdraws a sound that was still waiting to start.
        const bool fade = sound.handle != 0 && (!stop_all || sound.kind == kMusic);
        if (!fade) {
            sound.state = kSlotIdle;
            continue;
        }
        // The slot keeps its state during the fade. If it were idled here, the next update() would
        // stop the handle and the fade would not be heard.
        call(lib::kFade, {word(sound.handle), 0, word(kFadeOutTime), kFadeMode});
        transition_out_ = static_cast<std::int32_t>(i);
        transition_in_ = !stop_all && !incoming_given ? incoming : -1;
        if (!stop_all) incoming_given = true;
        transition_pending_ = 1;
        faded = true;
        schedule_transition_event();
    }
    // Nothing had to fade, as when music starts from silence, so the next update() may open the
    // stream.
    if (!faded && incoming >= 0)
        slots_.at(static_cast<std::size_t>(incoming)).sound.state = kSlotStartStream;
}

void GameSoundManager::schedule_transition_event() {
    // The callback can fire after the manager is gone. It holds only a weak pointer, so in that
    // case the lock fails and it does nothing.
    std::weak_ptr<GameSoundManager*> self = self_;
    host_->script_callback_list(kTransitionDelay, [self] {
        if (auto alive = self.lock()) (*alive)->end_transition();
    });
}

void GameSoundManager::end_transition() {
    if (transition_out_ >= 0) {
        GameSoundRequest& out = slots_[static_cast<std::size_t>(transition_out_)].sound;
        if (out.state != kSlotIdle) out.state = kSlotIdle;
    }
    if (transition_in_ >= 0) {
        GameSoundRequest& in = slots_[static_cast<std::size_t>(transition_in_)].sound;
        // The incoming slot may have been idled during the wait: stopping music, for instance,
        // idles a music slot that has no handle yet. The state test keeps such a sound from being
        // revived.
        if (in.state != kSlotIdle && (in.kind == kQuip || in.kind == kMusic))
            in.state = kSlotStartStream;
    }
    transition_out_ = -1;
    transition_in_ = -1;
    transition_pending_ = 0;
}

// Works on the music groups only. A playing track is faded first and the group call follows after
// kPauseDelay, since pausing at once would cut the fade short; without a track the call goes out
// directly. A repeated request for the current state does nothing.
void GameSoundManager::pause(bool paused) {
    if (paused == (music_paused_ != 0)) return;
    const GameSoundSlot* track = nullptr;
    for (const GameSoundSlot& slot : slots_) {
        // The >= test relies on the numeric order of the slot states, so renumbering them changes
        // which tracks are found here.
        if (slot.sound.kind == kMusic &&
            (slot.sound.state == kSlotStartStream || slot.sound.state >= kSlotLipSyncReady)) {
            track = &slot;
            break;
        }
    }
    const std::uint32_t entry = paused ? lib::kPauseGroups : lib::kResumeGroups;
    if (track != nullptr) {
        call(lib::kFade,
             {word(track->sound.handle), paused ? 0u : 1024u, word(kPauseFadeTime), kFadeMode});
        std::weak_ptr<GameSoundManager*> self = self_;
        host_->script_callback_list(kPauseDelay, [self, entry] {
            if (auto alive = self.lock()) (*alive)->call(entry, {lib::kMusicMask});
        });
    } else {
        call(entry, {lib::kMusicMask});
    }
    // Set at once and not in the callback, so update() already holds back new music streams while
    // the fade runs.
    music_paused_ = paused ? 1 : 0;
}

// The first loop starts waiting streams and refreshes live sounds; the second stops the handles of
// idle slots. In this order a slot idled by the first loop is stopped in the same frame, and the
// library is synced once after everything.
void GameSoundManager::update() {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        GameSoundSlot& slot = slots_[i];
        GameSoundRequest& sound = slot.sound;
        const std::uint32_t index = static_cast<std::uint32_t>(i);
        // While music is paused or no music row is set, a waiting track keeps its state and starts
        // in a later frame.
        if (sound.kind == kMusic &&
            (sound.state == kSlotStartStream || sound.state == kSlotLipSyncReady) &&
            music_row_ != 0 && music_paused_ == 0) {
            std::string track;
            if (game_sound_names_equal(game_sound_name(sound.name), "INTRO")) {
                const std::string level = host_->level_name();
                track = level + "_INTRO.VPK";
                if (find_member(music_row_, track) == -1) {
                    // The console retries with the level name's last
                    // character cut off its 16-byte copy.
                    if (level.size() >= 16)
                        throw_game_sound_unhosted(
                            "a level name of 16 or more characters in the INTRO retry", "001c8ee4");
                    // A level "DUST1" first looks for "DUST1_INTRO.VPK" and then for
                    // "DUST_INTRO.VPK", so numbered parts of a level can share one intro.
                    track = level.substr(0, level.empty() ? 0 : level.size() - 1) + "_INTRO.VPK";
                }
            } else {
                track = std::string(game_sound_name(sound.name)) + ".VPK";
            }
            const std::int32_t member = find_member(music_row_, track);
            if (member == -1) continue;  // tried again next frame
            // The old stream is stopped only once the new track is known to exist, so a missing
            // file leaves the current music playing. It must come before the start, or it would
            // stop the new stream too.
            call(lib::kStopGroups, {lib::kMusicMask});
            const std::uint32_t sector = member_sector(music_row_, member, 0x1c8f6c);
            call(lib::kStreamStart, {sector, 0, 0, 0, 1024, word(-1), lib::kMusicGroup, 0, 0,
                                     slot.looping != 0 ? 4u : 0u, index});
            sound.state = kSlotStarted;
            continue;
        }
        // These slots wait for someone else: kSlotStarted for report_handle(), kSlotWaitLipSync
        // for lpd_loaded().
        if (sound.state == kSlotIdle || sound.state == kSlotStarted ||
            sound.state == kSlotWaitLipSync)
            continue;
        const bool has_owner = owner_counts(sound);
        const std::uint32_t owner = has_owner ? sound.owner : 0;
        const VolumePan vp = volume_and_pan(i);
        if (sound.kind == kQuip &&
            (sound.state == kSlotStartStream || sound.state == kSlotLipSyncReady)) {
            // A quip whose owner is in state 3 is held back, not dropped: it keeps its state and
            // is tried again next frame. One already live is ended further down.
            if (has_owner && host_->owner_state(owner) == 3) continue;
            call(lib::kStopGroups, {lib::kQuipMask});
            call(lib::kStopGroups, {lib::kOwnedQuipMask});
            if (sound.sample.hog_row == 0)
                throw_game_sound_unhosted(
                    "0036d2a0 / 0036d520 on the null HOG of an unloaded QSN resource", "001c9118");
            const std::int32_t member = find_member(sound.sample.hog_row, sound.sample.name);
            const std::uint32_t sector = member_sector(sound.sample.hog_row, member, 0x1c9118);
            // With a master value of 0 no stream is started, but the subtitle is still shown and
            // the slot still moves to kSlotStarted.
            if (call(lib::kGetMaster, {lib::kQuipGroup}) != 0)
                call(lib::kStreamStart,
                     {sector, 0, 0, 0, word(vp.volume), word(vp.pan),
                      has_owner ? lib::kOwnedQuipGroup : lib::kQuipGroup, 0, 0, 0, index});
            if (sound.subtitle != 0 && host_->hud_object_query() != 0) {
                const std::string text(game_sound_name(sound.name));
                host_->show_quip_subtitle(text.c_str());
            }
            // This reads the state that lpd_loaded() set, which is why kSlotStarted is stored only
            // after it.
            if (sound.state == kSlotLipSyncReady && has_owner && sound.lip_sync.loaded != 0 &&
                host_->owner_view(owner).kind == GameSoundOwnerView::kActor)
                host_->quip_lip_sync(owner, sound.lip_sync);
            sound.state = kSlotStarted;
            continue;
        }
        if (sound.kind == kQuip && sound.state == kSlotLive && has_owner &&
            host_->owner_state(owner) == 3) {
            sound.state = kSlotIdle;
            continue;
        }
        if (sound.state == kSlotLive && sound.handle != 0) {
            if (sound.kind == kQuip && sound.lip_sync.loaded == 0 && has_owner &&
                host_->owner_view(owner).kind == GameSoundOwnerView::kActor)
                host_->owner_value(owner);
            // Sends the current volume and pan so a moving sound follows its source. The slot then
            // returns to kSlotStarted and is refreshed again only after report_handle() has
            // confirmed the handle; a report of 0 ends it.
            call(lib::kRestart,
                 {word(sound.handle), 5, word(vp.volume), word(vp.pan), 0, 0, index});
            sound.state = kSlotStarted;
        }
    }
    for (GameSoundSlot& slot : slots_) {
        if (slot.sound.state == kSlotIdle && slot.sound.handle != 0) {
            call(lib::kStopHandle, {word(slot.sound.handle)});
            // Clearing the handle is what makes the slot free for allocate_slot().
            slot.sound.handle = 0;
        }
    }
    call(lib::kSync);
}

// Returns a volume from 0 to 1024 and a pan in degrees. An owner that is disabled, absent or
// retired gives silence; a sound with neither owner nor position gets full volume and a pan of -1,
// meaning no direction.
GameSoundManager::VolumePan GameSoundManager::volume_and_pan(std::size_t index) {
    const GameSoundRequest& sound = slots_.at(index).sound;
    std::array<float, 4> source = sound.position;
    const bool has_owner = owner_counts(sound);
    if (has_owner) {
        const GameSoundOwnerView view = host_->owner_view(sound.owner);
        if (view.enabled == 0 || view.present == 0 || view.retired != 0) return {0, 0};
    } else if (!positioned(source)) {
        return {1024, -1};
    }
    const std::optional<std::array<float, 4>> listener = host_->positioned_listener();
    if (has_owner) source = host_->owner_view(sound.owner).position;

    std::int32_t volume = 1024;
    if (listener) {
        const float dx = sub_flush_denormal((*listener)[0], source[0]);
        const float dy = sub_flush_denormal((*listener)[1], source[1]);
        const float dz = sub_flush_denormal((*listener)[2], source[2]);
        const float sum = add_flush_denormal(
            add_flush_denormal(mul_flush_denormal(dx, dx), mul_flush_denormal(dy, dy)),
            mul_flush_denormal(dz, dz));
        const std::int32_t d = npc_float_to_int(std::sqrt(std::fabs(sum)));
        if (sound.slot_index < 0 || sound.slot_index >= static_cast<std::int16_t>(kSlotCount))
            throw_game_sound_unhosted("a slot index outside the manager", "001c7b98");
        const auto& parameters = slots_[static_cast<std::size_t>(sound.slot_index)].parameters;
        const std::int64_t min = parameters[0] != 0 ? parameters[0] : kDefaultMinDistance;
        const std::int64_t max = parameters[1] != 0 ? parameters[1] : kDefaultMaxDistance;
        // Up to the minimum distance the volume stays 1024. Beyond it the fall is measured from 0,
        // not from the minimum: with the defaults, distance 5 gives 1024, 6 gives 993, 50 gives
        // 768, and 200 or more gives 0.
        if (d > min) {
            // Worked out in 64 bits: the console's 32-bit products wrapped past
            // 2^21 units and made far sounds loud again.
            const std::int64_t v = (max * 1024 - std::int64_t{d} * 1024) / max;
            volume = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 1024));
        }
    }

    // With a camera the direction runs from camera to source and is turned by the camera's yaw.
    // Without one it runs from source to listener, or to the origin if there is no listener, with
    // no yaw.
    const std::optional<GameSoundCamera> camera = host_->positioned_camera();
    std::array<float, 4> from{}, to{};
    if (camera) {
        from = camera->position;
        to = source;
    } else {
        from = source;
        if (listener) to = *listener;
    }
    const float vx = sub_flush_denormal(to[0], from[0]);
    const float vy = sub_flush_denormal(to[1], from[1]);
    const float a = sub_flush_denormal(zh_math::atan2f(vx, vy), camera ? camera->yaw : 0.0f);
    float degrees = mul_flush_denormal(a, kDegreesPerRadian);
    // A negative angle is moved up by one turn, so -90 degrees becomes 270. This also keeps it
    // apart from the -1 that stands for no direction.
    if (a < 0.0f) degrees = add_flush_denormal(degrees, 360.0f);
    return {volume, npc_float_to_int(degrees)};
}

// The first two words are the minimum and maximum distance read by volume_and_pan(). They last
// until the slot is allocated again; an index outside the table throws.
void GameSoundManager::set_slot_parameters(std::uint64_t index,
                                           const std::array<std::int32_t, 4>& words) {
    slots_.at(index).parameters = words;
}

void GameSoundManager::report_handle(std::int32_t handle, std::uint64_t index) {
    GameSoundRequest& sound = slots_.at(index).sound;
    if (handle != 0) {
        sound.handle = handle;
        // Only a waiting slot becomes live. One stopped before its handle arrived stays idle but
        // still stores the handle, so the next update() finds and stops it.
        if (sound.state == kSlotStarted || sound.state == kSlotWaitLipSync) sound.state = kSlotLive;
        return;
    }
    // Nothing plays (any more): music is tried again, anything else ends.
    if (sound.kind == kMusic && (sound.state == kSlotStarted || sound.state == kSlotWaitLipSync))
        sound.state = kSlotStartStream;
    else
        sound.state = kSlotIdle;
}

// Returns 1 only if the slot was still waiting and its data is loaded. A quip stopped during the
// load therefore stays stopped when the report comes in.
std::uint32_t GameSoundManager::lpd_loaded(std::uint64_t index) {
    GameSoundRequest& sound = slots_.at(index).sound;
    if (sound.state != kSlotWaitLipSync || sound.lip_sync.loaded == 0) return 0;
    sound.state = kSlotLipSyncReady;
    return 1;
}

}  // namespace tovik
