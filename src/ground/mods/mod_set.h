#pragma once
// The published set of mods as the disc reader and other readers see it.
// A published set is immutable and stays alive until the process exits, so a
// reader may keep the pointer without a lock. Replaced sets are retired, not
// destroyed; caches built from a set compare mod_set_generation() with the
// generation they were built for.
//
// Keys: a disc key is a disc path's components upper-cased (ASCII) and joined
// with "/" ("GAMEDATA/COMMON/WEAPONS.WDB"); a HOG member's key is the
// archive's key, "/" and the member. Every map is ordered byte-wise and
// searched with a string view.

#include "mod_data_override.h"
#include "mod_manifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mods {

// One enabled mod.
struct Mod {
    std::string name;            // folder name or archive name without extension
    std::filesystem::path root;  // the folder holding manifest.txt
    Manifest manifest;
    std::filesystem::path archive;  // the mod's ZIP archive; empty for a folder
};

struct FileEntry {
    std::filesystem::path source;
    const Mod* mod = nullptr;
    std::vector<std::string> shadowed;  // later mods supplying the same key
};

using HashEntry = FileEntry;

struct WideEntry {
    std::string name;
    std::vector<std::filesystem::path> images;
    const Mod* mod = nullptr;
    std::vector<std::string> shadowed;
};

struct AudioOverrideEntry {
    std::string target;
    std::filesystem::path source;
    const Mod* mod = nullptr;
    std::vector<std::string> shadowed;
};

struct MovieEntry {
    std::string name;
    std::filesystem::path picture;
    std::filesystem::path sound;
    std::filesystem::path subtitles;
    const Mod* mod = nullptr;
    float volume = 1.0f;
    std::vector<std::string> shadowed;
};

struct DataFieldEntry {
    DataOverride field;
    std::filesystem::path source;
    const Mod* mod = nullptr;
    std::vector<std::string> shadowed;
};

// A lookup's answer: the winning mod's file.
struct ModFile {
    std::filesystem::path path;
    const Mod* mod = nullptr;
};

struct MovieReplacement {
    std::string name;
    std::filesystem::path picture;
    std::filesystem::path sound;
    std::filesystem::path subtitles;
    const Mod* mod = nullptr;
    float volume = 1.0f;  // the mod's volume percent / 100
};

// One entry of a set, of any kind, as the listing flattens them.
struct EntryRow {
    std::string
        kind;  // "files", "textures", "by-hash", "models", "sounds", "audio", "movies", "data"
    std::string key;
    std::filesystem::path path;
    const Mod* mod = nullptr;
    std::vector<std::string> shadowed;
};

template <typename Value>
using KeyMap = std::map<std::string, Value, std::less<>>;
using KeySet = std::set<std::string, std::less<>>;

class ModSet {
public:
    std::vector<Mod> mods;  // resolution order: the first mod wins a key
    KeyMap<FileEntry> file_entries;
    KeyMap<FileEntry> texture_entries;
    KeyMap<FileEntry> model_entries;
    KeyMap<FileEntry> sound_entries;
    std::map<std::uint64_t, HashEntry> hash_entries;
    KeyMap<WideEntry> wide_entries;
    KeySet file_parents;     // proper prefixes of file keys ending before a "/"
    KeySet texture_parents;  // the same for texture keys
    KeySet texture_bases;    // texture keys cut just after their last ".TDX"
    std::vector<AudioOverrideEntry> audio_entries;
    KeyMap<MovieEntry> movie_entries;  // "INTRO.MVX"
    std::vector<DataFieldEntry> data_entries;
    KeySet data_files;  // disc keys whose file the data overrides change
    bool data_all_levels = false;
    KeyMap<std::uint32_t> volumes;  // upper-case mod name to percent 0..400

    std::optional<ModFile> find_file(std::string_view key) const;
    bool has_files_below(std::string_view key) const;
    bool covers_path(std::string_view key) const;
    bool data_applies(std::string_view key) const;
    std::optional<ModFile> find_model(std::string_view key) const;
    std::optional<ModFile> texture_entry(std::string_view key) const;
    std::optional<ModFile> hash_entry(std::uint64_t hash) const;
    const WideEntry* wide_entry(std::string_view name) const;
    std::optional<MovieReplacement> find_movie(std::string_view name) const;
    std::uint32_t volume_percent(const Mod& mod) const;
    // No entry of any kind (the mods themselves do not count).
    bool is_empty() const;
    // Every entry, kind by kind in the order of `EntryRow::kind`, each kind
    // in the order the set holds it; wide images are not listed.
    std::vector<EntryRow> list_entries() const;
    // Fills every entry from `mods`, in their order, before the set is
    // published; appends the lines of ignored, conflicting and twice-supplied
    // files and each mod's summary line to `log`.
    void build_entries(std::vector<std::string>& log);
    // Texture entry keys that begin with key + "/", in key order.
    std::vector<std::string> texture_keys_below(std::string_view key) const;
    // Records, once per key and Mod set generation, which replacement file
    // stands for each texture image that the disc file `key` holds (itself a
    // TDX, or a HOG archive with texture entries below it), as the bytes it is
    // served with give them; reports the entries that match nothing.
    void catalogue_textures(std::string_view key, std::span<const std::uint8_t> bytes) const;
};

// The published set, or null when no mods are loaded. One atomic load.
const ModSet* active_mod_set();

// Grows by one each time a set is installed. One atomic load.
std::uint64_t mod_set_generation();

// Publishes set (an empty set publishes none), retiring the one before; the
// sink, when given, receives the mods log's lines instead of standard output.
void install_mod_set(std::shared_ptr<ModSet> set,
                     std::function<void(const std::string&)> sink = {});

// Writes "Mods (port-only): " + line once per installed set; dropped while
// no set is published.
void mods_log(const std::string& line);

// ASCII case only: bytes of multi-byte UTF-8 characters stay as they are.
std::string upper_ascii(std::string_view text);
std::string lower_ascii(std::string_view text);
// Every "\\" turned into "/".
std::string forward_slashes(std::string_view text);
std::string join_path_upper(const std::vector<std::string>& components);
// The same into `key`, reusing its storage.
void join_path_upper_into(std::string& key, const std::vector<std::string>& components);
std::string member_path_upper(std::string_view key, std::string_view member);
// The key under which mods replace a member of a disc archive: the
// archive's path and the member name joined with "/", upper-cased.
std::string member_key(const std::vector<std::string>& components, std::string_view member);

}  // namespace tovik::mods
