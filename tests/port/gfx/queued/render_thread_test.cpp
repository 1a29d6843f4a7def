/*
 * Exercises RenderThread and the queued device over a GuardedDevice: order of execution, deferred
 * release, errors, device loss, slots and the storage pools. Work recorded through the Display
 * waits in a pending list until end_frame() or flush() hands it to the render thread as a batch.
 * flush() also waits for that thread to be idle, which is why most results are read after it. The
 * watch's gate stops a batch inside execute, so that a test can act at a known moment. Clears
 * carry a red value as their mark, and cleared_reds() lists the ones that reached the recording
 * device.
 */
#include "render_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>

#include "command_recording.h"
#include "device_lost.h"
#include "error_text.h"
#include "eventually.h"
#include "guarded_device.h"
#include "queued_device.h"
#include "render_thread_core.h"
#include "worker_pool.h"

namespace tovik::gfx {
namespace {

using testing_support::DeviceWatch;
using testing_support::GuardedDevice;
using testing_support::GuardedSwapChain;
using tovik::test::error_of;

// The members watch, real and real_chain are declared in the order in which they need one another.
class RenderThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loss mark and the armed injection are process-wide, so a leftover from an earlier
        // test would make batches be skipped or calls be forwarded here.
        disarm_device_loss_injection();
        clear_device_loss();
    }
    void TearDown() override {
        // Lets an execute still held at the gate finish. SlotFixture's thread is a member and is
        // destroyed after this.
        watch->open_gate();
        disarm_device_loss_injection();
        clear_device_loss();
    }

    Display queued(RenderThread& thread) {
        return make_queued_device(thread, Display{real, real_chain, "guarded device", 7});
    }

    // The name is filed with the watch, so alive(name) tells when this texture has gone.
    std::shared_ptr<Texture> target(Device& device, const char* name) {
        TextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        desc.bind = bind_render_target;
        return device.create_texture(desc, nullptr, {name, "target view", nullptr, nullptr});
    }

    static CommandList clear_list(Texture& texture, float red) {
        CommandList list;
        record_clear_color(list, texture, 0, {red, 0.0f, 0.0f, 1.0f});
        return list;
    }

    // Colours of the clears the recording device ran, in order.
    std::vector<float> cleared_reds() {
        // Locked because the render thread may be executing. A list that failed through
        // fail_execute is missing from the result: the guard throws before the recording device
        // gets it.
        std::lock_guard lock(real->mutex());
        std::vector<float> reds;
        for (const ExecutedList& list : real->recording().executed()) {
            for (const Command& command : list.commands) {
                if (command.kind == CommandKind::clear_color) reds.push_back(command.values[0]);
            }
        }
        return reds;
    }

    std::shared_ptr<DeviceWatch> watch = std::make_shared<DeviceWatch>();
    std::shared_ptr<GuardedDevice> real = std::make_shared<GuardedDevice>(watch);
    std::shared_ptr<GuardedSwapChain> real_chain = std::make_shared<GuardedSwapChain>(real, 64, 32);
};

TEST_F(RenderThreadTest, UnthreadedForwardsEveryCallAndDropsResourcesAtOnce) {
    RenderThread thread(false);
    EXPECT_FALSE(thread.threaded());
    // 0 means no slot: without a queue there is no place to hold.
    EXPECT_EQ(thread.reserve_slot(), 0u);
    Display display = queued(thread);
    EXPECT_EQ(display.description, "guarded device");
    EXPECT_EQ(display.private_display, 7u);
    EXPECT_EQ(display.device->name(), "guarded recording device");

    auto texture = target(*display.device, "forwarded");
    CommandList list = clear_list(*texture, 0.5f);
    display.device->execute(list);
    EXPECT_TRUE(list.commands.empty());
    EXPECT_EQ(cleared_reds(), std::vector<float>{0.5f});
    EXPECT_EQ(display.swap_chain->present(9, "Present"), present_shown);
    // The interval 9 asked for above is recorded as 4.
    EXPECT_EQ(real_chain->recording().presents().at(0).interval, 4u);

    texture.reset();
    EXPECT_FALSE(watch->alive("forwarded"));
    thread.end_frame(1);
    thread.flush();
    // Without a render thread end_frame() leaves no timing entry.
    EXPECT_EQ(thread.timing_report(), "0 frames on the render thread");
}

TEST_F(RenderThreadTest, QueuedWorkRunsInOrderOnTheRenderThread) {
    RenderThread thread(true);
    ASSERT_TRUE(thread.threaded());
    Display display = queued(thread);
    auto texture = target(*display.device, "ordered");
    BufferDesc desc;
    desc.size = 8;
    desc.usage = usage_dynamic;
    desc.bind = bind_constant;
    auto buffer = display.device->create_buffer(desc, nullptr, "constants");

    for (float red : {0.25f, 0.5f}) {
        CommandList list = clear_list(*texture, red);
        display.device->execute(list);
        EXPECT_TRUE(list.commands.empty());
        EXPECT_TRUE(list.payload.empty());
    }
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    display.device->update_buffer(*buffer, bytes, sizeof bytes, "Update constants");
    EXPECT_EQ(display.swap_chain->present(1, "Present"), present_shown);
    thread.end_frame(1);
    thread.flush();

    EXPECT_EQ(cleared_reds(), (std::vector<float>{0.25f, 0.5f}));
    // Read after flush(), because until then the render thread may still write it.
    EXPECT_NE(watch->execute_thread, std::this_thread::get_id());
    {
        std::lock_guard lock(real->mutex());
        // The cast works because neither the queue nor the guard puts an object of its own around
        // the buffer: both hand out pointers to the recording device's one.
        const auto& recorded = dynamic_cast<const RecordingBuffer&>(*buffer);
        EXPECT_EQ(recorded.contents, std::vector<std::uint8_t>(bytes, bytes + 8));
        EXPECT_EQ(real_chain->recording().presents().size(), 1u);
        const std::vector<std::string>& calls = real->recording().calls();
        const auto update = std::find(calls.begin(), calls.end(), "update_buffer Update constants");
        ASSERT_NE(update, calls.end());
        // Two executes before the update show that the upload kept its place in the stream behind
        // both clears.
        EXPECT_EQ(std::count(calls.begin(), update, "execute"), 2);
    }
    const std::vector<FrameTiming> timings = thread.timings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].frame, 1u);
}

TEST_F(RenderThreadTest, EmptyFrameStillHandsOffAndFlushWithoutWorkDoesNot) {
    RenderThread thread(true);
    // next_serial goes up by one for a hand-off: two frames without commands make it first + 2,
    // and the flush after them adds nothing.
    const std::uint64_t first = thread.core()->next_serial;
    thread.end_frame(5);
    thread.end_frame(6);
    thread.flush();
    EXPECT_EQ(thread.core()->next_serial, first + 2);
    ASSERT_EQ(thread.timings().size(), 2u);
    EXPECT_EQ(thread.timings()[1].frame, 6u);

    // Nothing pending: no hand-off, but what was let go is released.
    Display display = queued(thread);
    // Creating a texture does not count as pending work, so next_serial stays at first + 2 below.
    auto texture = target(*display.device, "kept");
    texture.reset();
    EXPECT_TRUE(watch->alive("kept"));
    thread.flush();
    EXPECT_EQ(thread.core()->next_serial, first + 2);
    EXPECT_FALSE(watch->alive("kept"));
}

TEST_F(RenderThreadTest, TextureDroppedWhileItsDrawIsQueuedLivesUntilTheBatchHasRun) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "in flight");
    watch->close_gate();
    CommandList list = clear_list(*texture, 1.0f);
    display.device->execute(list);
    thread.end_frame(1);
    // Makes sure that the render thread is inside execute before the reference goes. The guard
    // compares the list with live after the gate, so a texture freed too early would end up in
    // used_dead.
    watch->wait_for_executes(1);
    texture.reset();  // the batch is running and waits at the gate
    EXPECT_TRUE(watch->alive("in flight"));
    watch->open_gate();
    thread.end_frame(2);
    thread.flush();
    EXPECT_FALSE(watch->alive("in flight"));
    EXPECT_TRUE(watch->used_dead.empty());
}

TEST_F(RenderThreadTest, DeferredReleaseHappensOnTheRenderThreadAfterItsBatch) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "render-thread release");
    CommandList list = clear_list(*texture, 1.0f);
    display.device->execute(list);
    // Dropped after its clear was queued and before the hand-off, so the release belongs to frame
    // 1.
    texture.reset();
    thread.end_frame(1);
    // No flush: the render thread lets it go after the batch.
    EXPECT_TRUE(tovik::test::eventually([&] { return !watch->alive("render-thread release"); }));
    // Taken after the polling has ended, since alive() locks the same mutex.
    std::lock_guard lock(watch->mutex);
    EXPECT_NE(watch->last_destroy_thread, std::this_thread::get_id());
    EXPECT_TRUE(watch->used_dead.empty());
}

TEST_F(RenderThreadTest, ErrorSurfacesAtTheNextEndFrameAndLaterBatchesAreSkipped) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "failing");
    {
        std::lock_guard lock(watch->mutex);
        watch->fail_execute = "gfx test: the planted failure";
    }
    watch->close_gate();
    CommandList first = clear_list(*texture, 0.1f);
    display.device->execute(first);
    thread.end_frame(1);  // the batch waits at the gate: no error yet
    watch->open_gate();
    // The gate has only just opened, so end_frame(2) has to wait for frame 1's batch to see its
    // error. fail_execute stays set, and the next execute fails too.
    EXPECT_EQ(error_of([&] { thread.end_frame(2); }), "gfx test: the planted failure");
    thread.flush();  // reported once only

    // A batch that starts while the error is stored is skipped: flush takes
    // the error only once the render thread is idle.
    watch->close_gate();
    display.device->execute(first = clear_list(*texture, 0.2f));
    thread.end_frame(3);
    CommandList skipped = clear_list(*texture, 0.3f);
    // Still pending when the gate opens; flush() hands it off as a batch of its own behind frame
    // 3, which fails first.
    display.device->execute(skipped);
    watch->open_gate();
    EXPECT_EQ(error_of([&] { thread.flush(); }), "gfx test: the planted failure");
    {
        std::lock_guard lock(watch->mutex);
        EXPECT_EQ(watch->executes_started, 2u);  // frames 1 and 3; the flushed batch was skipped
        watch->fail_execute.clear();
    }

    CommandList third = clear_list(*texture, 0.4f);
    display.device->execute(third);
    thread.end_frame(5);
    thread.flush();
    // 0.1 and 0.2 failed before the recording device saw them and 0.3 was skipped, so 0.4 is left.
    // Frames 1, 2, 3 and 5 make the four timings; the batch handed off by flush() adds none.
    EXPECT_EQ(cleared_reds(), std::vector<float>{0.4f});
    EXPECT_EQ(thread.timings().size(), 4u);  // failed frames still count
}

TEST_F(RenderThreadTest, FlushAndStopReportTheStoredError) {
    {
        std::lock_guard lock(watch->mutex);
        watch->fail_execute = "gfx test: flush failure";
    }
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "t");
    CommandList list = clear_list(*texture, 1.0f);
    display.device->execute(list);
    // No gate is needed, as flush() waits for the batch before it returns.
    EXPECT_EQ(error_of([&] { thread.flush(); }), "gfx test: flush failure");

    display.device->execute(list = clear_list(*texture, 1.0f));
    // stop() runs the pending clear, raises its error and still ends the thread, as the next line
    // shows.
    EXPECT_EQ(error_of([&] { thread.stop(); }), "gfx test: flush failure");
    EXPECT_FALSE(thread.threaded());
    // After stop every call goes straight to the device again.
    texture.reset();
    EXPECT_FALSE(watch->alive("t"));
}

TEST_F(RenderThreadTest, LossMarkedMidBatchIsSwallowedAndSkipsTheRest) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "lost");
    {
        std::lock_guard lock(watch->mutex);
        watch->lose_on_execute = true;
    }
    CommandList first = clear_list(*texture, 0.1f);
    CommandList second = clear_list(*texture, 0.2f);
    display.device->execute(first);
    display.device->execute(second);
    // Answered when it is queued, before the batch has run and the loss has happened.
    EXPECT_EQ(display.swap_chain->present(1, "Present"), present_shown);
    thread.end_frame(1);
    thread.flush();  // no error: the loss is not one

    EXPECT_TRUE(device_loss_marked());
    EXPECT_TRUE(display.device->device_lost());
    EXPECT_EQ(std::string(device_lost_at()), "Execute command list");
    {
        std::lock_guard lock(watch->mutex);
        EXPECT_EQ(watch->executes_started, 1u);
    }
    EXPECT_TRUE(real_chain->recording().presents().empty());
    // The lost present was never run, so the frame is not occluded.
    EXPECT_EQ(display.swap_chain->present(1, "Present"), present_shown);
}

TEST_F(RenderThreadTest, OccludedPresentShowsInTheNextPresent) {
    RenderThread thread(true);
    Display display = queued(thread);
    {
        std::lock_guard lock(real->mutex());
        real_chain->recording().set_occluded(true);
    }
    // A queued present cannot know its own outcome, so the call returns that of the last one run,
    // or present_shown when none has run.
    EXPECT_EQ(display.swap_chain->present(1, "Present"), present_shown);
    thread.end_frame(1);
    thread.flush();
    EXPECT_EQ(display.swap_chain->present(1, "Present"), present_occluded);
    {
        // The present above is queued and runs in frame 2, after this change, so the call after
        // that frame gets present_shown again.
        std::lock_guard lock(real->mutex());
        real_chain->recording().set_occluded(false);
    }
    thread.end_frame(2);
    thread.flush();
    EXPECT_EQ(display.swap_chain->present(1, "Present"), present_shown);
    thread.end_frame(3);
}

TEST_F(RenderThreadTest, CallsThatNeedTheDeviceDoneFlushFirst) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "flushed");
    CommandList list = clear_list(*texture, 0.5f);
    display.device->execute(list);
    EXPECT_TRUE(display.device->wait_idle());
    EXPECT_EQ(cleared_reds(), std::vector<float>{0.5f});  // no flush of ours

    // A dropped back buffer is released by the flush that resize runs
    // first, so the swap chain sees no old reference.
    auto back = display.swap_chain->back_buffer(true, nullptr, "Create back-buffer view");
    EXPECT_EQ(back->desc().width, 64u);
    // The test does not flush this itself: resize() has to run it first, which gives the one
    // present counted at the end.
    display.swap_chain->present(1, "Present");
    back.reset();
    display.swap_chain->resize(32, 16, "ResizeBuffers");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    display.swap_chain->size(width, height, "GetDesc");
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 16u);
    std::lock_guard lock(real->mutex());
    EXPECT_EQ(real_chain->recording().presents().size(), 1u);
}

TEST_F(RenderThreadTest, ArmedInjectionForwardsInsteadOfQueueing) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "forwarded");
    // Lets 1000 checked calls through first, far more than this test makes, so the injection stays
    // armed without firing.
    arm_device_loss_injection(1000, "test");
    EXPECT_EQ(thread.reserve_slot(), 0u);
    CommandList list = clear_list(*texture, 0.75f);
    display.device->execute(list);
    EXPECT_EQ(cleared_reds(), std::vector<float>{0.75f});  // ran at once, here
    // Disarmed here because thread and display are destroyed before TearDown() runs.
    disarm_device_loss_injection();
}

TEST_F(RenderThreadTest, ExecuteHandsTheCallerPooledStorage) {
    RenderThread thread(true);
    Display display = queued(thread);
    auto texture = target(*display.device, "pooled");
    CommandList list;
    // The 70 lists stay pending, so no storage has come back to the pool and the caller gets empty
    // vectors. The flush then fills the pool, which needs list_pool_limit to be no more than 70.
    for (int i = 0; i < 70; ++i) {
        list = clear_list(*texture, 0.0f);
        display.device->execute(list);
        EXPECT_EQ(list.commands.capacity(), 0u);  // no pooled storage yet
    }
    thread.flush();
    EXPECT_EQ(thread.core()->list_pool.size(), list_pool_limit);

    list = clear_list(*texture, 0.0f);
    display.device->execute(list);
    EXPECT_TRUE(list.commands.empty());
    EXPECT_GT(list.commands.capacity(), 0u);  // storage of an earlier list
    // execute() took one stored list out of the pool for the caller; the list just queued has not
    // run and so has not come back.
    EXPECT_EQ(thread.core()->list_pool.size(), list_pool_limit - 1);

    // A list without commands is left alone, payload and all.
    CommandList payload_only;
    payload_only.append_payload("abc", 3);
    display.device->execute(payload_only);
    EXPECT_EQ(payload_only.payload.size(), 3u);
    thread.flush();
}

TEST_F(RenderThreadTest, LargeUploadsGoThroughTheCopyFunction) {
    RenderThread thread(true);
    std::vector<std::uint64_t> copies;
    WorkerPool pool(2);
    const RenderThread::CopyFunction pooled = pooled_copy_function(pool);
    thread.set_copy_function([&](std::uint8_t* to, const std::uint8_t* from, std::uint64_t size) {
        copies.push_back(size);
        pooled(to, from, size);
    });
    Display display = queued(thread);
    BufferDesc desc;
    // These 5242883 bytes go through the copy function, while the 1 MiB upload below does not. The
    // extra 3 bytes leave a remainder when the size is split into pieces.
    desc.size = 5u * 1024u * 1024u + 3u;
    desc.usage = usage_dynamic;
    desc.bind = bind_vertex;
    auto buffer = display.device->create_buffer(desc, nullptr, "large");
    std::vector<std::uint8_t> bytes(desc.size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});

    display.device->update_buffer(*buffer, bytes.data(), bytes.size(), "Update large");
    display.device->update_buffer(*buffer, bytes.data(), 1024u * 1024u, "Update small");
    // Checked before flush(): the bytes are copied inside update_buffer(), not when the batch
    // runs.
    EXPECT_EQ(copies, std::vector<std::uint64_t>{desc.size});
    thread.flush();
    std::lock_guard lock(real->mutex());
    const auto& recorded = dynamic_cast<const RecordingBuffer&>(*buffer);
    // The second upload repeats the first 1 MiB of the same data, so the contents equal bytes
    // after both.
    EXPECT_TRUE(recorded.contents == bytes);
}

TEST_F(RenderThreadTest, UploadPoolHandsOutTheSmallestArrayThatFits) {
    RenderThread thread(true);
    auto& pool = thread.core()->upload_pool;
    for (std::size_t capacity : {300u, 100u, 200u, 100u}) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(capacity);
        pool.push_back(std::move(bytes));
    }
    const std::uint8_t data[150] = {};
    // 150 bytes fit in 300 and in 200, and the smaller is taken. That leaves 300, 100, 100, from
    // which the request for 50 takes a 100.
    std::vector<std::uint8_t> taken = thread.core()->take_upload(data, 150);
    EXPECT_EQ(taken.capacity(), 200u);
    // Assigning over taken frees the 200 array instead of returning it to the pool, hence the size
    // of 2 below.
    taken = thread.core()->take_upload(data, 50);
    EXPECT_EQ(taken.capacity(), 100u);
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool[0].capacity(), 300u);  // the order of the rest is kept
    EXPECT_EQ(pool[1].capacity(), 100u);
}

TEST_F(RenderThreadTest, UploadArraysReturnToAPoolOfSixteen) {
    RenderThread thread(true);
    Display display = queued(thread);
    BufferDesc desc;
    desc.size = 64;
    desc.usage = usage_dynamic;
    desc.bind = bind_vertex;
    auto buffer = display.device->create_buffer(desc, nullptr, "b");
    std::vector<std::uint8_t> bytes(64);
    // 20 uploads in one batch need 20 arrays, four more than the pool keeps. Those of 1 to 4 bytes
    // are let go, which leaves 5 to 20.
    for (std::size_t size = 1; size <= 20; ++size) {
        display.device->update_buffer(*buffer, bytes.data(), size, "Update");
    }
    thread.flush();
    auto& pool = thread.core()->upload_pool;
    ASSERT_EQ(pool.size(), upload_pool_limit);
    // The largest arrays stayed: every kept one holds at least 5 bytes.
    for (const auto& kept : pool) EXPECT_GE(kept.capacity(), 5u);
}

// Members are destroyed in reverse order, so the texture and the display go before the thread they
// queue on. They are built with the fixture, before SetUp() runs.
struct SlotFixture : RenderThreadTest {
    RenderThread thread{true};
    Display display = queued(thread);
    std::shared_ptr<Texture> texture = target(*display.device, "slots");

    void queue_clear(float red) {
        CommandList list = clear_list(*texture, red);
        display.device->execute(list);
    }
};

TEST_F(SlotFixture, SlotsRunAtTheirPlaceInTheStream) {
    // A slot's number is its place in the pending list counted from 1, so the first in an empty
    // list is 1 and 0 is free to mean none.
    EXPECT_EQ(thread.reserve_slot(), 1u);
    queue_clear(0.2f);
    EXPECT_EQ(thread.open_slots(), 1u);
    thread.fill_slot(1, [&] {
        EXPECT_EQ(thread.reserve_slot(), 0u);  // not while filling
        // Recorded after the 0.2 clear but run before it, because it goes to the slot's place.
        queue_clear(0.1f);
    });
    EXPECT_EQ(thread.open_slots(), 0u);
    thread.end_frame(1);
    thread.flush();
    EXPECT_EQ(cleared_reds(), (std::vector<float>{0.1f, 0.2f}));
}

TEST_F(SlotFixture, SlotMisuseRaisesLogicErrors) {
    const std::string not_open = "RenderThread: fill of a slot that is not open";
    EXPECT_EQ(error_of([&] { thread.fill_slot(0, [] {}); }), not_open);
    queue_clear(0.5f);
    EXPECT_EQ(error_of([&] { thread.fill_slot(1, [] {}); }), not_open);  // not a slot
    EXPECT_EQ(error_of([&] { thread.fill_slot(9, [] {}); }), not_open);  // beyond the list
    // The clear queued above holds place 1, so the slot gets 2.
    const std::uint64_t slot = thread.reserve_slot();
    EXPECT_EQ(slot, 2u);
    EXPECT_EQ(error_of([&] { thread.end_frame(1); }),
              "RenderThread: a reserved slot was not filled before the hand-off");
    // With a callback set, end_frame() lets it fill the open slots first; one that fills nothing
    // gets the other message. Both failures keep the pending work, as 0.5 still runs once at the
    // end.
    thread.set_handoff_callback([] {});
    EXPECT_EQ(error_of([&] { thread.end_frame(1); }),
              "RenderThread: the hand-off callback left a reserved slot unfilled");
    // A fill that records nothing is enough to close the slot.
    thread.fill_slot(slot, [] {});
    EXPECT_EQ(error_of([&] { thread.fill_slot(slot, [] {}); }), not_open);
    thread.end_frame(1);
    thread.flush();
    EXPECT_EQ(cleared_reds(), std::vector<float>{0.5f});
}

TEST_F(SlotFixture, HandoffCallbackFillsOpenSlots) {
    const std::uint64_t slot = thread.reserve_slot();
    queue_clear(0.2f);
    int calls = 0;
    thread.set_handoff_callback([&] {
        ++calls;
        thread.fill_slot(slot, [&] { queue_clear(0.1f); });
    });
    thread.end_frame(1);
    thread.flush();
    // flush() has nothing pending and does not run the callback again, which would fail on the
    // slot already filled.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cleared_reds(), (std::vector<float>{0.1f, 0.2f}));
}

TEST_F(SlotFixture, FailedFillDropsWhatItRecorded) {
    const std::uint64_t slot = thread.reserve_slot();
    EXPECT_EQ(error_of([&] {
                  thread.fill_slot(slot, [&] {
                      queue_clear(0.9f);
                      // The exception reaches the caller of fill_slot() and the 0.9 clear is
                      // discarded. The slot counts as closed, since end_frame(1) below raises no
                      // error about it.
                      throw std::runtime_error("fill failed");
                  });
              }),
              "fill failed");
    queue_clear(0.3f);  // recording goes to the pending list again
    thread.end_frame(1);
    thread.flush();
    EXPECT_EQ(cleared_reds(), std::vector<float>{0.3f});
}

TEST(TimingReport, NumbersOfEachMeasure) {
    EXPECT_EQ(timing_report_of({}), "0 frames on the render thread");
    // Execute times add up to 190, so the mean is 9.5, and sorted index 9 holds the p50 of 9. The
    // waits are nineteen zeros and one 2.0: the mean is 0.1, and index 18 still holds 0 while the
    // max is 2.
    std::vector<FrameTiming> timings;
    for (int i = 0; i < 20; ++i) {
        // Execute times 19, 18, ..., 0: sorted, index 18 holds 18.
        timings.push_back({static_cast<std::uint64_t>(i + 1), static_cast<float>(19 - i), 0.5f,
                           i == 3 ? 2.0f : 0.0f});
    }
    EXPECT_EQ(
        timing_report_of(timings),
        "20 frames on the render thread; execute mean 9.500 p50 9.000 p95 18.000 max 19.000 ms"
        "; present mean 0.500 p50 0.500 p95 0.500 max 0.500 ms"
        "; simulation wait mean 0.100 p50 0.000 p95 0.000 max 2.000 ms");
}

TEST(PooledCopy, CopiesEveryPieceOnce) {
    WorkerPool pool(3);
    const RenderThread::CopyFunction copy = pooled_copy_function(pool);
    // Covers an empty copy, a single byte, exactly 1 MiB, and 3 MiB + 17, which does not split
    // evenly.
    for (std::uint64_t size : {0ull, 1ull, 1048576ull, 3145728ull + 17ull}) {
        std::vector<std::uint8_t> from(size), to(size, 0);
        // 31 is odd, so 256 neighbouring bytes all differ and a piece copied a few bytes off shows
        // up. The target starts as zeros, so a piece left out shows up too.
        for (std::uint64_t i = 0; i < size; ++i) from[i] = static_cast<std::uint8_t>(i * 31 + 5);
        copy(to.data(), from.data(), size);
        EXPECT_TRUE(to == from) << size;
    }
}

}  // namespace
}  // namespace tovik::gfx
