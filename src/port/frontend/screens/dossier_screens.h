#pragma once
// The agent's dossier screens: the pages the command center opens on the
// agent's results, ranks, ratings and awards. They share one state record
// (gui::DossierScreenState, in the root widget's statistics slot), the
// binding of their common widgets, the common messages, Triangle back to the
// command center, the item list and the preview of the item under its
// cursor. GuiRatings (widget type 45) shows the 24 ratings as a grid of six
// rows of four pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime.h"

namespace tovik::frontend_screens {

inline constexpr std::uint8_t kMissionStatisticsType = 40;
inline constexpr std::uint8_t kMissionStatListType = 41;
inline constexpr std::uint8_t kDossiersType = 43;
inline constexpr std::uint8_t kRanksType = 44;
inline constexpr std::uint8_t kRatingsType = 45;
inline constexpr std::uint8_t kTovikBrenthType = 46;
inline constexpr std::uint8_t kAchievementType = 47;
inline constexpr std::uint8_t kPersonnelMenuType = 48;
inline constexpr std::int32_t kLevelMenuKind = 6;

inline constexpr std::uint32_t kRatingFocusSite = 0x0034d680;
inline constexpr std::uint32_t kRatingCrossSite = 0x0034d460;
inline constexpr std::uint32_t kRatingReturnSite = 0x0034d714;
inline constexpr std::uint32_t kAchievementCursorSite = 0x003536e0;
inline constexpr std::uint32_t kStatisticsRowsSite = 0x003500c4;
inline constexpr std::uint32_t kSubMenuRowSite = 0x00354ec0;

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
// Opens the personnel sub-menu `menu_name` for a row of this screen.
void open_personnel_menu(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& menu_name,
                         std::int32_t kind, std::int32_t row, std::int32_t bitmap_kind,
                         std::int32_t bitmap_number);
// The rows of a requirement list: known ones by name, the others as
// "Classified"; flags 2 classified, 1 known, 0 met.
void add_requirement_rows(gui::GuiRuntime& runtime, gui::Widget& list,
                          const std::vector<gui::RequirementRecord>& requirements);
// A level's name lower-cased and cut to 16 characters, as the profile keys
// its levels.
std::string level_key(const std::string& name);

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

// GuiMissionStatistics and its table, GuiMissionStatList.
void mission_statistics_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void mission_statistics_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
bool mission_statistics_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                                std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool mission_statistics_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                              const gui::GuiInputEvent& event);
void fill_mission_statistics(gui::GuiRuntime& runtime, gui::Widget& screen);
void show_mission_stat_rows(gui::GuiRuntime& runtime, gui::Widget& list);
void choose_statistics_level(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
std::optional<gui::Colour> mission_stat_cell_colour(const gui::Widget& list, std::uint32_t column,
                                                    std::uint32_t row);
// A time in seconds as minutes and seconds ("2:05"); "---" for -1.
std::string statistics_time(std::int32_t seconds);

// GuiDossiers, GuiRanks and GuiTovikBrenth.
void dossier_rows(gui::GuiRuntime& runtime, gui::Widget& screen);
void choose_dossier(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
void rank_rows(gui::GuiRuntime& runtime, gui::Widget& screen);
void choose_rank(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
void requirement_rows(gui::GuiRuntime& runtime, gui::Widget& screen);
void choose_requirement(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
void requirements_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void rank_cursor_moved(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
void requirement_cursor_moved(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
// met / count x 100 in single precision as "%3.0f%%" (" 75%").
std::string requirements_percentage(std::size_t met, std::size_t count);

// GuiAchievementScreen and GuiPersonnelMenu.
void achievement_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void achievement_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void choose_achievement(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
void achievement_rows(gui::GuiRuntime& runtime, gui::Widget& screen);
void personnel_menu_activate(gui::GuiRuntime& runtime, gui::Widget& menu);
void setup_personnel_menu(gui::GuiRuntime& runtime, gui::Widget& menu, const std::string& return_class,
                          const std::string& return_name, std::int32_t kind, std::int32_t row,
                          std::int32_t bitmap_kind, std::int32_t bitmap_number);
void personnel_menu_wake(gui::GuiRuntime& runtime, gui::Widget& menu);
void personnel_menu_sleep(gui::GuiRuntime& runtime, gui::Widget& menu);
bool personnel_menu_input(gui::GuiRuntime& runtime, gui::Widget& menu,
                          const gui::GuiInputEvent& event);
void personnel_menu_rows(gui::GuiRuntime& runtime, gui::Widget& menu);
void show_personnel_page(gui::GuiRuntime& runtime, gui::Widget& menu, bool page2);

void register_dossier_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
