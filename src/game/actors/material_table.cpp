// Material preload, the material table and the resolution of its effects.

#include "material_table.h"

#include <bit>
#include <stdexcept>

#include "script_context.h"
#include "script_value.h"

namespace tovik {
namespace {

// Being noreturn lets callers end on a failure without a return value, as external_enum does.
[[noreturn]] void material_table_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Matches the whole word in any mix of ASCII case: "None" passes, "none1" does not.
bool is_none(const std::string& name) {
    if (name.size() != 4) return false;
    const char* none = "none";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != none[i]) return false;
    }
    return true;
}

// Differs from a plain MaterialProperty only in its decal scale of 0.2 instead of 0.
MaterialProperty template_property() {
    MaterialProperty property;
    property.decal_scale = 0.2f;
    return property;
}

// All five properties start from the template, so one the script never sets reads as having no
// effect, sound or decal.
MaterialRow template_row(const std::string& name) {
    MaterialRow row;
    row.surface_name = name;
    row.properties.fill(template_property());
    return row;
}

// The returned reference points into the argument list and lasts only as long as it. The index is
// not checked here; the caller verifies the argument count first.
const std::string& string_argument(const std::vector<Value>& arguments, std::size_t i) {
    const std::string* text = std::get_if<std::string>(&arguments[i]);
    if (!text) material_table_fail("Material preload: AddMaterialProperties expects a string");
    return *text;
}

std::uint32_t word_argument(const std::vector<Value>& arguments, std::size_t i) {
    const std::uint32_t* word = std::get_if<std::uint32_t>(&arguments[i]);
    if (!word) material_table_fail("Material preload: AddMaterialProperties expects a word");
    return *word;
}

}  // namespace

// Turns names into the marker values the later steps test. For effects and decals, "none" gives -2
// and leaves the name empty, so resolve_effects skips it; another name is kept with -1 until it is
// resolved. A missing name is treated as an empty one.
MaterialProperty make_material_property(const std::optional<std::string>& effect_name,
                                        std::int32_t sound_value,
                                        const std::optional<std::string>& sound_name,
                                        const std::optional<std::string>& decal_name, float scale,
                                        std::uint8_t blend_mode) {
    MaterialProperty property;
    const std::string effect = effect_name.value_or("");
    if (is_none(effect)) {
        property.effect = -2;
    } else {
        property.effect_name = effect;
        property.effect = -1;
    }
    const std::string sound = sound_name.value_or("");
    if (is_none(sound)) {
        property.sound_value = -2;
        property.sound_name = sound;
    } else if (!sound.empty()) {
        // The caller's sound value counts only when a real name comes with it; an empty name gives
        // -1 whatever value was passed.
        property.sound_value = sound_value;
        property.sound_name = sound;
    } else {
        property.sound_value = -1;
    }
    const std::string decal = decal_name.value_or("");
    if (is_none(decal)) {
        property.decal_texture = -2;
    } else {
        property.decal_name = decal;
        property.decal_texture = -1;
    }
    property.decal_scale = scale;
    property.decal_blend_mode = blend_mode;
    return property;
}

// Replaces one whole property of the named row, creating the row if needed. The row's other
// properties are left as they were.
bool MaterialPropertyTable::add_properties(const std::string& name, std::uint32_t property_index,
                                           const MaterialProperty& property) {
    if (property_index >= kProperties)
        material_table_fail(
            "Material table: property index outside MaterialProperties_MatPropName (004085a0)");
    // The defaults must go in before the first row, because DEFAULT has to take row 0, and
    // installing them later would clear the table.
    if (!defaults_installed_) install_defaults();
    if (const auto found = index_.find(name); found != index_.end()) {
        rows_[found->second].properties[property_index] = property;
        return true;
    }
    // Tested after the lookup, so a full table still accepts changes to names it already holds.
    if (rows_.size() >= kMaxRows) return false;
    rows_.push_back(template_row(name));
    rows_.back().properties[property_index] = property;
    // With at most 128 rows the highest index is 127, which fits the byte.
    index_[name] = static_cast<std::uint8_t>(rows_.size() - 1);
    return true;
}

// Empties the table before adding DEFAULT, so rows added earlier are lost.
void MaterialPropertyTable::install_defaults() {
    defaults_installed_ = 1;
    rows_.clear();
    index_.clear();
    rows_.push_back(template_row("DEFAULT"));
    index_["DEFAULT"] = 0;
}

// An unknown or empty name falls back to row 0. The match is case-sensitive. Before the defaults
// are installed the answer is also 0, although row(0) would then throw.
std::uint8_t MaterialPropertyTable::row_index(const std::string& surface_name) const {
    if (!defaults_installed_ || surface_name.empty()) return 0;
    const auto found = index_.find(surface_name);
    return found == index_.end() ? 0 : found->second;
}

// Skips the first two bytes and reads the name from bytes 2 to 15. The terminating NUL must lie
// within them, so a name has at most 13 characters.
std::uint8_t MaterialPropertyTable::surface_row(std::span<const std::uint8_t> record) const {
    if (record.size() < 16)
        material_table_fail("Material surface: a COL surface record is 16 bytes (003c20c8)");
    std::string name;
    for (std::size_t i = 2;; ++i) {
        // The bound is tested before the byte is read, so a name without a NUL throws instead of
        // running past the record.
        if (i == 16)
            material_table_fail("Material surface: a COL surface name without a NUL (003c20c8)");
        if (record[i] == 0) break;
        name.push_back(static_cast<char>(record[i]));
    }
    return row_index(name);
}

const MaterialRow& MaterialPropertyTable::row(std::size_t index) const {
    if (index >= rows_.size())
        material_table_fail("Material table: row " + std::to_string(index) +
                            " outside the table (00189560)");
    return rows_[index];
}

// Replaces names with ids and empties each name once done, so a second call skips what is already
// resolved. A missing callback is an error only when some property has a name that needs it.
void MaterialPropertyTable::resolve_effects(const EffectRequest& particle_request,
                                            const DecalTextureLoad& decal_load) {
    if (!defaults_installed_) install_defaults();
    // Remembers decal ids for this call only, so a decal shared by several properties is loaded
    // once. Effects are not remembered and are requested for each property.
    std::map<std::string, std::int32_t> loaded;
    for (MaterialRow& row : rows_) {
        for (MaterialProperty& property : row.properties) {
            if (!property.effect_name.empty()) {
                if (!particle_request)
                    material_table_fail(
                        "Material effects: the particle request 00398070 is not hosted");
                property.effect = particle_request(property.effect_name);
                property.effect_name.clear();
            }
            if (!property.decal_name.empty()) {
                if (const auto found = loaded.find(property.decal_name); found != loaded.end()) {
                    property.decal_texture = found->second;
                } else {
                    const std::string& decal = property.decal_name;
                    // The extension is looked for anywhere in the name, in lower case: "blood" is
                    // loaded as "blood.tdx", while "blood.tdx" is passed as it is.
                    const bool named_tdx =
                        decal.size() >= 4 && decal.find(".tdx") != std::string::npos;
                    if (!decal_load)
                        material_table_fail(
                            "Material effects: the decal texture load 00380a40 is not hosted");
                    property.decal_texture = decal_load(named_tdx ? decal : decal + ".tdx");
                    // Must come before the name is cleared, since decal refers to that same
                    // string. The key is the name as written, without an added extension.
                    loaded[decal] = property.decal_texture;
                }
                property.decal_name.clear();
            }
        }
    }
}

// Arguments in order: material name, property index, effect name, sound value, sound name, decal
// name, then optional scale and blend mode. Any other native is an error.
std::optional<Value> PreloadHost::call(const Script&, const Function& function,
                                       const std::vector<Value>& arguments) {
    if (function.name != "game::AddMaterialProperties")
        material_table_fail("Material preload: unhosted native " + function.name);
    const std::size_t count = arguments.size();
    if (count < 6 || count > 8)
        material_table_fail("Material preload: AddMaterialProperties with " +
                            std::to_string(count) + " arguments");
    const std::string& name = string_argument(arguments, 0);
    const std::uint32_t index = word_argument(arguments, 1);
    const std::uint32_t sound_value = word_argument(arguments, 3);
    const std::uint32_t scale = count > 6 ? word_argument(arguments, 6) : 0;
    const std::uint32_t blend = count > 7 ? word_argument(arguments, 7) : 0;
    const std::string& decal = string_argument(arguments, 5);
    const std::string& sound = string_argument(arguments, 4);
    const std::string& effect = string_argument(arguments, 2);
    // The scale arrives as a word holding the bits of a float, so 0x3F800000 means 1.0; converting
    // the integer would give a huge number. Without it the template's 0.2 applies.
    const MaterialProperty property = make_material_property(
        effect, static_cast<std::int32_t>(sound_value), sound, decal,
        count > 6 ? std::bit_cast<float>(scale) : 0.2f, static_cast<std::uint8_t>(blend));
    // Only the low byte of the index counts: 0x102 selects property 2, while 5 is still rejected
    // by the table.
    const bool stored = table_.add_properties(name, index & 0xFF, property);
    // A full table is reported to the script as 0 and does not stop the preload.
    return Value{std::uint32_t(stored ? 1 : 0)};
}

std::uint32_t PreloadHost::external_enum(const ScriptEnum& enumeration, std::uint32_t) {
    material_table_fail("Material preload: unregistered enum " + enumeration.name);
}

// The host keeps a reference to the local table, so the table is declared first and outlives it.
MaterialPropertyTable run_material_preload(const std::map<std::string, Script>& scripts) {
    MaterialPropertyTable table;
    PreloadHost host(table);
    ScriptContext context(
        host,
        [&scripts](const std::string& name) -> std::optional<Script> {
            const auto found = scripts.find(name);
            if (found == scripts.end()) return std::nullopt;
            return found->second;
        },
        1000000, 128);
    // The init module is required, whereas its preload function is optional.
    if (!context.load_module("init"))
        material_table_fail("Material preload: the mission has no init script");
    // The module's initializers run before preload is called.
    context.run_initializers();
    if (context.find_function("init::preload", 0)) context.require_entry("init::preload", {});
    return table;
}

}  // namespace tovik
