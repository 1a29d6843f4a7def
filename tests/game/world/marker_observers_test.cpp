/*
 * Checks the marker list of MarkerObservers and the views drawn from it. Most tests change the
 * list and then compare three things: the result of the call, the markers left, and the notices
 * the observers got, in order. Failures are checked by their exact message through error_of. The
 * list and the notices must agree: a refused call tells nobody, and an observer that throws leaves
 * the list as it was. The last test needs no list and turns hand-made markers into views and
 * display text.
 */
#include "marker_observers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;
using namespace std::string_literals;

// One notice as an observer got it, with only the object's id kept; the defaulted comparison lets
// whole vectors of notices be matched in order.
struct Told {
    MarkerAction action;
    std::uint32_t id;
    bool operator==(const Told&) const = default;
};

// The observer holds the address of this struct, so a Watched must stay where it was built: a copy
// would have its observer writing to the first one's list.
struct Watched {
    MarkerObservers markers;
    std::vector<Told> told;
    Watched() {
        markers.add_observer([this](MarkerAction action, const ObjectiveMarker& m) {
            told.push_back({action, m.object_id});
        });
    }
};

TEST(MarkerObservers, AddingAndRemoving) {
    Watched w;
    // Object 5 keeps this name and label to the end; the two refused adds after it must not
    // overwrite them.
    EXPECT_TRUE(w.markers.add_named_marker(5, "Radio"s, "tag_radio"s));
    EXPECT_FALSE(w.markers.add_named_marker(5, "Other"s, std::nullopt));  // one marker per object
    EXPECT_FALSE(w.markers.add_text_marker(5, 1, std::nullopt));
    // An empty name gives false before the label is looked at.
    EXPECT_FALSE(w.markers.add_named_marker(6, ""s, "bad\0label"s));
    EXPECT_FALSE(w.markers.add_named_marker(6, std::nullopt, std::nullopt));
    EXPECT_EQ(error_of([&] { w.markers.add_named_marker(6, "ab\0d"s, std::nullopt); }),
              "Marker strings with embedded NUL are unsupported");
    // The s suffix matters: it makes a two-character string that holds the NUL, where a plain
    // literal turned into a string would end at "x".
    EXPECT_EQ(error_of([&] { w.markers.add_named_marker(6, "abcd"s, "x\0"s); }),
              "Marker strings with embedded NUL are unsupported");
    EXPECT_TRUE(w.markers.add_text_marker(6, 3, "Find the disk"s));
    // A true first argument or a missing object id gives false and adds nothing. Object 7 is
    // therefore still free for the call with false below, and has a single added notice.
    EXPECT_FALSE(w.markers.add_text_marker_if(true, 7, 1, std::nullopt));
    EXPECT_FALSE(w.markers.add_text_marker_if(false, std::nullopt, 1, std::nullopt));
    EXPECT_TRUE(
        w.markers.add_text_marker_if(false, 5, 1, std::nullopt));  // true whatever the add gave
    EXPECT_TRUE(w.markers.add_text_marker_if(false, 7, 0, std::nullopt));

    // The second field is the kind: 2 from a named add, 1 from a text add. Strings that were not
    // given are stored as empty ones.
    EXPECT_EQ(w.markers.markers(), (std::vector<ObjectiveMarker>{{5, 2, "Radio", "tag_radio", 0},
                                                                 {6, 1, "", "Find the disk", 3},
                                                                 {7, 1, "", "", 0}}));
    EXPECT_FALSE(w.markers.remove_marker(9));
    EXPECT_TRUE(w.markers.remove_marker(6));
    EXPECT_EQ(w.told, (std::vector<Told>{{MarkerAction::added, 5},
                                         {MarkerAction::added, 6},
                                         {MarkerAction::added, 7},
                                         {MarkerAction::removed, 6}}));
    EXPECT_EQ(error_of([&] { w.markers.add_observer({}); }), "Empty marker observer");
}

TEST(MarkerObservers, UpdateDropsMarkersOfGoneObjects) {
    Watched w;
    for (std::uint32_t id : {1u, 2u, 3u, 4u}) w.markers.add_text_marker(id, 1, std::nullopt);
    w.told.clear();
    // The refused update does no work: the four markers are still there for the next call, and
    // updated() then reads 1, not 2.
    EXPECT_EQ(error_of([&] { w.markers.update({}); }),
              "unhosted(0x273b40): the marker update without Object_LookupById 0040c540");
    // The callback answers whether an object still exists, so true keeps the marker: 2 and 4 stay,
    // 1 and 3 go.
    w.markers.update([](std::uint32_t id) { return id % 2 == 0; });
    EXPECT_EQ(w.markers.live_ids(), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(w.markers.updated(), 1u);
    EXPECT_EQ(w.told, (std::vector<Told>{{MarkerAction::removed, 1}, {MarkerAction::removed, 3}}));
    w.told.clear();
    w.markers.update([](std::uint32_t) { return false; });
    EXPECT_TRUE(w.markers.markers().empty());
    EXPECT_TRUE(w.markers.live_ids().empty());
    EXPECT_EQ(w.told, (std::vector<Told>{{MarkerAction::removed, 2}, {MarkerAction::removed, 4}}));
}

TEST(MarkerObservers, ObserversCannotMutateAndAThrowIsFinal) {
    MarkerObservers reentrant;
    std::string inner;
    reentrant.add_observer([&](MarkerAction, const ObjectiveMarker& m) {
        // The inner error is caught within the observer. It does not leave the callback, so the
        // outer add succeeds and the context does not count as failed.
        inner = error_of([&] { reentrant.remove_marker(m.object_id); });
    });
    EXPECT_TRUE(reentrant.add_text_marker(1, 0, std::nullopt));
    EXPECT_EQ(inner, "Reentrant marker mutation is unsupported");
    EXPECT_FALSE(reentrant.failed());

    // An observer that throws: the list stays as it was, the context fails.
    MarkerObservers throwing;
    bool fail_next = false;
    throwing.add_observer([&](MarkerAction, const ObjectiveMarker&) {
        if (fail_next) throw std::runtime_error("the map broke");
    });
    throwing.add_text_marker(1, 0, std::nullopt);
    fail_next = true;
    EXPECT_EQ(error_of([&] { throwing.add_text_marker(2, 0, std::nullopt); }), "the map broke");
    EXPECT_EQ(throwing.markers().size(), 1u);
    EXPECT_TRUE(throwing.failed());
    EXPECT_EQ(error_of([&] { throwing.remove_marker(1); }),
              "Marker observer context previously failed");
    EXPECT_EQ(throwing.markers().size(), 1u);

    MarkerObservers removing;
    // Added before the observer is there, so that the removal is the first change to meet the
    // throw.
    removing.add_text_marker(1, 0, std::nullopt);
    removing.add_observer(
        [](MarkerAction, const ObjectiveMarker&) { throw std::runtime_error("no"); });
    EXPECT_EQ(error_of([&] { removing.remove_marker(1); }), "no");
    EXPECT_EQ(removing.markers().size(), 1u);
}

TEST(MarkerViews, DisplayText) {
    const ObjectiveMarker named{5, 2, "Radio", "tag_radio", 0};
    const ObjectiveMarker text{6, 1, "", "tag_disk", 3};
    EXPECT_EQ(make_marker_view(named),
              (MarkerView{2, false, false, std::nullopt, "Radio", "tag_radio"}));
    EXPECT_EQ(make_marker_text_view(text, "Disk"s),
              (MarkerView{1, true, true, "Disk"s, "", "tag_disk"}));
    EXPECT_EQ(error_of([&] { make_marker_text_view(named, std::nullopt); }),
              "A kind-1 marker text record for a kind-2 marker");

    const auto lookup = [](const std::string& label) -> std::optional<std::string> {
        if (label == "tag_radio") return "(radio room)"s;
        return std::nullopt;
    };
    struct Case {
        MarkerView view;
        bool enabled;
        std::optional<std::string> want;
    };
    // A found label follows the name after a space. An empty or unknown label leaves the name
    // alone, while a disabled display, a text view whose third field is false, one without text,
    // or a kind other than 1 and 2 shows nothing.
    const Case cases[] = {
        {make_marker_view(named), true, "Radio (radio room)"s},
        {make_marker_view(named), false, std::nullopt},
        {MarkerView{2, false, false, std::nullopt, "Radio", ""}, true, "Radio"s},
        {MarkerView{2, false, false, std::nullopt, "Radio", "tag_unknown"}, true, "Radio"s},
        {make_marker_text_view(text, "Disk"s), true, "Disk"s},
        {MarkerView{1, true, false, "Disk"s, "", ""}, true, std::nullopt},
        {make_marker_text_view(text, std::nullopt), true, std::nullopt},
        {MarkerView{3, true, true, "Disk"s, "Name", ""}, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marker_display_text(c.view, c.enabled, lookup), c.want) << c.view.name;
}

}  // namespace
}  // namespace tovik
