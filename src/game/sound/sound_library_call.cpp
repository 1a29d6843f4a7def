// The library entry points the game sound manager calls by console address:
// volumes, groups, ducking and reverb are served at once, bank work is queued
// for the sync entry, and the stream buffers are kept in sound RAM.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "game_sound_manager.h"
#include "sound_library_keys.h"
#include "sound_text.h"
#include "sound_trm_host.h"

namespace tovik {

namespace lib = sound_library;

namespace {

// Argument n of an entry, or the missing-argument error naming the entry.
std::uint32_t argument(const std::vector<std::uint32_t>& args, std::size_t n, std::uint32_t entry) {
    if (n >= args.size())
        throw std::runtime_error("Game sound host: missing argument to " + hex_text(entry));
    return args[n];
}

std::int32_t signed_argument(const std::vector<std::uint32_t>& args, std::size_t n,
                             std::uint32_t entry) {
    return static_cast<std::int32_t>(argument(args, n, entry));
}

}  // namespace

std::uint32_t SoundTrmHost::call_sound_library(std::uint32_t entry,
                                               const std::vector<std::uint32_t>& args) {
    switch (entry) {
        case lib::kReverbDepth:
        case lib::kBanksLoaded:
            return 0;
        case lib::kReverbType:
            engine_->set_reverb_type(0, signed_argument(args, 1, entry));
            report_library_errors();
            return 0;
        case lib::kStreamStart:
            argument(args, 10, entry);
            start_host_stream(args);
            return 0;
        case lib::kCloseStreamBuffers:
            close_stream_buffers();
            return 0;
        case lib::kReleaseStreams:
            release_streams(false);
            queue_call(entry, args);
            return 0;
        case lib::kStopAll:
            stop_all_streams();
            queue_call(entry, args);
            return 0;
        case lib::kStopGroups:
            queue_call(entry, args);
            stop_group_streams(argument(args, 0, entry));
            return 0;
        case lib::kResumeGroups:
        case lib::kPauseGroups:
            queue_call(entry, args);
            pause_group_streams(argument(args, 0, entry), entry == lib::kPauseGroups);
            return 0;
        case lib::kGroupPair:
            engine_->set_group_pair(argument(args, 0, entry),
                                    static_cast<std::uint16_t>(argument(args, 1, entry)),
                                    static_cast<std::uint16_t>(argument(args, 2, entry)));
            return 0;
        case lib::kOpenStreamBuffers:
            return open_stream_buffers(args);
        case lib::kFade:
            argument(args, 3, entry);
            fade_host_stream(args);
            return 0;
        case lib::kRestart:
            if (signed_argument(args, 0, entry) < 0) {
                queue_call(entry, args);
            } else {
                argument(args, 6, entry);
                restart_host_stream(args);
            }
            return 0;
        case lib::kUserData:
        case lib::kPlay:
        case lib::kUnloadBank:
            queue_call(entry, args);
            return 0;
        case lib::kStopHandle:
            if (signed_argument(args, 0, entry) < 0)
                queue_call(entry, args);
            else
                stop_stream_handle(argument(args, 0, entry));
            return 0;
        case lib::kPlayMode:
            volumes_.play_mode = static_cast<std::int16_t>(argument(args, 0, entry));
            return 0;
        case lib::kDuckRecord:
            set_duck_record(args);
            return 0;
        case lib::kGetMaster: {
            const std::uint32_t group = argument(args, 0, entry);
            if (group >= volumes_.group_masters.size())
                throw std::out_of_range("invalid array<T, N> subscript");
            return static_cast<std::uint32_t>(volumes_.group_masters[group]);
        }
        case lib::kSetMaster:
            set_master(args);
            return 0;
        case lib::kLoadBank:
            return load_bank(argument(args, 0, entry), argument(args, 1, entry));
        case lib::kSync:
            sync();
            return 0;
        default:
            throw_sound_host_unhosted("the 743snd call", "0x" + hex_text(entry));
    }
}

void SoundTrmHost::queue_call(std::uint32_t entry, const std::vector<std::uint32_t>& args) {
    queued_.push_back({entry, args});
}

void SoundTrmHost::sync() {
    if (manager_ == nullptr)
        throw std::runtime_error("Game sound host: 003a85e0 without an attached manager");
    run_bank_commands();
    const std::vector<SoundQueryResult> results = std::move(query_results_);
    query_results_.clear();
    for (const SoundQueryResult& result : results) {
        std::array<std::int32_t, 4> words{};
        for (std::size_t i = 0; i < 4; ++i) words[i] = static_cast<std::int32_t>(result.words[i]);
        manager_->set_slot_parameters(result.cookie, words);
    }
    const std::vector<StreamNotice> notices = std::move(stream_notices_);
    stream_notices_.clear();
    for (const StreamNotice& notice : notices)
        manager_->report_handle(notice.handle, notice.cookie);
}

std::uint32_t SoundTrmHost::open_stream_buffers(const std::vector<std::uint32_t>& args) {
    if (buffers_open_ != 0) {
        log("003a7370: the stream buffers are open (0053dc00), no TRM call");
        return 0;
    }
    if (!queued_.empty()) sync();
    const std::uint32_t count = argument(args, 0, lib::kOpenStreamBuffers);
    const std::uint32_t unit =
        std::max<std::uint32_t>(argument(args, 1, lib::kOpenStreamBuffers) >> 12, 2);
    const std::uint32_t size = unit * 4096 * count;
    const std::uint32_t address = engine_->allocate_sound_ram(size);
    if (address == 0) {
        log("003a7370: no sound RAM for the stream buffers (743snd error 0x2c)");
        return 0;
    }
    buffers_open_ = 1;
    buffer_address_ = address;
    buffer_size_ = size;
    log("003a7370 stream buffers: " + std::to_string(count) + " x 0x" + hex_text(unit * 4096) +
        " at NLA 0x" + hex_text(address));
    return 1;
}

void SoundTrmHost::close_stream_buffers() {
    release_streams(true);
    if (buffers_open_ == 0) return;
    if (!queued_.empty()) sync();
    engine_->free_sound_ram(buffer_address_, buffer_size_);
    report_library_errors();
    log("003a7200 stream buffers closed: NLA 0x" + hex_text(buffer_address_) + " + 0x" +
        hex_text(buffer_size_) + " freed");
    buffers_open_ = 0;
    buffer_address_ = 0;
    buffer_size_ = 0;
}

void SoundTrmHost::set_master(const std::vector<std::uint32_t>& args) {
    const std::int32_t group = signed_argument(args, 0, lib::kSetMaster);
    if (group == 15 || group == 16)
        throw_sound_host_unhosted("the master volume of group " + std::to_string(group),
                                  "0001a43c");
    const snd743::GroupVolumeChange change =
        snd743::set_group_volume(volumes_, group, signed_argument(args, 1, lib::kSetMaster));
    refresh_groups(change.changed_mask);
    log("003a81d0 group " + std::to_string(group) + " master " +
        std::to_string(volumes_.group_masters.at(static_cast<std::size_t>(group))));
}

void SoundTrmHost::refresh_groups(std::uint32_t mask) {
    refresh_stream_gains(mask);
    engine_->refresh_group_volumes(mask);
    report_library_errors();
}

void SoundTrmHost::set_duck_record(const std::vector<std::uint32_t>& args) {
    std::array<std::int32_t, 6> words{};
    for (std::size_t i = 0; i < 6; ++i) words[i] = signed_argument(args, i + 1, lib::kDuckRecord);
    const std::uint32_t slot = argument(args, 0, lib::kDuckRecord);
    std::optional<snd743::DuckDescription> description;
    if (words[0] != -1)
        description = snd743::DuckDescription{words[0], words[1], words[2], words[3], words[4]};
    snd743::set_duck_record(volumes_, slot, description);
}

void SoundTrmHost::adopt_level_state(const snd743::VolumeState& source) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < volumes_.group_masters.size(); ++i) {
        if (volumes_.group_masters[i] == source.group_masters[i]) continue;
        volumes_.group_masters[i] = source.group_masters[i];
        mask |= 1u << i;
    }
    volumes_.play_mode = source.play_mode;
    if (mask != 0) refresh_groups(mask);
    std::string line = "133pr1 adopt masters";
    for (const std::int32_t master : volumes_.group_masters) line += " " + std::to_string(master);
    log(line + " play_mode " + std::to_string(volumes_.play_mode));
}

}  // namespace tovik
