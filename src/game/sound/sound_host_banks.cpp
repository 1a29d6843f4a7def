// Banks loaded from the disc into the library's memory and sound RAM, and the
// batch of queued bank commands that the sync entry runs.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "binary_reader.h"
#include "sound_library_keys.h"
#include "sound_text.h"
#include "sound_trm_host.h"

namespace tovik {

namespace lib = sound_library;

namespace {

constexpr std::uint32_t kSectorSize = 2048;

// Argument n of a queued call; a call lacking it is out of range.
std::uint32_t queued_argument(const std::vector<std::uint32_t>& args, std::size_t n) {
    return args.at(n);
}

// Queued words are unsigned, but volume, pan and slot are logged as signed: 0xffffffff prints as
// -1.
std::string signed_text(std::uint32_t word) {
    return std::to_string(static_cast<std::int32_t>(word));
}

}  // namespace

// First fit over the loaded heads. Each region that begins before start + size pushes start to its
// end, and the walk stops at the first gap that is large enough, an exact fit included. With a
// region of 0x200 bytes at kFirstBankHead and a size of 0x100, start moves up by 0x200. This
// depends on head_regions_ being walked in ascending address order. A head ending exactly at
// kTrmEnd is still accepted.
std::uint32_t SoundTrmHost::place_head(std::uint32_t size, const std::string& name) const {
    std::uint64_t start = kFirstBankHead;
    for (const auto& [address, region] : head_regions_) {
        if (address >= start + size) break;
        start = std::max<std::uint64_t>(start, std::uint64_t{address} + region);
    }
    if (start + size > kTrmEnd)
        throw_sound_host_unhosted("a bank head past the host's TRM memory (" + name + ")",
                                  "000093ac");
    return static_cast<std::uint32_t>(start);
}

// Loads one bank in a fixed order: the 24-byte file head gives the sizes, place_head finds room,
// the engine takes the file, and then the sample body goes to the sound RAM address that the
// engine chose. Returns the loaded head's address, or 0 when the engine declines the bank.
std::uint32_t SoundTrmHost::load_bank(std::uint32_t sector, std::uint32_t offset) {
    // The name belongs to the sector holding the bank's first byte: an offset of 6144 lies 3
    // sectors past the given one.
    const std::string name = sector_name(sector + offset / kSectorSize);
    const std::uint64_t position = std::uint64_t{sector} * kSectorSize + offset;
    // A file head cut short by the end of the disc is a short field, not a
    // read outside the image.
    const std::uint64_t available = position < disc_.size ? disc_.size - position : 0;
    std::vector<std::uint8_t> start;
    if (available > 0) start = disc_.read({position, std::min<std::uint64_t>(24, available)});
    const std::uint32_t head_size = read_u32_at(start, 12);
    const std::uint32_t body_offset = read_u32_at(start, 16);
    const std::uint32_t body_size = read_u32_at(start, 20);
    const std::uint64_t rounded = head_room(head_size);
    // The rounded size is held in 64 bits and capped just above kTrmEnd before it is narrowed. An
    // absurd head size therefore still fails in place_head instead of wrapping to a small one that
    // fits.
    const std::uint32_t head = place_head(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, kTrmEnd + 16ull)), name);

    // The file reaches to whichever ends later, the head behind its 24 bytes or the sample body.
    // The sums are in 64 bits so that large fields cannot wrap to a short read.
    const std::uint64_t file_size =
        std::max(std::uint64_t{head_size} + 24, std::uint64_t{body_offset} + body_size);
    const std::vector<std::uint8_t> file = disc_.read({position, file_size});
    const std::uint32_t loaded = engine_->load_bank(file, head);
    // A declined bank leaves no entry in the region and name maps, so its head space counts as
    // free for the next load.
    if (loaded == 0) {
        log("003a8260 bank " + name + " not loaded (sound RAM free 0x" +
            hex_text(engine_->free_sound_ram_total()) + ")");
    } else {
        const std::uint32_t address = engine_->read_u32(loaded + 36);
        const ByteSpan body = read_bytes_at(file, body_offset, body_size);
        voices_->write_sound_ram(address, body.data(), body.size());
        // An overlay still registered in this range would be played in place of the samples just
        // written. The old ones go before replace_bank_samples handles the new bank.
        voices_->remove_overlays(address, address + body_size);
        sample_regions_[loaded] = {address, body_size};
        replace_bank_samples(sector + offset / kSectorSize, file, address);
        head_regions_[loaded] = static_cast<std::uint32_t>(rounded);
        bank_names_[loaded] = name;
        log("003a8260 bank " + name + " -> head 0x" + hex_text(loaded) + ", sound RAM 0x" +
            hex_text(address) + " + 0x" + hex_text(body_size));
    }
    report_library_errors();
    return loaded;
}

std::string SoundTrmHost::bank_label(std::uint32_t head, std::string_view prefix) const {
    const auto found = bank_names_.find(head);
    return found != bank_names_.end() ? found->second : std::string(prefix) + hex_text(head);
}

void SoundTrmHost::run_bank_commands() {
    // The batch is taken out before its first call runs, so a call that throws does not leave the
    // batch queued to be run again. Calls run in the order they were queued.
    const std::vector<QueuedLibraryCall> calls = std::move(queued_);
    queued_.clear();
    for (const QueuedLibraryCall& call : calls) {
        const std::vector<std::uint32_t>& args = call.args;
        switch (call.entry) {
            case lib::kRestart: {
                const std::uint32_t handle =
                    engine_->restart(queued_argument(args, 0), queued_argument(args, 1),
                                     static_cast<std::int32_t>(queued_argument(args, 2)),
                                     static_cast<std::int32_t>(queued_argument(args, 3)),
                                     static_cast<std::int16_t>(queued_argument(args, 4)),
                                     static_cast<std::int32_t>(queued_argument(args, 5)));
                // Pairs the handle with the word the caller queued as argument 6, as play_queued
                // does with its slot. The notice is pushed without testing the handle.
                stream_notices_.push_back(
                    {static_cast<std::int32_t>(handle), queued_argument(args, 6)});
                break;
            }
            // Accepted with no action; without this case the entry would reach the default and
            // throw.
            case lib::kReleaseStreams:
                break;
            case lib::kStopGroups:
                engine_->stop_groups(queued_argument(args, 0));
                break;
            case lib::kResumeGroups:
                engine_->pause_groups(queued_argument(args, 0), false);
                break;
            case lib::kPauseGroups:
                engine_->pause_groups(queued_argument(args, 0), true);
                break;
            case lib::kStopAll:
                stop_all_and_wait();
                break;
            case lib::kUserData:
                user_data_queued(args);
                break;
            case lib::kStopHandle:
                engine_->stop_handle(queued_argument(args, 0));
                break;
            case lib::kPlay:
                play_queued(args);
                break;
            case lib::kUnloadBank:
                unload_queued(args);
                break;
            default:
                throw std::runtime_error("Game sound host: no bank command 0x" +
                                         hex_text(call.entry));
        }
    }
    report_library_errors();
}

// Runs the library's own ticks until no handle is active, so the calls after it in the batch find
// every sound ended. With nothing active it takes 0 ticks.
void SoundTrmHost::stop_all_and_wait() {
    engine_->stop_all();
    std::uint32_t ticks = 0;
    while (!engine_->active_handles().empty()) {
        // Tested only while handles remain, so a wait that finishes on exactly the last permitted
        // tick still succeeds.
        if (ticks == kStopAllTickLimit)
            throw_sound_host_unhosted("e2e0's wait for the active handlers (a minute of ticks)",
                                      "0000e3ac");
        tick();
        ++ticks;
    }
    log("003a7fe0 all sounds stopped (" + std::to_string(ticks) + " TRM ticks of e2e0's wait)");
}

// Rebuilds the library's 48-byte play block from the flat argument list and plays from it. The
// sound name travels as four words, arguments 2 to 5, which land at offset 16.
void SoundTrmHost::play_queued(const std::vector<std::uint32_t>& args) {
    const std::uint32_t bank = queued_argument(args, 0);
    const std::uint32_t volume = queued_argument(args, 6);
    const std::uint32_t pan = queued_argument(args, 7);
    const std::uint32_t slot = queued_argument(args, 10);
    // The area is shared with user_data_queued, so it is cleared first. Offsets 4, 0x24 and 0x2c
    // are not written below and must not keep words from an earlier call.
    for (std::uint32_t i = 0; i < 48; i += 4) engine_->write_u32(kArgumentArea + i, 0);
    // A bank of 0 means that argument 1 takes its place, and the word at 0x28 changes with that
    // choice.
    engine_->write_u32(kArgumentArea, bank != 0 ? bank : queued_argument(args, 1));
    engine_->write_u32(kArgumentArea + 8, volume);
    engine_->write_u32(kArgumentArea + 12, pan);
    for (std::uint32_t i = 0; i < 4; ++i)
        engine_->write_u32(kArgumentArea + 16 + 4 * i, queued_argument(args, 2 + i));
    engine_->write_u16(kArgumentArea + 0x20, static_cast<std::uint16_t>(queued_argument(args, 8)));
    engine_->write_u16(kArgumentArea + 0x22, static_cast<std::uint16_t>(queued_argument(args, 9)));
    engine_->write_u32(kArgumentArea + 0x28, bank != 0 ? 61 : 60);

    std::string sound;
    // Reads the name back as bytes for the log alone. A name filling all 16 bytes has no
    // terminator, so the count ends the loop.
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint8_t c = engine_->read_u8(kArgumentArea + 16 + i);
        if (c == 0) break;
        sound += static_cast<char>(c);
    }
    const std::uint32_t handle = engine_->play(kArgumentArea);
    log("003a8070 play " + sound + " (" + bank_label(bank, "bank 0x") + ") volume " +
        signed_text(volume) + " pan " + signed_text(pan) + " slot " + signed_text(slot) +
        " -> handle 0x" + hex_text(handle));
    stream_notices_.push_back({static_cast<std::int32_t>(handle), slot});
}

void SoundTrmHost::user_data_queued(const std::vector<std::uint32_t>& args) {
    for (std::uint32_t i = 0; i < 112; i += 4) engine_->write_u32(kArgumentArea + i, 0);
    engine_->write_u32(kArgumentArea, queued_argument(args, 0));
    engine_->write_u32(kArgumentArea + 4, queued_argument(args, 2));
    for (std::uint32_t i = 0; i < 4; ++i)
        engine_->write_u32(kArgumentArea + 16 + 4 * i, queued_argument(args, 3 + i));
    const std::uint64_t cookie = queued_argument(args, 7);
    // When the engine returns 0, no result is queued, so the cookie never comes back for that
    // query.
    if (engine_->user_data(queued_argument(args, 0), kArgumentArea + 8,
                           static_cast<std::int32_t>(queued_argument(args, 2)), kArgumentArea + 16,
                           kUserDataResults) == 0)
        return;
    SoundQueryResult result{cookie, {}};
    for (std::uint32_t i = 0; i < 4; ++i)
        result.words[i] = engine_->read_u32(kUserDataResults + 4 * i);
    query_results_.push_back(result);
}

void SoundTrmHost::unload_queued(const std::vector<std::uint32_t>& args) {
    const std::uint32_t head = queued_argument(args, 0);
    // The label is taken now because the name is erased further down, before the last log line.
    const std::string name = bank_label(head, "head 0x");
    // A refused unload leaves every record in place, since the bank still occupies its head and
    // samples.
    if (!engine_->unload_bank(head)) {
        log("003a8210 bank " + name + " not unloaded");
        return;
    }
    head_regions_.erase(head);
    if (const auto region = sample_regions_.find(head); region != sample_regions_.end()) {
        // Overlays go with the bank; otherwise a later bank at the same sound RAM address would
        // play them instead of its own samples.
        voices_->remove_overlays(region->second.address,
                                 region->second.address + region->second.size);
        sample_regions_.erase(region);
    }
    bank_names_.erase(head);
    log("003a8210 bank " + name + " unloaded (sound RAM free 0x" +
        hex_text(engine_->free_sound_ram_total()) + ")");
}

}  // namespace tovik
