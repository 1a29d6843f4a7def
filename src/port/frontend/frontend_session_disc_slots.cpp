// GUI host slots the console served straight from the disc or its resident
// tables: skeleton files, weapon records and models, the string table, the
// ZIRI archive and the front end's textures. Each goes to a disc service of
// the session; without one (a session built without a disc image) it refuses
// with the console routine it stands for instead of inventing data.

#include <stdexcept>

#include "agent_profile.h"
#include "frontend_session.h"
#include "game_sound_manager.h"
#include "weapon_database.h"
#include "weapon_model_library.h"

namespace tovik {

std::vector<std::uint8_t> FrontendSession::load_skeleton_file(const std::string& name) {
    if (!services_.frontend_file) raise_not_hosted(0x00402840, "Skl_Load's " + name + " without the disc");
    std::vector<std::uint8_t> bytes = services_.frontend_file(name);
    note_once("00402840 Skl_Load " + name + " (" + std::to_string(bytes.size()) + " bytes)");
    return bytes;
}

std::uint32_t FrontendSession::Skl_Load(const std::string& skeleton) {
    return static_cast<std::uint32_t>(load_skeleton_file(skeleton).size());
}

gui::GuiHost::WeaponRecord FrontendSession::weapon_record(std::int32_t item) {
    WeaponModelLibrary* library = services_.weapons ? services_.weapons() : nullptr;
    if (!library || !library->database())
        raise_not_hosted(0x00147840, "the weapon record of item " + std::to_string(item) + " without the disc");
    return gui::weapon_record_view(library->database()->record(item));
}

void FrontendSession::weapon_model_preload(std::int32_t item) {
    WeaponModelLibrary* library = services_.weapons ? services_.weapons() : nullptr;
    if (!library)
        raise_not_hosted(0x00145710, "the weapon model preload of item " + std::to_string(item) + " without the disc");
    library->load_weapon(item, 0);
    note_once("00145710(db, " + std::to_string(item) + ", 0)");
}

std::int32_t FrontendSession::Loc_FindKey(const std::string& key) {
    if (!services_.string_id) raise_not_hosted(0x003fe650, "Loc_FindKey '" + key + "' without the string table");
    return services_.string_id(key);
}

std::string FrontendSession::Loc_GetTextById(std::int32_t id) {
    if (!services_.string_text) raise_not_hosted(0x003fdb80, "Loc_GetTextById without the string table");
    return services_.string_text(id).value_or(std::string());
}

std::string FrontendSession::string_table_key(std::int32_t id) { return pool_key_text(services_.boot->pool, id); }

bool FrontendSession::ziri_archive_present() { return static_cast<bool>(services_.ziri_find); }

// The screens' award and rank pictures come from ZIRI.HOG when the front end
// has it, else from its own files.
std::int32_t FrontendSession::bitmap_set() { return services_.ziri_load ? 1 : 0; }

std::vector<std::uint8_t> FrontendSession::read_disc_file(const std::string& path) {
    if (!services_.frontend_file) raise_not_hosted(0x0028f760, "the disc file " + path + " without the disc");
    return services_.frontend_file(path);
}

std::int32_t FrontendSession::ziri_member_lookup(std::int32_t archive, const std::string& member) {
    if (archive != 1 || !services_.ziri_find) raise_not_hosted(0x0036d2a0, "a member lookup outside ZIRI.HOG");
    return services_.ziri_find(member);
}

gui::GuiHost::BitmapTexture FrontendSession::load_bitmap_texture(std::int32_t source, const std::string& file) {
    if (source == 0) {
        if (!services_.mantex_load)
            raise_not_hosted(0x0036e4b0, "a bitmap texture file '" + file + "' without the front end's files");
        return services_.mantex_load(file);
    }
    if (source != 1 || !services_.ziri_load)
        raise_not_hosted(0x00380a40, "a bitmap texture outside ZIRI.HOG ('" + file + "')");
    return services_.ziri_load(file);
}

void FrontendSession::release_bitmap_texture(std::int32_t texture) {
    if (!services_.release_texture)
        raise_not_hosted(0x003813a0, "a bitmap texture release without a texture table");
    services_.release_texture(texture);
}

std::int32_t FrontendSession::agent_ziri_unlock(std::uint32_t agent, std::int32_t level, std::int32_t category,
                                                std::int32_t item) {
    check_agent_profile(agent);
    return profile_level_state_unlocked(agent_.data, level, category, item);
}

std::int32_t FrontendSession::agent_ziri_viewed(std::uint32_t agent, std::int32_t level, std::int32_t category,
                                                std::int32_t item) {
    check_agent_profile(agent);
    return profile_level_state_viewed(agent_.data, level, category, item);
}

bool FrontendSession::is_quip_playing(const std::string& quip) {
    return services_.sound != nullptr && services_.sound->is_quip_playing(quip);
}

}  // namespace tovik
