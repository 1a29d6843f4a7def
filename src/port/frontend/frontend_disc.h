#pragma once
// Everything the front end reads from the disc image: the fonts, the strings,
// the boot resources, a stream on the image file for movies and the member
// lists of the movie and ZIRI texture archives. FrontendDisc::services packs
// its operations into the table the front-end session calls.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "agent_camera_preset.h"
#include "agent_model_preview.h"
#include "agent_part_cache.h"
#include "award_registries.h"
#include "awards_registration.h"
#include "disc_image.h"
#include "figure_light_rigs.h"
#include "frontend_services.h"
#include "gui_decor_assets.h"
#include "gui_draw_list.h"
#include "gui_font.h"
#include "gun_overrides.h"
#include "gun_part_decode.h"
#include "localization.h"
#include "mvx_movie.h"
#include "parts_prn.h"
#include "script_image.h"
#include "string_pool.h"
#include "tdx_texture.h"
#include "weapon_database.h"
#include "weapon_model_library.h"

namespace tovik {

// Runs the AWARDS script with a recording host and resolves what it
// registered against the pool and the weapon names. Tests hand in their own
// registries instead of running a script.
using AwardsRecorder = std::function<AwardRegistries(
    const Script& awards, const StringPool& strings, const std::vector<std::string>& weapon_names)>;
// awards::Init run by the mission script host's recording host.
AwardsRecorder awards_script_recorder();

ProfileAwards& load_boot_resources(ProfileAwards& boot, DiscImage& disc, const AwardsRecorder& recorder);

const DiscPath& zmovies_archive();
const DiscPath& ziri_archive();
const DiscPath& mantex_archive();

// Every picture decoded for the GUI gets 0x8000 plus a running number; the
// movie picture always sits in this slot.
inline constexpr std::int32_t kFirstTextureSlot = 0x8000;
inline constexpr std::int32_t kMovieTextureSlot = 0xFFFF;

// The texture key of a MANTEX.HOG member and of a ZIRI.HOG name (its stem
// after the last backslash, before the first full stop); both upper case.
std::string mantex_texture_key(const std::string& name);
std::string ziri_texture_key(const std::string& name);

// The members of a HOG archive in archive order, each with its size.
std::vector<AgentPartMember> hog_member_sizes(DiscImage& disc, const DiscPath& archive);

// What the weapon figures keep between frames, emptied together whenever
// the weapon model library loads or drops models.
struct WeaponFigureCaches {
    std::uint32_t changes = 0;  // the library's change count they were built at
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::shared_ptr<const GunPartMesh>> part_meshes;
    std::map<std::int32_t, std::int32_t> part_textures;  // library texture index -> slot
    std::map<std::uint32_t, std::shared_ptr<const mods::GunModelOverrides>> overrides;
    std::map<const gfx::ReplacementModel*, std::int32_t> replacement_textures;
    mods::GunPreviewCache replacement_draws;
    void clear();
};

class FrontendDisc {
public:
    FrontendDisc(DiscImage& disc, const std::filesystem::path& disc_file,
                 AwardsRecorder recorder = awards_script_recorder());
    FrontendDisc(const FrontendDisc&) = delete;
    FrontendDisc& operator=(const FrontendDisc&) = delete;

    FrontendServices services(const std::filesystem::path& card_folder);

    const GuiFontSet& fonts() const { return fonts_; }
    const Localization& strings() const { return strings_; }
    const ProfileAwards& boot() const { return boot_; }
    const std::vector<std::string>& movie_names() const { return movie_names_; }
    bool ziri_loaded() const { return ziri_loaded_; }
    const std::vector<std::string>& ziri_names() const { return ziri_names_; }
    std::ifstream& movie_file() { return movie_file_; }

    // The movie of a ZMOVIES.HOG member named in any letter case, a mod's
    // replacement when one supplies a picture or a sound; null when the disc
    // has no such movie. A failing replacement is logged and the disc's plays.
    std::unique_ptr<movie::MovieStream> open_movie(const std::string& name);
    // The disc's own movie of a member, read through the one image stream.
    std::unique_ptr<movie::MvxMovie> open_disc_movie(const std::string& member);
    // A subtitle file of ZMOVIES.HOG, or the one a mod supplies for the
    // matching .MVX movie; nothing when neither has it.
    std::optional<std::vector<std::uint8_t>> movie_subtitles(const std::string& name);

    // Any disc file by a path whose components are split at slashes and
    // backslashes alike.
    std::vector<std::uint8_t> frontend_file(const std::string& path);

    // Texture slots with reference counts: a second load of a key while it
    // lives adds a reference; the release of the last one frees the slot.
    gui::GuiHost::BitmapTexture mantex_texture(const std::string& name);
    gui::GuiHost::BitmapTexture ziri_texture(const std::string& name);
    std::int32_t ziri_index_of(const std::string& name) const;
    void release_texture(std::int32_t slot);
    gui::GuiHost::BitmapTexture load_texture_slot(const DiscPath& archive, const std::string& member,
                                                  const std::string& key);
    // The decoded pictures by slot, which the frame uploads to the renderers.
    const std::map<std::int32_t, Texture>& textures() const { return pictures_; }
    // The decorator assets' textures, shared by every decorator screen the
    // front end loads (16 up); they stay for the life of the disc services.
    const std::map<std::int32_t, Texture>& decor_textures() const { return decor_assets_.textures(); }
    // The reference count of a slot; 0 when it has no references entry.
    std::int32_t texture_references(std::int32_t slot) const;

    // The agent screens' part cache, built from the front end's archives on
    // the first call; a failed build keeps nothing, so the next call starts
    // again.
    AgentPartCache& agent_part_cache();
    // The agent and gun light rigs of the figures, read once; a light file
    // the disc lacks gives the built-in rig for its half.
    const mods::FigureLightRigs& light_rigs();
    // The front end's weapon database and model library, built from
    // WEAPONS.WDB, WPNHOG.HOG and ERROR.TDX on the first call; a failure
    // before the library exists keeps nothing.
    WeaponModelLibrary* weapons();
    WeaponFigureCaches& weapon_figures() { return weapon_figures_; }
    // A figure's picture under the next texture slot, with no key or
    // reference count: it stays for the life of the disc services.
    std::int32_t add_figure_picture(Texture picture);
    const Texture* picture(std::int32_t slot) const;

    // Appends one batch per drawn part of the agent figure of `block`, posed
    // at `time` and seen by `camera` turned by `placement`; returns the
    // figure's description ("3 parts, 120 triangles" and the missing meshes
    // and mod replacements). Batches of parts drawn before an error stay.
    std::string draw_agent_model(GuiDrawList& list, const gui::AppearanceBlock& block,
                                 const AgentCameraPreset& camera, float time, std::uint32_t routine,
                                 const std::array<float, 4>& placement);
    // The figure model, null before the first figure draw.
    AgentModelPreview* agent_model_preview() { return agent_preview_.get(); }
    // The slot of a part's texture label, or none when no figure drew it.
    std::optional<std::int32_t> agent_texture_slot(const std::string& label) const;

private:
    struct TextureReference {
        std::string key;
        std::int32_t count = 0;
    };
    // A live key's slot and size, with its entry of the reference counts.
    struct KeyedTexture {
        gui::GuiHost::BitmapTexture texture;
        TextureReference* reference = nullptr;
    };
    struct TextureSource {
        DiscPath archive;
        std::string member;
    };
    std::optional<gui::GuiHost::BitmapTexture> loaded_texture(const std::string& key);
    const std::string* movie_member(const std::string& name) const;

    DiscImage& disc_;
    // The decorator archives and their shared textures, kept from the first
    // look-up on.
    GuiDecorAssets decor_assets_{disc_};
    GuiFontSet fonts_;
    Localization strings_;
    ProfileAwards boot_;
    std::ifstream movie_file_;
    std::vector<std::string> movie_names_;
    bool ziri_loaded_ = false;
    std::vector<std::string> ziri_names_;
    std::vector<std::string> mantex_names_;
    std::int32_t next_texture_ = 0;
    // The live textures by key, and the ZIRI names already loaded under each
    // (dropped with the texture).
    std::unordered_map<std::string, KeyedTexture> texture_keys_;
    std::unordered_map<std::string, KeyedTexture*> ziri_names_seen_;
    std::map<std::int32_t, TextureReference> references_;
    std::map<std::int32_t, Texture> pictures_;
    std::map<std::int32_t, TextureSource> sources_;
    std::unique_ptr<AgentPartCache> part_cache_;
    std::unique_ptr<WeaponDatabase> weapon_database_;
    std::unique_ptr<WeaponModelLibrary> weapon_models_;
    std::optional<mods::FigureLightRigs> light_rigs_;
    WeaponFigureCaches weapon_figures_;
    std::unique_ptr<AgentModelPreview> agent_preview_;
    std::map<std::string, std::int32_t> agent_texture_labels_;
    std::vector<std::uint8_t> vertex_done_;
};

namespace gui {
struct Widget;
}
struct IeDrawState;

// A vertex of the figure renderer's flat lists as a GUI draw list holds it.
GuiVertex gui_figure_vertex(const mods::FigureVertex& v);
// A character figure's vertex: the position with w 1, the colour the rig's
// lights give the normal (each channel at most 255), alpha 128 and the
// texture coordinates plus 2048.
GuiVertex lit_figure_vertex(const std::array<float, 3>& position, const std::array<float, 3>& normal, float u,
                            float v, const mods::LightRig& rig);

// Appends the batches of one GuiWeaponDisplay's weapon figure, posed at the
// session's animation tick, lit by the gun rig.
void draw_weapon_display(FrontendDisc& disc, GuiDrawList& list, IeDrawState* state, const gui::Widget& widget,
                         std::uint32_t tick);

// The figure of an agent editing screen (the owner of a figure widget): the
// create screen's ('!') selected look drawn for 0028d870, the modify
// screen's (' ') one look for 00341f00, with a placement of four zeros; any
// other owner fails as an unhosted GuiScoresEquip figure draw. Returns the
// figure's description.
std::string draw_scores_equip_figure(FrontendDisc& disc, GuiDrawList& list, IeDrawState* state,
                                     const gui::Widget& owner);
// The figure of a GuiAgentDisplay from its display state, turned by its four
// placement values; returns the figure's description.
std::string draw_agent_display(FrontendDisc& disc, GuiDrawList& list, IeDrawState* state,
                               const gui::Widget& widget);
// The line the application prints for a figure's description when it
// differs from the last one printed (`last` then takes it); empty otherwise.
std::string agent_model_log_line(std::string& last, const std::string& description, std::int64_t frame);

}  // namespace tovik
