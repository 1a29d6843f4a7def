#pragma once
// Drawing an interface-element screen into a GUI draw list: each node's
// transform composed onto the draw state's matrix stack, its vertex tracks
// moved to the element's time, its triangles turned into one batch per node
// instance, the element's text object placed, host-drawn items fitted into
// the node's box, and the batches tagged for the wide layout.
//
// All arithmetic follows the console's float rules (every product and sum
// flushed). Failures raise "IE draw <address>: <text>"; the batches appended
// before a failure stay in the list and the matrix stack stays where the
// failure left it (the caller drops the frame's drawing).

#include <array>
#include <cstdint>
#include <string>

#include "console_matrix.h"
#include "gui_draw_list.h"
#include "ie_draw_state.h"
#include "ie_screen.h"

namespace tovik {

// Raises "IE draw <address as eight hex digits>: <text>".
[[noreturn]] void throw_ie_draw_error(std::uint32_t address, const std::string& text);

// a x b (a applied first): each element ((a0 b0 + a1 b1) + a2 b2) + a3 b3,
// the first product and every running sum flushed.
ConsoleMatrix zh_matrix_product(const ConsoleMatrix& a, const ConsoleMatrix& b);

// The rotation of a node from its three angles (radians).
ConsoleMatrix ie_rotation_matrix(const std::array<float, 3>& angles);

// Draws a node and its subtree: a node with live elements once per shown
// element, any other active node once, an inactive node not at all.
void draw_ie_node(GuiDrawList& list, IeDrawState& state, IeScreen& screen, std::int32_t node);

// Draws one element of a node (the decorator bridge's way in); returns 1.
std::int32_t draw_ie_element(GuiDrawList& list, IeDrawState& state, IeScreen& screen,
                             std::int32_t node, std::int32_t element, std::int32_t pushed);

// One instance of a node for one element: its transform, colour, vertex
// time, triangles, text object and fitted item.
void draw_ie_node_elements(GuiDrawList& list, IeDrawState& state, IeScreen& screen,
                           std::int32_t node, const IeElement& element);

// The node's triangles as one batch in the colour `multiplier`, then its
// children.
void draw_ie_strips(GuiDrawList& list, IeDrawState& state, IeScreen& screen, std::int32_t node,
                    const std::array<float, 4>& multiplier);

// Draws the host's item `bounds_id` scaled and centred into the node box
// given by its two corners.
void fit_ie_bounds(GuiDrawList& list, IeDrawState& state, const std::array<float, 4>& corner,
                   const std::array<float, 4>& far_corner, std::uint32_t bounds_id);

// The draw flags for a node (5 textured; untextured 4 blended, 0x204
// opaque); a textured node also sets the state's slot and its slot mode.
// `address` is the caller's, for the messages.
std::int32_t resolve_ie_texture(IeDrawState& state, const IeNode& node, std::uint32_t address);

// Composes the node's own matrix and rotation onto the top of the stack.
void apply_ie_node_matrix(IeDrawState& state, const IeNode& node);

// Pushes the stack and composes the element's translation and matrix.
void apply_ie_element_transform(IeDrawState& state, IeScreen& screen, const IeElement& element);

// Gives every child of `node` that has no elements the colour, and so on
// down through such children.
void propagate_ie_colour(IeScreen& screen, std::int32_t node, const std::array<float, 4>& colour);

// Moves the vertex tracks of `node` and of its children without elements
// (recursively) to the time.
void set_ie_subtree_time(IeScreen& screen, std::int32_t node, float time);

}  // namespace tovik
