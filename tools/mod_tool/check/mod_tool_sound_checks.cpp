/*
 * Judges sound replacements by doing to each file what its use would need: find the disc sounds
 * its key reaches, decode the file, fit it to those sounds and turn any failure into a refusal
 * line. check_sounds drives it over the scanned entries, sending "audio" entries to
 * check_audio_override with one shared catalogue and "sounds" entries to inspect_sound_file with
 * the disc image. Both judges report success by returning text and refusal by throwing. The loop
 * catches per entry, so one bad file doesn't stop the rest. Clips made by the fitting are dropped
 * once their success or length is known.
 */
#include "mod_tool_sound_checks.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "audio_source.h"
#include "mod_audio.h"
#include "mod_resolve.h"
#include "mod_scan.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_mod_keys.h"
#include "sample_stream.h"
#include "sound_bank.h"

namespace tovik::mod_tool {

namespace {

// Frames held by one block of a bank sample. It turns block_count into a length: 10 blocks are 280
// frames.
constexpr std::uint64_t kModToolSoundChecksAdpcmBlockSamples = 28;

// Writes at most `limit` items and appends `more` only when some were left out. Five keys with
// limit 4 and "; ..." give four keys and then "; ...", while exactly four keys give no tail.
// Callers that want the whole list pass its size as the limit.
std::string join(const std::vector<std::string>& items, std::string_view separator,
                 std::size_t limit, std::string_view more) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i != 0) text += separator;
        text += items[i];
    }
    if (items.size() > limit) text += more;
    return text;
}

std::string narrow_file_name(const std::filesystem::path& path) {
    return path.filename().string();
}

// An entry may have no mod; its name is then empty, so labels and messages still form.
std::string mod_name(const mods::EntryRow& entry) {
    return entry.mod != nullptr ? entry.mod->name : std::string();
}

// An entry without a mod counts as 100 percent, the value for which check_sounds adds no volume
// text to a "sounds" line.
std::uint32_t mod_volume(const mods::ModSet& set, const mods::EntryRow& entry) {
    return entry.mod != nullptr ? set.volume_percent(*entry.mod) : 100;
}

// Copies the samples, because the sound is const and the callers go on reading its rate and frames
// for their messages.
mods::DecodedAudio as_decoded(const DecodedModSound& sound) {
    return {sound.rate, sound.channels, sound.samples};
}

// Fit targets are compared field by field; only the first of equal ones is
// fitted.
using FitTarget = std::tuple<bool, std::uint32_t, std::uint32_t, bool, std::optional<std::uint64_t>>;

// What the disc's side of a lookup raised, as a refusal that names no fault of
// the mod's file.
template <typename Read>
auto on_the_disc(const Read& read) {
    // SoundNotOnDisc is itself a std::exception, so its handler has to come first. It passes
    // through unchanged, and any other standard exception is rewrapped with the same text, so a
    // caller can tell a disc failure from a failure of the mod's file by type.
    try {
        return read();
    } catch (const SoundNotOnDisc&) {
        throw;
    } catch (const std::exception& e) {
        throw SoundNotOnDisc(e.what());
    }
}

}  // namespace

std::string seconds_text(std::uint64_t frames, std::uint32_t rate) {
    char text[64];
    // A zero rate prints as 0.00 instead of dividing by zero. Otherwise 66150 frames at 44100 Hz
    // print as 1.50.
    std::snprintf(text, sizeof text, "%.2f",
                  rate == 0 ? 0.0 : static_cast<double>(frames) / static_cast<double>(rate));
    return text;
}

DecodedModSound read_mod_sound(const std::filesystem::path& path) {
    // The game reads a sound, a bank sample's or a movie's, only up to this size.
    const std::vector<std::uint8_t> bytes = mods::read_mod_file(path, mods::kModAudioCap);
    mods::DecodedAudio audio = mods::decode_audio_file(bytes);
    DecodedModSound sound;
    sound.rate = audio.rate;
    sound.channels = audio.channels;
    // The samples are interleaved, so the count is divided by the channels: 88200 floats in stereo
    // are 44100 frames. This must happen before the next line moves the vector out of `audio`.
    // Zero channels give zero frames rather than a division by zero.
    sound.frames = audio.channels == 0 ? 0 : audio.samples.size() / audio.channels;
    sound.samples = std::move(audio.samples);
    return sound;
}

// Collects every catalogue sound the key matches, decodes the file once, then for each match tries
// the fitting and asks the whole set which override wins there. An entry can therefore be accepted
// while supplying few or none of the sounds it names; the message gives both counts and the notes
// say why.
AudioOverrideCheck check_audio_override(const std::vector<DiscSound>& catalogue,
                                        const mods::ModSet& set, const mods::EntryRow& entry) {
    const std::string& target = entry.key;
    std::vector<std::pair<const DiscSound*, int>> matches;
    for (const DiscSound& sound : catalogue) {
        // Zero means no match. The other values are kept with the sound because kind 1 changes how
        // the sharing note below is worded. The pointers stay valid because the catalogue is const
        // and outlives the call.
        const int kind = mods::match_audio_target(target, sound.key, sound.sounds);
        if (kind != 0) matches.emplace_back(&sound, kind);
    }
    // Checked before the file is read, so a key that reaches nothing is refused for its name even
    // when its file is unreadable too.
    if (matches.empty()) {
        throw std::runtime_error(
            "names no sound on the disc (no QSN / VPK member, bank sample or bank sound of that "
            "name in the music, SNDQSN and level SND HOGs)");
    }
    const DecodedModSound decoded = read_mod_sound(entry.path);
    const mods::DecodedAudio audio = as_decoded(decoded);

    AudioOverrideCheck check;
    check.named = matches.size();
    const std::size_t slash = target.rfind('/');
    // The part after the last slash, or the whole key without one. It is compared with bank sound
    // names below to leave the named sound itself out of the list of others.
    const std::string tail = slash == std::string::npos ? target : target.substr(slash + 1);
    std::vector<FitTarget> fitted_targets;
    std::vector<std::string> fitted;
    std::vector<std::string> supplied;
    std::map<std::string, std::vector<std::string>> suppliers;
    // Must match the source text find_audio_override returns letter for letter, since that
    // comparison decides whether this entry or another item of the same mod won the sound.
    const std::string own_label = "audio_overrides " + target;
    for (const auto& [sound, kind] : matches) {
        std::optional<std::uint64_t> length;
        // Only a bank sample that doesn't loop imposes its length. Streams and looping samples
        // leave it unset, so the conversion gets no target length for them.
        if (sound->bank_sample && !sound->looping) length = sound->frames;
        const FitTarget fit{sound->bank_sample, sound->rate, sound->channels, sound->looping,
                            length};
        // The game refuses a looping sample's file past its length before it
        // converts anything, and so is it left unconverted here.
        std::string too_long;
        // The length error is caught and kept as text because it concerns this one sound. The
        // entry may name others that can still take the file, so it becomes a note instead of
        // refusing the entry.
        if (sound->bank_sample && sound->looping) {
            try {
                mods::check_looping_length(decoded.frames, decoded.rate);
            } catch (const std::exception& e) {
                too_long = e.what();
            }
        }
        // The length belongs to the target, so two one-shot samples with equal rates but different
        // lengths are both tried. The converted clip is discarded; what counts is that a
        // conversion error leaves this function and refuses the whole entry.
        if (too_long.empty() &&
            std::find(fitted_targets.begin(), fitted_targets.end(), fit) == fitted_targets.end()) {
            mods::convert_to_clip(audio, sound->rate, sound->channels, length, 1.0f);
            fitted_targets.push_back(fit);
            fitted.push_back(std::to_string(sound->rate) + " Hz x" + std::to_string(sound->channels));
        }
        // The winner is looked up in the full set, not just this entry, since several items can
        // name the same sound. It is this entry's only if both the mod pointer and the source
        // label agree; the three branches below sort the sound into refused, supplied or supplied
        // by someone else.
        const std::optional<mods::AudioOverride> source =
            mods::find_audio_override(set, sound->key, sound->sounds);
        if (source.has_value() && source->mod == entry.mod && source->source == own_label &&
            !too_long.empty()) {
            check.notes.push_back(sound->key + ": refused by the game for this looping sample (" +
                                  too_long + "); the disc's sample plays");
        } else if (source.has_value() && source->mod == entry.mod && source->source == own_label) {
            ++check.supplied;
            supplied.push_back(sound->key + " (" + describe_disc_sound(*sound) + ")");
        } else if (source.has_value()) {
            const std::string who =
                (source->mod != nullptr ? source->mod->name : std::string()) + "'s " + source->source;
            suppliers[who].push_back(sound->key);
        }
        if (sound->bank_sample) {
            std::vector<std::string> others;
            // With kind 1 the sound the key names is skipped, so only the sounds that change along
            // with it remain. If the key ends in STEP and the sample serves STEP and RUN, the note
            // lists RUN alone.
            for (const std::string& name : sound->sounds) {
                if (kind == 1 && mods::upper_ascii(name) == tail) continue;
                others.push_back(name);
            }
            // For the other kinds no name was skipped, so a sample with a single sound isn't
            // shared and needs no note.
            if (!others.empty() && (kind == 1 || sound->sounds.size() > 1)) {
                const bool one = others.size() == 1;
                check.notes.push_back(sound->key + ": the sample is shared: " +
                                      join(others, ", ", others.size(), "") +
                                      (one ? " plays" : " play") + " it too (replaced for " +
                                      (one ? "it" : "them") + " as well)");
            }
        }
    }
    // The keys were grouped by winner, so each winner gets one note however many sounds it took.
    // At most four keys are spelled out, but the count covers them all.
    for (const auto& [who, keys] : suppliers) {
        check.notes.push_back(std::to_string(keys.size()) + " named sound(s) come from " + who +
                              " instead: " + join(keys, ", ", 4, ", ..."));
    }
    check.message = std::to_string(decoded.rate) + " Hz x" + std::to_string(decoded.channels) +
                    ", " + seconds_text(decoded.frames, decoded.rate) + " s, volume " +
                    std::to_string(mod_volume(set, entry)) + "% -> " +
                    std::to_string(check.named) + " disc sound(s) named, " +
                    std::to_string(check.supplied) + " supplied";
    if (!supplied.empty()) check.message += ": " + join(supplied, "; ", 4, "; ...");
    if (!fitted.empty())
        check.message += " (fitted to " + join(fitted, ", ", fitted.size(), "") + ")";
    return check;
}

// Settles the disc's side first and reads the mod's file only afterwards, so a key without a disc
// sound raises SoundNotOnDisc whatever state the file is in. A key whose parent ends in .BNK is a
// numbered bank sample, and any other key is read as a whole stream.
std::string inspect_sound_file(DiscImage& image, const mods::EntryRow& entry) {
    const std::string& key = entry.key;
    const std::size_t slash = key.rfind('/');
    const std::string parent = slash == std::string::npos ? key : key.substr(0, slash);
    const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
    const auto decoded_text = [](const DecodedModSound& sound) {
        return std::to_string(sound.rate) + " Hz x" + std::to_string(sound.channels) + ", " +
               seconds_text(sound.frames, sound.rate) + " s -> ";
    };
    if (parent.size() >= 4 && parent.ends_with(".BNK")) {
        const DiscMember bank = on_the_disc([&] { return read_disc_member(image, parent); });
        if (!audio::is_sblk_bank(bank.bytes)) {
            throw SoundNotOnDisc("the disc's " + parent + " is not a sound bank");
        }
        const std::vector<audio::BankSample> samples =
            on_the_disc([&] { return audio::parse_bank_file(bank.bytes); });
        const audio::BankSample* sample = nullptr;
        // Six digits at most keep the number well inside what std::stoull can take, and the digit
        // test keeps it from throwing or accepting a sign. Leading zeros are allowed, so "007"
        // asks for sample 7.
        const bool digits = !name.empty() && name.size() <= 6 &&
                            name.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            const std::uint64_t number = std::stoull(name);
            for (const audio::BankSample& candidate : samples) {
                // The number has to be below the sample count and also be the number of a parsed
                // sample; it is not used as an index into the vector.
                if (number < samples.size() && candidate.number == number) sample = &candidate;
            }
        }
        if (sample == nullptr) {
            throw SoundNotOnDisc("the disc's " + parent + " has " +
                                     std::to_string(samples.size()) +
                                     " samples, numbered from 0 (" + name + " is not one)");
        }
        const DecodedModSound decoded = read_mod_sound(entry.path);
        // The looping limit is checked on the file's own frames and rate, before any conversion.
        // Here the error refuses the entry, because a "sounds" key names just one sample.
        if (sample->looping) mods::check_looping_length(decoded.frames, decoded.rate);
        const std::uint64_t own_frames =
            std::uint64_t{sample->block_count} * kModToolSoundChecksAdpcmBlockSamples;
        std::optional<std::uint64_t> length;
        if (!sample->looping) length = own_frames;
        // Bank samples are fitted to one channel. A one-shot sample passes its own length, for
        // example 2800 frames for 100 blocks, and a looping one passes none.
        const audio::PcmClip clip =
            mods::convert_to_clip(as_decoded(decoded), sample->rate, 1, length, 1.0f);
        std::string sounds = sample->names.empty() ? "-" : join(sample->names, " ", sample->names.size(), "");
        return decoded_text(decoded) + "bank sample " + std::to_string(sample->number) + " at " +
               std::to_string(sample->rate) + " Hz mono; " +
               seconds_text(clip.frames(), sample->rate) + " s against the original's " +
               seconds_text(own_frames, sample->rate) + " s (" +
               (sample->looping ? "a looping sample: its own length, looped whole"
                                : "cut / padded to the original's length") +
               "); sounds: " + sounds;
    }
    const DiscMember stream = on_the_disc([&] { return read_disc_member(image, key); });
    if (!audio::is_qsn(stream.bytes) && !audio::is_vpk(stream.bytes)) {
        throw SoundNotOnDisc("the disc's " + key + " is not a QSN / VPK stream");
    }
    const audio::PcmClip original = on_the_disc([&] { return audio::open_sample_stream(stream.bytes); });
    const DecodedModSound decoded = read_mod_sound(entry.path);
    // No length is passed for a stream, so the text can show the replacement's converted length
    // beside the original's.
    const audio::PcmClip clip = mods::convert_to_clip(as_decoded(decoded), original.rate,
                                                      original.channels, std::nullopt, 1.0f);
    return decoded_text(decoded) + "the original's " + std::to_string(original.rate) + " Hz x" +
           std::to_string(original.channels) + "; " + seconds_text(clip.frames(), original.rate) +
           " s against the original's " + seconds_text(original.frames(), original.rate) +
           " s (a stream the game does not loop is cut / padded to the original's length)";
}

std::string override_entry_label(const mods::EntryRow& entry) {
    return entry.key + " <- " + mod_name(entry) + " (" + narrow_file_name(entry.path) + ")";
}

// Disc, switches, mods and volumes are loaded before the loop, and an error there leaves the
// function instead of counting as a refusal. The result is 1 as soon as one entry was refused; a
// run that matches no entry returns 0.
int check_sounds(const Options& options, std::ostream& out) {
    DiscSource disc = open_disc_image(options.iso);
    const mods::ModSwitches switches = read_mod_switches(options);
    std::vector<std::string> notes;
    const std::unique_ptr<mods::ModSet> set = mods::scan_mods(options.mods, notes, switches);
    ModVolumes volumes = read_mod_volumes(options);
    set->volumes = mods::KeyMap<std::uint32_t>(volumes.begin(), volumes.end());
    for (const std::string& note : notes) {
        // Only the scan's notes about ignored items are printed here; the others are dropped.
        if (note.find(": ignored ") != std::string::npos) out << note << '\n';
    }
    // The search below is case-sensitive, so the filter is upper-cased once to suit the keys. An
    // empty filter lets every entry through.
    const std::string match = mods::upper_ascii(options.match);
    std::optional<std::vector<DiscSound>> catalogue;
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    for (const mods::EntryRow& entry : set->list_entries()) {
        const bool audio = entry.kind == "audio";
        if (!audio && entry.kind != "sounds") continue;
        if (!match.empty() && entry.key.find(match) == std::string::npos) continue;
        const std::string label = (audio ? "audio_overrides " : "") + override_entry_label(entry);
        try {
            if (audio) {
                // Built at the first audio entry that passes the filter, so a run with only
                // "sounds" entries never pays for it. It sits inside the try: if the build throws,
                // that entry is refused and the next audio entry tries again.
                if (!catalogue.has_value()) {
                    catalogue = build_sound_catalogue(disc.image, audio_hog_archives(*set));
                }
                // The check finishes before anything is written, so an entry that throws leaves
                // only its refused line and no half-printed acceptance.
                const AudioOverrideCheck check = check_audio_override(*catalogue, *set, entry);
                out << "accepted: " << label << ": " << check.message << '\n';
                for (const std::string& note : check.notes) out << "  note: " << note << '\n';
            } else {
                const std::uint32_t volume = mod_volume(*set, entry);
                std::string line = "accepted: " + label + ": " + inspect_sound_file(disc.image, entry);
                if (volume != 100) line += "; volume " + std::to_string(volume) + "%";
                out << line << '\n';
            }
            ++accepted;
        } catch (const std::exception& e) {
            out << "refused: " << label << ": " << e.what() << '\n';
            ++refused;
        }
    }
    out << accepted + refused << " sound(s): " << accepted << " accepted, " << refused
        << " refused\n";
    return refused != 0 ? 1 : 0;
}

int check_sounds(const Options& options) {
    return check_sounds(options, std::cout);
}

}  // namespace tovik::mod_tool
