/*
 * Checks the transfer record's byte layout from outside the C++ code: a controller is filled with
 * distinct values, write_transfer() turns it into bytes, and a Python script turns those bytes
 * into text that is compared line by line. Because read_transfer() takes no part, an offset error
 * shared by writer and reader would still show here.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace npc_transfer_reader_test {
using namespace tovik;

// A Python struct reader, written from the record's layout alone, decodes
// the bytes a controller writes.
TEST(NpcTransferReader, PythonStructDecodesTheSame736Bytes) {
    NpcAiSystem system;
    NpcNodeGraph nodes;
    // Three nodes make the indices 1 and 2 used below valid.
    for (int i = 0; i < 3; ++i) nodes.nodes.emplace_back();
    std::uint64_t rng = 3;
    NpcAiController npc{system, nodes, 1, 9, rng};
    npc.component.mode = 1;
    npc.component.pending_mode = 3;
    npc.component.pending_mode_priority = 100;
    npc.component.team = 2;
    npc.component.ai_flags = 0x94;
    npc.component.allowed_regions[0] = 0x0000F00Fu;
    npc.component.travel_speed = 0.75f;
    npc.component.aggressiveness = 0.5f;
    npc.component.mode_object = 41;
    npc.component.pending_node = 2;
    npc.component.path.flags = 0x48;
    npc.perception.target = 0x10002A;
    npc.perception.target_id = 42;
    npc.transfer_link.handle_live = [](std::uint64_t, std::int32_t id) { return id == 42; };
    NpcAwarenessEntry a;
    // Only id_copy is set, so the expected entry_0 10 shows that the identity in the record comes
    // from this field and not from id.
    a.id_copy = 10;
    NpcAwarenessEntry b;
    b.id_copy = 11;
    npc.perception.entries = {a, b};
    auto route = std::make_shared<NpcRouteBuffer>();
    route->active = 1;
    // Stored goal first: the route runs from node 1, where the controller starts, to node 2.
    route->nodes = {2, 1};
    route->point = {20.0f, 0.5f, -1.0f, 1.0f};
    route->point_valid = 1;
    route->end_node = 2;
    npc.component.path.route = route;
    NpcTransferRecord record{};
    write_transfer(npc, record);

    test::TempDir scratch;
    const auto in = scratch.path() / "record.bin";
    const auto out = scratch.path() / "fields.txt";
    {
        // The inner scope closes the stream, which flushes the bytes to disk before Python opens
        // the file.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(record.data()),
                   static_cast<std::streamsize>(record.size()));
    }
    // An empty result means the script succeeded. The assertion ends the test otherwise, so stale
    // or absent output is not compared.
    ASSERT_EQ(test::run_python_reference(TOVIK_NPC_TRANSFER_READER,
                                         "\"" + in.string() + "\" \"" + out.string() + "\""),
              "");
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    // Flags and region words are expected in hexadecimal, the other integers in decimal. The
    // target appears as identity 42, not as handle 0x10002A, and the two unused entry slots read
    // -1.
    EXPECT_EQ(text.str(),
              "travel_speed 0.750\n"
              "aggressiveness 0.500\n"
              "allowed_regions_0 0000f00f\n"
              "mode_object 41\n"
              "pending_node 2\n"
              "ai_flags 94\n"
              "mode 1\n"
              "pending_mode 3\n"
              "pending_mode_priority 100\n"
              "team 2\n"
              "current_node 1\n"
              "path_flags 48\n"
              "route_point 20.0 0.5 -1.0 1.0\n"
              "route_end 2\n"
              "route_start 1\n"
              "route_goal 2\n"
              "target 42\n"
              "entry_0 10\n"
              "entry_1 11\n"
              "entry_2 -1\n"
              "entry_3 -1\n");
}

}  // namespace npc_transfer_reader_test
