// The clips of host streams: the disc's QSN and VPK streams decoded once per
// host, and their mod replacements, converted during level loading on a
// background task within a memory budget or, failing that, as they play.

#include <cstdio>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "mod_resolve.h"
#include "sample_stream.h"
#include "sound_text.h"
#include "sound_trm_host.h"

namespace tovik {

namespace {

// Turns a stream's disc sector into a PCM clip for the mixer, with a mod's file taking precedence
// over the disc's data. clip() asks replacement_clip first and decodes the disc's stream when that
// gives null. A clip may be handed out with just its beginning decoded; its decoder then waits in
// a list, and advance_decoders has to be called as playback goes on to keep ahead of the mixer.
// preload_mod_streams decodes mod files earlier on background tasks, which share a stop flag and a
// byte counter with the host and deliver through futures that replacement_clip polls.
constexpr std::uint32_t kSoundHostStreamClipsSectorSize = 2048;
// Read from the start of a stream to tell its format and parse its header before more of it is
// fetched.
constexpr std::uint64_t kStreamHeadBytes = 48;
// Counted in output frames, not bytes: how much run_preload decodes between two looks at the stop
// flag, about 1.4 seconds at 48000 Hz.
constexpr std::uint64_t kPreloadStep = 65536;

bool mod_audio_installed(const mods::ModSet* set) {
    return set != nullptr && (!set->sound_entries.empty() || !set->audio_entries.empty());
}

std::string two_decimals(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string clip_seconds(std::uint64_t frames, std::uint32_t rate) {
    return two_decimals(rate == 0 ? 0.0 : static_cast<double>(frames) / rate);
}

const char* stream_length_how(bool loops) {
    return loops ? "a looping stream: its own length" : "the original's length";
}

// Frames of a source of `frames` frames at `from` Hz once converted to `to` Hz,
// rounded up: what the converter can produce at most.
std::uint64_t converted_bound(std::uint64_t frames, std::uint32_t from, std::uint32_t to) {
    if (from == 0) return 0;
    // Floating point keeps the product from overflowing 64 bits for a huge declared length. The
    // extra frame is added even to an exact result: 44100 frames from 44100 to 48000 Hz give
    // 48001.
    const long double exact = static_cast<long double>(frames) * to / from;
    return static_cast<std::uint64_t>(exact) + 1;
}

// Works through the jobs in order on its own thread. A null result is no error for the reader: it
// means that replacement_clip decodes the file itself when the stream starts.
void run_preload(std::vector<PreloadJob> jobs, std::shared_ptr<std::atomic<bool>> stop,
                 std::shared_ptr<std::atomic<std::int64_t>> counter, std::int64_t budget) {
    for (PreloadJob& job : jobs) {
        // After a stop the remaining jobs still get a null result. A promise destroyed without a
        // value would make get() on its future throw.
        if (stop->load()) {
            job.result.set_value(nullptr);
            continue;
        }
        // Holds what this job has put on the shared counter, so that the catch gives back exactly
        // that much; it is zero before the reservation and again once that is undone.
        std::int64_t added = 0;
        try {
            std::vector<std::uint8_t> bytes = mods::read_mod_file(job.file, mods::kModAudioCap);
            // A file that declares more sound than the budget holds is turned
            // away before its clip is allocated.
            {
                // The source lives in a scope of its own, so it is gone before the bytes it was
                // made from are moved into the decoder.
                const std::unique_ptr<mods::AudioSource> source = mods::make_audio_source(bytes);
                const long double wanted = static_cast<long double>(converted_bound(
                                               source->frames, source->rate, job.rate)) *
                                           job.channels * 2;
                // Takes off the one frame that converted_bound adds to an exact result, so a file
                // that just fills the remaining budget is not turned away. This is an early look
                // and reserves nothing.
                if (wanted - job.channels * 2 >
                    static_cast<long double>(budget - counter->load())) {
                    mods::mods_log("sound " + job.label + ": not decoded at load (past the " +
                                   std::to_string(budget >> 20) +
                                   " MB budget); decoded as it plays");
                    job.result.set_value(nullptr);
                    continue;
                }
            }
            std::unique_ptr<mods::AudioClipDecoder> decoder = mods::open_audio_source(
                std::move(bytes), job.rate, job.channels, std::nullopt, job.gain);
            const auto size = static_cast<std::int64_t>(decoder->clip->samples.size() * 2);
            // Reserves first and judges by the value from before, in one atomic step, so two tasks
            // cannot both claim the same room. With a budget of 100, 90 in use and 20 wanted, the
            // sum of 110 is over and the 20 are given back.
            const std::int64_t before = counter->fetch_add(size);
            added = size;
            if (before + size > budget) {
                counter->fetch_sub(size);
                added = 0;
                mods::mods_log("sound " + job.label + ": not decoded at load (past the " +
                               std::to_string(budget >> 20) + " MB budget); decoded as it plays");
                job.result.set_value(nullptr);
                continue;
            }
            bool stopped = false;
            while (decoder->produced < decoder->output_frames) {
                if (stop->load()) {
                    stopped = true;
                    break;
                }
                decoder->decode_until(decoder->produced + kPreloadStep);
            }
            if (stopped) {
                counter->fetch_sub(added);
                job.result.set_value(nullptr);
                continue;
            }
            // The clip outlives its decoder through the shared pointer, and its bytes stay on the
            // counter, since the memory remains in use.
            job.result.set_value(decoder->clip);
        } catch (const std::exception&) {
            // Nothing is logged here: the null result sends replacement_clip to the same file when
            // the stream starts, and a failure there is logged as a refusal.
            counter->fetch_sub(added);
            job.result.set_value(nullptr);
        }
    }
}

}  // namespace

// The flag is raised before waiting so that a running task leaves at its next check, at most one
// decoding step later, instead of finishing its jobs. The flag is not lowered here, so a task
// started afterwards with it would deliver nulls.
void SoundTrmHost::stop_preloads() {
    stop_flag_->store(true);
    for (std::future<void>& task : preload_tasks_)
        if (task.valid()) task.wait();
}

std::vector<std::uint8_t> SoundTrmHost::read_stream_bytes(std::uint32_t sector,
                                                          std::uint64_t offset,
                                                          std::uint64_t count) const {
    // The sector is widened before multiplying: sector 3000000 starts at byte 6144000000, which
    // does not fit in 32 bits.
    return disc_.read({std::uint64_t{sector} * kSoundHostStreamClipsSectorSize + offset, count});
}

std::shared_ptr<const audio::PcmClip> SoundTrmHost::clip(std::uint32_t sector, bool looping) {
    // Null means that no mod replaces the stream or that its file was refused; both lead to the
    // disc's own data.
    if (std::shared_ptr<audio::PcmClip> replaced = replacement_clip(sector, looping))
        return replaced;
    const auto cached = disc_clips_.find(sector);
    if (cached != disc_clips_.end()) return cached->second;
    const std::vector<std::uint8_t> head = read_stream_bytes(sector, 0, kStreamHeadBytes);
    std::shared_ptr<audio::PcmClip> result;
    if (audio::is_vpk(head)) {
        const std::uint64_t start = std::uint64_t{sector} * kSoundHostStreamClipsSectorSize;
        // The reader captures this host, so the stream may not outlive it; if kept, it goes into a
        // member list. The size left on the disc falls to 0 for a start beyond its end, where the
        // plain unsigned subtraction would wrap round.
        auto stream = std::make_unique<audio::VpkStream>(audio::make_stream_source(
            head,
            [this, sector](std::uint64_t offset, std::uint64_t count) {
                return read_stream_bytes(sector, offset, count);
            },
            false, start < disc_.size ? disc_.size - start : 0));
        stream->decode_until(1);
        result = stream->clip;
        // A decoder is kept only while data is left; a short stream that the first call decodes
        // completely needs nothing more than its clip.
        if (stream->decoded_bytes < stream->header.data_size)
            disc_decoders_.push_back(std::move(stream));
    } else {
        // The other format is read whole, at the size its header gives, and decoded at once, so no
        // decoder stays behind.
        const std::vector<std::uint8_t> file =
            read_stream_bytes(sector, 0, audio::sample_stream_size(head));
        result = std::make_shared<audio::PcmClip>(audio::open_sample_stream(file));
    }
    // Reached only without an exception, so a stream that failed to open is not remembered and the
    // next start tries it again.
    disc_clips_[sector] = result;
    return result;
}

// Finds the rate, channels, length and looping that a replacement has to fit. For a VPK the reader
// hands back no bytes, so the header is enough and the result never loops; the other format is
// decoded in full to learn its length and loop.
SoundTrmHost::DiscStreamShape SoundTrmHost::disc_stream_shape(std::uint32_t sector) {
    const std::vector<std::uint8_t> head = read_stream_bytes(sector, 0, kStreamHeadBytes);
    if (audio::is_vpk(head)) {
        const std::uint64_t start = std::uint64_t{sector} * kSoundHostStreamClipsSectorSize;
        const audio::VpkStream stream = audio::make_stream_source(
            head, [](std::uint64_t, std::uint64_t) { return std::vector<std::uint8_t>(); }, true,
            start < disc_.size ? disc_.size - start : 0);
        return {stream.header.rate, stream.header.channels, stream.clip->frames(), false};
    }
    const std::vector<std::uint8_t> file =
        read_stream_bytes(sector, 0, audio::sample_stream_size(head));
    const audio::PcmClip disc = audio::open_sample_stream(file);
    return {disc.rate, disc.channels, disc.frames(), disc.loops};
}

std::shared_ptr<audio::PcmClip> SoundTrmHost::replacement_clip(std::uint32_t sector, bool looping) {
    const mods::ModSet* set = mods::active_mod_set();
    if (!mod_audio_installed(set)) return nullptr;
    const auto key = sector_keys_.find(sector);
    if (key == sector_keys_.end()) return nullptr;
    const std::string& path = key->second;
    // The set decides first: a clip made under an earlier set serves only
    // while the current one still replaces the stream with the same file.
    const std::optional<mods::AudioOverride> found = mods::find_audio_override(*set, path, {});
    if (!found) return nullptr;
    const std::pair<std::uint32_t, bool> slot{sector, looping};
    const ReplacementOrigin origin{found->path, found->volume, found->source};
    const auto cached = replacement_clips_.find(slot);
    // The clip and its origin are looked up under the same slot, which separates looping starts
    // from others. A null found here is a refusal that still holds, returned without opening the
    // file again.
    if (cached != replacement_clips_.end() && replacement_clip_origins_.at(slot) == origin)
        return cached->second;
    // Noted before the attempt, so it stands for failures too: preload_mod_streams compares these
    // origins and does not decode a refused file again at the next load.
    replacement_clip_origins_.insert_or_assign(slot, origin);
    const std::string label = describe_audio_override(path, *found);
    std::shared_ptr<audio::PcmClip> result;
    try {
        const DiscStreamShape shape = disc_stream_shape(sector);
        const auto preloaded = preloaded_.find(path);
        // The preload has to come from the same origin and fit the disc's rate and channels. The
        // wait of zero seconds is a poll: a job still running is not waited for, and the file is
        // opened below to decode as it plays.
        if (preloaded != preloaded_.end() && preloaded->second.origin == origin &&
            preloaded->second.rate == shape.rate && preloaded->second.channels == shape.channels &&
            preloaded->second.result.wait_for(std::chrono::seconds(0)) ==
                std::future_status::ready) {
            if (std::shared_ptr<audio::PcmClip> ready = preloaded->second.result.get()) {
                // Only a looping start of a looping stream shares the
                // preloaded clip; every other start gets a copy of its own,
                // fitted to the disc's length when the disc's stream ends.
                if (shape.loops && looping) {
                    result = ready;
                } else {
                    result = std::make_shared<audio::PcmClip>(*ready);
                    if (!shape.loops)
                        result->samples.resize(std::uint64_t{shape.channels} * shape.frames, 0);
                }
                result->loops = shape.loops;
                mods::mods_log("sound " + label + ": decoded at load -> " +
                               std::to_string(shape.rate) + " Hz x" +
                               std::to_string(shape.channels) + " " +
                               clip_seconds(result->frames(), shape.rate) + " s (" +
                               stream_length_how(shape.loops) + ")");
                replacement_clips_[slot] = result;
                return result;
            }
        }
        std::vector<std::uint8_t> bytes = mods::read_mod_file(found->path, mods::kModAudioCap);
        std::optional<std::uint64_t> frames;
        // For a looping stream no frame count is set, so the file keeps its own length once the
        // check has accepted it. The source is a temporary, gone before the bytes are moved into
        // the decoder.
        if (shape.loops)
            check_looping_length(*mods::make_audio_source(bytes));
        else
            frames = shape.frames;
        std::unique_ptr<mods::AudioClipDecoder> decoder = mods::open_audio_source(
            std::move(bytes), shape.rate, shape.channels, frames, found->volume);
        decoder->clip->loops = shape.loops;
        // Decodes the beginning inside the try, so a file that fails at once is refused while the
        // disc's stream can still take its place. A later failure, in advance_decoders, can only
        // end the decoding.
        decoder->decode_until(1);
        result = decoder->clip;
        mods::mods_log("sound " + label + ": " + std::to_string(decoder->source_rate()) + " Hz x" +
                       std::to_string(decoder->source_channels()) + " " +
                       clip_seconds(decoder->source_frames(), decoder->source_rate()) + " s -> " +
                       std::to_string(shape.rate) + " Hz x" + std::to_string(shape.channels) + " " +
                       clip_seconds(result->frames(), shape.rate) + " s (" +
                       stream_length_how(shape.loops) + ")");
        if (decoder->produced < decoder->output_frames)
            mod_decoders_.emplace_back(path, std::move(decoder));
    } catch (const std::exception& error) {
        mods::mods_log("sound " + label + " refused (" + error.what() +
                       "); the disc's stream is played");
        result = nullptr;
    }
    replacement_clips_[slot] = result;
    return result;
}

// Walks the members of a hog and queues those that a mod replaces. Names ending otherwise, members
// off a sector boundary and sectors without a known path are passed over.
void SoundTrmHost::preload_mod_streams(const std::string& path, const GameSoundHog& hog) {
    const mods::ModSet* set = mods::active_mod_set();
    if (!mod_audio_installed(set)) return;
    std::vector<PreloadJob> jobs;
    for (std::size_t i = 0; i < hog.member_names.size() && i < hog.member_offsets.size(); ++i) {
        const std::string name = mods::upper_ascii(hog.member_names[i]);
        if (!name.ends_with(".VPK") && !name.ends_with(".QSN")) continue;
        // Offsets count from the end of the header: a header of 2048 bytes and an offset of 6144
        // give 8192, the fourth sector after the hog's first.
        const std::uint64_t position = std::uint64_t{hog.header_size} + hog.member_offsets[i];
        if (position % kSoundHostStreamClipsSectorSize != 0) continue;
        const auto sector = static_cast<std::uint32_t>(hog.first_sector +
                                                       position / kSoundHostStreamClipsSectorSize);
        const auto key = sector_keys_.find(sector);
        if (key == sector_keys_.end()) continue;
        const std::optional<mods::AudioOverride> found =
            mods::find_audio_override(*set, key->second, {});
        if (!found) continue;
        // Already preloaded or made from this file: nothing to decode again.
        const ReplacementOrigin origin{found->path, found->volume, found->source};
        // Looks at both slots of the sector, since a stream may have been started looping, not
        // looping or both.
        const auto made_from = [&](bool looping) {
            const auto kept = replacement_clip_origins_.find({sector, looping});
            return kept != replacement_clip_origins_.end() && kept->second == origin;
        };
        const auto preloaded = preloaded_.find(key->second);
        if ((preloaded != preloaded_.end() && preloaded->second.origin == origin) ||
            made_from(false) || made_from(true))
            continue;
        std::uint32_t rate = 0;
        std::uint32_t channels = 0;
        try {
            const std::vector<std::uint8_t> head = read_stream_bytes(sector, 0, kStreamHeadBytes);
            if (audio::is_vpk(head)) {
                const audio::VpkHeader header = audio::read_vpk_header(head);
                rate = header.rate;
                channels = header.channels;
            } else if (audio::is_qsn(head)) {
                rate = audio::read_qsn_header(head).rate;
                channels = 1;
            }
        } catch (const std::exception&) {
            // A header that cannot be read just means no preload; what happens to the stream is
            // settled when it is started.
            continue;
        }
        if (rate == 0 || channels == 0) continue;
        PreloadJob job{describe_audio_override(key->second, *found),
                       found->path,
                       rate,
                       channels,
                       found->volume,
                       {}};
        // The future is taken before the job is moved into the list; moving a promise keeps the
        // state they share. An entry left from another origin is overwritten.
        preloaded_[key->second] = {rate, channels, job.result.get_future().share(), origin};
        jobs.push_back(std::move(job));
    }
    if (jobs.empty()) return;
    log(path + ": " + std::to_string(jobs.size()) + " mod stream(s) decoding at load");
    // The future has to be kept: one returned by std::async blocks in its destructor until the
    // task ends, so dropping it would stall the load. The task gets shared pointers to the flag
    // and the counter and uses nothing else of the host.
    preload_tasks_.push_back(std::async(std::launch::async, run_preload, std::move(jobs),
                                        stop_flag_, decoded_bytes_, kPreloadBudget));
}

void SoundTrmHost::advance_decoders(std::uint64_t frames) {
    for (auto at = disc_decoders_.begin(); at != disc_decoders_.end();) {
        audio::VpkStream& stream = **at;
        // For a ring clip a count of one means that the decoder is its last holder, so nothing can
        // play it any more.
        if (stream.clip->ring_frames != 0 && stream.clip.use_count() == 1) {
            at = disc_decoders_.erase(at);
            continue;
        }
        stream.decode_until(mixer_.frames_needed(stream.clip.get(), frames));
        // A ring clip's decoder stays even when its data is used up; only the test above removes
        // it. A plain clip needs no decoder once it is complete.
        if (stream.clip->ring_frames == 0 && stream.decoded_bytes >= stream.header.data_size)
            at = disc_decoders_.erase(at);
        else
            ++at;
    }
    for (auto at = mod_decoders_.begin(); at != mod_decoders_.end();) {
        mods::AudioClipDecoder& decoder = *at->second;
        try {
            decoder.decode_until(mixer_.frames_needed(decoder.clip.get(), frames));
        } catch (const std::exception& error) {
            // By now the clip is already with the mixer, so there is no going back to the disc's
            // stream. Dropping the decoder leaves the clip as far as it got and keeps the error
            // from coming back on the next call.
            mods::mods_log("sound " + at->first + ": decoding stopped at " +
                           clip_seconds(decoder.produced, decoder.rate) + " s (" + error.what() +
                           "); the rest is silent");
            at = mod_decoders_.erase(at);
            continue;
        }
        if (decoder.produced >= decoder.output_frames)
            at = mod_decoders_.erase(at);
        else
            ++at;
    }
}

}  // namespace tovik
