/*
 * Encodes the light sections for the light set, reads the sky records, and builds a sky model the
 * first time an environment refers to it. An environment finds its sky by comparing the low byte
 * of its group with the sky's key. The per-environment lists run parallel to the light set's
 * environments, so the current environment's index also picks the sky to draw. The lights must
 * therefore be made before the drawables.
 */
#include "level_sky.h"

#include <bit>
#include <ostream>
#include <stdexcept>

#include "disc_image.h"
#include "disc_reading.h"
#include "play_level_lights.h"

namespace tovik::play {

namespace {

// Returns the first section with the tag, or null. The pointer goes into the population's own
// list.
const PopulationSection* find_section(const Population& population, std::string_view tag) {
    for (const PopulationSection& section : population.sections) {
        if (section.tag == tag) return &section;
    }
    return nullptr;
}

// The scene's colour patch sets as the light set switches them: one model per
// registered set, one patch-set record per scene patch.
LevelLights build_lights(const LevelPopulation& population, bool link_pass,
                         const LevelContainers& containers) {
    std::vector<ColourPatchModel> models;
    for (const ColourPatchSet& set : containers.colour_patches.sets) {
        models.push_back({set.starts, set.count, set.name, 0});
    }
    std::vector<PatchSetRecord> patch_sets;
    for (const WxmColourPatch& patch : containers.scene.colour_patches) {
        patch_sets.push_back({patch.key, {}});
    }
    // Held in a local for the length of the call, since the PNT spans point into the buffer this
    // object owns.
    const LevelLightSections sections = level_light_sections(population);
    return make_play_level_lights({sections.sections, static_cast<std::uint8_t>(link_pass ? 1 : 0), models,
                                   patch_sets});
}

// Drops the bits above the lowest eight: a group of 0x0123 gives category 0x23, which is 35.
std::int32_t category_of(const EnvRecord& record) {
    return static_cast<std::int32_t>(record.group & 0xFFu);
}

}  // namespace

// The field order is the layout: five words (20 bytes), two vectors (to 44), two floats (to 52), a
// vector (to 64), two floats (to 72), four bytes (to 76) and a last float, 80 in all. Moving or
// dropping one shifts what follows it and the start of the next record.
void append_pnt_record(std::vector<std::uint8_t>& out, const PopulationPointLight& light) {
    // Low byte first, whatever the host's own order: 0x11223344 is appended as 44 33 22 11.
    const auto word = [&out](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    const auto real = [&word](float value) { word(std::bit_cast<std::uint32_t>(value)); };
    const auto vec3 = [&real](const PopulationVec3& v) {
        real(v.x);
        real(v.y);
        real(v.z);
    };
    word(light.value_a);
    word(light.value_b);
    word(light.value_c);
    word(light.value_d);
    word(light.value_e);
    vec3(light.vector_a);
    vec3(light.vector_b);
    real(light.scalar_a);
    real(light.scalar_b);
    vec3(light.vector_c);
    real(light.scalar_c);
    real(light.scalar_d);
    out.push_back(light.byte_a);
    out.push_back(light.byte_b);
    out.push_back(light.byte_c);
    // Fills the fourth byte of the group, so that the last float starts at offset 76.
    out.push_back(0);
    real(light.scalar_e);
}

LevelLightSections level_light_sections(const LevelPopulation& population) {
    LevelLightSections made;
    // Every PNT section's records are made first, so that the spans below
    // never see the buffer move.
    for (const PopulationSection& section : population.population.sections) {
        if (section.tag != "PNT") continue;
        for (const PopulationPointLight& light : population.population.point_lights) append_pnt_record(made.pnt, light);
        // The light list belongs to the population as a whole, not to one section, so it is
        // encoded once; going on to a second PNT section would append the same records again.
        break;
    }
    for (const PopulationSection& section : population.population.sections) {
        if (section.tag == "PNT") {
            made.sections.push_back({section.tag, std::span<const std::uint8_t>(made.pnt)});
        } else if (section.tag == "DIR" || section.tag == "ENV") {
            made.sections.push_back(
                {section.tag, population_section_payload(population.bytes, section)});
        }
    }
    return made;
}

LevelSky load_level_sky(DiscImage& disc, const std::string& level, const LevelPopulation& population,
                        bool link_pass, LevelContainers& containers, std::ostream& out) {
    LevelSky sky;
    const PopulationSection* section = find_section(population.population, "SKY");
    // Leaves before the lights are built, so sky.lights stays at its default as well, even when
    // light sections exist.
    if (section == nullptr || section->record_count == 0) return sky;
    {
        // The SKY records and the light sections were read with the population.
        const DiscReadingScope reading;
        note_disc_read({"GAMEDATA", level, "DATA.POP"});
        // The records start 8 bytes into the section. A section shorter than that gives an end
        // below first and is refused before the subtraction further down could wrap.
        const std::uint64_t first = section->start + 8;
        if (section->end < first || section->end > population.bytes.size()) {
            throw std::runtime_error("SKY: section bounds");
        }
        const std::span<const std::uint8_t> records(population.bytes.data() + first,
                                                    static_cast<std::size_t>(section->end - first));
        sky.skies =
            build_sky_layers(read_sky_section(records, records.size(), section->record_count));
        sky.lights = build_lights(population, link_pass, containers);
    }

    out << "Skybox (001c1b60): " << sky.skies.size() << " sky object(s) from "
        << section->record_count << " SKY: records;";
    for (const Sky& s : sky.skies) {
        out << " key 0x" << std::hex << s.key << std::dec << " (" << s.layers.size() << " layers)";
    }
    out << '\n';

    SkyboxSources sources{
        sky.skies,
        [&disc](const std::vector<std::string>& archive, std::string_view member) {
            return disc.read_hog_member(archive, member);
        },
        level,
        [&containers](const std::vector<std::string>& path, const std::string& member,
                      WxmModel& model) {
            replace_sky_model(path, member, model, containers.scene.materials.size(),
                              &containers.replaced_models);
        },
        containers.scene_tables(),
        &out};
    // Remembers which skies are built, by sky index. With skies keyed 3 and 5 and environments of
    // category 3, 3 and 5, two drawables are made and the environments get 0, 0 and 1.
    std::vector<std::optional<std::size_t>> drawable_of_sky(sky.skies.size());
    std::int32_t category = 0;
    for (const EnvRecord& record : sky.lights.environments) {
        category = category_of(record);
        std::optional<std::size_t> drawable;
        std::optional<std::uint32_t> sky_key;
        for (std::size_t i = 0; i < sky.skies.size(); ++i) {
            // The loop stops at the first sky whose key matches, so a later sky with the same key
            // is not built.
            if (sky.skies[i].key != static_cast<std::uint32_t>(category)) continue;
            if (!drawable_of_sky[i]) {
                const DiscReadingScope reading;  // the layers' models
                Skybox built;
                build_skybox(built, sources, i, category);
                sky.drawables.push_back(std::move(built));
                drawable_of_sky[i] = sky.drawables.size() - 1;
            }
            drawable = drawable_of_sky[i];
            sky_key = sky.skies[i].key;
            break;
        }
        // Pushed even when no sky matched, which keeps both lists aligned with the environment
        // records.
        sky.environment_drawables.push_back(drawable);
        sky.environment_sky_keys.push_back(sky_key);
    }

    const std::optional<std::size_t> current = sky.lights.current_environment;
    if (current && *current < sky.lights.environments.size()) {
        // Replaces the category the loop left behind. Without a current environment, the message
        // below names the last environment's category, or 0 if there were none.
        category = category_of(sky.lights.environments[*current]);
        sky.drawn = sky.environment_drawables[*current];
    }
    if (!sky.drawn) {
        out << "Skybox: no sky of environment category " << category
            << (current ? "" : " (no current environment)") << ": none drawn\n";
    }
    return sky;
}

}  // namespace tovik::play
