#include "mod_panel.h"

#include <stdexcept>

namespace tovik::launcher {
namespace {

// This build has no desktop toolkit: the panel runs from a script only, and
// its picture needs the Windows window.
class ScriptOnlyPanelWindow final : public ModPanelWindow {
public:
    void show() override {}
    void pump_messages() override {}
    void run_message_loop() override {
        throw std::runtime_error(
            "the mod panel has no window in this build: give --mod-panel-script");
    }
    Image capture() override {
        throw std::runtime_error(
            "the mod panel's capture needs its window, which only the Windows build has");
    }
};

}  // namespace

std::unique_ptr<ModPanelWindow> make_mod_panel_window(ModPanel&) {
    return std::make_unique<ScriptOnlyPanelWindow>();
}

}  // namespace tovik::launcher
