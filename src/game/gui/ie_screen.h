#pragma once
// The run-time instance of an interface-element file: the node tree
// flattened into a table (node 0 is the root, children follow their parent
// depth first), the live elements started from the nodes, their text
// objects and the log of texts that appeared or went away. Owners start
// nodes by name, set texts and times, advance the screen every frame and
// hand it to the painter, which reads the public tables.
//
// Every failure throws std::runtime_error "IE screen <site>: <message>".
// An operation that fails keeps what it had done before the failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ie_file.h"
#include "ie_texture_service.h"

namespace tovik {

[[noreturn]] void raise_ie_screen_error(std::string_view site, std::string_view message);

using IeMatrix = std::array<std::array<float, 4>, 4>;

// A time cursor in frames (30 per second) running through a range; a range
// whose start equals its end is a target where the playhead stops.
struct IePlayhead {
    float time = 0.0f;
    float start = -1.0f;
    float end = -1.0f;
    float direction = 0.0f;  // +1 forward, -1 backward, 0 stopped
    bool bounce = false;     // at a range end: swing back, else repeat

    // Stops the playhead at this time.
    void set_time(float t);
    // Runs to the target and stops there.
    void seek(float target);
    // Runs through a..b (either order) for ever, repeating or swinging.
    void set_range(float a, float b, bool swing);
    void advance(float frames);
};

struct IeVertexTrack {
    IePlayhead playhead;
    std::int32_t cursor = 0;
    std::uint32_t vertex = 0;  // index of the position it animates
    std::vector<IeVertexKey> keys;
};

// Kinds as in the file: 0 VERTEX, 1 DIFFUSE, 2 OPACITY, 3-5 ROT_X..ROT_Z,
// 6-7 UVOFF_U/V, 8-9 UVSCL_U/V.
struct IeTrack {
    std::uint8_t kind = 0;
    IePlayhead playhead;
    std::int32_t cursor = 0;  // where the last key walk ended
    std::vector<IeScalarKey> scalar_keys;
    std::vector<IeColourKey> colour_keys;
    std::vector<IeVertexTrack> vertex_tracks;
};

struct IeNode {
    std::string name;
    std::string texture_name;  // with ".TDX"; empty when untextured
    std::int32_t texture = -1;
    bool texture_bound = true;
    bool translucent = false;
    bool translucency_known = false;
    std::vector<std::array<std::uint8_t, 4>> colours;
    IeMatrix matrix{};
    bool active = false;
    // The node's own visible switch (the HUD's lock nodes set it); the
    // painter goes by the active flag and the elements' shown flags.
    bool visible = false;
    bool absolute = false;
    std::uint8_t offset_order = 0;
    std::vector<std::array<float, 3>> positions;
    std::vector<IeTrack> tracks;
    std::vector<std::int32_t> children;
    std::vector<std::int32_t> elements;
    std::array<float, 4> diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> text_corner{};
    std::array<float, 4> text_far_corner{};
    bool has_text_box = false;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<std::uint16_t, 9>> faces;
    std::array<float, 3> rotation{};
    std::array<float, 2> uv_offset{};
    std::array<float, 2> uv_scale{1.0f, 1.0f};
    bool is_child = false;
    std::array<float, 3> next_offset{};
    bool has_next = false;
};

struct IeElement {
    std::uint32_t node = 0;
    IePlayhead playhead;
    bool shown = true;
    bool follows_screen_colour = true;
    std::array<std::uint8_t, 4> colour{};
    std::array<float, 4> offset{0.0f, 0.0f, 0.0f, 1.0f};
    IeMatrix matrix{};
    std::int32_t text_object = -1;
    // The element's data word (+78): the item the draw fits into the node's
    // text box, 0 for none. The HUD's weapon panel names its own weapon
    // display (0x634) and the pickup menu a preview handle; the draw state's
    // bounds and draw hooks answer for it.
    std::uint32_t bounds_id = 0;
    bool freed = false;

    // The rotation matrix of the three angles (radians); the translation
    // row is cleared.
    void set_rotation(float a1, float a2, float a3);
};

class IeTextObject;

// The width in pixels of a text object's text, laid out by the drawing side
// in the object's font; an empty function stands for no width service.
using IeTextWidth = std::function<std::int32_t(const IeTextObject&)>;

class IeTextObject {
public:
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t font = 0;  // 0: never stepped
    std::uint8_t mode = 0;  // 3: scrolling text
    bool bottom_aligned = false, single_line = false, line_breaks = false;
    std::optional<std::string> text;
    std::array<float, 4> colour{};  // the alpha is the fade value
    float scroll_offset = 0.0f;
    float last_clock = 0.0f;  // milliseconds; 0 before the first step
    float scroll_divisor = 12.0f;
    float fade_rate = 0.0f;
    float fade_target = 0.0f;
    float wrap_factor = 0.6f;
    bool fading = false;
    bool scroll_done = false;
    bool freed = false;
    std::uint32_t anchor_word = 0;
    // The console text bytes +10, +11 and +5b, which the pickup menu sets.
    std::uint8_t byte_10 = 0;
    std::uint8_t byte_11 = 0;
    std::uint8_t byte_5b = 0;
    // The console text byte +1f and float +6c, which the HUD's callouts set.
    std::uint8_t byte_1f = 0;
    float float_6c = 0.0f;

    // Gives the object its text and restarts its scroll and fade.
    void assign_text(std::string value);
    // Ignored while a fade runs.
    void set_colour(const std::array<float, 4>& value);
    // Fades the alpha to the target over the seconds; 0 seconds sets it now.
    void fade_to(float target, float seconds);
    // One step at this clock (milliseconds): fade, then the scroll of a
    // scrolling object, which needs the width service.
    void step_scroll(std::int32_t clock, const IeTextWidth& width);
};

struct IeTextChange {
    std::uint8_t kind = 0;  // 0 shown, 1 hidden or removed
    std::int32_t text_object = -1;
};

// A text the owner queues for the drawing side; the screen only moves it.
struct IeTextRequest {
    std::string text;
    std::int32_t slot = 0;
    std::array<float, 4> values{};
    std::int32_t width = 0;
    std::int32_t flags = 0;
};

struct IeRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// The key walk of one DIFFUSE or scalar track at a time, written into the
// node's field of the track's kind.
void evaluate_track(IeNode& node, IeTrack& track, float time);

class IeScreen {
public:
    // Builds the screen from a parsed file; textures may be null, which
    // leaves textured nodes unbound.
    IeScreen(const IeFile& file, std::int32_t text_font, IeTextureService* textures);

    IeNode& node(std::int32_t index);
    IeElement& element(std::int32_t index);
    IeElement& element_unchecked(std::int32_t index);
    IeTextObject& text_object(std::int32_t index);

    std::int32_t find_child(std::int32_t node_index, std::string_view name);
    // The wide-layout kind of the element an anchor tag names: 0 centred
    // (reticles and scopes stay in the 4:3 area), 1 anchored (moves with
    // its side), 2 free (callouts and lock-ons keep their 3D-placed
    // position). A tag naming no node is reported on `errors` and is
    // centred.
    int anchor_kind(std::uint32_t tag, std::ostream& errors) const;
    std::int32_t find_descendant(std::int32_t node_index, std::string_view name);

    std::int32_t start_node(std::int32_t node_index);
    std::int32_t start_child(std::int32_t node_index, std::string_view name);
    void set_node_active(std::int32_t node_index, bool value, bool recursive);
    void set_node_visible(std::int32_t node_index, bool value);
    void set_node_absolute(std::int32_t node_index, bool value);
    void set_node_offset_order(std::int32_t node_index, std::uint8_t value);
    void set_element_visible(std::int32_t element_index, bool shown);
    void remove_element(std::int32_t element_index);
    // Moves the element to (160, 0, v) of the screen, wherever its node
    // sits, at scale 1.
    void place_element(std::int32_t element_index, float v);

    void set_text(std::int32_t text_object_index, std::string text);
    void step_text(std::int32_t clock, const IeTextWidth& width);
    void queue_text(std::string text, std::int32_t slot, const std::array<float, 4>& values,
                    std::int32_t width, std::int32_t flags);

    IeElement& set_element_time(std::int32_t element_index, float time);
    IeElement& play_element_to(std::int32_t element_index, float target);
    void advance(float seconds);
    void step_node(std::int32_t node_index, float frames);
    void set_track_time(std::int32_t node_index, std::size_t track_index, float time);
    // Evaluates the node's tracks at a time that is not negative, then
    // returns its positions' bounds in screen x and z.
    IeRect evaluate_node(std::int32_t node_index, float time);

    std::vector<IeNode> nodes;
    std::vector<IeElement> elements;
    std::vector<IeTextObject> text_objects;
    std::vector<IeTextChange> text_changes;
    std::vector<std::int32_t> shown_texts;
    std::vector<IeTextRequest> pending_requests;
    std::vector<IeTextRequest> current_requests;
    std::array<float, 4> text_colour{};
    std::int16_t version = 0;
    std::int32_t text_font = 0;

    // The most changes `text_changes` keeps, the latest ones: nothing reads
    // the log, and a decorated widget is shown and hidden again at every
    // draw, so a screen standing for an hour would otherwise log each frame.
    static constexpr std::size_t kTextChangeLimit = 4096;

private:
    std::int32_t add_node(const IeFileNode& file_node, IeTextureService* textures, bool is_child);
    void log_text_change(std::uint8_t kind, std::int32_t text_object);
};

}  // namespace tovik
