#pragma once
// The agent's dossier screens: the pages the command center opens on the
// agent's results, ranks, ratings and awards. They share one state record
// (gui::DossierScreenState, in the root widget's statistics slot), the
// binding of their common widgets, the common messages, Triangle back to the
// command center, the item list and the preview of the item under its
// cursor. GuiRatings (widget type 45) shows the 24 ratings as a grid of six
// rows of four pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "gui_runtime.h"

namespace tovik::frontend_screens {

inline constexpr std::uint8_t kRatingsType = 45;

inline constexpr std::uint32_t kRatingFocusSite = 0x0034d680;
inline constexpr std::uint32_t kRatingCrossSite = 0x0034d460;
inline constexpr std::uint32_t kRatingReturnSite = 0x0034d714;
inline constexpr std::uint32_t kAchievementCursorSite = 0x003536e0;

// The family's row colours by row flag: 0 available, earned or current; 1
// locked or not yet earned; 2 classified.
extern const gui::Colour kDossierAvailable;
extern const gui::Colour kDossierLocked;
extern const gui::Colour kDossierClassified;

// The screen's state; raises the unhosted error when the widget has none.
gui::DossierScreenState& dossier_state(gui::Widget& screen);

// The family's common handlers.
void dossiers_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
bool dossiers_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                      std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool dossiers_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                    const gui::GuiInputEvent& event);
void dossiers_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void dossier_back(gui::GuiRuntime& runtime, gui::Widget& screen);
void rebuild_dossier_list(gui::GuiRuntime& runtime, gui::Widget& screen);
void dossier_cursor_moved(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
// An item below 10000 is a weapon shown in "earned_item"; from 10000 on a
// special unlock with its picture and name; the row's thumbnail either way.
void show_item_preview(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row,
                       std::int32_t preview_id);
// Interface sound n of the canvas: 0 select, 1 confirm, 2 page open, 4
// invalid choice.
void play_interface_sound(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t n);

// GuiRatings.
void ratings_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void ratings_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void ratings_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
bool ratings_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                     std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool ratings_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                   const gui::GuiInputEvent& event);
gui::Widget* ratings_focus_target(gui::GuiRuntime& runtime, gui::Widget& screen);
std::vector<gui::RatingsLabel> rating_labels(gui::GuiRuntime& runtime, const gui::Widget& screen);
// The grid cell a pad direction moves to from cell `index`, wrapping at the
// edges: up and down over the six rows, left and right over the four
// columns.
std::int32_t ratings_neighbour(std::int32_t index, std::uint16_t button);

void register_dossier_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
