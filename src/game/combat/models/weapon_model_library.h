#pragma once
// The gun models of a level (or of the front end): model records read from
// gun HOGs, named by handles 1..65,534 (0 none), the textures they use shared
// by name and counted by reference, the seven fixed models, and the weapon
// records' use counts that load models on demand and unload them when no user
// is left. The rules and the texts citing console routines are the console
// game's.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gun_hog_loader.h"
#include "gun_model.h"
#include "gun_texture_host.h"
#include "weapon_database.h"

namespace tovik {

using GunHogBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// The bytes that follow a member in its archive, given a count.
using FollowOnReader = std::function<std::vector<std::uint8_t>(std::uint64_t count)>;

// Where the library's on-demand loads read gun HOGs from.
struct GunHogSource {
    std::vector<std::string> member_names;
    std::function<std::vector<std::uint8_t>(std::uint64_t index)> member_reader;
    // Kept, not used by the library's own loads; may be empty.
    std::function<std::vector<std::uint8_t>(std::uint64_t index, std::uint64_t count)>
        follow_on_reader;
};

// The level's WPN.HOG, or WPNHOG.HOG for the front end.
struct WeaponModelArchive {
    std::vector<std::string> member_names;
    std::function<std::vector<std::uint8_t>(std::uint64_t index)> member_bytes;
    // May be empty; only the texture upload check asks for these.
    std::function<std::vector<std::uint8_t>(std::uint64_t index, std::uint64_t count)>
        follow_on_bytes;
};

struct TextureSlot {
    std::string name;
    std::vector<std::uint8_t> image;
    std::int32_t reference_count = 0;
};

struct ModelSlot {
    GunModel model;
    GunHogBytes hog;
    bool unloaded = false;
};

struct ShellInfo {
    bool present = false;
    std::uint32_t data_offset = 0;
    std::uint16_t block_count = 0;
};

struct GunModelInfo {
    std::uint16_t id = 0;
    std::uint8_t part_count = 0;
};

struct WeaponModelStats {
    std::uint64_t shell_lookups = 0;
    std::uint64_t slots_unloaded = 0;
    std::uint64_t texture_releases = 0;
    std::uint64_t textures_freed = 0;
};

inline constexpr std::size_t kFixedModelCount = 7;
// Index 3 repeats index 1's name, so no archive member ever fills it.
inline constexpr std::array<std::string_view, kFixedModelCount> kFixedModelNames{
    "gearpack.skl",       "icon_ammo.skl", "icon_vest.skl",   "icon_ammo.skl",
    "icon_bodycarry.skl", "00shells.skl",  "icon_costume.skl"};
inline constexpr std::size_t kShellsModel = 5;

// ASCII a-z folded to upper case; a byte >= 0x80 is refused with `tag`.
std::string upper_name(std::string_view bytes, std::string_view tag);
// Model names compare ignoring ASCII case up to a NUL, a '.' or their end.
bool weapon_names_equal(std::string_view a, std::string_view b);
// The POP file's WPN: ids after 103 (console 001457c0).
std::vector<std::int32_t> read_pop_weapon_list(std::span<const std::uint8_t> data);
// The record's string at `offset` up to its NUL, which must lie in the record.
std::string weapon_record_name(const WeaponRecord& record, std::size_t offset,
                               std::string_view tag);
// A gun HOG's member table (console 0036d2a0).
std::vector<HogMember> read_hog_member_table(std::span<const std::uint8_t> bytes);

// The texture host of the game's loads: names looked up in the load's gun
// HOG, missing ones falling back on the library's error texture.
class LibraryTextures : public GunTextureHost {
public:
    LibraryTextures(std::function<std::uint16_t(const std::string&)> lookup,
                    std::function<std::uint16_t()> error_id);
    void begin_textures() override {}
    void member_list(const std::vector<HogMember>&) override {}
    std::uint16_t texture_id(const std::array<std::uint8_t, 16>& name,
                             const std::array<std::uint8_t, 16>& written) override;
    std::uint16_t fallback_texture_id(std::uint64_t offset, std::string_view tag) override;
    void end_textures() override {}

private:
    std::function<std::uint16_t(const std::string&)> lookup_;
    std::function<std::uint16_t()> error_id_;
};

class WeaponModelLibrary {
public:
    WeaponModelLibrary(WeaponDatabase* database, GunHogSource source,
                       std::vector<std::uint8_t> error_texture_bytes);

    // Archive and mission loads.
    void load_mission_archive_146040(const WeaponModelArchive& archive);
    void load_mission_weapons(const std::vector<std::int32_t>& ids,
                              const WeaponModelArchive* archive);

    // The model table.
    std::uint32_t add_model(const GunModel& model, GunHogBytes hog);
    GunModel& model(std::int64_t handle);
    const GunModel& model(std::int64_t handle) const;
    bool is_loaded(std::int64_t handle) const;
    std::span<const std::uint8_t> model_parts(std::int64_t handle) const;
    std::array<float, 4> model_float4(std::int64_t handle) const;
    GunModelInfo model_info(std::int64_t handle) const;
    bool has_flare(std::int64_t handle) const;
    std::uint32_t table_entry(std::uint64_t index) const;
    std::uint32_t model_count() const { return static_cast<std::uint32_t>(models_.size()); }

    // Weapon records.
    WeaponRecord& weapon_record(std::int32_t index);
    ShellInfo shell_info(const WeaponRecord& record);
    void clone_into_records(const GunModel& model, const GunHogBytes& hog);

    // Textures.
    std::uint16_t register_texture(const HogMember& member, std::vector<std::uint8_t> image);
    std::uint16_t error_texture();
    void release_texture(std::uint16_t id);
    const std::vector<TextureSlot>& textures() const { return textures_; }

    // On-demand models.
    void load_weapon(std::int32_t index, std::uint8_t flag);
    void release_weapon(std::int32_t index, bool unload);
    void load_weapon_hog(std::string_view name, std::size_t handle_offset, std::int32_t index,
                         std::uint8_t second_model, std::uint8_t byte_40d, std::uint8_t byte_40e);
    std::uint32_t load_preload_list(std::string_view name);
    void distribute_loaded(const GunModel& model, const GunHogBytes& hog);
    void unload_by_name(std::string_view name);
    void set_model_refcount(std::int64_t handle, std::uint32_t value);
    std::pair<std::uint64_t, bool> find_source_member(std::string_view name) const;

    std::uint32_t change_counter() const { return changes_; }
    // The weapon database the library was built over.
    const WeaponDatabase* database() const { return database_; }
    const WeaponModelStats& stats() const { return stats_; }
    std::uint16_t shells_texture_id() const { return shells_texture_; }
    bool shells_texture_set() const { return shells_texture_set_; }

private:
    void load_member(GunModel& model, const GunHogBytes& hog, FollowOnReader reader);
    std::uint16_t texture_id_by_name(std::vector<HogMember>& cache, const GunHogBytes& hog,
                                     const FollowOnReader& reader, const std::string& name);
    ModelSlot& valid_slot(std::int64_t handle);
    const ModelSlot& valid_slot(std::int64_t handle) const;
    std::size_t record_count() const;
    // The fields a model takes from the weapon record that names it at +0.
    void stamp_first_model(GunModel& model, const WeaponRecord& record, std::size_t index);

    WeaponDatabase* database_;
    GunHogSource source_;
    std::vector<std::uint8_t> error_texture_bytes_;
    std::vector<ModelSlot> models_;
    std::vector<TextureSlot> textures_;
    std::uint16_t error_texture_ = 0;
    bool error_texture_set_ = false;
    std::uint32_t changes_ = 0;
    WeaponModelStats stats_;
    std::array<std::uint32_t, kFixedModelCount> fixed_{};
    std::uint16_t shells_texture_ = 0;
    bool shells_texture_set_ = false;
};

}  // namespace tovik
