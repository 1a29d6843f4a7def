/*
 * Drives NpcLosService through its queue: requests are submitted into slots, and update answers
 * them by asking a provider and then running their callbacks. Mode 1 requests are all answered in
 * one update, mode 2 requests one per update. A Recorder stands in for the world, so the tests can
 * check which queries were asked, in what order, and what was written back. The last test covers
 * the serial numbers handed out through a request's ticket.
 */
#include "npc_los_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"

namespace tovik::npc_los_service_test {

using test::error_of;

// A provider that blocks every segment whose delta x is negative and records
// the queries it saw.
struct Recorder {
    // The provider's lambda holds a pointer to this Recorder, so the Recorder must outlive each
    // provider made from it.
    std::vector<NpcLosQuery> queries;
    NpcLosProvider provider() {
        return [this](const NpcLosQuery& q) -> std::optional<NpcLosTraceHit> {
            queries.push_back(q);
            if (q.delta[0] >= 0) return std::nullopt;
            NpcLosTraceHit hit;
            // The hit lies one unit back along x: a blocked request from x = 1 is answered with
            // point x = 0.
            hit.point = {q.from[0] - 1, q.from[1], q.from[2], 1};
            hit.object = 55;
            return hit;
        };
    }
};

// The delta x of +1 means the Recorder lets this request through unless a test changes it. With no
// answers list the callback stays unset; a list that is given must outlive the request.
NpcLosRequest request(float x, std::uint8_t mode, std::vector<float>* answers = nullptr) {
    NpcLosRequest r;
    r.from = {x, 0, 0, 1};
    r.delta = {1, 0, 0, 0};
    r.mode = mode;
    if (answers)
        r.callback = [answers](const NpcLosResult& res) { answers->push_back(res.point[0]); };
    return r;
}

TEST(NpcLosService, ModeTwoAnsweredOnePerUpdateOldestFirst) {
    NpcLosService service;
    Recorder rec;
    std::vector<float> order;
    for (float x : {1.0f, 2.0f, 3.0f}) {
        NpcLosRequest r = request(x, 2);
        // x is captured by value, because the loop variable is gone by the time update runs the
        // callback.
        r.callback = [&order, x](const NpcLosResult& res) {
            EXPECT_EQ(res.hit, 0);
            order.push_back(x);
        };
        ASSERT_TRUE(service.submit(r));
    }
    for (std::size_t frame = 1; frame <= 3; ++frame) {
        service.update(rec.provider());
        EXPECT_EQ(order.size(), frame);
    }
    EXPECT_EQ(order, (std::vector<float>{1, 2, 3}));
    // A fourth update finds nothing waiting, so the provider is not asked again.
    service.update(rec.provider());
    EXPECT_EQ(rec.queries.size(), 3u);
}

TEST(NpcLosService, ModeOneAllAtOnceIncludingThoseItsCallbacksSubmit) {
    NpcLosService service;
    Recorder rec;
    std::vector<float> answers;
    NpcLosRequest first = request(1, 1, &answers);
    first.delta[0] = -1;  // blocked
    NpcLosResult target;
    first.result_target = &target;
    first.callback = [&](const NpcLosResult& res) {
        answers.push_back(res.point[0]);
        // The slot stays taken while its callback runs.
        EXPECT_EQ(service.slots()[0].in_use, 1);
        // Submitting from inside a callback is allowed. Slots 0 and 1 are both taken at this
        // point, so the new request lands in slot 2 and is still answered within the same update.
        EXPECT_TRUE(service.submit(request(9, 1, &answers)));
    };
    ASSERT_TRUE(service.submit(first));
    ASSERT_TRUE(service.submit(request(2, 2, &answers)));
    service.update(rec.provider());
    // The blocked answer, the one submitted from its callback (which took
    // slot 2), then the single mode-2 request.
    EXPECT_EQ(answers, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(rec.queries.size(), 3u);
    // The three answers are all 0 and cannot show the order by themselves; the start x of 9 proves
    // that the nested request was asked second, ahead of the older mode 2 one.
    EXPECT_EQ(rec.queries[1].from[0], 9.0f);
    EXPECT_EQ(target.hit, 1);
    EXPECT_EQ(target.point_valid, 1);
    EXPECT_EQ(target.object, 55u);
    EXPECT_EQ(service.slots()[2].answer.point_valid, 0);  // answered into its own area
    for (const auto& slot : service.slots()) EXPECT_EQ(slot.in_use, 0);
    EXPECT_EQ(service.queued(), 0u);
}

TEST(NpcLosService, SlotsModesAndQueries) {
    NpcLosService service;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(service.submit(request(float(i), 1)));
    // Both modes share the same 30 slots, so a mode 2 request is turned away when mode 1 requests
    // fill them. A full table is reported by false, not by an error.
    EXPECT_FALSE(service.submit(request(30, 2)));
    // Mode 0 throws even though the slots are full, so the mode is looked at before the lack of
    // room.
    EXPECT_EQ(error_of([&] { service.submit(request(0, 0)); }),
              "NPC LOS: a request with +5c = 0 is answered at once (answer_los_request), not "
              "queued");
    EXPECT_EQ(error_of([&] { service.update({}); }),
              "NPC LOS: the LOS manager's query (003c26d0 through the provider *004ea0b8) is not "
              "hosted");

    NpcLosService fresh;
    std::int32_t ticket = 0;
    NpcLosRequest odd = request(0, 3);
    odd.ticket = &ticket;
    EXPECT_FALSE(fresh.submit(odd));
    EXPECT_EQ(fresh.slots()[0].in_use, 0);
    EXPECT_EQ(ticket, 1);  // the serial is taken before the mode is refused
    NpcLosRequest r = request(0, 1);
    // The zero entry is dropped and 44 moves to the front, giving a count of 1. Of the flags only
    // the low byte reaches the query: 0x1234 becomes 0x34.
    r.exclusions = {0, 44};
    r.flags = 0x1234;
    ASSERT_TRUE(fresh.submit(r));
    Recorder rec;
    fresh.update(rec.provider());
    ASSERT_EQ(rec.queries.size(), 1u);
    EXPECT_EQ(rec.queries[0].material_mask, 0x34);
    EXPECT_EQ(rec.queries[0].exclusion_count, 1);
    EXPECT_EQ(rec.queries[0].exclusions[0], 44u);
}

TEST(NpcLosService, SerialsSkipZeroAfterWrapping) {
    NpcLosService service;
    std::int32_t ticket = 0;
    NpcLosRequest r = request(0, 1);
    r.ticket = &ticket;
    Recorder rec;
    std::vector<std::int32_t> serials;
    r.callback = [&](const NpcLosResult& res) { serials.push_back(res.serial); };
    // The counter is raised before use: 2147483646 gives 2147483647, and the next serial wraps to
    // the lowest 32-bit value. From -2 it gives -1, then passes over 0 to 1, since 0 is what a
    // request without a ticket reports.
    service.set_serial_counter(2147483646);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(service.submit(r));
        // Updating after each submit frees the slot and records the serials in submit order.
        service.update(rec.provider());
    }
    service.set_serial_counter(-2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(service.submit(r));
        service.update(rec.provider());
    }
    EXPECT_EQ(serials, (std::vector<std::int32_t>{2147483647, -2147483647 - 1, -2147483647,
                                                  -2147483646, -1, 1}));
    EXPECT_EQ(ticket, 1);
    // Without a ticket the serial is 0 and the counter stands still.
    NpcLosRequest plain = request(0, 1);
    plain.callback = r.callback;
    ASSERT_TRUE(service.submit(plain));
    service.update(rec.provider());
    EXPECT_EQ(serials.back(), 0);
    EXPECT_EQ(service.serial_counter(), 1);
}

}  // namespace tovik::npc_los_service_test
