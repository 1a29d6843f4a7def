#pragma once
// The surface materials of a level. Every COL triangle's surface record names
// a material ("F_CONCRETE_M"); the mission's init::preload script fills the
// table that says which particle effect, sound and decal a footstep, landing
// or bullet impact on that surface makes. Effect and decal names are turned
// into ids once the particle world and the decal textures exist.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script_host.h"
#include "script_image.h"

namespace tovik {

struct MaterialProperty {
    std::string effect_name;        // emptied once resolved
    std::int32_t effect = -1;       // -2 "none", -1 unresolved or absent, else an effect id
    std::int32_t sound_value = -1;  // -2 "none", -1 absent or empty
    std::string sound_name;
    std::string decal_name;           // emptied once resolved
    std::int32_t decal_texture = -1;  // -2 "none", -1 unresolved or absent, else a texture id
    float decal_scale = 0.0f;
    std::uint8_t decal_blend_mode = 0;  // MaterialProperties_DecalBlendMode
    bool operator==(const MaterialProperty&) const = default;
};

// Five properties indexed by the script enum MaterialProperties_MatPropName.
struct MaterialRow {
    std::string surface_name;
    std::array<MaterialProperty, 5> properties;
    bool operator==(const MaterialRow&) const = default;
};

MaterialProperty make_material_property(const std::optional<std::string>& effect_name,
                                        std::int32_t sound_value,
                                        const std::optional<std::string>& sound_name,
                                        const std::optional<std::string>& decal_name, float scale,
                                        std::uint8_t blend_mode);

class MaterialPropertyTable {
public:
    static constexpr std::size_t kMaxRows = 128;
    static constexpr std::size_t kProperties = 5;

    using EffectRequest = std::function<std::int32_t(const std::string& name)>;
    using DecalTextureLoad = std::function<std::int32_t(const std::string& texture_name)>;

    // True when stored; false when the table is full and the name is new.
    bool add_properties(const std::string& name, std::uint32_t property_index,
                        const MaterialProperty& property);
    void install_defaults();
    std::uint8_t row_index(const std::string& surface_name) const;
    std::uint8_t surface_row(std::span<const std::uint8_t> surface_record) const;
    const MaterialRow& row(std::size_t index) const;
    void resolve_effects(const EffectRequest& particle_request, const DecalTextureLoad& decal_load);

    bool defaults_installed() const { return defaults_installed_ != 0; }
    std::size_t row_count() const { return rows_.size(); }

private:
    std::uint8_t defaults_installed_ = 0;
    std::vector<MaterialRow> rows_;
    std::map<std::string, std::uint8_t> index_;
};

// The script host the preload runs on: it serves game::AddMaterialProperties
// into its table and nothing else.
class PreloadHost final : public Host {
public:
    explicit PreloadHost(MaterialPropertyTable& table) : table_(table) {}
    ~PreloadHost() override = default;

    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration,
                                std::uint32_t member_position) override;

private:
    MaterialPropertyTable& table_;
};

// Runs the mission's init::preload on a private host and returns the table it
// filled; a mission without that function gives an empty table.
MaterialPropertyTable run_material_preload(const std::map<std::string, Script>& scripts);

}  // namespace tovik
