#include "sandbox_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include "temp_dir.h"

namespace sandbox_trace_test {
namespace {

using tovik::play::SandboxTrace;

std::string trace_text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SandboxTrace, HeadThenOneRecordPerStepThenTheClose) {
    tovik::test::TempDir dir;
    tovik::play::SandboxTraceHead head;
    head.mission = "TESTLVL";
    head.objects = 2;
    head.start = {1.0f, 2.0f, 0.0f};
    head.yaw = 90.0f;
    auto trace = SandboxTrace::open(dir.path(), head);
    ASSERT_NE(trace, nullptr);
    const auto path = dir.path() / "trace.json";
    // Before the first step the file holds the head, its frames array open.
    EXPECT_EQ(trace_text_of(path),
              "{\"mission\":\"TESTLVL\",\"objects\":2,\"textured\":false,\"textures_missing\":0,"
              "\"materials_untextured\":0,\"start\":[1,2,0],\"yaw\":90,\"frames\":[");
    tovik::play::SandboxTraceRecord record;
    record.root = {1.0f, 2.25f, 0.0f};
    record.heading = 0.1f;
    trace->record(record);
    record.frame = 1;
    record.dt = 1.0f / 60.0f;
    trace->record(record);
    // The pass end closes the stream the trace hands over.
    std::unique_ptr<std::ostream> stream = trace->release();
    ASSERT_NE(stream, nullptr);
    *stream << "]}";
    stream.reset();
    trace->record(record);  // after the hand-over nothing more is written
    const std::string text = trace_text_of(path);
    EXPECT_NE(
        text.find("\"frames\":[{\"frame\":0,\"root\":[1,2.25,0],\"heading\":0.100000001,"
                  "\"speed\":0,\"turn\":0,\"quick_turn\":false,\"found_ledge\":0,\"ledge_"
                  "slot\":-1,\"mode\":0,\"flags3204\":0,\"turn_pose\":0,\"physical_mode\":0,"
                  "\"pad_selector\":0,\"crouch_camera\":0,\"component\":[0,0,0],\"shadow_slots\":0,"
                  "\"shadow_receivers\":0},{\"frame\":1,"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(",\"dt\":0.0166666675,\"physical\":[0,0,0],\"physical_set\":false}]}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"dt\""), text.rfind("\"dt\""));  // only the record with a dt has one
}

// A run that fails on its way never hands the stream to the pass end: the
// trace closes its array and object itself, so what it holds stays JSON.
// A trace file that cannot be opened is said with its path and cause.
TEST(SandboxTrace, ATraceTheRunNeverClosedIsClosedAndOneThatCannotOpenIsNamed) {
    tovik::test::TempDir dir;
    {
        auto trace = SandboxTrace::open(dir.path(), {});
        ASSERT_NE(trace, nullptr);
        trace->record({});
    }
    const std::string text = trace_text_of(dir.path() / "trace.json");
    EXPECT_TRUE(text.ends_with("\"shadow_receivers\":0}]}\n")) << text;

    const std::filesystem::path taken = dir.path() / "taken";
    std::filesystem::create_directories(taken / "trace.json");
    std::ostringstream report;
    EXPECT_EQ(SandboxTrace::open(taken, {}, report), nullptr);
    // The cause is the system's own word for a folder opened as a file: Linux
    // says it is a directory, Windows refuses the access.
    const std::string head = "Output (port-only): cannot open " + (taken / "trace.json").string();
    const std::string tail = ": the run goes on without its trace\n";
    EXPECT_TRUE(report.str() == head + " (is a directory)" + tail ||
                report.str() == head + " (permission denied)" + tail)
        << report.str();
}

// With --foot-trace a record carries its eight foot heights after the dt;
// a record without them has no "feet" member.
TEST(SandboxTrace, TheFeetFollowTheDtOnlyInTheRecordsThatCarryThem) {
    tovik::test::TempDir dir;
    auto trace = SandboxTrace::open(dir.path(), {});
    ASSERT_NE(trace, nullptr);
    tovik::play::SandboxTraceRecord record;
    trace->record(record);
    record.frame = 1;
    record.dt = 0.5f;
    record.feet = std::array<float, 8>{1.25f, 0.5f, 0.75f, 0.25f, 0.0f, 0.2f, -1.5f, 0.0f};
    trace->record(record);
    trace->release().reset();
    const std::string text = trace_text_of(dir.path() / "trace.json");
    EXPECT_NE(text.find("\"shadow_receivers\":0},{\"frame\":1,"), std::string::npos) << text;
    EXPECT_NE(
        text.find(",\"physical_set\":false,\"feet\":[1.25,0.5,0.75,0.25,0,0.200000003,-1.5,0]}"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"feet\""), text.rfind("\"feet\""));
}

// The step's camera follows the shadow counts, before the dt; a record
// without a camera (a level without one) has none of its members.
TEST(SandboxTrace, TheCameraFollowsTheShadowCountsBeforeTheDt) {
    tovik::test::TempDir dir;
    auto trace = SandboxTrace::open(dir.path(), {});
    ASSERT_NE(trace, nullptr);
    tovik::play::SandboxTraceRecord record;
    record.speed = 1.5f;
    record.turn = -0.25f;
    record.found_ledge = 3;
    record.flags3204 = 0x40;
    record.pad_selector = 2;
    record.crouch_camera = 0x800;
    record.shadow_slots = 2;
    record.shadow_receivers = 1;
    record.camera = tovik::play::SandboxTraceRecord::Camera{
        {1.0f, -11.5f, 4.75f}, {0.0f, 1.0f, 0.0f}, {0.5f, -13.0f, 0.0f}, 0.5f};
    record.dt = 0.25f;
    trace->record(record);
    record.frame = 1;
    record.camera.reset();
    record.dt.reset();
    trace->record(record);
    trace->release().reset();
    const std::string text = trace_text_of(dir.path() / "trace.json");
    EXPECT_NE(
        text.find(
            "\"speed\":1.5,\"turn\":-0.25,\"quick_turn\":false,\"found_ledge\":3,\"ledge_slot\":-1,"
            "\"mode\":0,\"flags3204\":64,\"turn_pose\":0,\"physical_mode\":0,\"pad_selector\":2,"
            "\"crouch_camera\":2048,\"component\":[0,0,0],\"shadow_slots\":2,\"shadow_receivers\":"
            "1,"
            "\"camera\":[1,-11.5,4.75],\"camera_forward\":[0,1,0],\"camera_boom\":[0.5,-13,0],"
            "\"half_fov\":0.5,\"dt\":0.25,"),
        std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\"shadow_receivers\":1}")) << text;
    EXPECT_EQ(text.find("\"camera\""), text.rfind("\"camera\""));
}

// The pathed objects' roots close a record, after the feet, each as its ID
// and its position; a record without them has no "pathed" member.
TEST(SandboxTrace, ThePathedRootsCloseTheRecordsThatCarryThem) {
    tovik::test::TempDir dir;
    auto trace = SandboxTrace::open(dir.path(), {});
    ASSERT_NE(trace, nullptr);
    tovik::play::SandboxTraceRecord record;
    trace->record(record);
    record.frame = 1;
    record.feet = std::array<float, 8>{};
    record.pathed = {{131091, {-3.0f, -3.0f, 0.0f}}, {131092, {3.0f, -2.93326664f, 0.0f}}};
    trace->record(record);
    trace->release();
    const std::string text = trace_text_of(dir.path() / "trace.json");
    EXPECT_NE(
        text.find(
            ",\"feet\":[0,0,0,0,0,0,0,0],\"pathed\":[[131091,-3,-3,0],[131092,3,-2.93326664,0]]}"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"pathed\""), text.rfind("\"pathed\""))
        << "only the second record has them";
}

// A step's ledge action gives its slot (-1 without one); its object action
// follows the camera and the dt, before the feet, with whether it was
// rejected and its first motion, escaped as a JSON string.
TEST(SandboxTrace, TheLedgeSlotAndTheObjectActionOfTheStepsThatHaveThem) {
    tovik::test::TempDir dir;
    auto trace = SandboxTrace::open(dir.path(), {});
    ASSERT_NE(trace, nullptr);
    tovik::play::SandboxTraceRecord record;
    record.ledge_slot = 4;
    record.object_action = tovik::play::SandboxTraceRecord::ObjectAction{false, "crate\"push"};
    record.dt = 0.5f;
    record.feet = std::array<float, 8>{};
    trace->record(record);
    record.frame = 1;
    record.ledge_slot = -1;
    record.object_action = tovik::play::SandboxTraceRecord::ObjectAction{true, ""};
    record.dt.reset();
    record.feet.reset();
    trace->record(record);
    record.frame = 2;
    record.object_action.reset();
    trace->record(record);
    trace->release().reset();
    const std::string text = trace_text_of(dir.path() / "trace.json");
    EXPECT_NE(text.find("{\"frame\":0,\"root\":[0,0,0],\"heading\":0,\"speed\":0,\"turn\":0,"
                        "\"quick_turn\":false,"
                        "\"found_ledge\":0,\"ledge_slot\":4,\"mode\":0,"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(",\"physical_set\":false,\"object_action\":{\"rejected\":false,\"motion\":"
                        "\"crate\\\"push\"},"
                        "\"feet\":"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"ledge_slot\":-1,"), std::string::npos) << text;
    EXPECT_NE(text.find(",\"object_action\":{\"rejected\":true,\"motion\":\"\"}},{\"frame\":2,"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\"shadow_receivers\":0}")) << text;
}

TEST(SandboxTrace, AFolderThatCannotTakeTheFileGivesNoTrace) {
    tovik::test::TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_EQ(SandboxTrace::open(dir.path() / "file", {}), nullptr);
}

}  // namespace
}  // namespace sandbox_trace_test
