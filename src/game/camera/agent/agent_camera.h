#pragma once
// The projection, view and figure matrices of a figure camera on the agent
// screens, built from its preset when the figure is drawn.

#include "agent_camera_preset.h"
#include "gui_figure_math.h"

namespace tovik {

struct AgentCameraMatrices {
    gui::FigureMatrix projection{};  // projection and eye placement
    gui::FigureMatrix view{};        // rotation and placement of the figure's frame
    gui::FigureMatrix figure{};      // the figure's own rotation rows
};

// `angles` are the figure's three angles; the fourth is only tested against
// 0 (any non-zero angle turns the view's row 3 as well). A non-finite value
// raises "0028d870: a non-finite agent camera".
AgentCameraMatrices agent_camera_matrices(const AgentCameraPreset& preset,
                                          const std::array<float, 4>& angles);

}  // namespace tovik
