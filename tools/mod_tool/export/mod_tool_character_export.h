#pragma once
// The character and part kinds of export-model: skinned parts (.SKM) with
// their textures and the morph shapes of faces and hands, bound to a
// skeleton of GAMEDATA/COMMON/SKEL.HOG, each written as a glTF file set under
// models/ where the game's model replacement looks for it; a character also
// gets its whole body under reference/.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image.h"
#include "morph_resources.h"
#include "mod_tool_options.h"
#include "png_image.h"
#include "skm_model.h"

namespace tovik::mod_tool {

// One part gathered for export.
struct ExportPart {
    std::string name;  // upper-case disc key of the .SKM member
    SkmModel model;
    std::optional<Image> texture;
    std::optional<MorphData> morphs;
    const ShapeNameTable* shape_names = nullptr;  // into the run's morph catalogue
};

// The shape-name tables and .SKF members of GAMEDATA/COMMON/MORPH.HOG.
struct MorphCatalogue {
    std::array<ShapeNameTable, 2> face_shapes;  // [0] FEMALE.BIN, [1] MALE.BIN
    std::array<std::array<ShapeNameTable, 2>, 2> hand_shapes;  // [sex][variant]
    std::set<std::string> skf_members;
};

// What one export-model run keeps between its arguments: the morph
// catalogue, built the first time a part needs it and kept for the run.
struct ModelExportRun {
    DiscImage& disc;
    const Options& options;
    std::ostream& out;
    std::ostream& err;
    std::optional<MorphCatalogue> catalogue;
    std::uint64_t count = 0;  // model files written under models/
    // Skeletons written under reference/ for guns whose parts hold no
    // triangles to write, so the mod maker has the bones to rig a part to.
    std::uint64_t skeletons = 0;
};

const MorphCatalogue& morph_catalogue(ModelExportRun& run);
// Gives a MORPH.HOG part its shapes; sex 1 male, 0 female, 2 undetermined.
void attach_part_morphs(ModelExportRun& run, ExportPart& part, std::uint8_t sex);

// A part's .SKM as export-model reads it.
SkmModel read_part_model(std::span<const std::uint8_t> bytes);

// The text with ".SKM" appended unless it ends in it (any case).
std::string with_skm_extension(std::string_view text);
// The members of the archive, or none when it cannot be listed.
std::vector<std::string> list_hog_members_or_empty(DiscImage& disc, std::string_view archive);
// The base picture of the texture at the disc key; none (and a line on
// `err`) when it cannot be read or decoded.
std::optional<Image> decode_part_texture(DiscImage& disc, std::string_view key, std::ostream& err);

// The parts a character's appearance names, each with its texture and
// shapes; `skeleton_name` is set to the skeleton its appearance names.
std::vector<ExportPart> gather_character_parts(ModelExportRun& run, const std::vector<std::string>& components,
                                               std::string& skeleton_name);

// The part kind: one .SKM (a bare name is looked for in MORPH.HOG, then
// MANSKM.HOG), with the texture named after "=" when given.
void export_part_model(ModelExportRun& run, std::string_view path, const std::optional<std::string>& texture);
// The character kind: GAMEDATA/<MISSION>/SKL.HOG/<NAME>.SKL; `argument` is
// the argument as typed, for the summary line.
void export_character_model(ModelExportRun& run, std::string_view path, std::string_view argument);

}  // namespace tovik::mod_tool
