#include "frontend_disc.h"

#include <stdexcept>

#include "console_address.h"
#include "hog_archive.h"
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

Localization load_strings(DiscImage& disc) {
    return Localization(parse_string_pool(read_file(disc, kStrings)));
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

AwardsRecorder unhosted_awards_recorder() {
    return [](const Script&, const StringPool&, const std::vector<std::string>&) -> AwardRegistries {
        throw std::runtime_error("Front end " + hex8(0x003e1b60) +
                                 ": recording the AWARDS script's registries is not hosted");
    };
}

ProfileAwards& load_boot_resources(ProfileAwards& boot, DiscImage& disc, const AwardsRecorder& recorder) {
    boot = ProfileAwards{};
    boot.awards_script = parse_script_image(disc.read_hog_member(kScripts, "AWARDS.SO"));
    boot.strings = parse_string_pool(read_file(disc, kStrings));
    const WeaponDatabase weapons = WeaponDatabase::parse(read_file(disc, kWeapons));
    for (const WeaponRecord& record : weapons.records)
        boot.weapon_names.push_back(weapon_record_string(record, 128, 32));
    boot.registry = recorder(boot.awards_script, boot.strings, boot.weapon_names);
    boot.parts = read_parts_prn(disc.read_hog_member(kScripts, "PARTS.PRN"));
    return boot;
}

FrontendDisc::FrontendDisc(DiscImage& disc, const std::filesystem::path& disc_file, AwardsRecorder recorder)
    : disc_(disc), fonts_(GuiFontSet::load(disc)), strings_(load_strings(disc)) {
    load_boot_resources(boot_, disc_, recorder);
    movie_file_.open(disc_file, std::ios::binary);
    movie_names_ = disc_.hog_index(zmovies_archive());
    if (!movie_file_.is_open()) throw std::runtime_error("Cannot open the ISO for the movies");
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
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) components.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) components.push_back(std::move(part));
    if (components.empty()) throw std::runtime_error("unhosted(0x402840): Skl_Load of an empty path");
    return read_file(disc_, components);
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
        bytes.push_back(0);
        return font->text_width(bytes.data(), bytes.size(), count);
    };
    s.screen_archives = disc_.hog_index(kScreens);
    s.gui_file = [this](const std::string& screen) {
        const std::vector<std::uint8_t> nested = disc_.read_hog_member(kScreens, screen + ".HOG");
        const Extent member = find_hog_member(nested, nested.size(), screen + ".GUI");
        const auto begin = nested.begin() + static_cast<std::ptrdiff_t>(member.offset);
        return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(member.size));
    };
    s.boot = &boot_;
    try {
        s.char_map = read_file(disc_, kCharMap);
    } catch (const std::exception&) {
        s.char_map.reset();
    }
    s.card_folder = card_folder;
    s.movie_names = movie_names_;
    s.string_id = [this](const std::string& key) { return strings_.id_of(key); };
    s.string_text = [this](std::int32_t id) -> std::optional<std::string> {
        const auto text = strings_.text(id);
        if (!text) return std::nullopt;
        return std::string(*text);
    };
    s.frontend_file = [this](const std::string& path) { return frontend_file(path); };
    return s;
}

}  // namespace tovik
