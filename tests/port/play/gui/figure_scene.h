#pragma once
// A small character standing in for a player's figure: the animation tests'
// chain skeleton with clips on the figures' floor anchor and a motion set
// holding the standing idle, a body, a strap and a head; with the overlay's
// figures over a weapon model library whose guns are the weapon model
// tests' one-part guns.

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "character_scene.h"
#include "figure_builder.h"
#include "gun_model.h"
#include "gun_part_fixture.h"
#include "play_gui_character_figures.h"
#include "solo_actor_animation.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "weapon_model_library.h"

namespace figure_scene {

using namespace tovik;

inline constexpr std::uint32_t kBones = 21;  // the human bound spheres reach node 20
inline constexpr std::uint32_t kGunNode = 5;

// A one-part gun: no holster, flash, light or hidden part, drawn where it
// stands, its eleven bones at rest, its bounds (-1, -1, -1) to (1, 1, 1).
inline GunModel resting_gun() {
    GunModel base;
    gun_store_byte(base, 0x40C, 1);
    for (std::size_t role = 0x410; role <= 0x414; ++role) gun_store_byte(base, role, 0xFF);
    gun_store_byte(base, 0x415, 0);
    gun_store_byte(base, 0x417, 0);
    for (std::size_t i = 0; i <= 10; ++i) {
        for (std::size_t k = 0; k < 3; ++k) gun_store_float(base, 0x150 + 0x20 * i + 4 * k, 0.0F);
        if (i > 0) gun_store_u32(base, 0x15C + 0x20 * i, static_cast<std::uint32_t>(i - 1));
    }
    for (std::size_t k = 0; k < 4; ++k) {
        gun_store_float(base, 0x3E0 + 4 * k, -1.0F);
        gun_store_float(base, 0x3F0 + 4 * k, 1.0F);
    }
    return base;
}

// The character tests' clips with the figures' floor anchor; `still` keeps
// every bone at rest and the root in place.
inline AnimationClipLibrary figure_clips(bool still = false) {
    AnimationClipLibrary clips;
    const float turns[] = {still ? 0.0f : 0.05f, still ? 0.0f : 0.2f};
    const char* names[] = {"walk", "turn"};
    for (std::size_t c = 0; c < 2; ++c) {
        test::ClipSpec spec;
        spec.intervals = 4;
        spec.loops = true;
        spec.translation_mask = 1u;
        spec.rotation_mask = (1u << kBones) - 1u;
        spec.delta_axes = {1, 0, 0};
        spec.anchor = anchor_code_key("flor");
        test::ClipKeys keys;
        for (std::uint32_t f = 0; f < 4; ++f) {
            keys.translations.push_back({{still ? 0.0f : 2.0f, still ? 0.0f : 0.5f, 0.0f, 1.0f}});
            std::vector<Float4> rotations(kBones);
            for (std::uint32_t b = 0; b < kBones; ++b) {
                const float half = turns[c] * static_cast<float>((f + 1) * (b % 3 + 1));
                rotations[b] = {0.36f * std::sin(half), 0.48f * std::sin(half), 0.8f * std::sin(half), std::cos(half)};
            }
            keys.rotations.push_back(rotations);
        }
        clips.emplace(names[c], read_animation_clip(test::write_clip(spec, kBones, keys), kBones));
    }
    return clips;
}

inline AnimationGraphManifest idle_manifest(bool with_idle = true) {
    AnimationGraphManifest manifest = test::character_manifest();
    manifest.anchors = {anchor_code_key("flor")};
    manifest.channel_count = kDefaultChannelCommands;  // the default actor context sets them all
    if (with_idle) manifest.roots.push_back({"DATA_ID_CasualStand", 1, 0, 0xFFFFFFFFu});
    return manifest;
}

// A body, a strap and a head: the strap's name reads "STRA_" from its
// second character on.
inline std::vector<CharacterPart> figure_parts() {
    std::vector<CharacterPart> parts;
    // One bone a vertex: the figure stands where it is placed.
    parts.push_back({"body", test::blended_mesh(kBones, 1, 3, 12, 1), nullptr, 0});
    parts.push_back({"MSTRA_belt", test::blended_mesh(kBones, 7, 1, 6, 1), nullptr, 0});
    parts.push_back({"head", test::blended_mesh(kBones, 11, 2, 12, 1), nullptr, 0});
    return parts;
}

// The overlay's figures with the level's weapon models, recording what
// they install and print.
struct Scene {
    AnimationGraphManifest manifest = idle_manifest();
    AnimationClipLibrary clips = figure_clips();
    WeaponDatabase database;
    WeaponModelLibrary library{&database, {}, std::vector<std::uint8_t>(64, 0xE7)};
    std::vector<Texture> gun_textures{decode_tdx(test::true_colour_tdx(3)), decode_tdx(test::true_colour_tdx(4))};
    std::vector<std::uint32_t> installed;
    std::vector<std::string> printed;
    // Where the installed textures go besides the list (a renderer's slots).
    std::function<void(std::uint32_t, const Texture&)> install_into;
    PlayGuiFigures guns{[this](std::uint32_t id, const Texture& image) {
                            installed.push_back(id);
                            if (install_into) install_into(id, image);
                        },
                        mods::light_rig_or_default(std::nullopt), nullptr};
    FigureOverlay overlay{guns, FigureLights{mods::light_rig_or_default(std::nullopt),
                                             mods::light_rig_or_default(std::nullopt),
                                             mods::light_rig_or_default(std::nullopt)}};
    AttachSet points{};
    std::map<std::int32_t, std::uint32_t> weapon_models;  // weapon id -> model handle

    Scene() {
        overlay.print = [this](const std::string& line) { printed.push_back(line); };
        overlay.frame_time = 1.0F / 30.0F;
        points[0].node_word = kGunNode;
        points[0].frame = kConsoleIdentity;
        points[0].frame[12] = 0.5F;
        points[0].present = 1;
    }

    FigureParts parts(std::vector<bool> present = {true, false, true}) {
        FigureParts p;
        p.character = std::make_unique<AnimatedCharacter>(test::chain_skeleton(kBones), manifest, figure_parts(),
                                                          CharacterMorphCurves{}, std::vector<Matrix16>{});
        p.motion = {&manifest, &clips};
        for (std::size_t i = 0; i < present.size(); ++i) p.images.push_back(decode_tdx(test::true_colour_tdx(3)));
        p.images_present = std::move(present);
        return p;
    }

    // The weapon models, textures, records and attach points of a level
    // with combat and --weapon-models --textured.
    void serve_guns() {
        overlay.gun_services.view = {&library, &gun_textures, ""};
        overlay.gun_services.weapon_model = [this](std::int32_t id) -> std::optional<std::uint32_t> {
            const auto found = weapon_models.find(id);
            if (found == weapon_models.end()) return std::nullopt;
            return found->second;
        };
        overlay.gun_services.player_attach_points = [this] { return &points; };
    }
    std::uint32_t add_gun(std::int32_t weapon_id) {
        // A flare chunk: the figures' gun drawing hosts it at any size.
        test::GunPartFixture part(std::vector<test::SkmChunkSpec>{test::GunPartFixture::spec(12)}, resting_gun());
        gun_store_u16(part.model, 0x3C0, 1);
        const std::uint32_t handle =
            library.add_model(part.model, std::make_shared<const std::vector<std::uint8_t>>(part.hog));
        weapon_models[weapon_id] = handle;
        return handle;
    }
};

}  // namespace figure_scene
