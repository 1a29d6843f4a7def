// What the front end shows agents with: the part cache the agent screens
// list and choose parts from, and the two light rigs of the figures.

#include <stdexcept>

#include "agent_part_disc.h"
#include "frontend_disc.h"
#include "weapon_model_library.h"

namespace tovik {

namespace {

const DiscPath kWeaponDatabase = {"GAMEDATA", "COMMON", "WEAPONS.WDB"};
const DiscPath kWeaponModels = {"GAMEDATA", "COMMON", "WPNHOG.HOG"};
const DiscPath kErrorTexture = {"GAMEDATA", "COMMON", "ERROR.TDX"};
const DiscPath kManLight = {"GAMEDATA", "FRONTEND", "MANLIGHT.TXT"};
const DiscPath kGunLight = {"GAMEDATA", "FRONTEND", "GUNLIGHT.TXT"};

// Only the directory look-up is guarded: a path the disc lacks gives nothing, while a read that
// fails on a file that was found still throws to the caller.
std::optional<std::string> optional_text(DiscImage& disc, const DiscPath& path) {
    Extent extent;
    try {
        extent = disc.file(path);
    } catch (const std::exception&) {
        return std::nullopt;  // the disc does not hold it
    }
    const std::vector<std::uint8_t> bytes = disc.read(extent);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Each size comes from looking the member up again by its name, so the result keeps the order of
// the archive's index.
std::vector<AgentPartMember> hog_member_sizes(DiscImage& disc, const DiscPath& archive) {
    std::vector<AgentPartMember> members;
    for (const std::string& name : disc.hog_index(archive))
        members.push_back({name, disc.hog_member(archive, name).size});
    return members;
}

// The member is assigned only after the load returns, so an exception leaves it null. The host's
// callbacks capture this object and read the disc through it.
AgentPartCache& FrontendDisc::agent_part_cache() {
    if (part_cache_) return *part_cache_;
    AgentPartDiscHost host;
    host.read_file = [this](const AgentPartPath& path) { return disc_.read(disc_.file(path)); };
    host.archive_members = [this](const AgentPartPath& archive) {
        // This archive's members are listed with size 0, without a look-up per member; its names
        // are read once and kept for later calls.
        if (archive == mantex_archive()) {
            if (mantex_names_.empty()) mantex_names_ = disc_.hog_index(mantex_archive());
            std::vector<AgentPartMember> members;
            for (const std::string& name : mantex_names_) members.push_back({name, 0});
            return members;
        }
        return hog_member_sizes(disc_, archive);
    };
    host.read_member = [this](const AgentPartPath& archive, std::string_view name) {
        return disc_.read_hog_member(archive, name);
    };
    part_cache_ = std::make_unique<AgentPartCache>(load_front_end_part_cache(host));
    return *part_cache_;
}

// The result is stored after both files are read, so a read that throws leaves nothing cached and
// the next call reads them again.
const mods::FigureLightRigs& FrontendDisc::light_rigs() {
    if (light_rigs_) return *light_rigs_;
    const std::optional<std::string> agent = optional_text(disc_, kManLight);
    const std::optional<std::string> gun = optional_text(disc_, kGunLight);
    light_rigs_ = mods::build_light_rig(agent, gun);
    return *light_rigs_;
}

WeaponModelLibrary* FrontendDisc::weapons() {
    if (weapon_models_) return weapon_models_.get();
    // The library is handed a raw pointer to this database, so the database is stored first. It is
    // also declared before the library in the class, which makes it outlive the library on
    // destruction.
    weapon_database_ =
        std::make_unique<WeaponDatabase>(WeaponDatabase::parse(disc_.read(disc_.file(kWeaponDatabase))));
    const std::vector<std::string> members = disc_.hog_index(kWeaponModels);
    // The reader takes its own copy of the name list, so a number means the same member for as
    // long as the reader lives. With 3 members, 0 to 2 are read and 3 throws.
    const auto reader = [this, path = kWeaponModels, members](std::uint64_t n) {
        if (n >= members.size()) throw std::out_of_range("invalid vector subscript");
        return disc_.read_hog_member(path, members[n]);
    };
    std::vector<std::uint8_t> error_texture = disc_.read(disc_.file(kErrorTexture));
    weapon_models_ = std::make_unique<WeaponModelLibrary>(weapon_database_.get(), GunHogSource{members, reader, {}},
                                                          std::move(error_texture));
    // The same names and reader serve a second time here, which is why the constructor above was
    // given copies. The library is already stored by now, so if this throws, later calls return it
    // without repeating this step.
    weapon_models_->load_mission_archive_146040(WeaponModelArchive{members, reader, {}});
    return weapon_models_.get();
}

}  // namespace tovik
