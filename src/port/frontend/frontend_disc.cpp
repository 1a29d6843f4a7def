/*
 * Supplies the front end with strings, fonts, award data, textures and movies from the opened disc
 * image. The constructor loads what is needed from the start, and services() then wraps the
 * methods in callbacks that hold this object's address, so the object has to outlive them. A
 * texture name is reduced to a key, the key leads to a slot, and the slot carries a reference
 * count; the last release removes it from all the lookup tables together. Movies and subtitles ask
 * the active mod set for a replacement before the disc's own data is used.
 */
#include "frontend_disc.h"

#include <stdexcept>
#include <string_view>

#include "console_address.h"
#include "gui_decor_assets.h"
#include "gui_hog_textures.h"
#include "hog_archive.h"
#include "mod_movie.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "movie_subtitles.h"
#include "tdx_decoder.h"
#include "weapon_database.h"

namespace tovik {

namespace {

const DiscPath kStrings = {"GAMEDATA", "COMMON", "STRINGS.DAT"};
const DiscPath kScripts = {"GAMEDATA", "COMMON", "SCRIPTS.HOG"};
const DiscPath kWeapons = {"GAMEDATA", "COMMON", "WEAPONS.WDB"};
const DiscPath kScreens = {"GAMEDATA", "FRONTEND", "NTSC.HOG"};
const DiscPath kCharMap = {"GAMEDATA", "COMMON", "QKV_CHAR.MAP"};

std::vector<std::uint8_t> read_file(DiscImage& disc, const DiscPath& path) {
    return disc.read(disc.file(path));
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The first name of the same length equal under ASCII upper-casing.
std::int32_t index_of_name(const std::vector<std::string>& names, const std::string& name) {
    const std::string wanted = upper(name);
    // Lengths are compared first, so a name of another length costs no upper-cased copy.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == wanted.size() && upper(names[i]) == wanted) return static_cast<std::int32_t>(i);
    return -1;
}

Localization load_strings(DiscImage& disc) {
    return Localization(parse_string_pool(read_file(disc, kStrings)));
}

// The last three characters are "TDX" in any letter case.
bool ends_with_tdx(const std::string& name) {
    if (name.size() < 3) return false;
    // Only the three letters count, not a full stop before them: "LOGOTDX" passes as well as
    // "logo.tdx".
    const char* tail = name.data() + name.size() - 3;
    for (int i = 0; i < 3; ++i) {
        char c = tail[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != "TDX"[i]) return false;
    }
    return true;
}

}  // namespace

const DiscPath& zmovies_archive() {
    static const DiscPath path = {"ZMEDIA", "ZMOVIES.HOG"};
    return path;
}

const DiscPath& ziri_archive() {
    static const DiscPath path = {"GAMEDATA", "FRONTEND", "LANG", "ENGLISH", "ZIRI.HOG"};
    return path;
}

const DiscPath& mantex_archive() {
    static const DiscPath path = {"GAMEDATA", "FRONTEND", "MANTEX.HOG"};
    return path;
}

// Both archives share one key table, and the prefix keeps them apart: "logo.tdx" becomes
// "MANTEX\LOGO.TDX", while a ZIRI key never contains a backslash.
std::string mantex_texture_key(const std::string& name) { return upper("MANTEX\\" + name); }

namespace {

// The stem of a ZIRI.HOG name: after the last backslash, before the first
// full stop after it.
std::string_view ziri_stem(std::string_view name) {
    // The folder has to go first, or a full stop in a folder name would cut the stem short.
    // "ART\Menu.big.tdx" leaves "Menu.big.tdx" here and "Menu" after the next step.
    if (const auto slash = name.rfind('\\'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return name;
}

}  // namespace

// Names that differ only in folder, letter case or the part after the first full stop get the same
// key and so share one texture.
std::string ziri_texture_key(const std::string& name) { return upper(std::string(ziri_stem(name))); }

AwardsRecorder awards_script_recorder() {
    return [](const Script& awards, const StringPool& strings, const std::vector<std::string>& weapon_names) {
        return build_award_registries(strings, weapon_names, record_awards_registry(awards));
    };
}

// Fills the caller's object and returns a reference to that same object. The order matters: the
// registries are recorded from the script, the pool and the weapon names, and the tables are then
// built from the registries. An exception on the way leaves the object partly filled.
ProfileAwards& load_boot_resources(ProfileAwards& boot, DiscImage& disc, const AwardsRecorder& recorder) {
    // Starting from an empty object keeps a second load from appending the weapon names after the
    // first set.
    boot = ProfileAwards{};
    boot.script = parse_script_image(disc.read_hog_member(kScripts, "AWARDS.SO"));
    boot.pool = parse_string_pool(read_file(disc, kStrings));
    const WeaponDatabase weapons = WeaponDatabase::parse(read_file(disc, kWeapons));
    // Names are appended in record order, so a position in the list is also the position of the
    // weapon's record.
    for (const WeaponRecord& record : weapons.records)
        boot.weapon_names.push_back(weapon_record_string(record, 128, 32));
    boot.registries = recorder(boot.script, boot.pool, boot.weapon_names);
    boot.tables = build_award_tables(boot.registries, boot.pool, boot.weapon_names);
    boot.parts = read_parts_prn(disc.read_hog_member(kScripts, "PARTS.PRN"));
    return boot;
}

FrontendDisc::FrontendDisc(DiscImage& disc, const std::filesystem::path& disc_file, AwardsRecorder recorder)
    : disc_(disc), fonts_(GuiFontSet::load(disc)), strings_(load_strings(disc)) {
    load_boot_resources(boot_, disc_, recorder);
    // Movies are read through this separate stream on the image file, not through the disc object.
    movie_file_.open(disc_file, std::ios::binary);
    movie_names_ = disc_.hog_index(zmovies_archive());
    if (!movie_file_.is_open()) throw std::runtime_error("Cannot open the ISO for the movies");
    // ZIRI.HOG is optional: when its index can't be read, services() leaves the two ZIRI callbacks
    // unset. The other loads in this constructor let their exceptions through.
    try {
        ziri_names_ = disc_.hog_index(ziri_archive());
        ziri_loaded_ = true;
    } catch (const std::exception&) {
        ziri_names_.clear();
        ziri_loaded_ = false;
    }
}

std::vector<std::uint8_t> FrontendDisc::frontend_file(const std::string& path) {
    DiscPath components;
    std::string part;
    // Either slash separates, and empty parts are dropped: "GAMEDATA//COMMON\A.DAT" gives three
    // components, while "" and "/" give none and are refused below.
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) components.push_back(std::move(part));
            // A moved-from string has unspecified contents, so it is emptied before the next
            // component is collected.
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) components.push_back(std::move(part));
    if (components.empty()) throw std::runtime_error("unhosted(0x402840): Skl_Load of an empty path");
    return read_file(disc_, components);
}

std::optional<gui::GuiHost::BitmapTexture> FrontendDisc::loaded_texture(const std::string& key) {
    const auto found = texture_keys_.find(key);
    if (found == texture_keys_.end()) return std::nullopt;
    // A hit counts as a new reference, so the caller owes one release for it just as for a fresh
    // load.
    ++found->second.reference->count;
    return found->second.texture;
}

gui::GuiHost::BitmapTexture FrontendDisc::mantex_texture(const std::string& name) {
    // The archive's index is read at the first request and kept for the later ones.
    if (mantex_names_.empty()) mantex_names_ = disc_.hog_index(mantex_archive());
    const std::string key = mantex_texture_key(name);
    if (auto texture = loaded_texture(key)) return *texture;
    const std::int32_t index = index_of_name(mantex_names_, name);
    if (index < 0)
        throw std::runtime_error("unhosted(0x36e4b0): texture " + name + " is not in FRONTEND/MANTEX.HOG");
    // The member is read under the archive's own spelling, which may differ from the requested one
    // in letter case.
    return load_texture_slot(mantex_archive(), mantex_names_[static_cast<std::size_t>(index)], key);
}

gui::GuiHost::BitmapTexture FrontendDisc::ziri_texture(const std::string& name) {
    // The GUI loads the same names again and again: a name seen while its
    // texture lives finds it without working out the key.
    if (const auto seen = ziri_names_seen_.find(name); seen != ziri_names_seen_.end()) {
        ++seen->second->reference->count;
        return seen->second->texture;
    }
    if (!ends_with_tdx(name))
        throw std::runtime_error("unhosted(0x380c68): texture " + name + " is not a TDX (answers -1)");
    const std::string key = ziri_texture_key(name);
    // Reached when another spelling of a loaded texture is asked for: after "A\LOGO.TDX", the name
    // "B\logo.tdx" finds the same slot without an archive lookup. The new spelling is remembered
    // for the next time.
    if (const auto found = texture_keys_.find(key); found != texture_keys_.end()) {
        ++found->second.reference->count;
        ziri_names_seen_.emplace(name, &found->second);
        return found->second.texture;
    }
    const std::int32_t index = ziri_index_of(name);
    if (index < 0) throw std::runtime_error("unhosted(0x380a40): texture " + name + " is not in ZIRI.HOG");
    const gui::GuiHost::BitmapTexture texture =
        load_texture_slot(ziri_archive(), ziri_names_[static_cast<std::size_t>(index)], key);
    ziri_names_seen_.emplace(name, &texture_keys_.at(key));
    return texture;
}

// Compares whole names, not keys: "MENU.TDX" does not find a member listed as "ART\MENU.TDX". The
// answer is then -1.
std::int32_t FrontendDisc::ziri_index_of(const std::string& name) const { return index_of_name(ziri_names_, name); }

// Enters a new texture under a fresh slot, with one reference belonging to the caller. The key
// must not be in the table yet; both callers check that first.
gui::GuiHost::BitmapTexture FrontendDisc::load_texture_slot(const DiscPath& archive, const std::string& member,
                                                            const std::string& key) {
    // Reading and decoding come before any table is touched, so a bad picture throws without
    // leaving a half-entered slot or using up a number.
    Texture picture = decode_tdx(disc_.read_hog_member(archive, member));
    const std::int32_t slot = kFirstTextureSlot + next_texture_++;
    // The size is copied out here because the picture is moved into its table on the next line.
    const gui::GuiHost::BitmapTexture texture{slot, static_cast<std::int32_t>(picture.width), picture.height};
    pictures_.emplace(slot, std::move(picture));
    TextureReference& reference = references_.emplace(slot, TextureReference{key, 1}).first->second;
    texture_keys_.emplace(key, KeyedTexture{texture, &reference});
    sources_.emplace(slot, TextureSource{archive, member});
    return texture;
}

void FrontendDisc::release_texture(std::int32_t slot) {
    const auto found = references_.find(slot);
    if (found == references_.end())
        throw std::runtime_error("unhosted(0x3813a0): release of texture slot " + std::to_string(slot) +
                                 " not loaded");
    // The test sees the count before the decrement: 2 becomes 1 and the texture stays, 1 becomes 0
    // and the removal below runs.
    if (found->second.count-- >= 2) return;
    const std::string key = found->second.key;
    // Several spellings may point at this entry, so the whole list is searched. This has to happen
    // before the entry is erased, or the pointers would dangle.
    if (const auto keyed = texture_keys_.find(key); keyed != texture_keys_.end())
        std::erase_if(ziri_names_seen_, [&](const auto& seen) { return seen.second == &keyed->second; });
    texture_keys_.erase(key);
    pictures_.erase(slot);
    sources_.erase(slot);
    references_.erase(found);
}

std::int32_t FrontendDisc::texture_references(std::int32_t slot) const {
    // An unknown slot answers 0 here, whereas releasing one throws.
    const auto found = references_.find(slot);
    return found == references_.end() ? 0 : found->second.count;
}

FrontendServices FrontendDisc::services(const std::filesystem::path& card_folder) {
    FrontendServices s;
    s.default_font = 12;
    s.text_for_key = [this](const std::string& key) -> std::optional<std::string> {
        const auto text = strings_.text_for_key(key);
        if (!text) return std::nullopt;
        return std::string(*text);
    };
    s.font_handle = [](const std::string& name) { return font_handle_for_name(name); };
    s.font_height = [this](std::int32_t handle) -> std::uint8_t {
        const GuiFont* font = fonts_.find(static_cast<std::uint32_t>(handle));
        if (!font) throw std::runtime_error("unhosted(0x36a2f0): font handle " + std::to_string(handle));
        return font->line_height();
    };
    s.text_width = [this](std::int32_t handle, const std::string& text, std::int32_t count) {
        const GuiFont* font = fonts_.find(static_cast<std::uint32_t>(handle));
        if (!font) throw std::runtime_error("unhosted(0x36aa50): font handle " + std::to_string(handle));
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // The closing zero is included in the length handed over: "AB" goes to the font as three
        // bytes, with `count` passed on unchanged.
        bytes.push_back(0);
        return font->text_width(bytes.data(), bytes.size(), count);
    };
    s.screen_archives = disc_.hog_index(kScreens);
    s.gui_file = [this](const std::string& screen) { return load_gui_file(disc_, screen); };
    s.decor = [this](const std::string& name) { return load_decor_ie(decor_assets_, name); };
    s.decor_present = [this](const std::string& name) {
        return read_hog_image_member(decor_assets_.hog_image(name), name + ".IE", name + ".HOG").has_value();
    };
    s.boot = &boot_;
    // A character map that can't be read is left empty instead of stopping the front end.
    try {
        s.char_map = read_file(disc_, kCharMap);
    } catch (const std::exception&) {
        s.char_map.reset();
    }
    s.card_folder = card_folder;
    s.movie_names = movie_names_;
    s.open_movie = [this](const std::string& name) { return open_movie(name); };
    s.movie_subtitles = [this](const std::string& name) { return movie_subtitles(name); };
    s.string_id = [this](const std::string& key) { return strings_.id_of(key); };
    s.string_text = [this](std::int32_t id) -> std::optional<std::string> {
        const auto text = strings_.text(id);
        if (!text) return std::nullopt;
        return std::string(*text);
    };
    s.frontend_file = [this](const std::string& path) { return frontend_file(path); };
    s.mantex_load = [this](const std::string& name) { return mantex_texture(name); };
    if (ziri_loaded_) {
        s.ziri_load = [this](const std::string& name) { return ziri_texture(name); };
        s.ziri_find = [this](const std::string& name) { return ziri_index_of(name); };
    }
    s.release_texture = [this](std::int32_t slot) { release_texture(slot); };
    // Hands out the live table, so pictures appear and vanish in it as textures are loaded and
    // released.
    s.texture_table = [this] { return &pictures_; };
    s.weapons = [this] { return weapons(); };
    s.agent_parts = [this] { return &agent_part_cache(); };
    return s;
}

// The pointer leads into the list of movie names and is good as long as that list is unchanged;
// null means the disc has no such movie.
const std::string* FrontendDisc::movie_member(const std::string& name) const {
    const std::string wanted = mods::upper_ascii(name);
    for (const std::string& member : movie_names_) {
        if (member.size() == wanted.size() && mods::upper_ascii(member) == wanted) return &member;
    }
    return nullptr;
}

std::unique_ptr<movie::MvxMovie> FrontendDisc::open_disc_movie(const std::string& member) {
    // The member's offset and size mark out its part of the image file, so the movie is streamed
    // from there and not read into memory first.
    const Extent extent = disc_.hog_member(zmovies_archive(), member);
    movie_file_.clear();  // an earlier movie may have left the stream at its end
    auto movie = std::make_unique<movie::MvxMovie>(
        movie::stream_source(movie_file_, static_cast<size_t>(extent.offset), static_cast<size_t>(extent.size)),
        0x8000);
    movie->video_feed_size = 0x800;
    return movie;
}

std::unique_ptr<movie::MovieStream> FrontendDisc::open_movie(const std::string& name) {
    // The disc's list decides first: a name it lacks gives null even if a mod has a movie for it.
    const std::string* found = movie_member(name);
    if (found == nullptr) return nullptr;
    const std::string member = *found;
    const std::string upper = mods::upper_ascii(member);
    if (const mods::ModSet* set = mods::active_mod_set()) {
        const std::optional<mods::MovieReplacement> replacement = set->find_movie(member);
        // A replacement with subtitles alone doesn't count here, and the disc's movie plays.
        if (replacement && (!replacement->picture.empty() || !replacement->sound.empty())) {
            const std::string mod = replacement->mod != nullptr ? replacement->mod->name : std::string();
            try {
                // The mod movie gets a function that opens the disc's movie, not an opened one.
                // The lambda keeps its own copy of the member name, so it can still be called
                // after this method returns.
                auto played = std::make_unique<mods::ModMovie>(
                    *replacement, [this, member] { return open_disc_movie(member); });
                mods::mods_log("movie " + upper + " <- " + mod + ": " + played->describe());
                return played;
            } catch (const std::exception& e) {
                // A replacement that fails to open is logged, and control falls through to the
                // disc's movie.
                mods::mods_log("movie " + upper + " from " + mod + " not played (" + e.what() + "); the disc's plays");
            }
        }
    }
    return open_disc_movie(member);
}

std::optional<std::vector<std::uint8_t>> FrontendDisc::movie_subtitles(const std::string& name) {
    const std::string upper = mods::upper_ascii(name);
    const mods::ModSet* set = mods::active_mod_set();
    if (set != nullptr && !set->movie_entries.empty() && upper.size() > 3 && upper.ends_with(".SUB")) {
        // Mods list movies by the movie's name, so the ending is swapped: "INTRO.SUB" loses its
        // last three letters and becomes "INTRO.MVX".
        const std::string movie = upper.substr(0, upper.size() - 3) + "MVX";
        const std::optional<mods::MovieReplacement> replacement = set->find_movie(movie);
        if (replacement && !replacement->subtitles.empty()) {
            const std::string mod = replacement->mod != nullptr ? replacement->mod->name : std::string();
            try {
                // The parse that follows is only a trial: its result is thrown away and the raw
                // bytes are returned, but a file that doesn't parse ends in the handler and the
                // disc's subtitles are used.
                std::vector<std::uint8_t> bytes = mods::read_mod_file(replacement->subtitles, mods::kModFileCap);
                (void)movie::parse_movie_subtitles(bytes);
                mods::mods_log("movie subtitles " + upper + " <- " + mod + ": " +
                               replacement->subtitles.filename().string());
                return bytes;
            } catch (const std::exception& e) {
                mods::mods_log("movie subtitles " + upper + " from " + mod + " not used (" + e.what() +
                               "); the disc's are");
            }
        }
    }
    // The disc is asked last, unlike in open_movie(), so a mod can add subtitles to a movie that
    // has none on the disc.
    const std::string* found = movie_member(name);
    if (found == nullptr) return std::nullopt;
    return disc_.read_hog_member(zmovies_archive(), *found);
}

}  // namespace tovik
