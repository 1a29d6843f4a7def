// The object filer of the frame draw: the GOB filing gate's lines and flags
// from the scripts' enable states and the zones' presence, and the draw items
// of the filed surface spans.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "error_text.h"
#include "pass_end_reports.h"
#include "scene_filing.h"

namespace scene_filing_test {
namespace {

using tovik::DrawPlanItem;
using tovik::play::GobFilingGate;
using tovik::play::GobModelEntry;
using tovik::play::SceneObjectRecord;

// Three GOB models on records 1..3 (record 0 is a terrain piece).
struct Gobs {
    std::vector<GobModelEntry> entries{{7, "door", 1}, {8, "crate", 2}, {9, "lamp", 3}};
    std::vector<SceneObjectRecord> records = std::vector<SceneObjectRecord>(4);
    std::set<std::uint32_t> disabled;
    std::set<std::uint32_t> absent;
    GobFilingGate gate;

    Gobs() {
        gate.enabled = [this](std::uint32_t id) { return disabled.count(id) == 0; };
        gate.zone_present = [this](std::uint32_t id) { return absent.count(id) == 0; };
    }
    std::string file(std::uint32_t frame) {
        std::ostringstream out;
        gate.file(entries, records, frame, out);
        return out.str();
    }
    std::string flags() const {
        std::string text;
        for (const SceneObjectRecord& r : records) text += r.not_filed != 0 ? 'x' : '.';
        return text;
    }
};

TEST(GobFilingGate, TheFirstFramePrintsOnlyTheSummaryWithTheDisabledIds) {
    Gobs gobs;
    gobs.disabled = {8, 9};
    gobs.absent = {7};
    EXPECT_EQ(gobs.file(0),
              "GOB filing gate (0013e250: +2c, +2d, not +2e, +2f) at frame 0: 3 GOB models, 1 in "
              "absent zones, 2 disabled 8 9\n");
    EXPECT_EQ(gobs.flags(), ".xxx");
    EXPECT_EQ(gobs.gate.absent_frames, 1u);
    EXPECT_EQ(gobs.gate.disabled_frames, 2u);
}

// The pass end sums the gate's frames once it filed the level's models: a
// gate that never filed (or a level without GOB models) prints nothing.
TEST(GobFilingGate, ThePassEndSumsTheFramesNotFiled) {
    Gobs gobs;
    std::ostringstream before;
    tovik::play::report_gob_filing_gate(gobs.gate, before);
    EXPECT_EQ(before.str(), "");
    gobs.disabled = {8};
    gobs.absent = {7};
    gobs.file(0);
    gobs.absent.clear();
    gobs.file(1);
    gobs.file(2);
    std::ostringstream out;
    tovik::play::report_gob_filing_gate(gobs.gate, out);
    EXPECT_EQ(out.str(),
              "GOB filing gate (0013e250): 1 model frame(s) not filed in absent zones (+2d), 3 "
              "disabled (+2c)\n");
    Gobs none;
    none.entries.clear();
    // A level without GOB models prints its summary once, not every frame.
    EXPECT_EQ(none.file(0),
              "GOB filing gate (0013e250: +2c, +2d, not +2e, +2f) at frame 0: 0 GOB models, 0 in "
              "absent zones, 0 disabled\n");
    EXPECT_EQ(none.file(1), "");
    std::ostringstream empty;
    tovik::play::report_gob_filing_gate(none.gate, empty);
    EXPECT_EQ(empty.str(), "");
}

TEST(GobFilingGate, AChangedEnableStatePrintsItsLineOnce) {
    struct Case {
        const char* name;
        std::set<std::uint32_t> disabled, absent;  // from the second frame on
        std::string line;
        std::string flags;
    };
    const std::vector<Case> cases = {
        {"disabled",
         {8},
         {},
         "GOB 8 (crate) disabled at frame 1: not filed (0013e250 +2c 0, +2d 1)\n",
         "..x."},
        {"disabled in an absent zone",
         {8},
         {8},
         "GOB 8 (crate) disabled at frame 1: not filed (0013e250 +2c 0, +2d 0)\n",
         "..x."},
        {"only its zone gone", {}, {9}, "", "...x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gobs gobs;
        gobs.file(0);
        gobs.disabled = c.disabled;
        gobs.absent = c.absent;
        EXPECT_EQ(gobs.file(1), c.line);
        EXPECT_EQ(gobs.flags(), c.flags);
        EXPECT_EQ(gobs.file(2), "");
    }
}

TEST(GobFilingGate, AModelEnabledWhileItsZoneIsAbsentIsFiledOnceTheZoneArrives) {
    Gobs gobs;
    gobs.disabled = {7};
    gobs.absent = {7};
    gobs.file(0);
    gobs.disabled.clear();
    EXPECT_EQ(gobs.file(1),
              "GOB 7 (door) enabled at frame 1: filed once its zone is present (0013e250 +2c 1, "
              "+2d 0)\n");
    EXPECT_EQ(gobs.flags(), ".x..");
    EXPECT_EQ(gobs.file(2), "");
    gobs.absent.clear();
    EXPECT_EQ(gobs.file(3), "");
    EXPECT_EQ(gobs.flags(), "....");
    EXPECT_EQ(gobs.gate.absent_frames, 3u);
    EXPECT_EQ(gobs.gate.disabled_frames, 1u);
}

TEST(GobFilingGate, AModelPastTheRecordsIsRefusedByName) {
    Gobs gobs;
    gobs.entries[2].record = 4;
    EXPECT_EQ(tovik::test::error_of([&] { gobs.file(0); }),
              "GOB filing: model 9 names scene object record 4 of 4");
}

SceneObjectRecord record_over(std::uint64_t first, std::uint64_t count, bool filed) {
    SceneObjectRecord record;
    record.first_surface = first;
    record.surface_count = count;
    record.not_filed = filed ? 0 : 1;
    return record;
}

// "kind:first+count" for each item, in order.
std::string items_text(const std::vector<DrawPlanItem>& items) {
    std::string text;
    for (const DrawPlanItem& item : items) {
        text += " " + std::to_string(item.kind) + ":" + std::to_string(item.first) + "+" +
                std::to_string(item.count) + (item.no_depth ? "n" : "");
    }
    return text;
}

TEST(SceneFiling, TheDrawItemsCoverTheFiledSpansBetweenTheRecordsNotFiled) {
    const std::vector<DrawPlanItem> sky = {{DrawPlanItem::kScene, 10, 1, false}};
    // Every record filed: no items, the whole scene is drawn.
    EXPECT_TRUE(tovik::play::filed_span_items({record_over(0, 2, true), record_over(2, 3, true)},
                                              11, sky, 4)
                    .empty());
    // Records 2..4 and 7 not filed, out of order in the list.
    const std::vector<DrawPlanItem> items =
        tovik::play::filed_span_items({record_over(7, 1, false), record_over(0, 2, true),
                                       record_over(2, 3, false), record_over(5, 2, true)},
                                      11, sky, 4);
    EXPECT_EQ(items_text(items), " 0:10+1 0:0+2 0:5+2 0:8+3 1:0+4");
    // A record not filed at the scene's start and end leaves no empty span,
    // and without overlay surfaces there is no overlay item.
    EXPECT_EQ(items_text(tovik::play::filed_span_items(
                  {record_over(0, 2, false), record_over(9, 2, false)}, 11, {}, 0)),
              " 0:2+7");
    // Nothing filed and nothing else to draw: an empty span, not the whole
    // scene.
    EXPECT_EQ(items_text(tovik::play::filed_span_items({record_over(0, 11, false)}, 11, {}, 0)),
              " 0:0+0");
    EXPECT_EQ(tovik::test::error_of(
                  [] { tovik::play::filed_span_items({record_over(9, 3, false)}, 11, {}, 0); }),
              "Scene filing: an object's surfaces lie outside the scene");
}

}  // namespace
}  // namespace scene_filing_test
