/*
 * Builds the node tree of the agent info screen: one AGNTINFO root with twelve named widgets
 * directly under it, from which a caller can drop one by name to see how the screen reports its
 * absence.
 */
#pragma once
// The agent info screen's file ("AGNTINFO") as the screen tests serve it,
// optionally without one named widget.

#include <string>
#include <utility>
#include <vector>

#include "gui_screen_writer.h"

namespace tovik::test {

inline NodeSpec agent_info_file(const std::string& without = "") {
    NodeSpec root = node("GuiWidget", "AGNTINFO");
    const std::vector<std::pair<const char*, const char*>> widgets = {
        {"GuiTextWidget", "value_agent"},      {"GuiTextWidget", "value_rank"},
        {"GuiTextWidget", "value_cell"},       {"GuiTextWidget", "menutitle"},
        {"GuiTextArrayWidget", "ratings_list"}, {"GuiTextArrayWidget", "statistics"},
        {"GuiButtonWidget", "01"},             {"GuiButtonWidget", "02"},
        {"GuiBitmapWidget", "thumbnail"},      {"GuiAgentDisplay", "playercharacter"},
        {"GuiButtonWidget", "start_button"},   {"GuiWidget", "buttonx"}};
    for (const auto& [class_name, name] : widgets) {
        // Compared by content, not by pointer, as one side is a std::string; a name that matches
        // no widget leaves the tree whole.
        if (without == name) continue;
        NodeSpec spec = node(class_name, name);
        spec.rect = {0.0f, 0.0f, 300.0f, 200.0f};
        root.children.push_back(spec);
    }
    return root;
}

}  // namespace tovik::test
