/*
 * Drives the record lookup, the deactivation of listed NPCs, the despawn and health messages and
 * the deferred release through fake hosts that log their callbacks as strings, then compares that
 * log, the printed line and the error text. Records are keyed by actor number and hold a separate
 * object id and network word, so which of the three numbers a call receives matters throughout.
 * Both message tests share the Actors fixture, whose sets steer which actor a word resolves to.
 * The release test builds its host afresh from each table row.
 */
#include "spawned_npc_records.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"

namespace spawned_npc_records_test {
using namespace tovik;
using tovik::test::error_of;

// Sets the three identifying fields and leaves the others, such as removal_mark and id_handed_on,
// at their defaults. All three parameters have the same type, so swapped arguments compile without
// a warning.
SpawnedNpcRecord record(std::uint32_t generator, std::uint32_t object_id, std::uint32_t word) {
    SpawnedNpcRecord r;
    r.generator = generator;
    r.object_id = object_id;
    r.network_word = word;
    return r;
}

// The third argument of the lookup goes into the error text after "Generator ", which is how a
// failed lookup tells which call made it.
TEST(SpawnedNpcRecords, LookupNamesTheCaller) {
    SpawnedNpcRecords records;
    records[7] = record(20, 0x450001, 0x01450001);
    EXPECT_EQ(spawned_npc_record(records, 7, "spawn +c").object_id, 0x450001u);
    EXPECT_EQ(error_of([&] { spawned_npc_record(records, 8, "003cb230"); }),
              "Generator 003cb230: not a spawned actor");
}

// The same deactivation runs in both game modes. The mode decides how the despawn goes out: a
// network game sends generator and word, the other queues generator, actor and kind 2.
TEST(SpawnedNpcRecords, ListedNpcDeactivation) {
    SpawnedNpcRecords records;
    records[7] = record(20, 0x450001, 0x01450001);
    for (const bool network : {false, true}) {
        std::vector<std::string> calls;
        ListedNpcDeactivationHost host;
        host.network_game = network;
        host.deactivate = [&](std::uint32_t a) {
            calls.push_back("deactivate " + std::to_string(a));
        };
        host.send_despawned = [&](std::uint32_t g, std::uint32_t w) {
            calls.push_back("send " + std::to_string(g) + " " + npc_word_hex(w));
        };
        // kind is a uint8_t. std::to_string promotes it to int, so the log reads "2" and not a
        // control character.
        host.queue_despawned = [&](std::uint32_t g, std::uint32_t a, std::uint8_t kind) {
            calls.push_back("queue " + std::to_string(g) + " " + std::to_string(a) + " " +
                            std::to_string(kind));
        };
        std::ostringstream out;
        // The entry pairs an actor with a handle word, and the word has to equal the network_word
        // of records[7] for the NPC to be found.
        deactivate_listed_npc(records, 20, {7, 0x01450001}, host, 33, out);
        // The order counts: the NPC is deactivated before its despawn message leaves. npc_word_hex
        // drops leading zeros, so 0x01450001 is logged as 1450001.
        EXPECT_EQ(calls, (std::vector<std::string>{"deactivate 7",
                                                   network ? "send 20 1450001" : "queue 20 7 2"}));
        // The printed text is the same in both modes; only the callbacks differ.
        EXPECT_EQ(out.str(),
                  "Generator 20 deactivated immediately (00220bb0) at frame 33: NPC 0x450001 "
                  "(actor 7) +60(1), DespawnedNPCMsg queued\n");

        // A handle word the record does not carry, or no record: nothing runs.
        calls.clear();
        for (const GeneratorListEntry entry :
             {GeneratorListEntry{7, 0x02450001}, GeneratorListEntry{9, 0x01450001}}) {
            EXPECT_EQ(error_of([&] { deactivate_listed_npc(records, 20, entry, host, 33, out); }),
                      "00220c14: Generator 20's +90 handle no longer resolves (the original "
                      "calls virtual +60 through null)");
        }
        // The log was cleared before the two failing entries, so a callback made for either of
        // them would show up here.
        EXPECT_TRUE(calls.empty());
    }
}

// Actors 5, 6 and 7 with keys; the sets say which are deleted or out of the
// traversal.
struct Actors {
    // Both sets hold exceptions: left empty, every actor is live and in the traversal.
    std::set<std::uint32_t> deleted, outside;
    // Answers actor_id. A generator's list entry resolves while its word equals the actor's key
    // here, so {5, 0x01000005} resolves and {7, 0x01000099} does not. Asking for an actor without
    // a key throws from at().
    std::map<std::uint32_t, std::uint32_t> keys = {
        {5, 0x01000005}, {6, 0x01000006}, {7, 0x01000007}};
    std::map<std::uint32_t, std::uint32_t> figures, humans;  // word -> actor
    // Filled by set_hit_points alone, so an empty map proves that no health was written.
    std::map<std::uint32_t, float> hit_points;
    // generator_host() and prelogic() log into this one list, which lets a test check the order of
    // calls across both hosts.
    std::vector<std::string> calls;

    // The lambdas capture this and read the sets when called. The fixture must therefore outlive
    // the view and stay where it is, while changes to the sets still take effect after the view
    // was made.
    GeneratorMessageActors view() {
        GeneratorMessageActors v;
        v.deleted = [this](std::uint32_t a) { return deleted.count(a) != 0; };
        v.in_traversal = [this](std::uint32_t a) { return outside.count(a) == 0; };
        // The return type is spelled out because the two returns, nullopt and a plain number,
        // would otherwise deduce different types.
        v.figure_actor = [this](std::uint32_t w) -> std::optional<std::uint32_t> {
            if (!figures.count(w)) return std::nullopt;
            return figures.at(w);
        };
        v.remote_human = [this](std::uint32_t w) -> std::optional<std::uint32_t> {
            if (!humans.count(w)) return std::nullopt;
            return humans.at(w);
        };
        v.set_hit_points = [this](std::uint32_t a, float hp) { hit_points[a] = hp; };
        return v;
    }
    // Life and object magic are fixed answers for every actor; the three steps that take the actor
    // out of the game are logged.
    GeneratorActorHost generator_host() {
        GeneratorActorHost h;
        h.actor_id = [this](std::uint32_t a) { return keys.at(a); };
        h.life_108 = [](std::uint32_t) { return std::uint8_t{0}; };
        h.unregister_40b720 = [this](std::uint32_t a) {
            calls.push_back("unregister " + std::to_string(a));
        };
        h.script_drop_3d9f40 = [this](std::uint32_t a) {
            calls.push_back("drop " + std::to_string(a));
        };
        h.object_magic = [](std::uint32_t) { return true; };
        h.release_3cb230 = [this](std::uint32_t a) {
            calls.push_back("release " + std::to_string(a));
        };
        return h;
    }
    GeneratorNetPrelogicHost prelogic() {
        GeneratorNetPrelogicHost p;
        p.component_58 = [](std::uint32_t) { return std::optional<bool>(true); };
        p.deactivate_600 = [this](std::uint32_t a) { calls.push_back("+60 " + std::to_string(a)); };
        return p;
    }
};

// Each row sends one despawn word to generator 20 and checks which actor it picks, the calls made
// and what is left of the generator's list.
TEST(SpawnedNpcRecords, DespawnMessages) {
    Population population;
    population.generators.resize(1);
    population.generators[0].id = 20;
    population.generators[0].value_e = 10;
    GeneratorWorld world(population);
    // Refers to the state inside world, so the loop can reset it and see what the message handler
    // changed. The dereference relies on id 20 having been set above.
    GeneratorState& g = *world.find(20);

    SpawnedNpcRecords records;
    records[5] = record(20, 5, 0x01000005);
    records[6] = record(20, 6, 0x01000077);  // same word as 7, earlier in actor order
    records[7] = record(20, 7, 0x01000077);

    // deleted and outside are copied into the fixture; line and calls are the full expected output
    // and call log, both compared exactly.
    struct Case {
        std::uint32_t word;
        std::set<std::uint32_t> deleted, outside;
        std::string line;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0x01000005,
         {},
         {},
         "LAN: despawn message 0x0051f068 of generator 20 received (+c 0x1000005, actor 5): "
         "002216c8 despawned it at frame 9\n",
         {"+60 5", "unregister 5", "drop 5", "release 5"}},
        // The last live record of the word is actor 7, which the generator
        // does not list: despawned all the same, "not in its +90".
        {0x01000077,
         {},
         {},
         "LAN: despawn message 0x0051f068 of generator 20 received (+c 0x1000077, actor 7, not "
         "in its +90): 002216c8 despawned it at frame 9\n",
         {"+60 7", "unregister 7", "drop 7", "release 7"}},
        // Actor 7 out of the traversal: actor 6 is the NPC.
        {0x01000077,
         {},
         {7},
         "LAN: despawn message 0x0051f068 of generator 20 received (+c 0x1000077, actor 6, not "
         "in its +90): 002216c8 despawned it at frame 9\n",
         {"+60 6", "unregister 6", "drop 6", "release 6"}},
        {0x01000077,
         {6},
         {7},
         "LAN: despawn message 0x0051f068 of generator 20 received (+c 0x1000077): no such "
         "object here (0040c540 null), 00221610 returns at frame 9\n",
         {}},
        {0x0100ABCD,
         {},
         {},
         "LAN: despawn message 0x0051f068 of generator 20 received (+c 0x100abcd): no such "
         "object here (0040c540 null), 00221610 returns at frame 9\n",
         {}},
    };
    // "+60" in the call logs comes from the prelogic host and precedes the three steps of the
    // generator host.
    for (const Case& c : cases) {
        // The generator's entry of actor 7 no longer resolves (its key
        // changed).
        g.spawned = {{5, 0x01000005}, {7, 0x01000099}};
        // List and count are set again for each row because the first row removes an entry and
        // lowers the count.
        g.pulse_count = 2;
        Actors actors;
        actors.deleted = c.deleted;
        actors.outside = c.outside;
        std::ostringstream out;
        receive_despawn_message(world, records, {20, c.word}, actors.view(),
                                actors.generator_host(), actors.prelogic(), 9, out);
        EXPECT_EQ(out.str(), c.line);
        EXPECT_EQ(actors.calls, c.calls) << c.line;
        // Only actor 5 has an entry that resolves: it leaves the list and the count drops from 2
        // to 1. The other rows leave both alone, even the two in which an NPC is despawned, since
        // that NPC has no resolving entry.
        if (c.word == 0x01000005) {
            EXPECT_EQ(g.spawned, (std::vector<GeneratorListEntry>{{7, 0x01000099}}));
            EXPECT_EQ(g.pulse_count, 1);
        } else {
            EXPECT_EQ(g.spawned.size(), 2u) << c.line;
            EXPECT_EQ(g.pulse_count, 2) << c.line;
        }
    }
    Actors actors;
    std::ostringstream out;
    // The population holds generator 20 only, so 21 is refused before anything is printed.
    EXPECT_EQ(error_of([&] {
                  receive_despawn_message(world, records, {21, 0x01000005}, actors.view(),
                                          actors.generator_host(), actors.prelogic(), 9, out);
              }),
              "Despawn message 0x0051f068 to generator 21: not a generator of the level");
    EXPECT_EQ(out.str(), "");

    // The NPC's switch and its deferred release print to the same output
    // while the despawn runs: the message's line follows them whole instead
    // of being cut in two by them.
    g.spawned = {{5, 0x01000005}};
    // Only release and the +60 switch are redirected to out. unregister and drop still log to
    // actors.calls, which is why they are absent from the expected text.
    GeneratorActorHost printing = actors.generator_host();
    printing.release_3cb230 = [&out](std::uint32_t a) { out << "release " << a << "\n"; };
    GeneratorNetPrelogicHost switching = actors.prelogic();
    switching.deactivate_600 = [&out](std::uint32_t a) { out << "+60 " << a << "\n"; };
    receive_despawn_message(world, records, {20, 0x01000005}, actors.view(), printing, switching, 9,
                            out);
    EXPECT_EQ(out.str(),
              "+60 5\nrelease 5\nLAN: despawn message 0x0051f068 of generator 20 received (+c "
              "0x1000005, actor 5): 002216c8 despawned it at frame 9\n");
}

// Walks the order in which a health word is resolved: local-player flag, live records, figure
// index, remote humans. Records 5 and 6 share a word and the first live one wins, whereas a
// despawn message takes the last.
TEST(SpawnedNpcRecords, HealthMessages) {
    SpawnedNpcRecords records;
    records[5] = record(20, 5, 0x01000005);
    records[6] = record(20, 6, 0x01000005);
    struct Case {
        GeneratorHealthMessage message;
        std::set<std::uint32_t> deleted, outside;
        std::string tail;
        // Empty when the word resolves to nobody; then no hit points may be written.
        std::optional<std::uint32_t> actor;
    };
    // Ends in "0x" because each tail begins with the hex digits of its word.
    const std::string head = "LAN (132ln5h14c): health message 0x004e0ee0 received for +c 0x";
    const Case cases[] = {
        // The local-player flag names actor 0 without a search.
        {{0x01000005, 1, 80},
         {},
         {},
         "1000005: 00431a70 -> 003cc990(.., 80, 1) on the local player",
         0},
        {{0x01000005, 0, 80}, {}, {}, "1000005: 00431a70 -> 003cc990(.., 80, 1) on actor 5", 5},
        {{0x01000005, 0, -3}, {5}, {}, "1000005: 00431a70 -> 003cc990(.., -3, 1) on actor 6", 6},
        // No live record: the figure index (actor 9, its conditions too), then
        // the remote humans (actor 11).
        {{0x01000005, 0, 80}, {5}, {6}, "1000005: 00431a70 -> 003cc990(.., 80, 1) on actor 9", 9},
        {{0x01000005, 0, 80},
         {5, 9},
         {6},
         "1000005: 00431a70 -> 003cc990(.., 80, 1) on actor 11",
         11},
        {{0x0200000F, 0, 80},
         {},
         {},
         "200000f: 00431a70 -> 003cc990(.., 80, 1) (no actor of the key here)",
         std::nullopt},
    };
    for (const Case& c : cases) {
        Actors actors;
        actors.deleted = c.deleted;
        actors.outside = c.outside;
        // Both fallbacks are present in every row, so the rows that end at actor 5 or 6 also show
        // that a live record goes before them.
        actors.figures = {{0x01000005, 9}};
        actors.humans = {{0x01000005, 11}};
        std::ostringstream out;
        receive_health_message(records, c.message, actors.view(), 120, out);
        EXPECT_EQ(out.str(), head + c.tail + " at frame 120\n");
        if (c.actor) {
            // Comparing the whole map proves that exactly one actor was written. The health is
            // passed on unclamped: -3 arrives as -3.0f.
            EXPECT_EQ(
                actors.hit_points,
                (std::map<std::uint32_t, float>{{*c.actor, static_cast<float>(c.message.health)}}));
        } else {
            EXPECT_TRUE(actors.hit_points.empty());
        }
    }
}

// Schedules a release and then runs it. A row ends in one of three ways: the NPC is deleted,
// nothing happens and nothing is printed, or an error is raised before any logged call.
TEST(SpawnedNpcRecords, DeferredRelease) {
    // The rows fill the fields by position, so a bool inserted between the existing ones would
    // shift the values after it and could still compile.
    struct Case {
        const char* name;
        bool marked = true;  // scheduled (removal mark set)
        // When set, the release leaves out the drop of the script id but does everything else.
        bool handed_on = false;
        bool deleted = false;
        // Works together with in_traversal: the release is skipped only for an actor that is in
        // the traversal with no removal pending. Being out of the traversal is enough to go ahead,
        // even with pending false.
        bool pending = true;  // removal pending
        bool in_traversal = true;
        std::uint64_t slot_key = 0x70;  // the slot's key now (0x70 when scheduled)
        // With a value, network_delete takes the place of teardown and receives it: 0xD0 is logged
        // as 208.
        std::optional<std::uint64_t> deletion;
        // False together with a deletion ends the release quietly, before network_delete is
        // called.
        bool current = true;
        // Makes network_delete return nullopt, after which no sound is stopped and the actor
        // stays.
        bool declines = false;
        std::string error;
        std::vector<std::string> calls;
        std::string line;
    };
    // Carries no line end because the network row adds a suffix before it. The 7 and the sound
    // name come from the teardown result below.
    const std::string done =
        "Deferred release 003cb4f0 -> 0040bf50 of NPC 0x450002 (actor 5): destructor 001b57c0, "
        "7 child calls, loop sound \"STUN_LOOP\" stopped; deleted";
    const Case cases[] = {
        {"due",
         true,
         false,
         false,
         true,
         true,
         0x70,
         std::nullopt,
         true,
         false,
         "",
         {"teardown 5", "stop STUN_LOOP", "delete 5", "drop 450002"},
         done + "\n"},
        {"out of the traversal",
         true,
         false,
         false,
         false,
         false,
         0x70,
         std::nullopt,
         true,
         false,
         "",
         {"teardown 5", "stop STUN_LOOP", "delete 5", "drop 450002"},
         done + "\n"},
        {"ID handed on",
         true,
         true,
         false,
         true,
         true,
         0x70,
         std::nullopt,
         true,
         false,
         "",
         {"teardown 5", "stop STUN_LOOP", "delete 5"},
         done + "\n"},
        {"network",
         true,
         false,
         false,
         true,
         true,
         0x70,
         0xD0,
         true,
         false,
         "",
         {"network delete 5 208", "stop STUN_LOOP", "delete 5", "drop 450002"},
         done + " (original network lifetime released)\n"},
        {"network declines",
         true,
         false,
         false,
         true,
         true,
         0x70,
         0xD0,
         true,
         true,
         "",
         {"network delete 5 208"},
         ""},
        {"network deletion replaced",
         true,
         false,
         false,
         true,
         true,
         0x70,
         0xD0,
         false,
         false,
         "",
         {},
         ""},
        {"already deleted",
         true,
         false,
         true,
         true,
         true,
         0x70,
         std::nullopt,
         true,
         false,
         "",
         {},
         ""},
        {"live in the traversal",
         true,
         false,
         false,
         false,
         true,
         0x70,
         std::nullopt,
         true,
         false,
         "",
         {},
         ""},
        {"slot reused",
         true,
         false,
         false,
         true,
         true,
         0x71,
         std::nullopt,
         true,
         false,
         "003cb4f0: deferred NPC lifetime was replaced before deletion",
         {},
         ""},
        {"never marked",
         false,
         false,
         false,
         true,
         true,
         0x70,
         std::nullopt,
         true,
         false,
         "0040bf50: delete before removal flush is not hosted",
         {},
         ""},
    };
    for (const Case& c : cases) {
        SpawnedNpcRecords records;
        // The script id dropped at the end is the object id 0x450002, not the network word
        // 0x01450002.
        records[5] = record(20, 0x450002, 0x01450002);
        records[5].id_handed_on = c.handed_on ? 1 : 0;
        // Matches the scheduled release in actor, key and deletion, but building it by hand leaves
        // the record's removal_mark unset; the "never marked" row depends on that.
        DeferredNpcRelease release{5, 0x70, c.deletion, 0};
        if (c.marked) {
            release = schedule_npc_release(records, 5, 0x70, c.deletion);
            EXPECT_EQ(records[5].removal_mark, 1);
            EXPECT_EQ(release.delay_ms, 1000u);
        }
        std::vector<std::string> calls;
        DeferredNpcReleaseHost host;
        host.deleted = [&](std::uint32_t) { return c.deleted; };
        host.removal_pending = [&](std::uint32_t) { return c.pending; };
        host.in_traversal = [&](std::uint32_t) { return c.in_traversal; };
        host.slot_key = [&](std::uint32_t) { return c.slot_key; };
        host.deletion_current = [&](std::uint64_t) { return c.current; };
        // Returned by teardown and network_delete alike, so the printed line differs between the
        // two paths only by its suffix.
        const SpawnedNpcTeardownResult torn{7, {"STUN_LOOP"}};
        host.network_delete = [&](std::uint32_t a,
                                  std::uint64_t d) -> std::optional<SpawnedNpcTeardownResult> {
            calls.push_back("network delete " + std::to_string(a) + " " + std::to_string(d));
            if (c.declines) return std::nullopt;
            return torn;
        };
        host.teardown = [&](std::uint32_t a) {
            calls.push_back("teardown " + std::to_string(a));
            return torn;
        };
        // The names come from the teardown result, so sounds can be stopped only after that step,
        // and they are stopped before the actor is deleted.
        host.stop_loop_sound = [&](const std::string& n) { calls.push_back("stop " + n); };
        host.delete_actor = [&](std::uint32_t a) {
            calls.push_back("delete " + std::to_string(a));
        };
        host.drop_script_id = [&](std::uint32_t id) {
            calls.push_back("drop " + npc_word_hex(id));
        };
        std::ostringstream out;
        // An empty c.error stands for a release that returns normally, which includes the rows
        // that are skipped.
        EXPECT_EQ(error_of([&] { release_deferred_npc(records, release, host, out); }), c.error)
            << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(out.str(), c.line) << c.name;
    }
    SpawnedNpcRecords records;
    std::ostringstream out;
    // The host has no callbacks set, so the missing record must be noticed before any of them is
    // used. The text is the one the Microsoft standard library gives for a failed map::at, which
    // ties this check to that library.
    EXPECT_EQ(error_of([&] {
                  release_deferred_npc(records, {9, 0, {}, 0}, {}, out);
              }),
              "invalid map<K, T> key");
    // Scheduling goes through the lookup that names its caller, so the same missing actor gives a
    // different text here.
    EXPECT_EQ(error_of([&] { schedule_npc_release(records, 9, 0, {}); }),
              "Generator 003cb230: not a spawned actor");
}

}  // namespace spawned_npc_records_test
