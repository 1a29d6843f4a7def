// The awards screen of the debrief: the awards the agent earned in the level
// (a new rank with its new parts, special awards, then the newly earned rows
// of the bonus and rating tables), laid out on a grid of up to three rows of
// five, shown one after another with Cross, with voices naming the players
// who earned them; then the automatic save.

#include <string>
#include <vector>

#include "gui_arith.h"
#include "gui_debrief.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Both values travel as the first argument of a kDecoratorClip message: this one to the award
// being left, the next to the one appearing.
constexpr std::uint32_t kGuiEndGameAwardsClipOnDeactivate = 0x004c2470u;
constexpr std::uint32_t kGuiEndGameAwardsClipOnActivate = 0x004c2498u;
constexpr std::uint16_t kDecoratorClip = 6;
constexpr std::int32_t kNetworkClients = 4;
constexpr std::int32_t kRankVoice = 6;
constexpr std::uint8_t kBitmapType = 23;
constexpr std::uint8_t kTextType = 1;

// A bonus table row is three words: the string id, the state and a third.
std::vector<AwardRow> bonus_rows(const std::vector<std::int32_t>& words) {
    std::vector<AwardRow> rows;
    // Testing r + 2 skips an incomplete last row, so 7 words give 2 rows, and it avoids the
    // unsigned wrap that size() - 2 would have on an empty vector.
    for (std::size_t r = 0; r + 2 < words.size(); r += 3) rows.push_back({words[r], words[r + 1]});
    return rows;
}

std::vector<AwardRow> rating_rows(const std::vector<RatingRow>& ratings) {
    std::vector<AwardRow> rows;
    for (const RatingRow& rating : ratings) rows.push_back({rating.id, rating.state});
    return rows;
}

bool any_earned(const std::vector<AwardRow>& rows) {
    for (const AwardRow& row : rows)
        if (row.state == 1) return true;
    return false;
}

// A new-rank word of 0 means nothing to announce, and neither does one equal to the current rank.
bool rank_changed(GuiHost& host, std::uint32_t agent) {
    const std::int32_t changed = host.profile_word(agent, kNewRankWord);
    return changed != 0 && changed != host.profile_word(agent, kRankWord);
}

// For example (6, 3, true) gives "0_6_3s.tdx" and (7, 7, false) gives "0_7_7.tdx".
std::string image_name(std::int32_t group, std::int32_t index, bool small) {
    return "0_" + std::to_string(group) + "_" + std::to_string(index) + (small ? "s" : "") + ".tdx";
}

// n + 1 in a 32-bit word.
std::int32_t next_number(std::int32_t n) {
    // Adding as unsigned avoids signed overflow, which is undefined: the largest value wraps to
    // the smallest.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
}

}  // namespace

// Binds each award entry to the child of "award_grp" at the same position. This needs the archive
// and exactly 15 children; otherwise the entries are left as they were, and layout_awards gives up
// at the first one without a bitmap.
void GuiRuntime::end_game_awards_activate(Widget& screen) {
    activate_widget(screen);
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    if (!data) return;
    if (host().ziri_archive_present()) {
        Widget* group = find_widget(&screen, "award_grp");
        if (group && group->children.size() == static_cast<std::size_t>(kAwardSlots)) {
            for (std::size_t k = 0; k < data->awards.size(); ++k) {
                // A child of another type gives a null bitmap; the entry can still carry its
                // caption.
                Widget* child = group->children[k];
                data->awards[k].bitmap = child->type == kBitmapType ? child : nullptr;
            }
        }
    }
    data->border = find_widget(&screen, "border");
}

// Collecting comes first because the count decides whether the screen is shown at all; with none
// it goes straight to the save. Layout must precede show_next_award, since it hides every bitmap.
void GuiRuntime::end_game_awards_wake(Widget& screen) {
    collect_awards(screen);
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    if (!data || data->count == 0) {
        finish_awards(screen);
        return;
    }
    wake_widget(screen);
    queue_award_voices(screen);
    layout_awards(screen);
    show_next_award(screen);
}

bool GuiRuntime::end_game_awards_input(Widget& screen, const GuiInputEvent& event) {
    if (!pad_pressed(event, kPadCross)) return false;
    // show_next_award returns false once the last award is up, so that press of Cross moves on to
    // the save.
    if (!show_next_award(screen)) finish_awards(screen);
    return true;
}

void GuiRuntime::finish_awards(Widget& screen) {
    Widget* saver = widget_factory_by_name(*this, "GuiAutoSaver");
    if (!saver) return;
    add_root(*saver);
    switch_screen(&screen, saver);
}

// Refills the list from the start. It holds 15 entries, so the order of the sources sets their
// priority: rank and special awards take at most 2 + 6 = 8, which leaves at least 7 for the
// tables.
void GuiRuntime::collect_awards(Widget& screen) {
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    if (!data) return;
    data->count = 0;
    if (!host().ziri_archive_present()) return;
    const std::uint32_t agent = host().current_agent();

    if (rank_changed(host(), agent)) {
        const RankRow row = host().agent_rank_row(agent);
        if (!row.name_key) throw_gui_runtime_unhosted(0x0045fb44u, "a rank row without a name");
        // The image number is the row's number plus one: number 2 shows "0_6_3s.tdx".
        add_award(screen, image_name(6, next_number(row.number), true),
                  host().GetString(*row.name_key));
        add_award(screen, image_name(7, 7, false), host().GetString("NewParts"));
    }
    for (std::int32_t k = 0; k < kSpecialAwardCount; ++k) {
        // Finds the 32-bit word and the bit for award k. With k = 5 the offset is 0 and the bit is
        // 32; the image is then "0_7_6.tdx", just before the number 7 used for the new parts.
        const std::int32_t offset = 4 * (k / 32);
        const std::uint32_t bit = 1u << (k % 32);
        const auto earned =
            static_cast<std::uint32_t>(host().profile_word(agent, kSpecialEarnedWords + offset));
        const auto shown =
            static_cast<std::uint32_t>(host().profile_word(agent, kSpecialShownWords + offset));
        // Skips awards whose shown bit is already set, so they are not presented again.
        if ((earned & bit) != 0 && (shown & bit) == 0)
            add_award(screen, image_name(7, k + 1, false),
                      host().GetString("AB_SPECIAL_" + std::to_string(k)));
    }
    add_award_rows(screen, bonus_rows(host().profile_bonus_vector(agent, 2)), 2, 1);
    add_award_rows(screen, bonus_rows(host().profile_bonus_vector(agent, 1)), 4, 1);
    // Ratings and bonus table 0 share image group 3: ratings count from 1 and the bonus rows from
    // 26, so row 2 of that table uses "0_3_28s.tdx".
    add_award_rows(screen, rating_rows(host().agent_rating_rows(agent)), 3, 1);
    add_award_rows(screen, bonus_rows(host().profile_bonus_vector(agent, 0)), 3, 26);
}

void GuiRuntime::add_award_rows(Widget& screen, const std::vector<AwardRow>& rows,
                                std::int32_t group, std::int32_t first_index) {
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    if (!data) return;
    for (std::size_t i = 0; i < rows.size() && data->count < kAwardSlots; ++i) {
        if (rows[i].state != 1) continue;
        // The image number follows the row's place in the table, not the count of awards: row 4
        // with a first index of 1 gives 5 even if the rows before it were skipped.
        add_award(screen, image_name(group, static_cast<std::int32_t>(i) + first_index, true),
                  host().Loc_GetTextById(rows[i].id));
    }
}

void GuiRuntime::add_award(Widget& screen, const std::string& image,
                           const std::optional<std::string>& caption) {
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    // A full list drops further awards silently; the test also keeps the index below in range.
    if (!data || data->count >= kAwardSlots || data->count < 0) return;
    AwardEntry& entry = data->awards[static_cast<std::size_t>(data->count)];
    entry.voice_marker = 0;
    entry.voice.clear();
    // An entry without a bitmap is still counted and keeps its caption.
    if (entry.bitmap) set_bitmap(*entry.bitmap, image, host().ziri_archive_present() ? 1 : 0);
    entry.text = caption;
    ++data->count;
}

void GuiRuntime::layout_awards(Widget& screen) {
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    if (!data) return;
    for (const AwardEntry& entry : data->awards) {
        // Goes through all entries, not just those in use, so that leftovers are hidden too. One
        // missing bitmap ends the layout before anything is moved.
        if (!entry.bitmap) return;
        show_debrief_widget(*entry.bitmap, false);
        send_message(&screen, entry.bitmap, kMsgAnimationStart, 0, 0);
    }
    if (data->count < 1 || data->count > kAwardSlots || !data->border) return;
    const auto& grid = kAwardGridRows[static_cast<std::size_t>(data->count - 1)];
    std::int32_t rows = 0;
    for (std::int32_t n : grid)
        if (n != 0) ++rows;
    const float bx = data->border->rect[0];
    const float by = data->border->rect[1];
    std::size_t entry = 0;
    for (std::int32_t j = 0; j < rows; ++j) {
        const std::int32_t n = grid[static_cast<std::size_t>(j)];
        // Centres the rows against a full three: three rows start at the border's y, two start 60
        // below it and one 120 below. Each further row is another 120 down.
        const float y = gui_sub(gui_add(by, static_cast<float>((3 - rows) * -120 / 2)),
                                static_cast<float>(120 * j));
        for (std::int32_t k = 0; k < n; ++k) {
            // Centres n awards in a width of five cells: two awards stand at 180 and 300 from the
            // border's x, five at 0 to 480.
            const float x = gui_add(gui_add(bx, static_cast<float>((5 - n) * 120 / 2)),
                                    static_cast<float>(120 * k));
            // The entry index runs on across rows; it stays below count because each grid line's
            // numbers add up to its award count.
            move_widget(*data->awards[entry++].bitmap, x, y);
        }
    }
}

bool GuiRuntime::show_next_award(Widget& screen) {
    GuiEndGameAwardsData* data = screen.data.end_game_awards.get();
    if (!data || data->count == 0 || data->current >= data->count - 1) return false;
    // A negative current means no award has been shown yet, so there is none to deactivate.
    if (data->current >= 0)
        send_message(&screen, data->awards[static_cast<std::size_t>(data->current)].bitmap,
                     kDecoratorClip, static_cast<std::int32_t>(kGuiEndGameAwardsClipOnDeactivate),
                     0);
    ++data->current;
    AwardEntry& entry = data->awards[static_cast<std::size_t>(data->current)];
    Widget* caption = find_widget(&screen, "value_awardstring");
    // An award without a caption writes an empty string, which clears the previous award's text.
    if (caption && caption->type == kTextType) set_text(*caption, entry.text.value_or(""), false);
    if (entry.voice_marker != 0) throw_gui_runtime_unhosted(0x0045f5c4u, "an award with a voice");
    if (entry.bitmap) {
        show_debrief_widget(*entry.bitmap, true);
        send_message(&screen, entry.bitmap, kDecoratorClip,
                     static_cast<std::int32_t>(kGuiEndGameAwardsClipOnActivate), 0);
    }
    return true;
}

// Sorts players by what they earned, then queues one announcement per list. Special awards and
// bonus table 0 have no list, so they appear without a voice.
void GuiRuntime::queue_award_voices(Widget& screen) {
    // Lists: a new rank, a newly earned rating, bonus row 1, bonus row 2.
    std::array<std::vector<std::int32_t>, 4> lists;
    const std::int32_t clients = network_game ? kNetworkClients : 1;
    for (std::int32_t i = 0; i < clients; ++i) {
        const std::uint32_t agent =
            network_game ? host().network_debrief_agent(i) : host().current_agent();
        // A negative agent number marks a client with no agent. It is skipped, but the others keep
        // their own index, which picks the player's voice.
        if (static_cast<std::int32_t>(agent) < 0) continue;
        if (host().profile_byte(agent, kDebriefVoicesByte) == 0) continue;
        if (rank_changed(host(), agent)) lists[0].push_back(i);
        if (any_earned(rating_rows(host().agent_rating_rows(agent)))) lists[1].push_back(i);
        if (any_earned(bonus_rows(host().profile_bonus_vector(agent, 1)))) lists[2].push_back(i);
        if (any_earned(bonus_rows(host().profile_bonus_vector(agent, 2)))) lists[3].push_back(i);
    }
    // The list's position sets the voice group, 6 to 9. If players 0 and 2 both earned a rating,
    // the keys are "21_2_1", "21_2_3" and then "21_7_5"; empty lists queue nothing.
    for (std::size_t j = 0; j < lists.size(); ++j)
        queue_player_voices(*this, screen, lists[j], kRankVoice + static_cast<std::int32_t>(j));
}

}  // namespace tovik::gui
