// The slide show: groups of slides stepped through with left and right, and
// the ZIRI files of one level loaded into it, each unlocked entry marked as
// looked at the first time it is shown, with its voice.

#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Keeps groups of slides in the widget's slide_show record and draws the current one into the
// child widgets found at activation. Slides come from the add methods or, for one level, from
// slide_show_load_ziri. Both wake and step end in slide_show_show_current, which hands a valid
// position to slide_show_show, the method that draws, starts the voice and marks the entry as
// viewed. The position is the current group plus a current slide remembered in each group.
// Activation must come before drawing, or there are no widgets to draw into.
constexpr std::int32_t kGuiSlideShowVoiceKind = 4;
constexpr std::size_t kVoiceNameLimit = 16;
constexpr std::int32_t kGuiSlideShowZiriCategories = 5;

// Every method reaches the record through here, so a widget without one raises an error before
// anything is changed in it.
GuiSlideShowData& show_of(Widget& show) {
    if (!show.data.slide_show) throw_gui_runtime_unhosted(0, "a slide show without its record");
    return *show.data.slide_show;
}

Widget* gui_slide_show_of_type(Widget* widget, std::uint8_t type) {
    return widget && widget->type == type ? widget : nullptr;
}

// Also the range check for a group index: -1, the value after a clear, and indexes past the end
// simply give false.
bool has_slides(const GuiSlideShowData& data, std::int32_t group) {
    return group >= 0 && group < static_cast<std::int32_t>(data.groups.size()) &&
           !data.groups[static_cast<std::size_t>(group)].slides.empty();
}

}  // namespace

// A current group of -1 means nothing has been shown yet. The child widget pointers and the last
// voice stay in the record.
void GuiRuntime::slide_show_clear(Widget& show) {
    GuiSlideShowData& data = show_of(show);
    data.groups.clear();
    data.current_group = -1;
}

// Returns the index to pass to slide_show_add_slide, 0 for the first group. The group stays valid
// while empty; stepping passes over it.
std::int32_t GuiRuntime::slide_show_add_group(Widget& show,
                                              const std::optional<std::string>& title) {
    GuiSlideShowData& data = show_of(show);
    data.groups.push_back(GuiSlideGroup{title.value_or(""), {}, 0});
    return static_cast<std::int32_t>(data.groups.size()) - 1;
}

// Returns the slide's index within its group, or -1 with nothing added when the group does not
// exist.
std::int32_t GuiRuntime::slide_show_add_slide(Widget& show, std::int32_t group,
                                              const std::string& image, std::int32_t source,
                                              const std::optional<std::string>& caption) {
    GuiSlideShowData& data = show_of(show);
    if (group < 0 || group >= static_cast<std::int32_t>(data.groups.size())) return -1;
    GuiSlideGroup& target = data.groups[static_cast<std::size_t>(group)];
    GuiSlide slide;
    slide.image = image;
    slide.source = source;
    slide.caption = caption.value_or("");
    target.slides.push_back(std::move(slide));
    return static_cast<std::int32_t>(target.slides.size()) - 1;
}

void GuiRuntime::slide_show_set_owner(Widget& show, const std::string& class_name,
                                      const std::string& widget_name, std::uint32_t value) {
    GuiSlideShowData& data = show_of(show);
    data.owner_class = class_name;
    data.owner_name = widget_name;
    data.owner_value = value;
}

// With no slide in the current group it steps forward, and the step calls back here. This cannot
// go round endlessly: the step gives up when no group has slides and otherwise always lands on one
// that has.
void GuiRuntime::slide_show_show_current(Widget& show) {
    GuiSlideShowData& data = show_of(show);
    if (has_slides(data, data.current_group))
        slide_show_show(show, data.current_group,
                        data.groups[static_cast<std::size_t>(data.current_group)].current);
    else
        slide_show_step(show, true);
}

// Moves one slide on or back, crossing into the next or previous group with slides and wrapping at
// the ends. Returns whether the position changed. With a single slide in the whole show it returns
// false, although the slide is drawn again.
bool GuiRuntime::slide_show_step(Widget& show, bool forward) {
    GuiSlideShowData& data = show_of(show);
    const auto count = static_cast<std::int32_t>(data.groups.size());
    bool any = false;
    for (std::int32_t g = 0; g < count; ++g) any = any || has_slides(data, g);
    // Guards everything below: with no groups the modulo would divide by zero, and with only empty
    // groups the searches would never end.
    if (!any) return false;
    const std::int32_t old_group = data.current_group;
    // An invalid group reads as 0 for the arithmetic, while old_group keeps the original value, so
    // the first step from -1 counts as a change.
    std::int32_t group = old_group < 0 || old_group >= count ? 0 : old_group;
    const std::int32_t old_slide = data.groups[static_cast<std::size_t>(group)].current;
    const auto size_of = [&](std::int32_t g) {
        return static_cast<std::int32_t>(data.groups[static_cast<std::size_t>(g)].slides.size());
    };
    std::int32_t slide = old_slide < 0 || old_slide >= size_of(group) ? 0 : old_slide;
    if (forward && (old_group < 0 || old_group >= count)) {
        // Nothing shown yet: the first slide of the first group that has one.
        group = 0;
        while (!has_slides(data, group)) ++group;
        slide = 0;
    } else if (forward) {
        if (slide + 1 < size_of(group)) {
            ++slide;
        } else {
            // With group sizes 2, 0 and 1, going on from the last slide of group 0 skips group 1
            // and lands on slide 0 of group 2; the next step wraps to group 0. If only one group
            // has slides, the search comes back to it.
            do group = (group + 1) % count;
            while (!has_slides(data, group));
            slide = 0;
        }
    } else {
        if (slide > 0) {
            --slide;
        } else {
            // Adding count before subtracting keeps the value from going negative: from group 0 of
            // 3 it gives 2. The slide becomes the last one of that group, so going back retraces
            // the forward order.
            do group = (group + count - 1) % count;
            while (!has_slides(data, group));
            slide = size_of(group) - 1;
        }
    }
    data.groups[static_cast<std::size_t>(group)].current = slide;
    data.current_group = group;
    slide_show_show_current(show);
    return group != old_group || slide != old_slide;
}

// A child that is missing or of another type is stored as null, and the drawing code tests each
// pointer before use.
void GuiRuntime::slide_show_activate(Widget& show) {
    activate_widget(show);
    GuiSlideShowData& data = show_of(show);
    data.bitmap_frame = gui_slide_show_of_type(find_widget(&show, "bitmap_frame"), 23);
    if (data.bitmap_frame) data.bitmap_frame->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    data.menutitle = gui_slide_show_of_type(find_widget(&show, "menutitle"), 1);
    if (Widget* title = data.menutitle) {
        title->text_option_a = 1;
        if (title->layout) title->layout->option_a = 1;
    }
    data.value_slot = gui_slide_show_of_type(find_widget(&show, "value_slot"), 1);
    data.label_new = gui_slide_show_of_type(find_widget(&show, "label_new"), 1);
}

// Replaces the contents with the entries of one level, one group per category, and sets the
// position without drawing it. The old contents go first, so a level outside 1 to 18 or an absent
// archive leaves an empty show.
void GuiRuntime::slide_show_load_ziri(Widget& show, std::uint32_t level, std::int32_t group,
                                      std::int32_t slide, bool unlocked_only) {
    slide_show_clear(show);
    if (level < 1 || level > 18) return;
    const std::int32_t archive = host().ziri_archive_present() ? 1 : 0;
    if (archive == 0) return;
    GuiSlideShowData& data = show_of(show);
    const std::uint32_t agent = host().current_agent();
    const auto l = static_cast<std::int32_t>(level);
    for (std::int32_t k = 0; k < kGuiSlideShowZiriCategories; ++k) {
        const std::optional<std::string> title =
            host().GetString("ZiriCategory" + std::to_string(k));
        GuiSlideGroup& target = data.groups.emplace_back(
            GuiSlideGroup{title ? title->substr(0, title->find('\0')) : "", {}, 0});
        // Members are numbered from 1 and the first missing number ends the category, so entries
        // after a gap are not found.
        for (std::int32_t n = 1;; ++n) {
            const std::string name =
                std::to_string(l) + "_" + std::to_string(k + 1) + "_" + std::to_string(n);
            const std::string file = name + ".tdx";
            if (host().ziri_member_lookup(archive, file) == -1) break;
            GuiSlide entry;
            entry.source = archive;
            if (host().agent_ziri_unlock(agent, l, k, n - 1) != 0) {
                entry.image = file;
                entry.caption = name;
                entry.unlocked = 1;
                entry.level = l;
                // Stored with the slide because its position in the group differs from the entry
                // number once locked entries have been left out.
                entry.category = k;
                entry.entry = n - 1;
            } else if (!unlocked_only) {
                // A locked entry gets the shared picture and no caption, so showing it plays no
                // voice.
                entry.image = "0_0_0.tdx";
            } else {
                continue;
            }
            target.slides.push_back(std::move(entry));
        }
    }
    if (group < 0 || group >= static_cast<std::int32_t>(data.groups.size()))
        throw_gui_runtime_unhosted(
            0x00326FD4u, "a ZIRI category index out of range (" + std::to_string(group) + ")");
    data.current_group = group;
    // The slide is not checked here; slide_show_show falls back to slide 0 when it is out of
    // range.
    data.groups[static_cast<std::size_t>(group)].current = slide;
}

// A group or slide out of range falls back to 0. With no groups at all, a negative slide just
// empties the widgets, while any other raises an error.
void GuiRuntime::slide_show_show(Widget& show, std::int32_t group, std::int32_t slide) {
    GuiSlideShowData& data = show_of(show);
    const auto groups = static_cast<std::int32_t>(data.groups.size());
    if (group < 0 || group >= groups) group = 0;
    if (groups == 0 && slide >= 0)
        throw_gui_runtime_unhosted(0x00327578u,
                                   "a ZIRI slide shown without categories (reads a null vector)");
    const std::int32_t n =
        groups == 0
            ? 0
            : static_cast<std::int32_t>(data.groups[static_cast<std::size_t>(group)].slides.size());
    if (slide < 0 || slide >= n) slide = 0;
    data.current_group = group;
    // Hidden on each display, including an empty one, and lit again below only for an entry not
    // viewed before.
    if (data.label_new) data.label_new->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    if (n == 0) {
        if (data.bitmap_frame) set_bitmap(*data.bitmap_frame, "", 0);
        for (Widget* text : {data.menutitle, data.value_slot}) {
            if (!text) continue;
            text->text.clear();
            commit_text(*text);
        }
        return;
    }
    GuiSlideGroup& shown = data.groups[static_cast<std::size_t>(group)];
    const GuiSlide& d = shown.slides[static_cast<std::size_t>(slide)];
    shown.current = slide;
    if (data.bitmap_frame) set_bitmap(*data.bitmap_frame, d.image, d.source);
    if (!d.caption.empty()) {
        // The host is told of the old voice before its kind and name are overwritten, since this
        // call still needs them. A slide without a caption skips this block and leaves the stored
        // voice unchanged.
        host().radio_log_sound(0, data.voice_kind, data.voice_name, 0);
        if (d.caption.size() >= kVoiceNameLimit)
            throw_gui_runtime_unhosted(
                0x001CA0C4u, "a ZIRI voice name of 16 or more characters ('" + d.caption + "')");
        data.voice_kind = kGuiSlideShowVoiceKind;
        data.voice_name = d.caption;
        host().radio_log_sound(2, kGuiSlideShowVoiceKind, data.voice_name, 0);
    }
    if (data.menutitle) {
        data.menutitle->text = shown.title;
        commit_text(*data.menutitle);
    }
    // Counts from 1 within the group: slide index 1 of 5 shows "2/5".
    if (data.value_slot)
        set_text(*data.value_slot, std::to_string(slide + 1) + "/" + std::to_string(n), false);
    if (d.unlocked == 1) {
        const std::uint32_t agent = host().current_agent();
        // The viewed state has to be read before the host call below, which is made only for an
        // entry not yet viewed. The new label therefore appears at the first display alone.
        if (host().agent_ziri_viewed(agent, d.level, d.category, d.entry) == 0) {
            if (data.label_new) data.label_new->flags |= kWidgetShown;
            host().mission_start(agent, d.level, d.category, d.entry, 1);
        }
    }
}

void GuiRuntime::slide_show_wake(Widget& show) {
    wake_widget(show);
    host().options_wake();
    host().play_music(2);
    slide_show_show_current(show);
    const GuiSlideShowData& data = show_of(show);
    std::size_t total = 0;
    // Counts over all groups, since stepping crosses them: two groups of one slide each still need
    // the navigation hints, which a show with fewer than two slides hides.
    for (const GuiSlideGroup& group : data.groups) total += group.slides.size();
    for (Widget* widget :
         {data.value_slot, find_widget(&show, "navigate"), find_widget(&show, "buttondpad")}) {
        if (!widget) continue;
        if (total >= 2)
            widget->flags |= kWidgetShown;
        else
            widget->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    }
}

}  // namespace tovik::gui
