/*
 * Checks how network words and object IDs are turned into actors, and how received generator and
 * AI notices are passed on, against hand-built tables and hosts. Books holds the tables that the
 * generator and method-target tests read. NoticeRun and the lambdas put into each
 * ReceivedAiNoticeHost append what they were asked to do to a list, so a test compares the order
 * of the steps as well as the outcome. A notice that must go no further shows as an empty list, or
 * as its refusal sentence alone. Calls that raise are compared by their exact text through
 * error_of.
 */
#include "npc_books.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_roster.h"
#include "population.h"
#include "script_context.h"
#include "script_test_host.h"
#include "solo_npc_actor_host.h"

namespace npc_books_test {
using namespace tovik;
using tovik::test::error_of;

// The books of a small network game: the local player 1, two remote humans
// (actor 3 present, actor 4 gone), three NPC figures (actor 5 live, 6
// deleted, 7 out of the traversal), a spawned NPC at actor 8 and the
// per-actor object-ID table of ten actors.
struct Books {
    // The first number is the actor, which is also the index in ids where the same ID stands for
    // actors 3 and 4. Actor 10 differs: its ID is 0 here, while ids has 0x99 at that index.
    std::vector<RemoteHumanBook> humans = {{3, 0x02000005, false}, {4, 0x02000006, true},
                                           {10, 0, false}};
    // The last number is the actor, so 0x01000030 is also found at ids[5]. The state of that actor
    // is not kept in the figure; it comes from the deleted and outside sets.
    std::vector<NpcFigureBook> figures = {
        {3, 0x01000030, true, 5}, {4, 0x01000031, true, 6}, {5, 0x01000032, true, 7}};
    SpawnedNpcRecords spawned;
    // The position is the actor number, so a match at index 9, as for 0x88, leads to handle
    // 0x100009. Entries 3 to 7 repeat the IDs of the humans and figures, so a lookup here can also
    // land on an actor that has to be turned down.
    std::vector<std::int32_t> ids = {1,          2,          0x22,       0x02000005,
                                     0x02000006, 0x01000030, 0x01000031, 0x01000032,
                                     0x450001,   0x88,       0x99};
    std::set<std::uint64_t> deleted = {6}, outside = {7};
    NpcBooks books;

    // The lambdas capture this and books.spawned points at the member, so a copied Books would go
    // on reading the object it was copied from. Build it in place, as the tests and Targets do.
    // The sets are read when a lambda is called, not when it is made.
    Books() {
        SpawnedNpcRecord record;
        record.generator = 20;
        record.object_id = 0x450001;
        // The two words differ in the top byte: a notice names the NPC by 0x01450001, and the
        // answer has to be the object ID 0x450001.
        record.network_word = 0x01450001;
        spawned[8] = record;
        books.remote_humans = humans;
        books.figures = figures;
        books.spawned = &spawned;
        books.actor_ids = ids;
        books.deleted = [this](std::uint64_t a) { return deleted.count(a) != 0; };
        books.in_traversal = [this](std::uint64_t a) { return outside.count(a) == 0; };
    }
};

TEST(NpcBooks, GeneratorNpcOfNotice) {
    Books b;
    const std::set<std::uint32_t> projected = {0x01000040};
    struct Case {
        std::optional<std::uint32_t> word;
        std::optional<std::uint32_t> npc;
        const char* error;
    };
    // A missing word and a word of 0 both name no NPC. A spawned NPC's word is translated to its
    // object ID, while a figure's word is its own answer, even for 0x01000031, whose actor 6 is
    // deleted. A word found in neither book gives nothing if it is unregistered, as 0x01000041,
    // but raises if the net has it registered, as 0x01000040.
    const Case cases[] = {
        {std::nullopt, std::nullopt, nullptr},
        {0, std::nullopt, nullptr},
        {0x01450001, 0x450001, nullptr},
        {0x01000031, 0x01000031, nullptr},
        {0x01000041, std::nullopt, nullptr},
        {0x01000040, std::nullopt,
         "GeneratorBase GetNPC: registered NPC lacks a script projection"},
    };
    for (const Case& c : cases) {
        GeneratorNoticeNet net;
        net.npc_word = [&] { return c.word; };
        net.projection_registered = [&](std::uint32_t w) { return projected.count(w) != 0; };
        if (c.error != nullptr) {
            EXPECT_EQ(error_of([&] { generator_npc_of_notice(b.books, net); }), c.error);
        } else {
            EXPECT_EQ(generator_npc_of_notice(b.books, net), c.npc);
        }
    }
}

// Records what a generator notice reached.
struct NoticeRun {
    std::vector<std::string> calls;
    std::optional<std::uint32_t> named;
    GeneratorNoticeHosts hosts;
    // Read through this at delivery time, so a test can still change it after the constructor has
    // set up the lambdas.
    bool scripts_take = true;

    NoticeRun() {
        hosts.mission_scripts = true;
        // Both objects resolve to a generator, but generator_exists accepts only 20. Number 21
        // therefore gets past the target lookup and fails later, when data is to be applied to it.
        hosts.notice_target = [](std::uint32_t object) -> std::optional<std::uint32_t> {
            if (object == 0x01d39000) return 20;
            if (object == 0x01d39100) return 21;  // a generator the world lost
            return std::nullopt;
        };
        hosts.deliver_data = [this](std::uint32_t g) {
            calls.push_back("data " + std::to_string(g));
            return scripts_take;
        };
        hosts.deliver_notice = [this](std::uint32_t g, std::uint8_t kind,
                                      const std::function<std::optional<std::uint32_t>()>& npc) {
            calls.push_back("notice " + std::to_string(g) + " kind " + std::to_string(kind));
            // The NPC comes as a function, so it is looked up when the receiver asks for it.
            // Calling it here runs the lookup over the books, and npc_word's 0x01450001 ends up in
            // named as 0x450001.
            named = npc();
            return scripts_take;
        };
        hosts.prelogic_notice = [this](const GeneratorNotice& n, std::uint32_t g) {
            calls.push_back("prelogic " + std::to_string(g) + " value " + std::to_string(n.value));
        };
        hosts.generator_exists = [](std::uint32_t g) { return g == 20; };
        hosts.apply_data = [this](std::uint32_t g, std::uint8_t kind, std::int32_t value) {
            calls.push_back("apply " + std::to_string(g) + " " + std::to_string(kind) + " " +
                            std::to_string(value));
        };
        hosts.net.npc_word = [] { return std::optional<std::uint32_t>(0x01450001); };
        hosts.net.projection_registered = [](std::uint32_t) { return false; };
    }
};

TEST(NpcBooks, DeliverGeneratorNotice) {
    Books b;
    struct Case {
        const char* name;
        bool network;
        std::uint8_t scripts_first;
        bool scripts_take;
        GeneratorNotice notice;
        bool answer;
        std::vector<std::string> calls;
    };
    // The first number of a notice is its kind, the third is 1 for GeneratorData, the fourth is
    // the value and the last the target object: {1, 0, 1, 256, ...} ends as "apply 20 1 256". The
    // answer is true only where the scripts took the notice; the prelogic and apply paths both
    // answer false. In a network game scripts_first decides between the scripts and the prelogic
    // callback, so the fourth case never reaches scripts that would have taken it.
    const Case cases[] = {
        {"a spawn notice without a network game goes to the scripts", false, 0, true,
         {1, 1, 0, 5, 0x01d39000}, true, {"notice 20 kind 1"}},
        {"GeneratorData to the scripts", false, 0, true, {0, 0, 1, 256, 0x01d39000}, true,
         {"data 20"}},
        {"scripts first in a network game", true, 1, true, {2, 0, 0, 0, 0x01d39000}, true,
         {"notice 20 kind 2"}},
        {"a network game without scripts first: the prelogic callback", true, 0, true,
         {1, 1, 0, 7, 0x01d39000}, false, {"prelogic 20 value 7"}},
        {"data the scripts leave goes to the generator", false, 0, false,
         {1, 0, 1, 256, 0x01d39000}, false, {"data 20", "apply 20 1 256"}},
        {"an object that is no generator", false, 0, true, {1, 1, 1, 0, 0x00123456}, false, {}},
    };
    for (const Case& c : cases) {
        NoticeRun run;
        run.hosts.network_game = c.network;
        run.hosts.scripts_first = c.scripts_first;
        run.scripts_take = c.scripts_take;
        EXPECT_EQ(deliver_generator_notice(b.books, c.notice, run.hosts), c.answer) << c.name;
        EXPECT_EQ(run.calls, c.calls) << c.name;
    }

    // The NPC the scripts' GetNPC names is the spawned NPC's object ID.
    NoticeRun run;
    deliver_generator_notice(b.books, {1, 0, 0, 0, 0x01d39000}, run.hosts);
    EXPECT_EQ(run.named, 0x450001u);

    // Data for a generator the world no longer holds.
    run.hosts.mission_scripts = false;
    // With mission_scripts off, the data goes to the generator itself. The object resolves to 21,
    // which generator_exists denies, and that raises, whereas an object that resolves to no
    // generator just answers false in the table above.
    EXPECT_EQ(error_of([&] {
                  deliver_generator_notice(b.books, {1, 0, 1, 3, 0x01d39100}, run.hosts);
              }),
              "GeneratorData to a missing generator");
    // The target is generator 20, which exists, so only the kind is wrong here: 4 is the first
    // value past the range.
    EXPECT_EQ(error_of([&] {
                  deliver_generator_notice(b.books, {4, 0, 0, 0, 0x01d39000}, run.hosts);
              }),
              "GeneratorBase notice kind outside 0..3");
}

// A population with a sound emitter 0x300, path nodes 0x400 and 0x401, GOBs
// 0x500 (hosted) and 0x501 (not), and a hotbox 0x600; the level's NI object
// 0x700 (record 2), hosted object 0x710 (record 4), live box 0x720 (box 6)
// and 0x730 whose host object does not answer.
struct Targets {
    Books b;
    Population population;
    MethodTargetHost host;
    // Neither key is in the ids table. 0x01000106 leads to actor 6, which Books lists as deleted,
    // so the fallback to the table finds nothing either.
    std::map<std::uint32_t, std::uint64_t> keys = {{0x01000105, 5}, {0x01000106, 6}};

    Targets() {
        population.sound_objects.resize(1);
        population.sound_objects[0].id = 0x300;
        population.nodes.resize(2);
        population.nodes[0].id = 0x400;
        population.nodes[1].id = 0x401;
        population.objects.resize(2);
        population.objects[0].id = 0x500;
        population.objects[1].id = 0x501;
        population.hotboxes.resize(1);
        population.hotboxes[0].id = 0x600;
        host.population = &population;
        host.actor_of_key = [this](std::uint32_t key) -> std::optional<std::uint64_t> {
            const auto found = keys.find(key);
            if (found == keys.end()) return std::nullopt;
            return found->second;
        };
        // Actor numbers 0 to 10, the same range as the indices of ids in Books.
        host.valid = [](std::uint64_t actor) { return actor < 11; };
        // Two IDs are known elsewhere but have no host object: 0x501 is in population.objects and
        // 0x730 has an NI record. Each leads to its own refusal sentence.
        host.host_object = [](std::uint32_t id) { return id != 0x501 && id != 0x730; };
        host.ni_object = [](std::uint32_t id) -> std::optional<std::uint32_t> {
            if (id == 0x700 || id == 0x730) return 2;
            return std::nullopt;
        };
        host.hosted_object = [](std::uint32_t id) -> std::optional<std::uint32_t> {
            if (id == 0x710) return 4;
            return std::nullopt;
        };
        host.live_box = [](std::uint32_t id) -> std::optional<std::uint32_t> {
            if (id == 0x720) return 6;
            return std::nullopt;
        };
        // 0x600 is also a hotbox of the population, while 0x800 is in no other table. The pair
        // shows that a known class raises only if no box record accounts for the ID.
        host.method_class_known = [](std::uint32_t id) { return id == 0x800 || id == 0x600; };
    }
};

TEST(NpcBooks, PopulationMethodTarget) {
    Targets t;
    struct Case {
        std::uint32_t id;
        std::optional<std::uint64_t> handle;
        const char* why;
    };
    // A handle is a base plus an index: 0x100000 for actors, 0xE0000000 for path nodes, 0xB0000000
    // for GOBs, 0xA0000000 for NI records, 0xF0000000 for live boxes and 0x100000000 for hosted
    // objects, which no longer fits 32 bits. Node 0x401 is at index 1 of population.nodes, hence
    // 0xE0000001. A sound emitter is recognised but has no handle.
    const Case cases[] = {
        {0x01000105, 0x100005, "the actor of the ID's network key"},
        {0x01000106, std::nullopt, "a deleted actor of the key, in no table either"},
        {0x88, 0x100009, "the object-ID table"},
        {1, std::nullopt, "the table's match at the player"},
        {0x02000005, std::nullopt, "the table's match at a remote human"},
        {0x01000032, std::nullopt, "the table's match out of the traversal"},
        {0x300, std::nullopt, "a sound emitter"},
        {0x401, 0xE0000001, "a path node"},
        {0x500, 0xB0000000, "a hosted GOB"},
        {0x700, 0xA0000002, "an NI object"},
        {0x710, 0x100000004, "a hosted level object"},
        {0x720, 0xF0000006, "a live box"},
        {0x600, std::nullopt, "a box record whose class is known"},
        {0x999, std::nullopt, "nothing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(population_method_target(t.b.books, t.host, c.id), c.handle) << c.why;
    }
    struct Refusal {
        std::uint32_t id;
        const char* error;
    };
    // These IDs belong to something that exists but cannot be given a handle, so they raise, where
    // an unknown ID such as 0x999 quietly gives nothing.
    const Refusal refusals[] = {
        {0x501, "002d63e0: live population GOBJ has no hosted perception view"},
        {0x730, "002d63e0: live GOBJ has no hosted +e4 perception view"},
        {0x800, "002d63e0: live GOBJ class without a received-method lookup host"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(error_of([&] { population_method_target(t.b.books, t.host, r.id); }), r.error);
    }
}

TEST(NpcBooks, ReceivedAiNoticeValuesSendersAndOrder) {
    struct Case {
        std::uint32_t type;
        std::optional<std::uint32_t> sender;
        std::int32_t argument;
        std::uint64_t sender_handle;
    };
    // The notice carries the argument 0x1234 in each case, and its type decides what is posted:
    // awareness keeps it whole, body moved comes out as the low byte 0x34, quiet as 0 and
    // 0x004FF288 as -1.
    const Case cases[] = {
        {kReceivedAwarenessNotice, 0x01000105, 0x1234, 0x100005},  // through the key
        {kReceivedBodyMovedNotice, 0x01000777, 0x34, 0x100077},    // the combat session's actor
        {kReceivedQuietNotice, 0x01000999, 0, 0},                  // a sender nobody knows
        {0x004FF288, std::nullopt, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        ActorAiNotification posted;
        ReceivedAiNoticeHost host;
        host.target = [](const ReceivedAiNotice&) { return std::optional<std::uint64_t>(5); };
        // The key's answer wins over the combat session's, which serves a known sender without a
        // key match. sender_by_combat would give 0x100077 for 0x01000999 too, so the expected
        // handle 0 shows that an unknown sender never gets that far.
        host.sender_known = [](std::uint32_t w) { return w != 0x01000999; };
        host.sender_by_key = [](std::uint32_t w) -> std::optional<std::uint64_t> {
            if (w == 0x01000105) return 0x100005;
            return std::nullopt;
        };
        host.sender_by_combat = [](std::uint32_t) { return std::uint64_t{0x100077}; };
        host.excluded = [](std::uint64_t) { return false; };
        host.apply_network_state = [&](std::uint64_t a) {
            calls.push_back("state " + std::to_string(a));
        };
        host.post = [&](std::uint64_t a, const ActorAiNotification& n) {
            calls.push_back("post " + std::to_string(a));
            posted = n;
        };
        // The 3 and 4 are posted unchanged as first and second. No node_count is set on this host,
        // and the 0x004FF288 notice goes through with its node 3 unchecked.
        apply_received_ai_notice({c.type, 3, 4, c.sender, 0x1234}, host);
        // The comparison fixes the order too: the actor's network state is applied first and the
        // notice posted after it.
        EXPECT_EQ(calls, (std::vector<std::string>{"state 5", "post 5"}));
        EXPECT_EQ(posted.key, c.type);
        EXPECT_EQ(posted.first, 3);
        EXPECT_EQ(posted.second, 4);
        EXPECT_EQ(posted.argument, c.argument);
        EXPECT_EQ(posted.sender, c.sender_handle);

        // An actor left out of the play loops gets the notice without the
        // network state; no target gets nothing.
        calls.clear();
        host.excluded = [](std::uint64_t) { return true; };
        apply_received_ai_notice({c.type, 3, 4, c.sender, 0x1234}, host);
        EXPECT_EQ(calls, (std::vector<std::string>{"post 5"}));
        calls.clear();
        host.target = [](const ReceivedAiNotice&) { return std::optional<std::uint64_t>(); };
        apply_received_ai_notice({c.type, 3, 4, c.sender, 0x1234}, host);
        EXPECT_TRUE(calls.empty());
    }
}

// A notice whose kind names its sender to the scripts, with a sender that
// resolves to no actor, is dropped with its sentence rather than posted.
TEST(NpcBooks, AReceivedNoticeThatNeedsItsSenderIsDroppedWithoutOne) {
    struct Case {
        std::uint32_t type;
        std::optional<std::uint32_t> sender;
        const char* sentence;  // null: posted
    };
    // The type decides whether a sender is needed: a quiet notice is posted without one. The
    // sentence tells a notice that carries no sender word from one whose word leads to no actor.
    const Case cases[] = {
        {kReceivedAwarenessNotice, std::nullopt, "AI notice 0x004ff298 for actor 5 dropped: its sender is missing"},
        {kReceivedBodyMovedNotice, 0x01000999,
         "AI notice 0x004ff2b0 for actor 5 dropped: its sender 0x01000999 is no actor here"},
        {kReceivedDisguiseTakenNotice, 0x01000888,
         "AI notice 0x004ff2b8 for actor 5 dropped: its sender 0x01000888 is no actor here"},
        {kReceivedBodyMovedNotice, 0x01000105, nullptr},
        {kReceivedQuietNotice, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<std::string> said;
        ReceivedAiNoticeHost host;
        host.target = [](const ReceivedAiNotice&) { return std::optional<std::uint64_t>(5); };
        // 0x01000888's network object is current, but the combat session
        // has no actor for it.
        host.sender_known = [](std::uint32_t w) { return w != 0x01000999; };
        host.sender_by_key = [](std::uint32_t w) -> std::optional<std::uint64_t> {
            if (w == 0x01000105) return 0x100005;
            return std::nullopt;
        };
        // Handle 0 means no actor. 0x01000888 passes sender_known, has no key match and gets 0
        // here, so it is refused with the same wording as the unknown 0x01000999.
        host.sender_by_combat = [](std::uint32_t) { return std::uint64_t{0}; };
        host.excluded = [](std::uint64_t) { return false; };
        host.apply_network_state = [&](std::uint64_t) { said.push_back("state"); };
        host.post = [&](std::uint64_t, const ActorAiNotification&) { said.push_back("post"); };
        host.refused = [&](const std::string& sentence) { said.push_back(sentence); };
        apply_received_ai_notice({c.type, 3, 4, c.sender, 0x1234}, host);
        // A refused notice leaves its sentence and nothing else, so the decision has to fall
        // before the network state is applied, not just before the post.
        if (c.sentence == nullptr)
            EXPECT_EQ(said, (std::vector<std::string>{"state", "post"}));
        else
            EXPECT_EQ(said, std::vector<std::string>{c.sentence});
    }
}

// A waypoint or destination notice names a node by its index in the
// population's list: one past the list's end is the sender's fault, dropped
// with its sentence before anything reaches the actor (the scripts' node
// list would raise on it and end the level).
TEST(NpcBooks, AReceivedNoticeNamingANodeOutsideThePopulationIsDropped) {
    struct Case {
        std::uint32_t type;
        std::int32_t node;
        std::optional<std::size_t> nodes;  // none: no scripts take the node
        const char* sentence;              // null: posted
    };
    // Valid indices run from 0 to the count minus 1: with 3 nodes, 3 is refused and 2 is posted.
    // The value -1 passes even with a count of 0, because it names no node.
    const Case cases[] = {
        {kReceivedWaypointNotice, 3, 3,
         "AI notice 0x004ff288 for actor 5 dropped: its node 3 is outside the population's 3 nodes"},
        {kReceivedDestinationNotice, 70000, 2,
         "AI notice 0x004ff290 for actor 5 dropped: its node 70000 is outside the population's 2 nodes"},
        {kReceivedWaypointNotice, 2, 3, nullptr},
        {kReceivedDestinationNotice, -1, 0, nullptr},  // no node named
        {kReceivedWaypointNotice, 9, std::nullopt, nullptr},
        {kReceivedQuietNotice, 9, 3, nullptr},  // a notice that names no node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        std::vector<std::string> said;
        ReceivedAiNoticeHost host;
        host.target = [](const ReceivedAiNotice&) { return std::optional<std::uint64_t>(5); };
        // These notices carry no sender and their types do not need one, so the lookups by key and
        // by combat session are left unset.
        host.sender_known = [](std::uint32_t) { return false; };
        host.excluded = [](std::uint64_t) { return false; };
        host.apply_network_state = [&](std::uint64_t) { said.push_back("state"); };
        host.post = [&](std::uint64_t, const ActorAiNotification& n) {
            said.push_back("post node " + std::to_string(n.first));
        };
        host.refused = [&](const std::string& sentence) { said.push_back(sentence); };
        // An empty optional switches the range check off, which is why node 9 is posted then. It
        // is not the same as a count of 0, which leaves no index valid.
        host.node_count = [&c] { return c.nodes; };
        apply_received_ai_notice({c.type, c.node, -1, std::nullopt, 0}, host);
        if (c.sentence == nullptr)
            EXPECT_EQ(said, (std::vector<std::string>{"state", "post node " + std::to_string(c.node)}));
        else
            EXPECT_EQ(said, std::vector<std::string>{c.sentence});
    }
}

}  // namespace npc_books_test
