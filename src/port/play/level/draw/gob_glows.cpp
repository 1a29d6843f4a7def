/*
 * Turns a level's lit objects into glows for the corona draw and reports them. Records made once
 * from the load are joined each frame with the scene objects' current filing and placement,
 * clipped to the view and split by pass kind into two source lists, from which the glow list
 * builders make the draw items. The per-frame step keeps the result in the level's glow state,
 * together with the report memory that limits how many lines a changing scene prints. The index,
 * when there is one, only narrows which records are clipped.
 */
#include "gob_glows.h"

#include <bit>
#include <cstring>
#include <ostream>
#include <sstream>

#include "level_load.h"
#include "level_textures.h"
#include "scene_draw_order.h"

namespace tovik::play {

namespace {

// Compared with the whole clip code, not tested as a bit; an object with another code is kept, and
// the code becomes its entry's kind.
constexpr std::uint32_t kOutside = 0x80;
constexpr std::uint8_t kGlowClass = 15;
// The frame word of a texture that was not read.
constexpr std::uint16_t kUnreadFrame = 0xFFFF;

}  // namespace

// Gives one record per lit object in the same order. A record refers to its scene object by index,
// so it stays valid only while the scene object list keeps its order.
std::vector<GobGlowRecord> level_gob_glow_records(std::span<const LitObject> lit, const LevelTextures* textures) {
    std::vector<GobGlowRecord> records;
    records.reserve(lit.size());
    for (const LitObject& object : lit) {
        GobGlowRecord record;
        record.scene_object = object.draw_record;
        record.pass_kind = object.kind;
        record.texture_count = object.texture_count;
        // A textured level's model names its first texture; without the
        // binding its glow reads the default texture, which nothing read.
        if (textures != nullptr && object.texture_group >= 0 && object.texture_count != 0) {
            record.texture_reference = 0;
            const auto group = static_cast<std::size_t>(object.texture_group);
            if (group < textures->group_ids.size() && !textures->group_ids[group].empty()) {
                record.texture_id = textures->group_ids[group].front();
                // The first entry with the group's leading id decides, even when it has no
                // picture. A texture counts as read only when its decoded index is in range and
                // the picture has a width; otherwise the record keeps the id but is marked unread.
                for (const GroupFirstTexture& first : textures->first_textures) {
                    if (first.id != record.texture_id) continue;
                    record.texture_read = first.decoded && *first.decoded < textures->decoded.size() &&
                                          textures->decoded[*first.decoded].width != 0;
                    break;
                }
            }
        }
        records.push_back(record);
    }
    return records;
}

std::vector<CoronaGobTexture> level_gob_textures(const LevelTextures& textures) {
    std::vector<CoronaGobTexture> list;
    for (const GroupFirstTexture& first : textures.first_textures) {
        CoronaGobTexture entry;
        entry.id = static_cast<std::uint32_t>(first.id);
        entry.name = first.name;
        // A texture without a decoded picture still gets its entry, with id, name and flags but no
        // image assigned, so the list has one entry per first texture, in the same order.
        if (first.decoded && *first.decoded < textures.decoded.size() &&
            textures.decoded[*first.decoded].width != 0)
            entry.image = textures.decoded[*first.decoded];
        entry.flags = first.header_word;
        entry.active = true;
        list.push_back(std::move(entry));
    }
    return list;
}

GobGlowFrame build_gob_glows(std::span<const GobGlowRecord> records, std::span<const SceneObjectRecord> objects,
                             const ConsoleMatrix& wide, std::int32_t vision_mode, std::int32_t flare,
                             const ViewBoxIndex* index, std::vector<std::uint32_t>* seen) {
    GobGlowFrame frame;
    std::vector<GlowSourceRecord> pass0;
    std::vector<GlowSourceRecord> pass1;
    // Only the records the index leaves inside the view are clipped; an
    // index of other records than these is not used.
    std::vector<std::uint32_t> own;
    // The caller's vector, when given, is filled in place so that its storage can serve the next
    // frame too; otherwise a local one does.
    std::vector<std::uint32_t>& candidates = seen != nullptr ? *seen : own;
    const bool indexed = index != nullptr && index->size() == records.size();
    if (indexed) index->candidates(wide, candidates);
    const std::size_t count = indexed ? candidates.size() : records.size();
    for (std::size_t k = 0; k < count; ++k) {
        // Candidates are positions in the records, which is why an index of a different size is
        // refused above: its positions would name the wrong records.
        const GobGlowRecord& record = records[indexed ? candidates[k] : k];
        if (record.scene_object >= objects.size()) continue;
        const SceneObjectRecord& object = objects[record.scene_object];
        if (object.not_filed != 0) continue;
        const std::uint32_t code = clip_scene_record(object, wide).code;
        if (code == kOutside) continue;
        // Kind 4 goes to pass 0, which needs a texture, so an object without one is counted and
        // dropped here. An object of another kind goes to pass 1 even without textures.
        const bool first_pass = record.pass_kind == 4;
        if (first_pass && record.texture_count == 0) {
            ++frame.without_textures;
            continue;
        }
        GlowSourceRecord entry;
        entry.kind = code;
        entry.record_class = kGlowClass;
        entry.variant = record.pass_kind;
        entry.visible = {1, 1};
        entry.owner_id = static_cast<std::uint32_t>(record.texture_count);
        // The texture's page and frame: the page is its id in the GOB
        // texture list, the frame 0xffff when it was not read, which leaves
        // the draw the flare's texture.
        entry.reference = static_cast<std::int16_t>(record.texture_id);
        entry.reference_absent = record.texture_read ? 0 : kUnreadFrame;
        if (!record.texture_read) ++frame.unread;
        // The two parameter words hold float bits and are reinterpreted, not converted. The range
        // applies as soon as either word has a bit set.
        entry.range_low = std::bit_cast<float>(record.parameters[0]);
        entry.range_high = std::bit_cast<float>(record.parameters[1]);
        entry.ranged = record.parameters[0] != 0 || record.parameters[1] != 0 ? 1 : 0;
        if (object.placement) {
            const std::array<float, 16>& m = *object.placement;
            // Elements 12 to 15 are the matrix's fourth row, its translation. An object without a
            // placement leaves the entry's position at its default.
            entry.position = {m[12], m[13], m[14], m[15]};
        }
        (first_pass ? pass0 : pass1).push_back(entry);
    }
    // Taken from the source lists, before the builders run, so the report can set the objects
    // filed against the draws that came of them.
    frame.pass0_entries = pass0.size();
    frame.pass1_entries = pass1.size();
    frame.pass0 = build_glow_list_a(vision_mode, pass0, 0, flare);
    frame.pass1 = build_glow_list_b(vision_mode, pass1, flare);
    return frame;
}

CoronaGlow corona_glow(const GlowItem& draw) {
    CoronaGlow glow;
    glow.position = {draw.position[0], draw.position[1], draw.position[2]};
    static_assert(sizeof glow.element_words == sizeof draw.colour);
    // The colour is copied bit for bit into the element words; the assertion stops the build if
    // the two sizes ever differ.
    std::memcpy(glow.element_words.data(), draw.colour.data(), sizeof draw.colour);
    glow.texture = static_cast<std::uint32_t>(draw.tag);
    glow.texture_kind = draw.tagged;
    glow.flag = draw.goggle != 0 ? 1 : 0;
    // The size travels as the bits of its float, so 1.0 becomes 0x3F800000, and a reader has to
    // cast it back the same way.
    glow.value = std::bit_cast<std::int32_t>(draw.size);
    return glow;
}

std::vector<CoronaGlow> corona_glows(std::span<const GlowItem> draws) {
    std::vector<CoronaGlow> glows;
    glows.reserve(draws.size());
    for (const GlowItem& draw : draws) glows.push_back(corona_glow(draw));
    return glows;
}

std::string gob_glow_report_text(const GobGlowFrame& frame, std::int32_t vision_mode) {
    std::uint64_t textured = 0;
    for (const GlowItem& draw : frame.pass0) textured += draw.tagged != 0 ? 1 : 0;
    std::ostringstream text;
    text << "mode " << vision_mode << ", list 20f0 " << frame.pass0_entries << " filed -> " << frame.pass0.size()
         << " 00378170 calls (" << textured << " with the model's PSMCT32 texture, " << frame.unread
         << " PSM unread without --textured), list 3100 " << frame.pass1_entries << " filed -> "
         << frame.pass1.size() << " calls (0025f230)";
    // The glare shown is that of the first draw, from pass 0 if it has one, else from pass 1; with
    // both lists empty the text leaves it out.
    const GlowItem* first = !frame.pass0.empty() ? &frame.pass0.front()
                            : !frame.pass1.empty() ? &frame.pass1.front()
                                                   : nullptr;
    if (first != nullptr) text << ", glare " << first->goggle;
    return text.str();
}

// Scene objects are handed over in record order, so that the candidates the index returns can be
// used directly as record positions. Records added or removed later need a new index; until then
// the build sees the size mismatch and goes through every record.
void index_gob_glows(LevelGobGlows& glows, std::span<const SceneObjectRecord> objects,
                     const std::vector<bool>& moving) {
    std::vector<std::uint64_t> scene_objects;
    scene_objects.reserve(glows.records.size());
    for (const GobGlowRecord& record : glows.records) scene_objects.push_back(record.scene_object);
    glows.index.emplace(scene_objects, objects, moving);
}

void step_gob_glows(LevelGobGlows& glows, std::span<const SceneObjectRecord> objects, const ConsoleMatrix& wide,
                    std::int32_t vision_mode, std::uint32_t frame, bool corona_draw, std::ostream& out) {
    glows.frame = build_gob_glows(glows.records, objects, wide, vision_mode, glows.flare,
                                  glows.index ? &*glows.index : nullptr, &glows.seen);
    if (glows.frame.without_textures != 0 && !glows.warned_without_textures) {
        glows.warned_without_textures = true;
        out << "0025f388: GOB glow pass 0 on a model with no textures reads texman slot -1; that object does "
               "not glow\n";
    }
    std::string text = gob_glow_report_text(glows.frame, vision_mode);
    // Counts each change against the frame before, not against the last printed line. With A
    // printed, then B held back, then A again, two changes are counted although the text is back
    // at the printed one. This must come before the returns below, or changes would go uncounted.
    if (text != glows.previous_text) {
        ++glows.unprinted;
        glows.previous_text = text;
    }
    if (text == glows.last_text || glows.silent) return;
    // Quiet means that enough frames have passed since the last printed line, however often the
    // text changed in between.
    const bool quiet = frame - glows.line_frame >= kGobGlowQuietFrames;
    // The first kGobGlowFreeLines lines print at every change. After them a change prints only
    // past the quiet gap, and the notice of this comes once.
    if (glows.lines >= kGobGlowFreeLines && !quiet) {
        if (!glows.bounded)
            out << "GOB glow 0025f270 at frame " << frame << ": the report changes often; from here at most one "
                << "line every " << kGobGlowQuietFrames << " frames\n";
        glows.bounded = true;
        return;
    }
    // The last limit: once the spaced lines are used up too, the level prints no more of these
    // lines and only the counting above goes on.
    if (glows.lines >= kGobGlowFreeLines + kGobGlowSpanLines) {
        glows.silent = true;
        out << "GOB glow 0025f270 at frame " << frame << ": the report still changes often; from here its "
            << "changes are counted and the level's end says how many\n";
        return;
    }
    // Both values are saved before the reset, because the line tells how many changes came since
    // the previous line's frame.
    const std::uint64_t changes = glows.unprinted;
    const std::uint32_t since = glows.line_frame;
    ++glows.lines;
    glows.unprinted = 0;
    glows.line_frame = frame;
    glows.last_text = std::move(text);
    out << "GOB glow 0025f270 at frame " << frame << ": " << glows.last_text;
    // A single change is the one this line shows, so a count is added only from two on.
    if (changes > 1) out << " (" << changes << " changes since frame " << since << ")";
    out << "; flare handle " << glows.flare;
    for (const std::vector<GlowItem>* pass : {&glows.frame.pass0, &glows.frame.pass1}) {
        // At most two examples per pass keep the line short however many glows are drawn.
        for (std::size_t i = 0; i < pass->size() && i < 2; ++i) {
            const GlowItem& draw = (*pass)[i];
            out << "; e.g. centre (" << draw.position[0] << ", " << draw.position[1] << ", " << draw.position[2]
                << ") half " << draw.size << " texture " << draw.tag;
        }
    }
    out << (corona_draw ? " (drawn by the corona draw 003781b0)\n"
                        : " (the corona draw 003781b0 needs --textured and the effect table)\n");
}

void report_gob_glow_changes(const LevelGobGlows& glows, std::ostream& out) {
    // Needed only once the lines have stopped; the count then covers every change since the last
    // printed line, which is the frame named here.
    if (!glows.silent) return;
    out << "GOB glow 0025f270: " << glows.unprinted << " changes of the report after frame " << glows.line_frame
        << " not printed\n";
}

}  // namespace tovik::play
