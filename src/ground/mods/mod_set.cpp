/*
 * Holds the published mod set and answers lookups in it. install_mod_set swaps sets under a mutex,
 * while readers take the raw pointer and the generation from two atomics without locking; replaced
 * sets keep a reference, so a pointer taken earlier survives the swap. The lookups are const map
 * searches that expect keys already in stored form, except that movie, wide image and mod names
 * are folded to the right case here. The string helpers at the end build such keys. mods_log
 * shares the install's mutex and remembers what it has printed for the current set.
 */
#include "mod_set.h"

#include "mod_texture_hook.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>

namespace tovik::mods {
namespace {

// Written only by the install of a set, read lock-free by everyone else.
std::atomic<const ModSet*> active_set{nullptr};
// Counts installs, including those that publish no set, so a cache also notices when mods go away.
std::atomic<std::uint64_t> generation{0};

// The mutex guards every other member. Readers of the active set never come here; they use the
// atomics above.
struct ModsState {
    std::mutex mutex;  // the install and the mods log
    std::shared_ptr<const ModSet> current;
    std::function<void(const std::string&)> log_sink;
    std::set<std::string, std::less<>> logged;
    // Every replaced set, kept to the end so that old pointers stay valid.
    std::vector<std::shared_ptr<const ModSet>> retired;
};

// A function-local static is built on first use, with thread-safe initialisation, so callers do
// not depend on the order in which globals are constructed.
ModsState& mods_state() {
    static ModsState state;
    return state;
}

// The path is copied into the answer, but `mod` still points to the mod the entry refers to.
std::optional<ModFile> file_of(const KeyMap<FileEntry>& map, std::string_view key) {
    const auto found = map.find(key);
    if (found == map.end()) {
        return std::nullopt;
    }
    return ModFile{found->second.source, found->second.mod};
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

const ModSet* active_mod_set() {
    return active_set.load();
}

std::uint64_t mod_set_generation() {
    return generation.load();
}

std::optional<ModFile> ModSet::find_file(std::string_view key) const {
    return file_of(file_entries, key);
}

// An exact search is enough because the parents are stored ready-made: a file key "A/B/C" has the
// parents "A" and "A/B".
bool ModSet::has_files_below(std::string_view key) const {
    return file_parents.find(key) != file_parents.end();
}

bool ModSet::covers_path(std::string_view key) const {
    return texture_parents.find(key) != texture_parents.end();
}

// True for a disc file the overrides name, or for a population file when they cover all levels.
// The two slashes demand exactly one folder between: "GAMEDATA/L1/DATA.POP" passes, while
// "GAMEDATA/DATA.POP" and "GAMEDATA/X/L1/DATA.POP" do not.
bool ModSet::data_applies(std::string_view key) const {
    if (data_entries.empty()) {
        return false;
    }
    if (data_files.find(key) != data_files.end()) {
        return true;
    }
    constexpr std::string_view population = "/DATA.POP";
    return data_all_levels && starts_with(key, "GAMEDATA/") && key.size() >= population.size() &&
           key.substr(key.size() - population.size()) == population &&
           std::count(key.begin(), key.end(), '/') == 2;
}

std::optional<ModFile> ModSet::find_model(std::string_view key) const {
    return file_of(model_entries, key);
}

std::optional<ModFile> ModSet::texture_entry(std::string_view key) const {
    return file_of(texture_entries, key);
}

std::optional<ModFile> ModSet::hash_entry(std::uint64_t hash) const {
    const auto found = hash_entries.find(hash);
    if (found == hash_entries.end()) {
        return std::nullopt;
    }
    return ModFile{found->second.source, found->second.mod};
}

// The result points into the set and stays valid as long as the set does. The full lower-cased
// name is tried first, so an entry "menu.tdx" wins over "menu".
const WideEntry* ModSet::wide_entry(std::string_view name) const {
    if (wide_entries.empty()) {
        return nullptr;
    }
    const std::string lower = lower_ascii(name);
    if (const auto found = wide_entries.find(lower); found != wide_entries.end()) {
        return &found->second;
    }
    // "menu.tdx" and "loading.<name>" fall back to the part before the first ".".
    const std::size_t dot = lower.find('.');
    // A name that starts with "." has nothing before the dot to fall back to.
    if (dot == std::string::npos || dot == 0) {
        return nullptr;
    }
    const auto found = wide_entries.find(std::string_view(lower).substr(0, dot));
    return found == wide_entries.end() ? nullptr : &found->second;
}

std::optional<MovieReplacement> ModSet::find_movie(std::string_view name) const {
    if (movie_entries.empty()) {
        return std::nullopt;
    }
    const auto found = movie_entries.find(upper_ascii(name));
    if (found == movie_entries.end()) {
        return std::nullopt;
    }
    const MovieEntry& entry = found->second;
    // The percentage is looked up at each call, so 150 gives 1.5; the entry's own volume serves
    // only entries without a mod.
    const float volume = entry.mod != nullptr
                             ? static_cast<float>(volume_percent(*entry.mod) / 100.0)
                             : entry.volume;
    return MovieReplacement{entry.name,      entry.picture, entry.sound,
                            entry.subtitles, entry.mod,     volume};
}

// A value in `volumes` takes precedence over the manifest's audio_volume, even when it is 0,
// because presence decides and not the number.
std::uint32_t ModSet::volume_percent(const Mod& mod) const {
    const auto found = volumes.find(upper_ascii(mod.name));
    if (found != volumes.end()) {
        return found->second;
    }
    return static_cast<std::uint32_t>(mod.manifest.audio_volume);
}

// Volumes and the derived key sets are not counted, so a set holding only those is never
// published.
bool ModSet::is_empty() const {
    return file_entries.empty() && texture_entries.empty() && hash_entries.empty() &&
           model_entries.empty() && sound_entries.empty() && wide_entries.empty() &&
           audio_entries.empty() && movie_entries.empty() && data_entries.empty();
}

// The decode hook is taken off before the swap and put back last, so it is not attached while the
// set changes. A null or empty set leaves no active set and no hook.
void install_mod_set(std::shared_ptr<ModSet> set, std::function<void(const std::string&)> sink) {
    if (set && set->is_empty()) {
        set.reset();
    }
    switch_texture_decode_hook(nullptr);
    reset_texture_replacement();
    // Has to be worked out before the move below, which leaves `set` null.
    const bool textures = set && (!set->file_entries.empty() || !set->texture_entries.empty() ||
                                  !set->hash_entries.empty());
    std::shared_ptr<const ModSet> published = std::move(set);
    {
        ModsState& state = mods_state();
        const std::lock_guard hold(state.mutex);
        // Without this reference, overwriting `current` could destroy the old set while a reader
        // still holds its raw pointer.
        if (state.current) {
            state.retired.push_back(state.current);
        }
        state.current = published;
        state.log_sink = std::move(sink);
        // Lets the new set report lines that the previous one already logged.
        state.logged.clear();
        // Raised before the pointer is stored, so a reader that loads the new pointer and then the
        // generation cannot get the old number.
        generation.fetch_add(1);
        active_set.exchange(published.get());
    }
    if (textures) {
        switch_texture_decode_hook(&replace_texture);
    }
}

// The sink runs with the mutex held, and std::mutex is not recursive: a sink must not call
// mods_log or install_mod_set, or it would deadlock.
void mods_log(const std::string& line) {
    ModsState& state = mods_state();
    const std::lock_guard hold(state.mutex);
    // The order of the tests matters: without a current set the line is not recorded as logged.
    if (!state.current || !state.logged.insert(line).second) {
        return;
    }
    const std::string text = "Mods (port-only): " + line;
    if (state.log_sink) {
        state.log_sink(text);
    } else {
        std::cout << text << '\n' << std::flush;
    }
}

std::string upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string forward_slashes(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string join_path_upper(const std::vector<std::string>& components) {
    std::string key;
    join_path_upper_into(key, components);
    return key;
}

// `key` must not be one of the components, since it is cleared first. Leading empty components add
// no slash, but one in the middle does: {"a", "", "b"} gives "A//B".
void join_path_upper_into(std::string& key, const std::vector<std::string>& components) {
    key.clear();
    for (const std::string& component : components) {
        if (!key.empty()) {
            key += '/';
        }
        key += component;
    }
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

// Only the member is upper-cased; `key` is copied as it is and must already be in key form.
std::string member_path_upper(std::string_view key, std::string_view member) {
    std::string result(key);
    result += '/';
    result += upper_ascii(member);
    return result;
}

// {"GameData", "levels.hog"} with "map.tdx" gives "GAMEDATA/LEVELS.HOG/MAP.TDX".
std::string member_key(const std::vector<std::string>& components, std::string_view member) {
    return member_path_upper(join_path_upper(components), member);
}

}  // namespace tovik::mods
