// The bank engine's time base and the end of what the play path starts: the
// tick notices silent voices, steps the handlers' grain scripts and passes
// the queued key offs and key ons to the processor; around it stand stopping,
// releasing and freeing handlers and voices.

#include <stdexcept>
#include <string>

#include "bank_engine.h"
#include "bank_engine_addresses.h"
#include "bank_engine_voices.h"

namespace tovik::snd743 {

namespace map = addresses;
namespace hd = addresses::handler;
namespace vc = addresses::voice;
namespace snd = addresses::sound;

namespace {

// The grain type that divides a script: release_handler resumes at the grain after the first
// marker.
constexpr std::uint8_t kReleaseMarker = 43;
// Set in the handle by activate_handler and cleared by free_handler. stop_handler ignores a
// handler without it.
constexpr std::uint32_t kBankTickActiveBit = 0x80000000u;
// step_handlers passes over a paused handler. The stopping bit lets stop_handler tell a second
// stop from the first, and the released bit is set only when the caller asks for it.
constexpr std::uint8_t kBankTickPaused = 2, kBankTickStopping = 4, kReleased = 0x20;
constexpr std::uint32_t kLfoSlotCount = 4;
// Longest walk of a list held in the image: no list is longer than the
// records it chains, and damaged links must not hang the engine.
constexpr std::uint32_t kBankTickLongestList = 256;

}  // namespace

// voice_semaphore_ is 1 when free and 0 when held; the two image words mirror it, and tick looks
// at the mirror. The lock does not nest: a second take while it is held does not succeed, even for
// the same owner.
bool BankEngine::take_voice_lock(bool wait, std::uint32_t owner) {
    if (voice_semaphore_ == 1) {
        voice_semaphore_ = 0;
        write_u32(map::kVoiceLockHeld, 1);
        write_u32(map::kVoiceLockOwner, owner);
        return true;
    }
    if (wait) {
        not_hosted("00018578",
                   "a wait on the held voice semaphore (owner " +
                       std::to_string(static_cast<std::int32_t>(read_u32(map::kVoiceLockOwner))) +
                       ")");
    }
    return false;
}

void BankEngine::release_voice_lock() {
    write_u32(map::kVoiceLockHeld, 0);
    write_u32(map::kVoiceLockOwner, 0);
    voice_semaphore_ = 1;
}

void BankEngine::reset_voices() {
    write_u32(map::kPendingTicks, 0);
    // free_voice takes each record off the watch list and clears its owner, but runs no callback,
    // so handlers are not told that their voices are gone.
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        free_voice(v);
        write_u32(voices::record(v) + vc::kNumber, static_cast<std::uint32_t>(v));
        write_u8(map::kGraceCounters + static_cast<std::uint32_t>(v), 0);
    }
    // Each mask is a pair of words, one for each core.
    for (std::uint32_t mask : {map::kPendingKeyOnMask, map::kPendingKeyOffMask, map::kKeyedOnMask,
                               map::kKeyedOffMask, map::kWetMask}) {
        write_u32(mask, 0);
        write_u32(mask + 4, 0);
    }
    write_u32(map::kWatchListHead, 0);
    // Sixteen pairs of halfwords, each set to span the whole voice table from 0 to kVoiceCount -
    // 1.
    for (std::uint32_t g = 0; g < 16; ++g) {
        write_u16(map::kVoiceRanges + 4 * g, 0);
        write_u16(map::kVoiceRanges + 4 * g + 2, map::kVoiceCount - 1);
    }
    voice_semaphore_ = 1;
}

// Returns 1 if the tick counter reached a multiple of four during this call, otherwise 0. A call
// made while another is still running returns 0 at once and adds no pending tick.
std::uint8_t BankEngine::tick() {
    if (read_u32(map::kTickGuard) != 0) return 0;
    write_u32(map::kTickGuard, 1);
    if (read_u32(map::kVoiceLockHeld) != 0)
        not_hosted("0000f8e8", "a sound tick while the voice lock is held");
    write_u32(map::kPendingTicks, read_u32(map::kPendingTicks) + 1);

    // Voices that have fallen silent.
    std::uint32_t record = read_u32(map::kWatchListHead);
    for (std::uint32_t steps = 0; record != 0 && steps < kBankTickLongestList; ++steps) {
        const auto v = static_cast<std::int32_t>((record - map::kVoiceTable) / vc::kSize);
        // A voice whose key on is still queued has not started yet and would look silent, so it is
        // left alone until flush_key_ons has passed it on.
        if (!voices::mask_has(*this, map::kPendingKeyOnMask, v)) {
            const std::uint32_t grace = map::kGraceCounters + static_cast<std::uint32_t>(v);
            // A nonzero reading counts as still sounding and refills the grace count.
            if (processor_.get_parameter(voices::entry(5, v)) != 0) {
                write_u8(grace, 4);
            } else if (voices::mask_has(*this, map::kKeyedOffMask, v)) {
                // A silent voice that was keyed off has ended. The callback runs before free_voice
                // because it needs the owner that free_voice clears.
                if (read_u32(record + vc::kCallback) != 0) {
                    voice_callback(v, 2);
                    write_u32(record + vc::kCallback, 0);
                }
                // Priority 127 keeps the voice allocated and on the watch list even after it has
                // ended.
                if (read_u8(record + vc::kPriority) != 127) free_voice(v);
                voices::mask_set(*this, map::kKeyedOffMask, v, false);
            } else if (voices::mask_has(*this, map::kKeyedOnMask, v)) {
                // A voice that is keyed on but silent gets four ticks: 4 goes to 3, 2, 1 and then
                // 0, when it is released. A count of 0, as left by reset_voices, goes to -1 and is
                // refilled to 4 instead.
                const auto left = static_cast<std::int8_t>(read_u8(grace) - 1);
                write_u8(grace, static_cast<std::uint8_t>(left));
                if (left == 0) release_voice(v);
                if (left < 0) write_u8(grace, 4);
            }
        }
        // free_voice leaves this link in the record it removes, so the walk can go on from a voice
        // that was just freed.
        record = read_u32(record + vc::kNextWatched);
    }

    std::uint8_t result = 0;
    // Handlers step first so that the keys they queue reach the processor in the same tick. Offs
    // go before ons so that a voice queued in both ends up keyed on, in the processor as well as
    // in the masks.
    while (static_cast<std::int32_t>(read_u32(map::kPendingTicks)) > 0) {
        const std::uint32_t counter = read_u32(map::kTickCounter) + 1;
        write_u32(map::kTickCounter, counter);
        step_handlers();
        flush_key_offs();
        flush_key_ons();
        if (read_u32(map::kReverbCountdown) != 0 || read_u32(map::kReverbCountdown + 4) != 0) {
            not_hosted("0000d598", "the reverb countdown");
        }
        if (counter % 2 == 0 && read_u32(map::kLfoListHead) != 0)
            not_hosted("000029ac", "the LFO tick");
        write_u32(map::kPendingTicks, read_u32(map::kPendingTicks) - 1);
        if (counter % 4 == 0) result = 1;
    }
    write_u32(map::kPendingTicks, 0);
    if (read_u32(map::kTickWatchdog) != 0) not_hosted("0000fba4", "the 743snd tick watchdog");
    write_u32(map::kTickGuard, 0);
    return result;
}

void BankEngine::step_handlers() {
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    for (std::uint32_t steps = 0; h != 0 && steps < kBankTickLongestList; ++steps) {
        if (!(read_u8(h + hd::kState) & kBankTickPaused)) {
            // A result of 1 means finished. For a handler that is not finished but has effects,
            // run_effects has the last word.
            std::int32_t finished = step_sound_handler(h);
            if (finished == 0 && read_u32(h + hd::kFirstEffect) != 0)
                finished = run_effects(read_u32(h + hd::kFirstEffect), h);
            if (finished == 1) stop_handler(h, true, false, false);
        }
        // A handler freed by the stop above keeps its own next link, so the walk continues from
        // it. Its children are stopped before it, so by then the link already skips any that were
        // freed.
        h = read_u32(h + hd::kNext);
    }
}

// Returns 1 when nothing is left to wait for, otherwise 0. A grain index of 0xffff means that the
// script has ended.
std::int32_t BankEngine::step_sound_handler(std::uint32_t h) {
    if (read_u16(h + hd::kGrainIndex) != 0xffff) {
        // One tick is taken off, then grains run while the delay is zero or less. With a delay of
        // 2 the first tick leaves 1 and steps nothing; the second leaves 0 and steps a grain.
        write_u16(h + hd::kDelay, static_cast<std::uint16_t>(read_u16(h + hd::kDelay) - 1));
        while (static_cast<std::int16_t>(read_u16(h + hd::kDelay)) <= 0 &&
               read_u16(h + hd::kGrainIndex) != 0xffff) {
            if (step_grain(h) == 1) return 1;
        }
        return 0;
    }
    // After its script a handler lives on for as long as it owns a voice or has a child.
    const bool owns_voice =
        read_u32(h + hd::kVoiceMask) != 0 || read_u32(h + hd::kVoiceMask + 4) != 0;
    return read_u32(h + hd::kFirstChild) == 0 && !owns_voice ? 1 : 0;
}

void BankEngine::flush_key_offs() {
    const std::uint32_t pending[2] = {read_u32(map::kPendingKeyOffMask),
                                      read_u32(map::kPendingKeyOffMask + 4)};
    if (pending[0] == 0 && pending[1] == 0) return;
    for (std::uint32_t core = 0; core < 2; ++core)
        processor_.set_switch(voices::switch_entry(22, core), pending[core]);
    // The bits move from keyed on to keyed off, where tick looks for voices that have fallen
    // silent. With 0x5 pending and 0x7 keyed on, 0x2 stays keyed on.
    for (std::uint32_t core = 0; core < 2; ++core) {
        write_u32(map::kKeyedOnMask + 4 * core,
                  read_u32(map::kKeyedOnMask + 4 * core) & ~pending[core]);
        write_u32(map::kKeyedOffMask + 4 * core,
                  read_u32(map::kKeyedOffMask + 4 * core) | pending[core]);
        write_u32(map::kPendingKeyOffMask + 4 * core, 0);
    }
}

void BankEngine::flush_key_ons() {
    const std::uint32_t pending[2] = {read_u32(map::kPendingKeyOnMask),
                                      read_u32(map::kPendingKeyOnMask + 4)};
    if (pending[0] == 0 && pending[1] == 0) return;
    // The wet switches are written before the key on, so a voice does not start with the setting
    // of its previous use. The whole mask is sent, not just the pending voices.
    for (std::uint32_t core = 0; core < 2; ++core) {
        const std::uint32_t wet = read_u32(map::kWetMask + 4 * core);
        processor_.set_switch(voices::switch_entry(25, core), wet);
        processor_.set_switch(voices::switch_entry(27, core), wet);
    }
    for (std::uint32_t core = 0; core < 2; ++core)
        processor_.set_switch(voices::switch_entry(21, core), pending[core]);
    for (std::uint32_t core = 0; core < 2; ++core) {
        write_u32(map::kKeyedOffMask + 4 * core,
                  read_u32(map::kKeyedOffMask + 4 * core) & ~pending[core]);
        write_u32(map::kKeyedOnMask + 4 * core,
                  read_u32(map::kKeyedOnMask + 4 * core) | pending[core]);
        write_u32(map::kPendingKeyOnMask + 4 * core, 0);
    }
}

// pair is the image address of a two-word voice mask. The voices are only queued for key off;
// their records stay in use until tick finds them silent.
void BankEngine::key_off_voices(std::uint32_t pair, bool notify) {
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        const std::uint32_t r = voices::record(v);
        // The mask is read again for each voice because the callback below may clear the current
        // voice's bit in the same handler mask.
        if (!voices::mask_has(*this, pair, v) || read_u32(r + vc::kStatus) != 1) continue;
        voices::mask_set(*this, map::kPendingKeyOffMask, v, true);
        if (notify && read_u32(r + vc::kCallback) != 0) voice_callback(v, 3);
        // Cleared with or without notify, so that tick does not report the end of this voice a
        // second time.
        write_u32(r + vc::kCallback, 0);
        // A key on still in the queue is withdrawn, or the voice would start right after its key
        // off.
        voices::mask_set(*this, map::kPendingKeyOnMask, v, false);
    }
}

// The immediate counterpart of key_off_voices: it frees the record at once instead of leaving that
// to tick, and takes voices of any status.
void BankEngine::stop_voices(std::uint32_t pair, bool notify) {
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        const std::uint32_t r = voices::record(v);
        if (!voices::mask_has(*this, pair, v)) continue;
        // This has to come before free_voice, which clears both the status tested here and the
        // owner that the callback passes on.
        if (notify && read_u32(r + vc::kStatus) == 1 && read_u32(r + vc::kCallback) != 0)
            voice_callback(v, 3);
        write_u32(r + vc::kCallback, 0);
        if (read_u8(r + vc::kPriority) != 127) free_voice(v);
        processor_.set_parameter(voices::entry(0, v), 0);
        processor_.set_parameter(voices::entry(1, v), 0);
        voices::mask_set(*this, map::kPendingKeyOnMask, v, false);
        voices::mask_set(*this, map::kPendingKeyOffMask, v, true);
    }
}

// tick calls this for a keyed-on voice that stays silent. The record remains watched, and a later
// tick frees it through the keyed-off branch.
void BankEngine::release_voice(std::int32_t v) {
    const std::uint32_t r = voices::record(v);
    if (read_u32(r + vc::kStatus) == 1 && read_u32(r + vc::kCallback) != 0) voice_callback(v, 3);
    write_u32(r + vc::kCallback, 0);
    voices::mask_set(*this, map::kPendingKeyOnMask, v, false);
    voices::mask_set(*this, map::kPendingKeyOffMask, v, true);
}

// The first stop lets a handler play its release grains unless immediate is set. A second stop,
// seen from the stopping bit, skips them and takes the children along whatever with_children says.
void BankEngine::stop_handler(std::uint32_t h, bool with_children, bool immediate,
                              bool mark_released) {
    if (!(read_u32(h + hd::kHandle) & kBankTickActiveBit)) return;
    const std::uint8_t state = read_u8(h + hd::kState);
    write_u8(h + hd::kState, state | kBankTickStopping);
    const bool again = (state & kBankTickStopping) != 0;
    if (again || with_children) {
        std::uint32_t child = read_u32(h + hd::kFirstChild);
        for (std::uint32_t steps = 0; child != 0 && steps < map::kHandlerCount; ++steps) {
            // Read before the call, since stopping the child may take it out of this list.
            const std::uint32_t next = read_u32(child + hd::kNextSibling);
            stop_handler(child, again ? true : with_children, immediate, mark_released);
            child = next;
        }
    }
    if (again) {
        // The result is ignored on purpose of the second stop: even a handler with children goes
        // on to lose its voices and be freed.
        release_handler(h, true, mark_released);
    } else if (release_handler(h, immediate, mark_released) == 1) {
        return;
    }
    take_voice_lock(true, 74);
    // A paused handler gets the hard stop too, even when immediate is false.
    if (immediate || (read_u8(h + hd::kState) & kBankTickPaused)) {
        stop_voices(h + hd::kVoiceMask, true);
    } else {
        key_off_voices(h + hd::kVoiceMask, true);
    }
    release_voice_lock();
    // The callback for the last voice may already have freed h through voice_ended, which clears
    // the active bit. Without this test the handler would be unlinked from the active list twice.
    if (read_u32(h + hd::kHandle) & kBankTickActiveBit) free_handler(h, false);
}

// Returns 1 if the handler must live on, for its release part or its children, and 0 if the caller
// may stop its voices and free it.
std::int32_t BankEngine::release_handler(std::uint32_t h, bool no_release, bool mark_released) {
    const std::uint32_t s = read_u32(h + hd::kSound);
    const std::int32_t count = static_cast<std::int8_t>(read_u8(s + snd::kGrainCount));
    const std::uint32_t first = read_u32(s + snd::kFirstGrain);
    std::int32_t marker = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        if (read_u8(first + map::grain::kSize * static_cast<std::uint32_t>(i) +
                    map::grain::kType) == kReleaseMarker) {
            marker = i;
            break;
        }
    }
    const bool has_children = read_u32(h + hd::kFirstChild) != 0;
    // A marker on the last grain has nothing after it and counts as no release part. With 5 grains
    // and the marker at 2, the script resumes at grain 3.
    if (marker >= 0 && marker != count - 1 && !no_release) {
        // No callbacks here: voice_ended could free the handler before its release part has begun.
        // The mask is then emptied so that the test below sees only voices started by the release
        // grains.
        key_off_voices(h + hd::kVoiceMask, false);
        write_u32(h + hd::kVoiceMask, 0);
        write_u32(h + hd::kVoiceMask + 4, 0);
        write_u16(h + hd::kGrainIndex, static_cast<std::uint16_t>(marker + 1));
        if (mark_released) write_u8(h + hd::kState, read_u8(h + hd::kState) | kReleased);
        // The release grains are stepped in one go, without looking at the delay.
        while (read_u16(h + hd::kGrainIndex) != 0xffff) {
            if (step_grain(h) == 1) break;
        }
        const bool owns_voice =
            read_u32(h + hd::kVoiceMask) != 0 || read_u32(h + hd::kVoiceMask + 4) != 0;
        if (owns_voice || read_u32(h + hd::kFirstChild) != 0) return 1;
        unlink_lfos(h);
        return 0;
    }
    unlink_lfos(h);
    if (!has_children) return 0;
    // A handler with children stays as their parent, with no voices and its script ended, so
    // step_sound_handler reports it finished once the last child is gone.
    key_off_voices(h + hd::kVoiceMask, false);
    write_u32(h + hd::kVoiceMask, 0);
    write_u32(h + hd::kVoiceMask + 4, 0);
    write_u16(h + hd::kGrainIndex, 0xffff);
    return 1;
}

// Without cascade the children of h pass to its parent; with it they are freed first. A root has
// no parent to hand them to, so a root with children gives error 0x78 and is freed with cascade.
void BankEngine::free_handler(std::uint32_t h, bool cascade) {
    const std::uint32_t parent = read_u32(h + hd::kParent);
    if (!cascade && parent == 0 && read_u32(h + hd::kFirstChild) != 0) {
        append_error(0x78);
        cascade = true;
    }
    if (cascade) {
        // Each call takes the first child out of this list, so the loop reads the head again
        // instead of following sibling links.
        for (std::uint32_t steps = 0;
             read_u32(h + hd::kFirstChild) != 0 && steps < map::kHandlerCount; ++steps) {
            free_handler(read_u32(h + hd::kFirstChild), true);
        }
    }
    free_effect_chain(read_u32(h + hd::kFirstEffect));
    write_u32(h + hd::kFirstEffect, 0);

    // The active list is linked both ways, and each neighbour must point back at h before it is
    // changed.
    const std::uint32_t previous = read_u32(h + hd::kPrevious), next = read_u32(h + hd::kNext);
    if (previous != 0) {
        if (read_u32(previous + hd::kNext) != h)
            not_hosted("0000db50", "a broken active list (eb3c)");
        write_u32(previous + hd::kNext, next);
    } else {
        write_u32(map::kActiveHandlersHead, next);
    }
    if (next != 0) {
        if (read_u32(next + hd::kPrevious) != h)
            not_hosted("0000dba0", "a broken active list (eb3c)");
        write_u32(next + hd::kPrevious, previous);
    } else {
        write_u32(map::kActiveHandlersTail, previous);
    }

    if (parent != 0) {
        // The sibling list is linked one way, so the word that points to h has to be searched for.
        std::uint32_t link = parent + hd::kFirstChild;
        std::uint32_t steps = 0;
        while (read_u32(link) != h) {
            if (read_u32(link) == 0 || ++steps > map::kHandlerCount) {
                append_error(0x74);
                return;
            }
            link = read_u32(link) + hd::kNextSibling;
        }
        // If the parent's children are A, h, B and h has a child C, the list becomes A, B, C, and
        // C now names the parent as its own.
        write_u32(link, read_u32(h + hd::kNextSibling));
        std::uint32_t child = read_u32(h + hd::kFirstChild);
        for (std::uint32_t n = 0; child != 0 && n < map::kHandlerCount; ++n) {
            write_u32(child + hd::kParent, parent);
            child = read_u32(child + hd::kNextSibling);
        }
        // h's children go to the end of the parent's list.
        std::uint32_t tail = parent + hd::kFirstChild;
        for (std::uint32_t n = 0; read_u32(tail) != 0 && n < map::kHandlerCount; ++n) {
            tail = read_u32(tail) + hd::kNextSibling;
        }
        write_u32(tail, read_u32(h + hd::kFirstChild));
    }
    write_u32(h + hd::kSound, 0);
    // Only the active bit goes; the other bits of the handle stay. The cleared sound keeps
    // stop_sound_instances from matching this record.
    write_u32(h + hd::kHandle, read_u32(h + hd::kHandle) & ~kBankTickActiveBit);
}

// The handler joins at the tail, so one activated while step_handlers is walking the list can
// still be reached in that same walk.
void BankEngine::activate_handler(std::uint32_t h) {
    write_u32(h + hd::kPrevious, 0);
    write_u32(h + hd::kNext, 0);
    write_u32(h + hd::kHandle, read_u32(h + hd::kHandle) | kBankTickActiveBit);
    const std::uint32_t tail = read_u32(map::kActiveHandlersTail);
    if (tail != 0) {
        if (tail == h) not_hosted("0000da3c", "a handler activated twice");
        write_u32(tail + hd::kNext, h);
        write_u32(h + hd::kPrevious, tail);
    } else {
        write_u32(map::kActiveHandlersHead, h);
    }
    write_u32(map::kActiveHandlersTail, h);
}

// Takes a handle, not an address; one that find_handler cannot resolve is ignored. A handler has
// at most one parent, so itself or a child that already has a parent is refused with error 0x75.
void BankEngine::adopt_child(std::uint32_t parent, std::uint32_t child_handle) {
    const std::uint32_t c = find_handler(child_handle);
    if (c == 0) return;
    if (c == parent || read_u32(c + hd::kParent) != 0) {
        append_error(0x75);
        return;
    }
    write_u32(c + hd::kParent, parent);
    write_u32(c + hd::kNextSibling, 0);
    std::uint32_t tail = parent + hd::kFirstChild;
    for (std::uint32_t n = 0; read_u32(tail) != 0 && n < map::kHandlerCount; ++n) {
        tail = read_u32(tail) + hd::kNextSibling;
    }
    write_u32(tail, c);
}

// The callback word holds a routine number, and one routine is hosted. The owner must still be set
// in the voice record, so callers run this before free_voice.
void BankEngine::voice_callback(std::int32_t v, std::int32_t /*reason*/) {
    const std::uint32_t r = voices::record(v);
    if (read_u32(r + vc::kCallback) != voices::kCallbackRoutine) {
        not_hosted("voice callback", "a voice callback other than 00006ad4");
    }
    voice_ended(v, read_u32(r + vc::kOwner));
}

void BankEngine::voice_ended(std::int32_t v, std::uint32_t h) {
    voices::mask_set(*this, h + hd::kVoiceMask, v, false);
    // Idle means that the handler owns no voice and its script has ended; children are tested
    // separately.
    const auto idle = [&](std::uint32_t x) {
        return read_u32(x + hd::kVoiceMask) == 0 && read_u32(x + hd::kVoiceMask + 4) == 0 &&
               read_u16(x + hd::kGrainIndex) == 0xffff;
    };
    if (!idle(h)) return;
    const std::uint32_t parent = read_u32(h + hd::kParent);
    // A root waits for its children. A handler with a parent need not, because free_handler passes
    // its children up.
    if (parent == 0 && read_u32(h + hd::kFirstChild) != 0) return;
    unlink_lfos(h);
    free_handler(h, false);
    // Losing this child may have been the last thing the parent waited for. The check goes one
    // level up and no further.
    if (parent != 0 && read_u32(parent + hd::kFirstChild) == 0 && idle(parent)) {
        unlink_lfos(parent);
        free_handler(parent, false);
    }
}

// Marks the voice as in use and puts it at the end of the list that tick walks. A voice already
// there gives error 0x52, since linking it again would close the list into a ring.
void BankEngine::watch_voice(std::int32_t v) {
    const std::uint32_t r = voices::record(v);
    write_u32(r + vc::kStatus, 1);
    std::uint32_t link = map::kWatchListHead;
    for (std::uint32_t n = 0; read_u32(link) != 0 && n < kBankTickLongestList; ++n) {
        if (read_u32(link) == r) {
            append_error(0x52);
            return;
        }
        link = read_u32(link) + vc::kNextWatched;
    }
    write_u32(r + vc::kNextWatched, 0);
    write_u32(link, r);
}

// A voice that is not on the watch list just has its status and owner cleared, which is why
// reset_voices can call this for the whole table.
void BankEngine::free_voice(std::int32_t v) {
    const std::uint32_t r = voices::record(v);
    write_u32(r + vc::kStatus, 0);
    write_u32(r + vc::kOwner, 0);
    std::uint32_t link = map::kWatchListHead;
    for (std::uint32_t n = 0; read_u32(link) != 0 && n < kBankTickLongestList; ++n) {
        if (read_u32(link) == r) {
            write_u32(link, read_u32(r + vc::kNextWatched));
            return;
        }
        link = read_u32(link) + vc::kNextWatched;
    }
}

void BankEngine::unlink_lfos(std::uint32_t h) {
    for (std::uint32_t i = 0; i < kLfoSlotCount; ++i) {
        const std::uint32_t slot = h + hd::kLfoSlots + hd::kLfoSlotSize * i;
        // Cleared for all four slots, linked or not. The count below drops only for a slot that
        // was found in the list; the word at 44 is a slot's link to the next.
        write_u8(slot + 5, read_u8(slot + 5) & ~1u);
        std::uint32_t link = map::kLfoListHead;
        for (std::uint32_t n = 0; read_u32(link) != 0 && n < kBankTickLongestList; ++n) {
            if (read_u32(link) == slot) {
                write_u32(link, read_u32(slot + 44));
                write_u32(map::kLfoCount, read_u32(map::kLfoCount) - 1);
                break;
            }
            link = read_u32(link) + 44;
        }
    }
}

// Matches by the address of the sound record. The children of a match are stopped with it,
// whatever sound they play.
void BankEngine::stop_sound_instances(std::uint32_t sound, bool immediate, bool mark_released) {
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    for (std::uint32_t steps = 0; h != 0 && steps < kBankTickLongestList; ++steps) {
        if (read_u32(h + hd::kSound) == sound) stop_handler(h, true, immediate, mark_released);
        h = read_u32(h + hd::kNext);
    }
}

}  // namespace tovik::snd743
