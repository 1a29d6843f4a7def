// Mod replacement of bank samples: after a bank's body is copied into sound
// RAM, every sample that a mod replaces gets the mod's file, converted to the
// sample's rate and re-encoded as ADPCM, as an overlay at its address. The
// replacements (and refusals) are kept per host, so a bank loaded again gets
// them back without decoding anything a second time.

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio_source.h"
#include "mod_resolve.h"
#include "qr_adpcm.h"
#include "sound_bank.h"
#include "sound_text.h"
#include "sound_trm_host.h"

namespace tovik {

namespace {

// Swaps samples of a loaded bank for a mod's files by laying encoded blocks over sound RAM.
// replace_bank_samples finds the bank's path by sector and keeps one plan per sector, marked with
// the generation of the mod set it was made under. When that mark is out of date,
// plan_bank_replacement parses the bank, has report_bank_overrides log the entries that name
// nothing in it, and asks build_sample_replacement for samples not yet held under the same origin.
// Plans hold offsets within the bank's body, so the load address is added only when the overlays
// are handed to the voices.
constexpr std::string_view kManifestMatch = "audio_overrides ";

std::string file_name_of(const std::filesystem::path& path) {
    return path.filename().string();
}

std::string mod_name(const mods::Mod* mod) {
    return mod != nullptr ? mod->name : std::string();
}

// "<seconds>" with two decimals.
std::string seconds_text(std::uint64_t frames, std::uint32_t rate) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f",
                  rate == 0 ? 0.0 : static_cast<double>(frames) / static_cast<double>(rate));
    return text;
}

// Why a loose file's name does not name a sample of a bank of `count`
// samples, or nothing when it does.
std::optional<std::string> loose_number_problem(std::string_view rest, std::size_t count) {
    // At most six digits are taken as a number, which keeps std::stoull below from running out of
    // range. In a bank of 12 samples "11" passes, "12" is refused with the count, and "07" gets
    // the message about leading zeros; an empty or longer text falls through to the count message
    // too.
    const bool digits = !rest.empty() && rest.size() <= 6 &&
                        rest.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits && rest.size() > 1 && rest[0] == '0')
        return "sample numbers are written without leading zeros";
    if (digits && std::stoull(std::string(rest)) < count) return std::nullopt;
    return "the bank has " + std::to_string(count) + " samples, numbered from 0";
}

}  // namespace

void SoundTrmHost::check_looping_length(const mods::AudioSource& source) {
    mods::check_looping_length(source.frames, source.rate);
}

std::string describe_audio_override(std::string_view path, const mods::AudioOverride& found) {
    std::string label =
        std::string(path) + " <- " + mod_name(found.mod) + " (" + file_name_of(found.path);
    // A source with this prefix came from a manifest; the text after the prefix is the key that
    // matched, and build_sample_replacement cuts it out the same way.
    if (found.source.starts_with(kManifestMatch))
        label += ", audio_overrides " + found.source.substr(kManifestMatch.size());
    // Adding 0.5 before the floor rounds to the nearest percent: a volume of 0.126 is shown as
    // 13%. The default of 1.0 is left out of the label.
    if (found.volume != 1.0f)
        label += ", volume " +
                 std::to_string(static_cast<long long>(std::floor(found.volume * 100.0 + 0.5))) +
                 "%";
    return label + ")";
}

// Tries the entry's key against each sample's numbered path, such as the bank's path followed by
// "/3", and against the names it is played by. One match is enough; an empty sample list gives
// false.
bool bank_has_target(const std::vector<audio::BankSample>& samples, const mods::EntryRow& entry,
                     const std::string& bank_path) {
    for (const audio::BankSample& sample : samples) {
        const std::string path = bank_path + "/" + std::to_string(sample.number);
        if (mods::match_audio_target(entry.key, path, sample.names) > 0) return true;
    }
    return false;
}

void SoundTrmHost::report_bank_overrides(const mods::ModSet& set, const std::string& bank_path,
                                         const std::vector<audio::BankSample>& samples,
                                         const std::string& table_error) {
    // The insert is also the test: a path already in the set ends the call here, so loading the
    // bank again does not repeat its messages.
    if (!reported_banks_.insert(bank_path).second) return;
    for (const mods::EntryRow& entry : set.list_entries()) {
        const std::string file = file_name_of(entry.path);
        if (entry.kind == "sounds") {
            if (!entry.key.starts_with(bank_path + "/")) continue;
            const std::string_view rest = std::string_view(entry.key).substr(bank_path.size() + 1);
            // The table error goes first because the sample list is empty after a failed parse;
            // the number check would then blame the file's name with "the bank has 0 samples".
            std::optional<std::string> reason =
                table_error.empty() ? loose_number_problem(rest, samples.size()) : table_error;
            if (!reason) continue;
            mods::mods_log("sound " + entry.key + " <- " + mod_name(entry.mod) + " (" + file +
                           ") refused (" + *reason + "); not played");
        } else if (entry.kind == "audio") {
            // The part before the last slash has to match the bank and the part after it names the
            // sample. A key without a slash points at no particular bank, so failing to match in
            // this one is not reported.
            const std::size_t slash = entry.key.rfind('/');
            if (slash == std::string::npos) continue;
            // No names are passed, so a result of 2 can come from the path alone.
            if (mods::match_audio_target(entry.key.substr(0, slash), bank_path, {}) != 2) continue;
            const std::string head = "sound " + bank_path + " <- " + mod_name(entry.mod) + " (" +
                                     file + ", audio_overrides " + entry.key + "): ";
            if (!table_error.empty())
                mods::mods_log(head + "the bank's samples are not read (" + table_error +
                               "); nothing replaced in it");
            else if (!bank_has_target(samples, entry, bank_path))
                mods::mods_log(head +
                               "no sample of this bank is numbered or played by that name; "
                               "nothing replaced in it");
        }
    }
}

// Reads, converts and encodes one replacement. Whatever goes wrong on the way is logged as a
// refusal and returned as null, which the caller stores like a result, so a bad file is tried and
// logged once for its origin.
SoundTrmHost::SampleBlocks SoundTrmHost::build_sample_replacement(
    const audio::BankSample& sample, const std::string& sample_path,
    const mods::AudioOverride& found) {
    const std::string label = describe_audio_override(sample_path, found);
    try {
        std::string shared;
        if (found.source.starts_with(kManifestMatch)) {
            const std::string target = found.source.substr(kManifestMatch.size());
            // When the manifest key matched by one of the sample's names and not by its path, the
            // other names play the same data and change with it. Names that the key does match are
            // skipped: for names A and B with a key matching A, the log says that B plays it too.
            if (mods::match_audio_target(target, sample_path, {}) != 2) {
                for (const std::string& name : sample.names) {
                    if (mods::match_audio_target(target, sample_path,
                                                 std::span<const std::string>(&name, 1)) != 0)
                        continue;
                    shared += (shared.empty() ? "" : ", ") + name;
                }
            }
        }
        const std::vector<std::uint8_t> bytes = mods::read_mod_file(found.path, mods::kModAudioCap);
        const std::unique_ptr<mods::AudioSource> source = mods::make_audio_source(bytes);
        // Works from the declared frames and rate, before the whole file is decoded; an exception
        // lands in the catch below as a refusal.
        if (sample.looping) check_looping_length(*source);
        const mods::DecodedAudio audio = mods::read_whole_source(*source);
        // A sample that does not loop takes the length of the disc's sample at 28 frames per ADPCM
        // block, so 100 blocks ask for 2800 frames. Without a value the clip keeps the file's own
        // length.
        std::optional<std::uint64_t> frames;
        if (!sample.looping) frames = std::uint64_t{28} * sample.block_count;
        const audio::PcmClip clip =
            mods::convert_to_clip(audio, sample.rate, 1, frames, found.volume);
        auto blocks = std::make_shared<const std::vector<std::uint8_t>>(
            audio::encode_adpcm_blocks(clip.samples, sample.looping));
        // The samples are interleaved, so their count is divided by the channels to get frames;
        // the test keeps a source with no channels from dividing by zero.
        const std::uint64_t file_frames =
            audio.channels == 0 ? 0 : audio.samples.size() / audio.channels;
        std::string line = "sound " + label + ": " + std::to_string(audio.rate) + " Hz x" +
                           std::to_string(audio.channels) + " " +
                           seconds_text(file_frames, audio.rate) + " s -> bank sample " +
                           std::to_string(sample.rate) + " Hz x1 " +
                           seconds_text(clip.samples.size(), sample.rate) + " s, " +
                           std::to_string(blocks->size() / 16) + " ADPCM blocks (" +
                           (sample.looping ? "a looping sample: its own length, looped whole"
                                           : "the original's length") +
                           ")";
        if (!shared.empty()) line += "; the sample is shared: " + shared + " play it too";
        mods::mods_log(line);
        return blocks;
    } catch (const std::exception& error) {
        mods::mods_log("sound " + label + " refused (" + error.what() +
                       "); the disc's sample is played");
        return nullptr;
    }
}

SoundTrmHost::BankReplacement SoundTrmHost::plan_bank_replacement(
    const mods::ModSet& set, const std::string& bank_path, std::span<const std::uint8_t> file) {
    BankReplacement plan;
    // For data in another format the plan stays empty. The caller stores it all the same, so this
    // test is not repeated until the mod set changes.
    if (!audio::is_sblk_bank(file)) return plan;
    std::vector<audio::BankSample> samples;
    std::string table_error;
    try {
        samples = audio::parse_bank_file(file);
    } catch (const std::exception& error) {
        table_error = std::string("the bank's sample table: ") + error.what();
        samples.clear();
    }
    report_bank_overrides(set, bank_path, samples, table_error);
    if (!table_error.empty()) return plan;

    for (const audio::BankSample& sample : samples) {
        const std::string sample_path = bank_path + "/" + std::to_string(sample.number);
        const std::optional<mods::AudioOverride> found =
            mods::find_audio_override(set, sample_path, sample.names);
        if (!found) continue;
        // File path, volume and matched source together identify a replacement; a change in one of
        // them has the sample built again.
        const ReplacementOrigin origin{found->path, found->volume, found->source};
        auto cached = replaced_samples_.find(sample_path);
        // The at() cannot miss: both maps are filled as a pair below, and the test before it has
        // already found the path in the first one.
        if (cached == replaced_samples_.end() ||
            replaced_sample_origins_.at(sample_path) != origin) {
            cached = replaced_samples_
                         .insert_or_assign(sample_path,
                                           build_sample_replacement(sample, sample_path, *found))
                         .first;
            replaced_sample_origins_.insert_or_assign(sample_path, origin);
        }
        // Null is a kept refusal. It adds no overlay, so the disc's sample stays in place and the
        // count in the log line leaves it out.
        if (cached->second) plan.overlays.emplace_back(sample.body_offset, cached->second);
    }
    // Ends in an open "0x" because the plan outlives one load: the same bank may go to another
    // address next time, and replace_bank_samples adds the address and the bracket.
    plan.line_start = "bank " + bank_path + ": " + std::to_string(plan.overlays.size()) + " of " +
                      std::to_string(samples.size()) +
                      " samples replaced by mods (port-only, sound RAM 0x";
    return plan;
}

void SoundTrmHost::replace_bank_samples(std::uint32_t sector, std::span<const std::uint8_t> file,
                                        std::uint32_t address) {
    // The generation is read before the set: a set installed in between
    // leaves the plan marked older, so the next load makes it again.
    const std::uint64_t generation = mods::mod_set_generation();
    const mods::ModSet* set = mods::active_mod_set();
    if (set == nullptr || (set->sound_entries.empty() && set->audio_entries.empty())) return;
    const auto key = sector_keys_.find(sector);
    if (key == sector_keys_.end()) return;
    const std::string& bank_path = key->second;

    auto planned = bank_replacements_.find(sector);
    // A new generation remakes the plan, but samples whose origin is unchanged come out of
    // replaced_samples_ without being encoded again.
    if (planned == bank_replacements_.end() || planned->second.generation != generation) {
        BankReplacement plan = plan_bank_replacement(*set, bank_path, file);
        plan.generation = generation;
        planned = bank_replacements_.insert_or_assign(sector, std::move(plan)).first;
    }
    const BankReplacement& plan = planned->second;
    // An overlay's place is the load address plus the sample's offset in the body: 0x20000 and
    // 0x400 give 0x20400.
    for (const auto& [offset, blocks] : plan.overlays)
        voices_->add_overlay(address + offset, blocks);
    if (plan.overlays.empty()) return;
    // One allocation for the line: the address takes at most 8 digits.
    std::string line;
    line.reserve(plan.line_start.size() + 9);
    line += plan.line_start;
    line += hex_text(address);
    line += ')';
    log(std::move(line));
}

}  // namespace tovik
