// Host streams: the disc's music and speech streams (or their mod
// replacements) played as whole clips on the mixer, under handles of the
// host's own, with the library's volume, pan, group, fade and sweep rules.

#include <limits>
#include <stdexcept>
#include <string>

#include "sound_text.h"
#include "sound_trm_host.h"

namespace tovik {

namespace {

// Runs the host's streams from start to end, each a record in streams_ under a handle from a
// running counter. start_host_stream fetches the clip, plays it on the mixer and queues a notice
// with the handle; end_streams queues one with 0 once the mixer is done. Volume and pan changes,
// whether from a call or from a step of step_stream_effects, go into the record first and reach
// the mixer through apply_stream_gains. A running fade or sweep holds an effect leased from the
// engine, which has to be returned whenever the effect or the stream ends.
std::int16_t low16(std::uint32_t word) {
    return static_cast<std::int16_t>(word & 0xffff);
}

// Copies the stream's fade and refreshes its starting volume from the stream, so that a start or
// step goes on from the current volume even if something else changed it in between. Callers store
// the copy back afterwards.
snd743::VolumeFade fade_record(const HostStream& stream) {
    snd743::VolumeFade fade = stream.fade;
    fade.header = 0x84000000;
    fade.volume_scale = 127;
    fade.volumes = {static_cast<std::int16_t>(stream.volume), 0};
    return fade;
}

}  // namespace

void SoundTrmHost::start_host_stream(const std::vector<std::uint32_t>& args) {
    // The caller has checked that the 11 words are there.
    const std::uint32_t flags = args[9];
    if ((flags & 1) != 0)
        throw_sound_host_unhosted(
            "a stream started with flag 1 (stream +16 bit 2: no voice volume writes)", "0001090c");
    const std::int64_t cookie = args[10];
    // Finished records stay in the map, so a new start clears out those with its cookie. A stream
    // still playing under the same cookie is left alone.
    std::erase_if(streams_, [&](const auto& entry) {
        return entry.second.cookie == cookie && (entry.second.ended || entry.second.stopped);
    });
    const bool looping = (flags & 4) != 0;
    HostStream stream;
    stream.cookie = cookie;
    stream.sector = args[0];
    try {
        stream.clip = clip(args[0], looping);
    } catch (const std::runtime_error& error) {
        // A stream the disc or a mod gives in no form we read must not end
        // the level: it starts and ends at once, so a script waiting for
        // its end goes on, and the log says why nothing was heard.
        const std::uint32_t handle = next_stream_handle_++;
        stream.ended = true;
        streams_[handle] = std::move(stream);
        // Two notices in this order: the first tells the handle as for a normal start, the second
        // with 0 tells the end, as end_streams does.
        stream_notices_.push_back({static_cast<std::int32_t>(handle), static_cast<std::uint64_t>(args[10])});
        stream_notices_.push_back({0, static_cast<std::uint64_t>(args[10])});
        log("003a7190 stream " + sector_name(args[0]) + " slot " + std::to_string(cookie) +
            " not played (" + error.what() + ") -> handle " + std::to_string(handle) + ", ended");
        return;
    }
    stream.group = static_cast<std::uint8_t>(args[6]);
    // Scales the low 16 bits so that 1024 becomes 127; 512 gives 65024 >> 10, which is 63.
    stream.volume = static_cast<std::int32_t>(((args[4] & 0xffff) * 127 & 0x7fffff) >> 10);
    stream.pan = args[5] == 0xfffffffe || args[5] == 0xffffffff ? 0 : low16(args[5]);
    stream.gains.assign(stream.clip->channels, 0);
    // Starts with both gains at zero; the real ones follow at once from apply_stream_gains, which
    // does nothing until has_source is set.
    stream.source = mixer_.play_clip(stream.clip, 0, 0, looping);
    stream.has_source = true;
    apply_stream_gains(stream);
    const std::uint32_t handle = next_stream_handle_++;
    streams_[handle] = std::move(stream);
    stream_notices_.push_back(
        {static_cast<std::int32_t>(handle), static_cast<std::uint64_t>(args[10])});
    log("003a7190 stream " + sector_name(args[0]) + " slot " + std::to_string(cookie) + " volume " +
        std::to_string(static_cast<std::int32_t>(args[4])) + " pan " +
        std::to_string(static_cast<std::int32_t>(args[5])) + " group " +
        std::to_string(static_cast<std::int32_t>(args[6])) + " loop " +
        std::to_string(static_cast<std::int32_t>(args[9])) + " -> handle " +
        std::to_string(handle));
}

// Works out left and right levels for each channel of the clip from volume, pan and group, and
// sends them to the mixer. A stream without a source is skipped, so callers need not check.
void SoundTrmHost::apply_stream_gains(HostStream& stream) {
    if (!stream.has_source) return;
    const std::size_t channels = stream.gains.size();
    for (std::size_t i = 0; i < channels; ++i) {
        // One channel sits at the pan angle itself; with two, the first is turned by 270 degrees
        // and the second by 90, which puts them on either side of it.
        const std::int32_t offset = channels == 1 ? 0 : (i == 0 ? 270 : 90);
        snd743::PanLevels levels{static_cast<std::int16_t>(stream.gains[i] & 0xffff),
                                 static_cast<std::int16_t>(stream.gains[i] >> 16)};
        snd743::stream_pan_levels(volumes_, 127, stream.volume, stream.pan, 127, offset, 127, 0,
                                  levels);
        // The last levels are kept per channel, left in the low half and right in the high half,
        // and go into the next calculation. The cast to 16 unsigned bits keeps a negative left
        // level from spreading its sign over the right one.
        stream.gains[i] = static_cast<std::uint16_t>(levels.left) |
                          std::uint32_t{static_cast<std::uint16_t>(levels.right)} << 16;
        const auto gain = [&](std::int16_t level) {
            // Group volume is applied on the way to the mixer and not stored in gains, so repeated
            // calls do not scale the level twice. A level of 16384 ends up as 8192 / 16384, a gain
            // of 0.5.
            const std::int16_t v = snd743::scale_by_group(volumes_, level, stream.group);
            return static_cast<float>((v >> 1) * (1.0 / 16384.0));
        };
        mixer_.set_source_gains(stream.source, static_cast<std::uint32_t>(i), gain(levels.left),
                                gain(levels.right));
    }
}

// Silences the stream, ends its effects and marks the record, but leaves it in the map and queues
// no notice. Clearing has_source keeps end_streams from matching it later. Calling it twice does
// no harm, since the source and leases are already cleared.
void SoundTrmHost::stop_host_stream(HostStream& stream) {
    if (stream.has_source) mixer_.stop(stream.source);
    stream.has_source = false;
    stream.fade.active = 0;
    stream.sweep.active = 0;
    release_stream_leases(stream);
    stream.stopped = true;
}

void SoundTrmHost::release_stream_leases(HostStream& stream) {
    if (stream.fade_lease != 0) engine_->return_host_effect(stream.fade_lease);
    if (stream.sweep_lease != 0) engine_->return_host_effect(stream.sweep_lease);
    stream.fade_lease = 0;
    stream.sweep_lease = 0;
}

// Brings the lease in line with the effect's state: takes one when the effect has become active,
// returns it when it has ended, and otherwise does nothing. It has to follow each start or step of
// an effect, or the engine's count of free effects goes wrong.
void SoundTrmHost::hold_lease(std::uint32_t& lease, bool active) {
    if (active && lease == 0) {
        lease = engine_->lease_host_effect();
        // The start was told beforehand whether an effect was free, so an active one without a
        // lease means that the two have fallen out of step.
        if (lease == 0)
            throw std::logic_error("743snd: host effect allocation lost its reserved capacity");
    } else if (!active && lease != 0) {
        engine_->return_host_effect(lease);
        lease = 0;
    }
}

void SoundTrmHost::apply_fade_step(std::uint32_t handle, HostStream& stream,
                                   const snd743::FadeResult& result) {
    if (result.valid != 0) {
        stream.volume = snd743::volume_to_127(stream.volume, result.value);
        // -2 is also what restart_host_stream passes when its call gives no pan; likewise the
        // largest 32-bit value stands in for a volume that is not given.
        stream.pan = snd743::normalize_pan(stream.pan, -2);
        apply_stream_gains(stream);
    }
    // Comes after the volume because one result can carry both a last value and the stop.
    if (result.stop != 0) {
        stop_host_stream(stream);
        log("fade stop " + sector_name(stream.sector) + " (handle " + std::to_string(handle) + ")");
    }
}

void SoundTrmHost::apply_pan_sweep_step(HostStream& stream, std::int32_t angle) {
    stream.volume = snd743::volume_to_127(stream.volume, std::numeric_limits<std::int32_t>::max());
    stream.pan = snd743::normalize_pan(stream.pan, angle);
    apply_stream_gains(stream);
}

void SoundTrmHost::fade_host_stream(const std::vector<std::uint32_t>& args) {
    const auto handle = static_cast<std::int32_t>(args[0]);
    if (handle < 0) throw_sound_host_unhosted("a bank sound fade", "00003b1c");
    const auto found = streams_.find(static_cast<std::uint32_t>(handle));
    if (found == streams_.end()) return;
    HostStream& stream = found->second;
    log("003a7ec0 fade " + sector_name(stream.sector) + " (handle " + std::to_string(handle) +
        ") to " + std::to_string(low16(args[1])) + " over " + std::to_string(low16(args[2])) +
        " ticks mode " + std::to_string(low16(args[3])));
    // A finished stream still gets its log line but no fade, so no effect is leased for something
    // that cannot sound.
    if (stream.ended || stream.stopped) return;
    snd743::VolumeFade fade = fade_record(stream);
    const snd743::FadeResult result = snd743::start_volume_fade(
        fade, engine_->has_free_effect(), low16(args[1]), low16(args[2]), low16(args[3]));
    stream.fade = fade;
    hold_lease(stream.fade_lease, fade.active != 0);
    apply_fade_step(static_cast<std::uint32_t>(handle), stream, result);
}

void SoundTrmHost::restart_host_stream(const std::vector<std::uint32_t>& args) {
    const std::uint32_t handle = args[0];
    const std::uint64_t cookie = args[6];
    const auto found = streams_.find(handle);
    // An unknown or finished handle is answered with a notice of 0, where success at the end of
    // the method answers with the handle itself.
    if (found == streams_.end() || found->second.ended || found->second.stopped) {
        stream_notices_.push_back({0, cookie});
        return;
    }
    HostStream& stream = found->second;
    std::uint32_t flags = args[1];
    // args[3] serves both as the pan to set and as the target of the sweep. With both asked for,
    // the sweep wins: flags 7 become 5, so the volume changes at once and the pan travels there.
    if ((flags & 6) == 6) flags &= ~2u;
    if ((flags & 3) != 0) {
        stream.volume = snd743::volume_to_127(
            stream.volume, (flags & 1) != 0 ? static_cast<std::int32_t>(args[2])
                                            : std::numeric_limits<std::int32_t>::max());
        stream.pan = snd743::normalize_pan(
            stream.pan, (flags & 2) != 0 ? static_cast<std::int32_t>(args[3]) : -2);
        apply_stream_gains(stream);
    }
    if ((flags & 4) != 0) {
        snd743::PanFade sweep = stream.sweep;
        // The sweep starts from the pan the stream has now, not from where an earlier sweep left
        // its record.
        sweep.angle = static_cast<std::int16_t>(stream.pan);
        const snd743::FadeResult result = snd743::start_pan_fade(
            sweep, engine_->has_free_effect(), static_cast<std::int32_t>(args[3]), 0, 30, 4);
        stream.sweep = sweep;
        hold_lease(stream.sweep_lease, sweep.active != 0);
        if (result.valid != 0) apply_pan_sweep_step(stream, result.value);
    }
    if ((flags & 0x18) != 0)
        throw_sound_host_unhosted("the 743snd restart flag " + hex_text(flags),
                                  (flags & 8) != 0 ? "0000c5e4" : "0000c580");
    stream_notices_.push_back({static_cast<std::int32_t>(handle), cookie});
}

void SoundTrmHost::stop_group_streams(std::uint32_t mask) {
    for (auto& [handle, stream] : streams_) {
        if (stream.ended || stream.stopped || (snd743::group_bit(stream.group) & mask) == 0)
            continue;
        stop_host_stream(stream);
        log("003a7f50 stop " + sector_name(stream.sector) + " (handle " + std::to_string(handle) +
            ", group " + std::to_string(stream.group) + ")");
    }
}

// Streams already in the wanted state are skipped, so the mixer call and the log line come only
// with a real change.
void SoundTrmHost::pause_group_streams(std::uint32_t mask, bool paused) {
    for (auto& [handle, stream] : streams_) {
        if (stream.ended || stream.stopped || (snd743::group_bit(stream.group) & mask) == 0 ||
            stream.paused == paused)
            continue;
        stream.paused = paused;
        if (stream.has_source) mixer_.set_paused(stream.source, paused);
        log(std::string(paused ? "003a7fb0 pause " : "003a7f80 resume ") +
            sector_name(stream.sector) + " (handle " + std::to_string(handle) + ", group " +
            std::to_string(stream.group) + ")");
    }
}

void SoundTrmHost::stop_all_streams() {
    for (auto& [handle, stream] : streams_) {
        if (stream.ended || stream.stopped) continue;
        stop_host_stream(stream);
        log("003a7fe0 stop " + sector_name(stream.sector) + " (handle " + std::to_string(handle) +
            ")");
    }
}

// Also removes the record, unlike the stops by group or of all streams, so later calls with this
// handle find nothing. The log line needs the record and therefore comes before the erase.
void SoundTrmHost::stop_stream_handle(std::uint32_t handle) {
    const auto found = streams_.find(handle);
    if (found == streams_.end()) return;
    stop_host_stream(found->second);
    log("003a8040 stop " + sector_name(found->second.sector) + " (handle " +
        std::to_string(handle) + ")");
    streams_.erase(found);
}

void SoundTrmHost::release_streams(bool quiet) {
    // Each stream is stopped before the map is cleared, because dropping the records alone would
    // leave sources playing and effects leased.
    for (auto& [handle, stream] : streams_) stop_host_stream(stream);
    if (!quiet && !streams_.empty())
        log("003a7310 streams released: " + std::to_string(streams_.size()));
    streams_.clear();
}

// Advances fades and sweeps by one step. Paused streams are passed over, so their effects stand
// still and go on after the resume.
void SoundTrmHost::step_stream_effects() {
    for (auto& [handle, stream] : streams_) {
        if (stream.ended || stream.stopped || stream.paused) continue;
        if (stream.fade.active != 0) {
            snd743::VolumeFade fade = fade_record(stream);
            const snd743::FadeResult result = snd743::step_volume_fade(fade);
            stream.fade = fade;
            // The lease is settled before the result is applied, so an effect that ended with this
            // step is free again even if the stream plays on.
            hold_lease(stream.fade_lease, fade.active != 0);
            if (result.valid != 0 || result.stop != 0) apply_fade_step(handle, stream, result);
        }
        // Asks for stopped once more because the fade step just above may have ended the stream.
        if (!stream.stopped && stream.sweep.active != 0) {
            snd743::PanFade sweep = stream.sweep;
            sweep.angle = static_cast<std::int16_t>(stream.pan);
            const snd743::FadeResult result = snd743::step_pan_fade(sweep);
            stream.sweep = sweep;
            hold_lease(stream.sweep_lease, sweep.active != 0);
            if (result.valid != 0) apply_pan_sweep_step(stream, result.value);
        }
    }
}

// Takes the sources that the mixer has finished. has_source is cleared so that the same number
// cannot match this record again; the record itself stays, marked as ended, until a new start with
// its cookie, a stop by handle or a release removes it.
void SoundTrmHost::end_streams(const std::vector<std::uint32_t>& ended) {
    for (const std::uint32_t source : ended)
        for (auto& [handle, stream] : streams_) {
            if (!stream.has_source || stream.source != source) continue;
            stream.ended = true;
            stream.has_source = false;
            stream.fade.active = 0;
            stream.sweep.active = 0;
            release_stream_leases(stream);
            stream_notices_.push_back({0, static_cast<std::uint64_t>(stream.cookie)});
            log("stream end " + sector_name(stream.sector) + " (handle " + std::to_string(handle) +
                ")");
        }
}

// Collects the group bits of streams that have a source and are not paused; one stream is enough
// to set its group's bit.
std::uint32_t SoundTrmHost::stream_groups_sounding() const {
    std::uint32_t mask = 0;
    for (const auto& [handle, stream] : streams_)
        if (!stream.paused && stream.has_source) mask |= snd743::group_bit(stream.group);
    return mask;
}

// Sends the gains again for streams in the masked groups. Group volume goes in when gains are
// sent, so a playing stream does not pick up a change by itself.
void SoundTrmHost::refresh_stream_gains(std::uint32_t mask) {
    for (auto& [handle, stream] : streams_)
        if ((snd743::group_bit(stream.group) & mask) != 0) apply_stream_gains(stream);
}

}  // namespace tovik
