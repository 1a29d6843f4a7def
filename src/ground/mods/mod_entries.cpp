/*
 * Turns the top folders and manifest lists of each mod into the lookup entries of a ModSet.
 * ModSet::build_entries runs one ModEntryBuilder per mod in the order of the set's mods, and the
 * first mod to supply a key keeps it; later ones are noted in that entry's shadowed list and in
 * the log. Paths become upper-case keys through check_mod_path before they are filtered and added.
 * Entries point at elements of ModSet::mods, so those must keep their addresses as long as the
 * entries are used.
 */
#include "mod_entries.h"

#include "data_overrides.h"
#include "mod_resolve.h"
#include "zip_archive.h"

#include <algorithm>
#include <exception>

namespace tovik::mods {

namespace {

// True for an empty text, so callers test the length first.
bool all_of(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string priority_of(const Mod& mod) {
    return std::to_string(mod.manifest.priority);
}

// "conflict: <shown> from <owner> (priority p) shadows <mod> (priority q)".
std::string conflict_line(const std::string& shown, const Mod& owner, const Mod& mod) {
    return "conflict: " + shown + " from " + owner.name + " (priority " + priority_of(owner) +
           ") shadows " + mod.name + " (priority " + priority_of(mod) + ")";
}

// The shadow rule shared by every kind of entry: true when the key is new.
template <typename Entry>
bool shadow_or_add(std::vector<std::string>& log, Entry* existing, const Mod& mod,
                   const std::string& shown, const std::string& twice) {
    // No priority is compared here: the entry that came first stays, so the order of the mods
    // alone decides. If A holds a key and B and then C supply it too, both conflict lines name A
    // as the owner.
    if (existing == nullptr) {
        return true;
    }
    // Identity is the address of the Mod, not its name. A mod that repeats its own key is logged
    // but does not shadow itself.
    if (existing->mod == &mod) {
        log.push_back(twice);
    } else {
        existing->shadowed.push_back(mod.name);
        // An entry without a mod has no name or priority to print, so only its shadowed list
        // records the loser.
        if (existing->mod != nullptr) {
            log.push_back(conflict_line(shown, *existing->mod, mod));
        }
    }
    return false;
}

// Returns true only when the entry was inserted, which lets callers update their side sets for new
// keys alone. The source of a losing file is not stored anywhere.
template <typename Map, typename Key>
bool add_entry(std::vector<std::string>& log, Map& entries, const Key& key,
               const std::filesystem::path& source, const Mod& mod, const std::string& shown) {
    const auto found = entries.find(key);
    FileEntry* existing = found == entries.end() ? nullptr : &found->second;
    if (existing != nullptr) {
        return shadow_or_add(
            log, existing, mod, shown,
            mod.name + ": " + shown + " supplied twice; kept " + utf8_from_path(existing->source));
    }
    entries.emplace(key, FileEntry{source, &mod, {}});
    return true;
}

// Every file of one top folder with its entry key, or the ignore line.
struct TopFile {
    std::filesystem::path path;
    std::string key;
};

// Keys are relative to the top folder, so "files/Data/Hud.bin" gets the key "DATA/HUD.BIN". A path
// that check_mod_path refuses costs one log line and the rest of the folder is still read. Two
// files whose names differ only in case get the same key and meet again in add_entry as supplied
// twice.
std::vector<TopFile> top_files(std::vector<std::string>& log, const Mod& mod,
                               const std::filesystem::path& folder) {
    std::vector<TopFile> files;
    for (const std::filesystem::path& file : list_mod_files(mod.root / folder)) {
        std::string reason;
        std::optional<std::string> key =
            check_mod_path(file.lexically_relative(mod.root / folder), reason);
        if (!key) {
            log.push_back(mod.name + ": ignored " + utf8_from_path(file) + " (" + reason + ")");
            continue;
        }
        files.push_back({file, std::move(*key)});
    }
    return files;
}

std::string ignored(const Mod& mod, const std::string& shown, const std::string& why) {
    return mod.name + ": ignored " + shown + " (" + why + ")";
}

// "." and one to five digits, but not ".0".
bool is_frame_suffix(std::string_view text) {
    // The lower bound of two guarantees a digit after the dot, because all_of would accept an
    // empty rest. ".12" passes, ".123456" is too long.
    return text.size() >= 2 && text.size() <= 6 && text[0] == '.' &&
           all_of(text.substr(1), is_digit) && text != ".0";
}

// Expects an upper-case key without its image extension. In "CITY/ROAD.TDX.12" the member is
// "ROAD.TDX.12", the extension sits at 4 and the rest ".12" is a frame. "CITY/.TDX" fails for want
// of a name before the extension, and "ROAD.TDX" for want of a folder.
bool is_texture_stem(std::string_view stem) {
    const std::size_t slash = stem.rfind('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view member = stem.substr(slash + 1);
    const std::size_t tdx = member.find(".TDX");
    if (tdx == std::string_view::npos || tdx == 0) {
        return false;
    }
    const std::string_view rest = member.substr(tdx + 4);
    return rest.empty() || is_frame_suffix(rest);
}

// Builds one mod's entries into the set and counts what it supplies.
class ModEntryBuilder {
public:
    // Keeps references only, so all four arguments must outlive the builder. The mod has to be an
    // element of the set's own mods, as its address goes into the entries.
    ModEntryBuilder(ModSet& set, const Mod& mod, std::vector<std::string>& log,
                    std::map<std::string, std::size_t, std::less<>>& data_keys)
        : set_(set), mod_(mod), log_(log), data_keys_(data_keys) {}

    // summary() must come last because it prints the counters the other steps raise.
    void build() {
        files();
        textures();
        models();
        sounds();
        wide_images();
        audio_overrides();
        movie_overrides();
        data_overrides();
        summary();
    }

private:
    // Counts the file as soon as the manifest admits it, before the entry is added, so a file that
    // then loses to an earlier mod is still in the count. Call it once per file and after the
    // other checks, or refused files would be counted as well.
    bool allowed(const std::string& key, const std::string& shown) {
        if (!filter_by_overrides(log_, mod_, key, shown)) {
            return false;
        }
        ++files_;
        return true;
    }

    void files() {
        for (const TopFile& file : top_files(log_, mod_, "files")) {
            const std::string shown = "files/" + file.key;
            if (is_irreplaceable(file.key)) {
                log_.push_back(ignored(mod_, shown, "that disc file cannot be replaced"));
                continue;
            }
            // Parents are added for new entries only; a key that was already there brought the
            // same parents with it.
            if (allowed(file.key, shown) &&
                add_path_entry(log_, set_.file_entries, file.key, file.path, mod_, shown)) {
                add_key_parents(set_.file_parents, file.key);
            }
        }
    }

    void textures() {
        for (const TopFile& file : top_files(log_, mod_, "textures")) {
            const std::string shown = "textures/" + file.key;
            // Upper case is enough here, since check_mod_path has already converted the whole key.
            if (!file.key.ends_with(".PNG") && !file.key.ends_with(".DDS")) {
                log_.push_back(ignored(mod_, shown, "not a .png or .dds"));
                continue;
            }
            // Both extensions are four characters long. Dropping them gives "ROAD.TDX.PNG" and
            // "ROAD.TDX.DDS" in one folder the same stem, so only the first one listed is kept.
            const std::string stem = file.key.substr(0, file.key.size() - 4);
            if (stem.starts_with("BY-HASH/")) {
                const std::string digits = stem.substr(8);
                // This has to precede std::stoull, which would accept a sign or stop at a stray
                // character and throw on too large a value. Sixteen hex digits always fit in 64
                // bits; "00000000000000FF" becomes 255.
                if (digits.size() != 16 || !all_of(digits, is_hex_digit)) {
                    log_.push_back(ignored(mod_, shown, "by-hash names are 16 hex digits"));
                    continue;
                }
                if (allowed(stem, shown)) {
                    add_hash_entry(log_, set_.hash_entries, std::stoull(digits, nullptr, 16),
                                   file.path, mod_, "textures/by-hash/" + lower_ascii(digits));
                }
                continue;
            }
            if (!is_texture_stem(stem)) {
                log_.push_back(ignored(mod_, shown,
                                       "expected textures/<disc path>/<member>.TDX[.<frame>].png"));
                continue;
            }
            if (is_irreplaceable(stem)) {
                log_.push_back(ignored(mod_, shown, "that disc file cannot be replaced"));
                continue;
            }
            if (allowed(stem, shown) && add_path_entry(log_, set_.texture_entries, stem, file.path,
                                                       mod_, "textures/" + stem)) {
                add_key_parents(set_.texture_parents, stem);
                // The base is the stem without a frame: in "CITY/ROAD.TDX.12" the last ".TDX" is
                // at 9, so 13 characters remain, "CITY/ROAD.TDX". All frames of a texture share
                // it. The search runs from the end so that a folder name containing ".TDX" is not
                // taken for the member; is_texture_stem has made sure that one is found.
                set_.texture_bases.insert(stem.substr(0, stem.rfind(".TDX") + 4));
            }
        }
    }

    void models() {
        for (const TopFile& file : top_files(log_, mod_, "models")) {
            std::string stem;
            // The two extensions differ in length, hence 5 and 4 characters cut. A .gltf and a
            // .glb with the same stem compete for one key.
            if (file.key.ends_with(".GLTF")) {
                stem = file.key.substr(0, file.key.size() - 5);
            } else if (file.key.ends_with(".GLB")) {
                stem = file.key.substr(0, file.key.size() - 4);
            } else {
                continue;  // buffers and images beside a model
            }
            const std::string shown = "models/" + file.key;
            if (stem.find('/') == std::string::npos || is_irreplaceable(stem)) {
                log_.push_back(ignored(mod_, shown, "expected models/<disc path>/<member>.gltf"));
                continue;
            }
            // The manifest filter sees the stem without its extension, as it does for textures and
            // sounds.
            if (allowed(stem, shown)) {
                add_path_entry(log_, set_.model_entries, stem, file.path, mod_, "models/" + stem);
            }
        }
    }

    void sounds() {
        for (const TopFile& file : top_files(log_, mod_, "sounds")) {
            // Stays empty for any other extension, which the test below turns into a log line;
            // models() passes over unknown files silently.
            std::string stem;
            if (file.key.ends_with(".WAV") || file.key.ends_with(".OGG")) {
                stem = file.key.substr(0, file.key.size() - 4);
            }
            const std::string shown = "sounds/" + file.key;
            if (stem.empty() || stem.find('/') == std::string::npos || is_irreplaceable(stem)) {
                log_.push_back(
                    ignored(mod_, shown, "expected sounds/<disc path>/<member>.wav or .ogg"));
                continue;
            }
            if (allowed(stem, shown)) {
                add_path_entry(log_, set_.sound_entries, stem, file.path, mod_, "sounds/" + stem);
            }
        }
    }

    std::filesystem::path declared(const std::string& path) const {
        return mod_.root / path_from_utf8(path);
    }

    void wide_images() {
        for (const auto& [name, paths] : mod_.manifest.wide) {
            std::vector<std::filesystem::path> images;
            for (const std::string& path : paths) {
                // Missing images are dropped one by one and the others keep their order. With none
                // left no entry is made, so a later mod can still supply this name.
                if (mod_path_is_file(declared(path))) {
                    images.push_back(declared(path));
                } else {
                    log_.push_back(ignored(mod_, "wide." + name + " image " + path,
                                           "no such file in the mod"));
                }
            }
            if (images.empty()) {
                continue;
            }
            const auto found = set_.wide_entries.find(name);
            if (shadow_or_add(log_, found == set_.wide_entries.end() ? nullptr : &found->second,
                              mod_, "wide." + name, {})) {
                // The size must be read before the images are moved into the entry on the next
                // line.
                files_ += images.size();
                set_.wide_entries.emplace(name, WideEntry{name, std::move(images), &mod_, {}});
            }
        }
    }

    void audio_overrides() {
        for (const auto& [target, file] : mod_.manifest.audio_overrides) {
            const std::string shown = "audio_overrides " + target;
            if (!mod_path_is_file(declared(file))) {
                log_.push_back(ignored(mod_, shown + "=" + file, "no such file in the mod"));
                continue;
            }
            // Older clang refuses a lambda capturing a structured binding,
            // so the target goes in through a named reference.
            const std::string& wanted = target;
            // Targets are compared as whole texts. Two targets that reach the same sound by
            // different spellings both become entries, and find_audio_override chooses between
            // them.
            const auto found = std::find_if(
                set_.audio_entries.begin(), set_.audio_entries.end(),
                [&wanted](const AudioOverrideEntry& entry) { return entry.target == wanted; });
            // Points into the vector, so it must not be used after the push_back below, which may
            // reallocate.
            AudioOverrideEntry* existing = found == set_.audio_entries.end() ? nullptr : &*found;
            // Built only for an existing entry, because it reads that entry's source.
            const std::string twice = existing ? mod_.name + ": " + shown + " given twice; kept " +
                                                     utf8_from_path(existing->source)
                                               : std::string();
            if (shadow_or_add(log_, existing, mod_, shown, twice)) {
                ++files_;
                set_.audio_entries.push_back({target, declared(file), &mod_, {}});
            }
        }
    }

    void movie_overrides() {
        for (const MovieOverride& movie : mod_.manifest.movie_overrides) {
            bool missing = false;
            // The loop does not stop at the first missing file, so each gets its own log line, but
            // one is enough to drop the whole movie. An empty name means the mod does not supply
            // that part and is no error.
            for (const std::string* file : {&movie.picture, &movie.sound, &movie.subtitles}) {
                if (!file->empty() && !mod_path_is_file(declared(*file))) {
                    log_.push_back(mod_.name + ": ignored movie_overrides " + movie.name +
                                   " (no file " + *file + " in the mod)");
                    missing = true;
                }
            }
            if (missing) {
                continue;
            }
            const auto found = set_.movie_entries.find(movie.name);
            if (shadow_or_add(log_, found == set_.movie_entries.end() ? nullptr : &found->second,
                              mod_, "movie_overrides " + movie.name, {})) {
                ++files_;
                // Keeps an empty name an empty path; joined to the root it would name the mod's
                // own folder.
                const auto path_of = [&](const std::string& file) {
                    return file.empty() ? std::filesystem::path() : declared(file);
                };
                set_.movie_entries.emplace(movie.name, MovieEntry{movie.name,
                                                                  path_of(movie.picture),
                                                                  path_of(movie.sound),
                                                                  path_of(movie.subtitles),
                                                                  &mod_,
                                                                  1.0f,
                                                                  {}});
            }
        }
    }

    void data_overrides() {
        for (const std::string& file : mod_.manifest.data_overrides) {
            std::vector<DataOverride> fields;
            // A missing file, a failed read and a parse error all end in the same catch. Fields
            // are assigned only after the parser returns, so a file with an error contributes
            // nothing, while the mod's other files are still read.
            try {
                if (!mod_path_is_file(declared(file))) {
                    throw std::runtime_error("no such file in the mod");
                }
                fields =
                    parse_data_overrides(read_mod_file(declared(file), kModDataOverridesCap), file);
            } catch (const std::exception& error) {
                log_.push_back(ignored(mod_, "data_overrides " + file, error.what()));
                continue;
            }
            for (DataOverride& field : fields) {
                add_data_field(std::move(field), declared(file));
            }
        }
    }

    // The field is taken by value and moved into its entry at the end, so its key, table and
    // selector must be read before that. Fields arrive in manifest file order, then in the
    // parser's order, and the first assignment of a key is the one kept.
    void add_data_field(DataOverride field, const std::filesystem::path& source) {
        const std::string key = data_override_key(field);
        const auto known = data_keys_.find(key);
        if (known != data_keys_.end()) {
            DataFieldEntry& existing = set_.data_entries[known->second];
            const std::string twice = mod_.name + ": data " + key + " given twice (" +
                                      existing.field.source + " line " +
                                      std::to_string(existing.field.line) + ", " + field.source +
                                      " line " + std::to_string(field.line) + "); kept the first";
            shadow_or_add(log_, &existing, mod_, "data " + key, twice);
            return;
        }
        // Records which disc files the new field touches. Tables other than these two add an entry
        // but name no file here.
        if (field.table == "weapon") {
            set_.data_files.insert("GAMEDATA/COMMON/WEAPONS.WDB");
        } else if (field.table == "npc") {
            // The level is the selector up to its first space: "M01 GUARD" gives
            // "GAMEDATA/M01/DATA.POP". Without a space find returns npos and the whole selector is
            // the level.
            const std::string level = field.selector.substr(0, field.selector.find(' '));
            if (level == "*") {
                set_.data_all_levels = true;
            } else {
                set_.data_files.insert("GAMEDATA/" + level + "/DATA.POP");
            }
        }
        // The size before the push_back is the index the new entry will get; with the two lines
        // swapped each key would point one past its entry.
        data_keys_.emplace(key, set_.data_entries.size());
        set_.data_entries.push_back({std::move(field), source, &mod_, {}});
        ++data_fields_;
    }

    void summary() {
        const Manifest& manifest = mod_.manifest;
        std::string line = "mod " + mod_.name + " \"" + manifest.name + "\"";
        if (!manifest.version.empty()) {
            line += " " + manifest.version;
        }
        line += " priority " + priority_of(mod_) + ": " + std::to_string(files_) + " file(s)";
        if (data_fields_ > 0) {
            line += ", " + std::to_string(data_fields_) + " data field(s)";
        }
        log_.push_back(std::move(line));
    }

    ModSet& set_;
    const Mod& mod_;
    std::vector<std::string>& log_;
    // Maps a field's key to its index in set_.data_entries. An index stays valid while that vector
    // grows, where a pointer would not. Shared by the builders of all mods, so it also finds
    // fields set by earlier mods.
    std::map<std::string, std::size_t, std::less<>>& data_keys_;
    std::uint64_t files_ = 0;
    // Counts only fields that became entries, not repeated or shadowed ones.
    std::uint64_t data_fields_ = 0;
};

}  // namespace

// Works on the path's text alone and does not touch the disk. "Data/Hud.tdx" gives "DATA/HUD.TDX".
// The reason is written only when nothing is returned.
std::optional<std::string> check_mod_path(const std::filesystem::path& path, std::string& reason) {
    std::string key;
    bool any = false;
    for (const std::filesystem::path& element : path) {
        const std::string text = utf8_from_path(element);
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes of a non-ASCII UTF-8 character are 0x80 or higher and fail the upper bound. A
            // "/" inside a component occurs as the root of an absolute path, and a backslash can
            // be part of a file name on some platforms.
            if (byte < 0x20 || byte > 0x7E || c == '/' || c == ':' || c == '\\') {
                reason = "a path component is not plain ASCII";
                return std::nullopt;
            }
        }
        // A trailing slash shows up as an empty last component. ".." would lead out of the folder
        // the key is relative to.
        if (text.empty() || text == "." || text == "..") {
            reason = "an empty or relative path component";
            return std::nullopt;
        }
        if (any) {
            key += '/';
        }
        key += upper_ascii(text);
        any = true;
    }
    if (!any) {
        reason = "an empty path";
        return std::nullopt;
    }
    return key;
}

// Expects an upper-case key. The final slash in the prefix limits it to members of the archive, so
// "ZMEDIA/ZMOVIES.HOG2" is not caught.
bool is_irreplaceable(std::string_view key) {
    return key == "SYSTEM.CNF" || key == "QRVM_518.30" || key == "ZMEDIA/ZMOVIES.HOG" ||
           key.starts_with("ZMEDIA/ZMOVIES.HOG/");
}

bool filter_by_overrides(std::vector<std::string>& log, const Mod& mod, const std::string& key,
                         const std::string& shown) {
    if (mod.manifest.overrides_allow(key)) {
        return true;
    }
    log.push_back(ignored(mod, shown, "not in its manifest's overrides="));
    return false;
}

bool add_path_entry(std::vector<std::string>& log, KeyMap<FileEntry>& entries,
                    const std::string& key, const std::filesystem::path& source, const Mod& mod,
                    const std::string& shown) {
    return add_entry(log, entries, key, source, mod, shown);
}

// The key is a number, so the text in `shown` is what makes log lines readable.
bool add_hash_entry(std::vector<std::string>& log, std::map<std::uint64_t, HashEntry>& entries,
                    std::uint64_t hash, const std::filesystem::path& source, const Mod& mod,
                    const std::string& shown) {
    return add_entry(log, entries, hash, source, mod, shown);
}

// For "A/B/C.TDX" this adds "A" and "A/B" but not the key itself; a key without a slash adds
// nothing.
void add_key_parents(KeySet& set, std::string_view key) {
    for (std::size_t slash = key.find('/'); slash != std::string_view::npos;
         slash = key.find('/', slash + 1)) {
        set.emplace(key.substr(0, slash));
    }
}

// The map lives outside the loop so that a field set by one mod is found when a later mod sets it
// again. It starts empty and knows nothing of data entries already in the set, so data_entries
// must be empty when this is called.
void ModSet::build_entries(std::vector<std::string>& log) {
    std::map<std::string, std::size_t, std::less<>> data_keys;
    for (const Mod& mod : mods) {
        ModEntryBuilder(*this, mod, log, data_keys).build();
    }
}

}  // namespace tovik::mods
