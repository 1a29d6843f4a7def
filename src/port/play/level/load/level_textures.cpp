/*
 * Turns the texture slot numbers in the level scene's materials into indexes of decoded textures.
 * Groups of slots are bound to binder entries, the entries are decoded in order so that a binder
 * id is also an index into the decoded list, and images of replaced models are appended after
 * them. Only then are materials and passes rewritten, since both the image loading and the rewrite
 * read the old slot numbers. The last steps decide which multi-pass materials can be drawn with
 * all their passes and write a report.
 */
#include "level_textures.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "disc_image.h"
#include "disc_reading.h"
#include "level_load_callbacks.h"
#include "material_pass_blend.h"
#include "mod_set.h"
#include "model_overrides.h"
#include "tdx_decoder.h"
#include "texture_replacement.h"

namespace tovik::play {

namespace {

[[noreturn]] void level_textures_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr const char* kTemplate = "003951b0: WXM template ";

// Decoded textures of a batch are replaced together after the batch: while
// it decodes, the decoder's hook is held back, and put back afterwards.
class DeferredReplacement {
public:
    // The hook is saved in the initialiser, before the body clears it; the other way round a null
    // would be saved.
    DeferredReplacement() : hook_(texture_decoded_hook()) { set_texture_decoded_hook(nullptr); }
    // Also covers an exception that leaves the batch before replace() ran, so the hook does not
    // stay cleared.
    ~DeferredReplacement() { restore(); }
    DeferredReplacement(const DeferredReplacement&) = delete;
    DeferredReplacement& operator=(const DeferredReplacement&) = delete;

    // Puts the hook back and runs it over the batch: each texture, then each
    // of its animation frames, as a decode would have.
    void replace(std::vector<Texture>& textures) {
        restore();
        if (hook_ == nullptr) return;
        std::vector<Texture*> batch;
        batch.reserve(textures.size());
        // The pointers go into the vector's own storage, so it must not grow while the batch is in
        // use.
        for (Texture& texture : textures) batch.push_back(&texture);
        mods::prepare_level_textures(batch);
        for (Texture& texture : textures) run_texture_decoded_hook(hook_, texture);
    }

private:
    void restore() {
        // After replace() the destructor calls this again; the flag keeps that second call from
        // overwriting a hook set in the meantime.
        if (restored_) return;
        restored_ = true;
        set_texture_decoded_hook(hook_);
    }
    TextureDecodedHook hook_;
    bool restored_ = false;
};

// Fails for the past-the-end index that stands for an unbound slot and for an entry with a zero
// width or height.
bool decoded_texture_present(const LevelTextures& result, std::uint64_t index) {
    return index < result.decoded.size() && result.decoded[index].width != 0 &&
           result.decoded[index].height != 0;
}

// Step 2 of the binding for one group: its ids, from its template or bound
// against its container.
std::vector<std::int32_t> bind_group(LevelTextures& result, const LevelContainers& containers,
                                     std::size_t index, const TextureBinder::Container& tex_hog,
                                     const std::string& level) {
    const SceneTextureBinding& group = containers.texture_groups[index];
    const std::vector<std::string>& slots = containers.scene.textures;
    // Must come before the iterators below are formed: a group starting at slot 10 with 4 textures
    // needs at least 14 slots.
    if (group.first_texture + group.texture_count > slots.size()) {
        level_textures_fail("Texture group " + std::to_string(index) +
                            " names slots past the level scene's " + std::to_string(slots.size()));
    }
    const auto first = slots.begin() + static_cast<std::ptrdiff_t>(group.first_texture);
    const std::vector<std::string> names(first,
                                         first + static_cast<std::ptrdiff_t>(group.texture_count));

    if (const auto found = containers.group_templates.find(index);
        found != containers.group_templates.end()) {
        const std::uint64_t t = found->second;
        // group_ids has one entry per group bound so far, so a template at or after this group has
        // no ids to hand over yet.
        if (t >= index)
            level_textures_fail(std::string(kTemplate) + "was not constructed before its instance");
        const SceneTextureBinding& templ = containers.texture_groups[t];
        if (templ.texture_count != group.texture_count ||
            templ.surface_count != group.surface_count ||
            templ.material_count != group.material_count) {
            level_textures_fail(std::string(kTemplate) +
                                "and instance have different model tables");
        }
        // The template's ids are given to this group's slots by position, so the names have to
        // agree position by position. The template's slot range was checked when it was bound
        // itself.
        for (std::uint64_t i = 0; i < group.texture_count; ++i) {
            if (slots[templ.first_texture + i] != names[i]) {
                level_textures_fail(std::string(kTemplate) +
                                    "and instance have different texture names");
            }
        }
        ++result.instances;
        // Returns the template's ids without calling the binder, so the binder's entries and
        // counters are not touched by an instance.
        return result.group_ids[t];
    }
    if (group.archive == "TEX.HOG") {
        return result.binder.bind(names, tex_hog, group.surface_count, group.material_count);
    }
    const std::optional<std::uint64_t> owner =
        containers.object_archives.find_either(group.archive);
    // The end iterator stands for two cases: no object owns the archive, or its image is not held.
    // Both lead to a container with the archive's name and no contents, and the names still go to
    // the binder.
    const auto image = owner ? containers.object_archive_images.find(*owner)
                             : containers.object_archive_images.end();
    if (image != containers.object_archive_images.end()) {
        note_disc_read({"GAMEDATA", level, "DATA.HOG"}, group.archive);  // read with its object
    }
    const TextureBinder::Container container =
        image == containers.object_archive_images.end()
            ? TextureBinder::Container{group.archive, {}, {}}
            : TextureBinder::hog_container(group.archive, image->second);
    return result.binder.bind(names, container, group.surface_count, group.material_count);
}

// Step 7: the images of replaced level models, once per (model, material).
struct ModelImages {
    std::uint64_t materials = 0;
    std::uint64_t models = 0;
    std::map<std::uint64_t, std::size_t> texture_of_material;
};

// Appends behind the decoded binder entries, so ids already given out stay valid. Decoded textures
// and names grow together, which keeps names[i] the name of decoded[i].
ModelImages load_model_images(LevelTextures& result, const LevelContainers& containers) {
    ModelImages images;
    const WxmModel& scene = containers.scene;
    // A model placed more than once is one replacement: its placements
    // share each image, as the disc's placements share their textures (the
    // shared packets need one texture for template and instance).
    std::map<std::pair<std::string, std::size_t>, std::size_t> decoded_of_image;
    for (const StaticReplacementRecord& record : containers.replaced_models) {
        if (!record.replacement) continue;
        bool any = false;
        const auto& slots = record.replacement->images;
        for (std::size_t m = 0; m < slots.size(); ++m) {
            if (!slots[m]) continue;
            // The record's material_count is the base of its model in the scene's materials: base
            // 120 and image 2 give material 122.
            const std::uint64_t material = record.material_count + m;
            if (material >= scene.materials.size()) continue;
            // Two placements of a model with two images load 2 images but map 4 materials. The
            // images are then counted as 2 and the placements as 2, because a repeated image still
            // marks its placement as replaced.
            if (const auto seen = decoded_of_image.find({record.key, m}); seen != decoded_of_image.end()) {
                images.texture_of_material[material] = seen->second;
                any = true;
                continue;
            }
            Texture templ;
            // Still a slot number here, as the materials are rewritten in step 8; it has to go
            // through slot_ids to reach the texture being replaced.
            const std::uint32_t slot = scene.materials[material].texture;
            if (slot < result.slot_ids.size() && result.slot_ids[slot] >= 0 &&
                static_cast<std::uint64_t>(result.slot_ids[slot]) < result.decoded.size()) {
                // A copy, not a reference, because the push_back below may move the list's
                // storage.
                templ = result.decoded[static_cast<std::size_t>(result.slot_ids[slot])];
            }
            result.decoded.push_back(mods::load_replacement_image(*slots[m], templ));
            result.names.push_back("models/" + record.key);
            images.texture_of_material[material] = result.decoded.size() - 1;
            decoded_of_image[{record.key, m}] = result.decoded.size() - 1;
            ++images.materials;
            any = true;
        }
        if (any) ++images.models;
    }
    return images;
}

// An unbound slot becomes the list's size, one past the last texture. This must therefore run
// after the replacement images are appended: with 40 decoded entries and 3 images it gives 43,
// while the earlier size of 40 would point at the first image.
std::uint32_t decoded_index(const LevelTextures& result, std::uint32_t slot) {
    if (slot < result.slot_ids.size() && result.slot_ids[slot] >= 0) {
        return static_cast<std::uint32_t>(result.slot_ids[slot]);
    }
    return static_cast<std::uint32_t>(result.decoded.size());
}

}  // namespace

// Changes the containers it is given: the archive images are dropped and the scene's texture
// fields change from slot numbers to decoded indexes. A second call on the same containers would
// take those indexes for slots.
LevelTextures bind_level_textures(DiscImage& disc, const std::string& level,
                                  LevelContainers& containers, bool first_pass, std::ostream& out) {
    LevelTextures result;
    WxmModel& scene = containers.scene;

    // 1. Sources.
    const DiscPath tex_path = {"GAMEDATA", level, "TEX.HOG"};
    // A lambda called on the spot, so that the reading scope closes after these reads. The
    // fallback is handed over here because the groups bound next may need it for names that are
    // not found.
    const TextureBinder::Container tex_hog = [&] {
        const DiscReadingScope reading;
        result.binder.provide_fallback(disc.read(disc.file({"GAMEDATA", "COMMON", "ERROR.TDX"})));
        return TextureBinder::Container{"TEX.HOG", disc.hog_index(tex_path),
                                        read_archive_member(disc, tex_path)};
    }();

    // 2. Groups.
    result.slot_ids.assign(scene.textures.size(), TextureBinder::kUnbound);
    for (std::size_t i = 0; i < containers.texture_groups.size(); ++i) {
        {
            const DiscReadingScope reading;  // a TEX.HOG member, or an object's archive
            // One entry per group, even an empty one, so that a template's group number finds its
            // ids.
            result.group_ids.push_back(bind_group(result, containers, i, tex_hog, level));
        }
        const std::vector<std::int32_t>& ids = result.group_ids.back();
        const std::uint64_t first_slot = containers.texture_groups[i].first_texture;
        for (std::size_t k = 0; k < ids.size() && first_slot + k < result.slot_ids.size(); ++k) {
            result.slot_ids[first_slot + k] = ids[k];
        }
        if (ids.empty() || ids.front() < 0) continue;
        const TextureBinder::Entry& entry =
            result.binder.entries()[static_cast<std::size_t>(ids.front())];
        // Bytes 10 and 11 are read next, low byte first: 0x34 and 0x12 give 0x1234. Twelve bytes
        // is the least that holds both.
        if (entry.bytes.size() < 12)
            level_textures_fail("0025f3a8: " + entry.name + ".TDX has no header +a");
        result.first_textures.push_back(
            {ids.front(), static_cast<std::uint16_t>(entry.bytes[10] | (entry.bytes[11] << 8)),
             entry.name, std::nullopt});
    }

    // 3. The object HOG images are not needed past the binding.
    containers.object_archive_images.clear();

    // 4. Decoding, with the mods' replacement held back for the batch.
    std::uint64_t from_tex_hog = 0;
    std::uint64_t from_objects = 0;
    std::map<std::string, std::uint64_t> errors;
    std::vector<std::string> examples;
    {
        DeferredReplacement deferred;
        for (const TextureBinder::Entry& entry : result.binder.entries()) {
            try {
                result.decoded.push_back(decode_tdx(entry.bytes));
            } catch (const std::exception& e) {
                // An empty texture takes the failed entry's place. Without it the following
                // textures would move down by one and no longer match their binder ids.
                result.decoded.emplace_back();
                ++result.undecodable;
                // Messages are grouped by their first 60 characters, so errors that differ only
                // further on share one count.
                ++errors[std::string(e.what()).substr(0, 60)];
                if (examples.size() < 6) examples.push_back(entry.name + ".TDX");
            }
            // The fallback is left out of both counts, so they can add up to less than the number
            // of entries.
            if (entry.name != "ERROR")
                ++(entry.container == "TEX.HOG" ? from_tex_hog : from_objects);
            result.names.push_back(mods::upper_ascii(entry.name) + ".TDX");
        }
        // 5. Replacement of the batch.
        deferred.replace(result.decoded);
    }

    // 6. The groups' first textures.
    for (GroupFirstTexture& first : result.first_textures) {
        // Done here because nothing was decoded yet when the ids were recorded. Negative ids were
        // skipped then, so the cast cannot turn one into a huge index.
        if (static_cast<std::uint64_t>(first.id) < result.decoded.size()) {
            first.decoded = static_cast<std::size_t>(first.id);
        }
    }

    // 7. Images of replaced level models.
    const ModelImages images = load_model_images(result, containers);

    // 8. Materials and passes take their decoded textures.
    for (std::size_t m = 0; m < scene.materials.size(); ++m) {
        WxmMaterial& material = scene.materials[m];
        const auto image = images.texture_of_material.find(m);
        if (image != images.texture_of_material.end()) {
            material.texture = static_cast<std::uint32_t>(image->second);
            // The replacement image stands in for the base pass; the later passes keep their own
            // textures and go through the slot table as usual.
            if (!material.passes.empty()) material.passes.front().texture = material.texture;
            for (std::size_t p = 1; p < material.passes.size(); ++p) {
                material.passes[p].texture = decoded_index(result, material.passes[p].texture);
            }
            continue;
        }
        material.texture = decoded_index(result, material.texture);
        for (WxmMaterialPass& pass : material.passes)
            pass.texture = decoded_index(result, pass.texture);
    }

    // 9. Multi-pass materials.
    result.all_passes.assign(scene.materials.size(), false);
    for (std::size_t m = 0; m < scene.materials.size(); ++m) {
        WxmMaterial& material = scene.materials[m];
        // Only the bits 0x2 and 0x4 matter here: flags of 0x20 count as plain, flags of 0x24 do
        // not.
        const bool plain = (material.flags & 0x6u) == 0;
        const bool single_blended = material.passes.size() == 1 &&
                                    ((material.shader == 2 && plain) || material.shader == 13);
        // The size test comes first, so front() is not called on a material without passes.
        const bool candidate = material.passes.size() > 1 && material.passes.front().kind == 2 &&
                               material.shader == 2 && plain;
        bool usable = candidate;
        // One failing later pass rules out the whole material. Each needs a known blend and a
        // texture that decoded, and kinds 10 and 11 also need a nonzero value in the material's
        // zero field.
        for (std::size_t p = 1; usable && p < material.passes.size(); ++p) {
            const WxmMaterialPass& pass = material.passes[p];
            usable = pass_alpha_blend(pass.kind, pass.rq_alpha).has_value() &&
                     decoded_texture_present(result, pass.texture) &&
                     ((pass.kind != 10 && pass.kind != 11) || material.zero != 0);
        }
        // With first_pass a candidate counts as drawn even if a later pass is unusable, since
        // those passes are not drawn. It is not entered in all_passes then.
        const bool drawn_whole = candidate && (usable || first_pass);
        if (drawn_whole) {
            material.texture = material.passes.front().texture;
            if (!first_pass) {
                result.all_passes[m] = true;
                ++result.multipass;
            }
        }
        // A material without passes lands here too, as does a candidate with an unusable later
        // pass when first_pass is off.
        if (!single_blended && !drawn_whole) ++result.untextured;
    }

    // 10. Material classes of the draw batches.
    std::map<std::string, std::uint64_t> classes;
    std::uint64_t total = 0;
    for (const WxmMesh& batch : scene.meshes) {
        // A batch without a valid material is left out of the total as well, so the class counts
        // add up to it.
        if (batch.material >= scene.materials.size()) continue;
        const WxmMaterial& material = scene.materials[batch.material];
        // The name doubles as the map key, so batches alike in pass count, shader, masked flags
        // and pass kinds are summed together. Flags of 0x27 are masked to 0x26 and show as 38.
        std::string name = "passes " + std::to_string(material.passes.size()) + " shader " +
                           std::to_string(material.shader) + " flags " +
                           std::to_string(material.flags & 0x26u);
        if (material.passes.size() >= 2) {
            name += " pass shaders";
            for (const WxmMaterialPass& pass : material.passes)
                name += " " + std::to_string(pass.kind);
        }
        classes[name] += batch.index_count / 3;
        total += batch.index_count / 3;
    }

    // The report.
    const TextureBinder::Counters& counters = result.binder.counters();
    const std::vector<std::string>& misses = result.binder.misses();
    std::ostringstream text;
    text << "Texture binding (00377570): " << result.binder.entries().size() << " texman entries ("
         << from_tex_hog << " from TEX.HOG, " << from_objects << " from object HOGs), "
         << counters.reused_by_name << " reused by name, " << misses.size()
         << " names bound to ERROR.TDX, " << result.undecodable << " undecodable\n";
    text << "WXM texture gate (00377920): " << counters.empty_models_skipped
         << " empty models skipped\n";
    // Each instance took its ids from a template, so 50 groups with 12 instances leave 38 bindings
    // of their own.
    text << "WXM templates (003951b0): " << containers.texture_groups.size() - result.instances
         << " independent bindings, " << result.instances
         << " instances share texture handles without acquiring references\n";
    for (const std::string& name : misses) text << "  ERROR.TDX for " << name << "\n";
    if (images.materials != 0) {
        text << "Mod model images (port-only, 132md2): " << images.materials << " materials of "
             << images.models << " replaced level model instance(s) drawn with their glTF images\n";
    }
    text << "Multipass materials drawn with all passes: " << result.multipass
         << (first_pass ? " (--first-pass: base pass only)" : "") << "\n";
    std::size_t listed = 0;
    for (const WxmMaterial& material : scene.materials) {
        if (material.passes.size() < 2) continue;
        // The counter goes up after the comparison, so twelve materials are listed and the
        // thirteenth ends the loop.
        if (listed++ == 12) break;
        text << "  multipass:";
        // An unbound pass holds an index past the end of the names, which is printed as a question
        // mark.
        for (const WxmMaterialPass& pass : material.passes) {
            text << " [" << pass.kind << "] "
                 << (pass.texture < result.names.size() ? result.names[pass.texture] : "?");
        }
        text << "\n";
    }
    for (const auto& [name, triangles] : classes) {
        text << "  material class " << name << ": " << triangles << " of " << total
             << " triangles\n";
    }
    text << "Textures: " << result.decoded.size() << " distinct, "
         << misses.size() + result.undecodable
         << " absent/undecodable; materials drawn untextured: " << result.untextured << " of "
         << scene.materials.size() << "; colour patch sets: " << scene.colour_patches.size()
         << " (the PNT lights toggle them, 003767e0).\n";
    for (const auto& [error, count] : errors) text << "  " << count << " x " << error << "\n";
    for (const std::string& example : examples) text << "  e.g. " << example << "\n";
    out << text.str();
    return result;
}

}  // namespace tovik::play
