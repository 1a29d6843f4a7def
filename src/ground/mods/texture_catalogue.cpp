/*
 * Walks a served disc file, decodes the textures that the Mod set has entries for, and stores
 * their hashes with the replacement file for later lookups. ModSet::catalogue_textures drives the
 * pass: it takes the state's lock, refreshes, descends through catalogue_archive and
 * catalogue_member to record_original, then moves the gathered jobs into `pending`.
 * find_replacement answers from the same `originals` map. The state is shared by the whole process
 * while the suppression flag is per thread, and messages collect in a CatalogueRun until the lock
 * is free.
 */
#include "texture_catalogue.h"

#include <cstdio>
#include <stdexcept>

#include "mod_resolve.h"
#include "tdx_decoder.h"

namespace tovik::mods {

namespace {

// Archives are opened down to the served file and four nested levels.
constexpr int kMaxArchiveDepth = 4;

// Per thread, so a catalogue decode on one thread leaves texture replacement running on the
// others.
thread_local bool replacement_suppressed = false;

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Takes the bytes by shifting, lowest first, so the hash does not depend on the host's byte order:
// 0x0102 feeds 02, 01, 00, 00.
std::uint64_t fnv_u32(std::uint64_t hash, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= kFnvPrime;
    }
    return hash;
}

// The messages gathered under the lock, written once it is released, also
// when an error leaves early.
class DeferredLog {
public:
    explicit DeferredLog(std::vector<std::string>& messages) : messages_(messages) {}
    DeferredLog(const DeferredLog&) = delete;
    DeferredLog& operator=(const DeferredLog&) = delete;
    ~DeferredLog() {
        for (const std::string& line : messages_) {
            try {
                mods_log(line);
            } catch (...) {
                // A log that cannot be written must not hide the error in flight.
            }
        }
    }

private:
    // A reference, so lines pushed after construction are still written; the vector must outlive
    // this object.
    std::vector<std::string>& messages_;
};

}  // namespace

// The generations are compared for inequality, so a change in either direction empties the state.
// `originals` holds raw Mod pointers, which must not be mixed with those of another Mod set.
void TextureReplacementState::refresh() {
    const std::uint64_t current = mod_set_generation();
    if (current == generation_seen) {
        return;
    }
    generation_seen = current;
    catalogued_keys.clear();
    originals.clear();
    decoded_cache.clear();
    reported.clear();
    pending.clear();
    in_progress.clear();
    pre_decoded.clear();
    replaced_textures.clear();
    kept_sizes.clear();
    live_images.clear();
    level_side = 0;
    replaced_textures_exist = false;
    decoded_signal.notify_all();
}

TextureReplacementState& texture_replacement_state() {
    static TextureReplacementState state;
    return state;
}

// The all-ones generation makes the next refresh() see a change, and that call also clears what is
// left alone here, such as `live_images` and `replaced_textures`. The cap is kept.
void reset_texture_replacement() {
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    state.generation_seen = ~std::uint64_t{0};
    state.catalogued_keys.clear();
    state.originals.clear();
    state.decoded_cache.clear();
    state.reported.clear();
    state.pending.clear();
    state.in_progress.clear();
    state.pre_decoded.clear();
    state.kept_sizes.clear();
    state.level_side = 0;
    state.decoded_signal.notify_all();
}

// Handing the previous value back lets suppressions nest: an inner restore leaves the flag set
// until the outer caller restores its own value.
bool suppress_texture_replacement() {
    const bool previous = replacement_suppressed;
    replacement_suppressed = true;
    return previous;
}

void restore_texture_replacement(bool saved) {
    replacement_suppressed = saved;
}

bool texture_replacement_suppressed() {
    return replacement_suppressed;
}

// The size goes in first, so a 4x2 and a 2x4 image with equal bytes do not share a hash. Frames,
// mips and raw alpha take no part.
std::uint64_t texture_content_hash(const Texture& texture) {
    std::uint64_t hash = fnv_u32(kFnvOffset, texture.width);
    hash = fnv_u32(hash, texture.height);
    for (const std::uint8_t byte : texture.rgba) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

std::string hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string replacement_cache_key(const std::filesystem::path& file, bool alpha, bool raw) {
    std::string key = file.string();
    key += alpha ? "|a" : "|-";
    if (raw) {
        key += "|raw";
    }
    return key;
}

std::optional<ReplacementSource> find_replacement(TextureReplacementState& state,
                                                  const ModSet& mods, const Texture& texture,
                                                  std::uint64_t hash) {
    ReplacementSource source;
    if (const auto original = state.originals.find(hash); original != state.originals.end()) {
        source.file = original->second.file;
        source.mod = original->second.mod;
        source.display_name = "textures/" + original->second.key;
    } else if (const auto entry = mods.hash_entry(hash)) {
        source.file = entry->path;
        source.mod = entry->mod;
        source.display_name = "textures/by-hash/" + hex16(hash);
    } else {
        return std::nullopt;
    }
    // Built from the flags of the texture at hand, so two images with one hash but different alpha
    // handling get separate decoded copies.
    source.cache_key = replacement_cache_key(source.file, texture.alpha, !texture.raw_alpha.empty());
    return source;
}

void record_original(TextureReplacementState& state, const ModSet& mods, CatalogueRun& run,
                     const std::string& key, const Texture& image) {
    const auto entry = mods.texture_entry(key);
    if (!entry) {
        return;
    }
    // Marked before the later returns, so a duplicate or zero-sized image is not reported as
    // unmatched by catalogue_textures.
    run.matched.insert(key);
    const std::uint64_t hash = texture_content_hash(image);
    // The first key recorded for a hash wins. If A.TDX and B.TDX hold the same pixels, B counts as
    // matched but uses A's file, and a message says so when the two files differ.
    auto [kept, inserted] = state.originals.try_emplace(hash, MatchedOriginal{entry->path, entry->mod, key});
    if (!inserted && kept->second.file != entry->path) {
        const std::string mod_name = kept->second.mod ? kept->second.mod->name : std::string();
        run.messages.push_back("textures/" + key + " has the same original image as textures/" +
                               kept->second.key + "; using " + mod_name + "'s " + kept->second.key);
    }
    if (image.width == 0 || image.height == 0) {
        return;
    }
    const bool raw = !image.raw_alpha.empty();
    std::string cache_key = replacement_cache_key(kept->second.file, image.alpha, raw);
    if (state.decoded_cache.count(cache_key) != 0 || state.reported.count(cache_key) != 0 ||
        state.pending.count(cache_key) != 0) {
        return;
    }
    // `pending` receives this run's jobs once the walk is over, so repeats within the run have to
    // be found here.
    for (const ReplacementJob& job : run.jobs) {
        if (job.cache_key == cache_key) {
            return;
        }
    }
    run.jobs.push_back(ReplacementJob{std::move(cache_key), kept->second.file, image.alpha, raw,
                                      image.width, image.height});
}

void catalogue_member(TextureReplacementState& state, const ModSet& mods, CatalogueRun& run,
                      std::string_view key, std::span<const std::uint8_t> bytes) {
    std::optional<Texture> decoded;
    // The hash must be taken of the disc's own image, so the decode runs with replacement off;
    // both the error path and the normal path put the flag back.
    const bool saved = suppress_texture_replacement();
    try {
        decoded = decode_tdx(bytes);
    } catch (const std::exception& error) {
        restore_texture_replacement(saved);
        run.messages.push_back("textures/" + std::string(key) +
                               " ignored: the original texture does not decode (" + error.what() +
                               ")");
        return;
    }
    restore_texture_replacement(saved);
    const std::string base(key);
    record_original(state, mods, run, base, *decoded);
    // Frame keys count from 1: frames[0] of X.TDX is looked up as X.TDX.1, while the plain key
    // stands for the texture itself.
    for (std::size_t i = 0; i < decoded->frames.size(); ++i) {
        record_original(state, mods, run, base + "." + std::to_string(i + 1), decoded->frames[i]);
    }
}

void catalogue_archive(TextureReplacementState& state, const ModSet& mods, CatalogueRun& run,
                       std::string_view key, std::span<const std::uint8_t> bytes, int depth) {
    std::vector<HogMember> members;
    try {
        members = read_hog_index(bytes);
    } catch (const std::exception& error) {
        run.messages.push_back("textures below " + std::string(key) +
                               " ignored: it is not a HOG archive (" + error.what() + ")");
        return;
    }
    for (const HogMember& member : members) {
        const std::string member_key = member_path_upper(key, member.name);
        // read_hog_index has checked every member against the archive's bounds.
        const auto member_bytes = bytes.subspan(static_cast<std::size_t>(member.offset),
                                                static_cast<std::size_t>(member.size));
        if (mods.texture_bases.count(member_key) != 0) {
            catalogue_member(state, mods, run, member_key, member_bytes);
        }
        // The served file is depth 0, so an archive at depth 4 is still read but the archives
        // inside it are not.
        if (mods.texture_parents.count(member_key) != 0 && depth < kMaxArchiveDepth) {
            catalogue_archive(state, mods, run, member_key, member_bytes, depth + 1);
        }
    }
}

std::vector<std::string> ModSet::texture_keys_below(std::string_view key) const {
    // The slash keeps A.HOG from also collecting the entries of A.HOGX. It leaves out the key
    // itself, which catalogue_textures adds separately.
    const std::string prefix = std::string(key) + "/";
    std::vector<std::string> keys;
    // The map is sorted, so the keys sharing the prefix lie side by side and the loop can stop at
    // the first mismatch.
    for (auto it = texture_entries.lower_bound(prefix);
         it != texture_entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        keys.push_back(it->first);
    }
    return keys;
}

void ModSet::catalogue_textures(std::string_view key, std::span<const std::uint8_t> bytes) const {
    CatalogueRun run;
    // Declaration order matters: locals are destroyed in reverse, so the lock is released first,
    // then the log is written, and `run` with its messages goes last.
    const DeferredLog log(run.messages);
    TextureReplacementState& state = texture_replacement_state();
    const std::lock_guard hold(state.lock);
    state.refresh();
    // A key is walked once per generation; serving the same file again returns here without
    // decoding anything.
    if (!state.catalogued_keys.emplace(key).second) {
        return;
    }
    if (texture_bases.count(key) != 0) {
        catalogue_member(state, *this, run, key, bytes);
    }
    if (texture_parents.count(key) != 0) {
        catalogue_archive(state, *this, run, key, bytes, 0);
    }
    for (ReplacementJob& job : run.jobs) {
        // The key is copied out first because the job that owns it is moved in the same call. A
        // job already queued under that key stays as it is.
        std::string cache_key = job.cache_key;
        state.pending.try_emplace(std::move(cache_key), std::move(job));
    }
    std::vector<std::string> expected = texture_keys_below(key);
    if (texture_entry(key)) {
        expected.emplace_back(key);
    }
    for (const std::string& expected_key : expected) {
        // The insert runs for unmatched keys alone and succeeds the first time, which limits the
        // message to once per generation.
        if (run.matched.count(expected_key) == 0 &&
            state.reported.insert("unmatched " + expected_key).second) {
            run.messages.push_back("textures/" + expected_key +
                                   " matched no texture (no such member or animation frame)");
        }
    }
}

}  // namespace tovik::mods
