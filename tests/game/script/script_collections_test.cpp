/*
 * Checks the natives a ScriptContext serves itself for arrays, groups and node lists, mostly by
 * calling them directly with hand-made values and then reading back context.arrays() and
 * context.groups(). The Natives fixture supplies a module of bare declarations, a context and a
 * TestHost whose hooks a test sets before the call that needs them. Failures are compared as exact
 * error text through error_of. One test near the end instead builds a module image with code,
 * loads it and runs it, so the same natives are also used from a running script.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "error_text.h"
#include "script_context.h"
#include "script_image_writer.h"
#include "script_test_host.h"

namespace tovik {
namespace {

using test::error_of;
using test::float_bits;
using test::ScriptBuilder;
using test::TestHost;

// Integers, nulls and float bits share this one raw form, so the native's declared parameter type,
// not the value, decides how a word is read.
Value w(std::uint32_t word) {
    return Value{word};
}
// A float is passed as its bit pattern, so wf(1.0f) is the word 0x3F800000. Results are compared
// with float_bits for the same reason, which makes the comparisons exact to the bit.
Value wf(float f) {
    return Value{float_bits(f)};
}

// A module that declares the context's natives, called directly through the
// context's host call (as a module's machine would).
struct Natives {
    // Declared before the context because the context is constructed from it. The tests change its
    // hooks after construction and the context sees the change, so the host must outlive the
    // context.
    TestHost outer;
    // The loader finds no module at all. The script member is passed to each call by hand and is
    // never loaded.
    ScriptContext context{outer, [](const std::string&) { return std::nullopt; }, 1000000, 128};
    ScriptBuilder b;
    Script script;
    // Maps a test's key to the position of the declaration in script.functions, as returned by the
    // builder.
    std::map<std::string, std::uint32_t> index;
    std::uint32_t group = 0, system = 0, array = 0, node_list = 0, node = 0, npc = 0, msg = 0;

    // The types come first because the declarations below use the type numbers they return, and
    // build() comes last because a native declared after it would be missing from the script.
    Natives() {
        group = b.type(ScriptType{"Group", false, std::nullopt, {}});
        system = b.type(ScriptType{"System", false, std::nullopt, {}});
        array = b.type(ScriptType{"Array", false, std::nullopt, {}});
        node_list = b.type(ScriptType{"NodeList", false, std::nullopt, {}});
        node = b.type(ScriptType{"Node", false, std::nullopt, {}});
        npc = b.type(ScriptType{"NPC", false, std::nullopt, {}});
        msg = b.type(ScriptType{"DamageMsg", false, std::nullopt, {}});
        declare("Add", {group, system}, kTypeNone);
        declare("AddDup", {group, system}, kTypeNone);
        declare("Remove", {group, system}, kTypeNone);
        declare("RemoveAll", {group}, kTypeNone);
        declare("Find", {group, system}, kTypeInt);
        declare("Contains", {group, system}, kTypeInt);
        declare("GetSize", {group}, kTypeInt);
        declare("Get", {group, kTypeInt}, system);
        declare("Randomize", {group}, kTypeNone);
        declare("game::CreateArray", {kTypeInt}, array);
        declare("AddElem", {array, kTypeFloat}, kTypeInt);
        declare("GetIndex", {array, kTypeInt}, kTypeFloat);
        declare("ChangeIndex", {array, kTypeInt, kTypeFloat}, kTypeNone);
        declare("RemoveIndex", {array, kTypeInt}, kTypeInt);
        declare("Count", {array}, kTypeInt);
        declare("FindElem", {array, kTypeFloat}, kTypeInt);
        declare("GetAndRemoveIndex", {array, kTypeInt}, kTypeFloat);
        declare("Sort", {array}, kTypeNone);
        declare("game::RemoveArray", {array}, kTypeNone);
        declare("game::CreateNodeList", {group}, node_list);
        // Groups and node lists both have natives called Add, Get and GetSize. The prefixed key
        // keeps the two index entries apart, while the last argument gives the declaration its
        // plain script name, so the context has to tell them apart by their parameter types.
        declare("NodeList::Add", {node_list, node}, kTypeNone, "Add");
        declare("NodeList::Get", {node_list, kTypeInt}, node, "Get");
        declare("NodeList::GetSize", {node_list}, kTypeInt, "GetSize");
        script = b.build();
    }
    void declare(const std::string& key, std::vector<std::uint32_t> params, std::uint32_t result,
                 const std::string& name = "") {
        // Without an explicit name the key is also the native's name. An explicit name changes
        // just what the script declares, not how the test looks it up.
        index[key] = b.native(name.empty() ? key : name, std::move(params), result);
    }
    std::optional<Value> call(const std::string& key, std::vector<Value> args) {
        // Both at() calls throw on an unknown key or index, so a mistyped name fails the test
        // instead of calling another native. The result is empty for a native that returns
        // nothing.
        return context.call(script, script.functions.at(index.at(key)), args);
    }
    std::uint32_t word(const std::string& key, std::vector<Value> args) {
        // Use this just for natives that return a word: the optional is dereferenced unchecked,
        // and std::get throws if the value holds another kind.
        return std::get<std::uint32_t>(*call(key, std::move(args)));
    }
    Value array_of(std::uint32_t capacity) { return *call("game::CreateArray", {w(capacity)}); }
    std::vector<std::uint32_t> storage(const Value& a) {
        // Returns a copy of the raw slots, including those past the array's length, so the
        // expected vectors below list the unused slots as trailing zeros.
        return context.arrays()[std::get<ObjectHandle>(a).index].storage;
    }
};

TEST(ScriptArrays, CapacityAddAndIndexes) {
    Natives n;
    // Zero, minus one and 1000 are all refused with the null word 0, and the empty list afterwards
    // shows that a refusal leaves no entry behind. The accepted 999 below marks the upper limit.
    for (const std::uint32_t capacity : {0u, 0xFFFFFFFFu, 1000u}) {
        EXPECT_EQ(std::get<std::uint32_t>(n.array_of(capacity)), 0u) << capacity;
    }
    EXPECT_TRUE(n.context.arrays().empty());
    const Value big = n.array_of(999);
    // All the slots exist from creation on, before any element is added.
    EXPECT_EQ(n.storage(big).size(), 999u);

    const Value a = n.array_of(2);
    EXPECT_EQ(std::get<ObjectHandle>(a).kind, 4u);
    // AddElem reports success as 1 or 0 and never grows the array: with capacity 2 the third add
    // gives 0 and Count stays 2.
    EXPECT_EQ(n.word("AddElem", {a, wf(1.0f)}), 1u);
    EXPECT_EQ(n.word("AddElem", {a, wf(2.0f)}), 1u);
    EXPECT_EQ(n.word("AddElem", {a, wf(3.0f)}), 0u);
    EXPECT_EQ(n.word("Count", {a}), 2u);
    EXPECT_EQ(n.word("GetIndex", {a, w(1)}), float_bits(2.0f));
    // Minus one and the index equal to the length both read as 0, so a script can't tell a bad
    // index from a stored 0.0 by the result alone.
    EXPECT_EQ(n.word("GetIndex", {a, w(0xFFFFFFFF)}), 0u);
    EXPECT_EQ(n.word("GetIndex", {a, w(2)}), 0u);
    n.call("ChangeIndex", {a, w(0), wf(5.0f)});
    n.call("ChangeIndex", {a, w(7), wf(6.0f)});  // out of range: nothing
    EXPECT_EQ(n.storage(a), (std::vector<std::uint32_t>{float_bits(5.0f), float_bits(2.0f)}));

    const Value b = n.array_of(3);
    for (const float f : {1.0f, 2.0f, 3.0f}) {
        n.call("AddElem", {b, wf(f)});
    }
    // Removing index 0 from 1, 2, 3 moves the rest down and clears the freed last slot, leaving 2,
    // 3, 0. The next removal at index 2 fails although the capacity is 3, because indexes are
    // checked against the length, now 2.
    EXPECT_EQ(n.word("RemoveIndex", {b, w(0)}), 1u);
    EXPECT_EQ(n.storage(b), (std::vector<std::uint32_t>{float_bits(2.0f), float_bits(3.0f), 0}));
    EXPECT_EQ(n.word("Count", {b}), 2u);
    EXPECT_EQ(n.word("RemoveIndex", {b, w(2)}), 0u);
    // From 2, 3 this returns 3 and leaves one element. The same call again finds index 1 past the
    // end, returns 0 and removes nothing, so Count is still 1.
    EXPECT_EQ(n.word("GetAndRemoveIndex", {b, w(1)}), float_bits(3.0f));
    EXPECT_EQ(n.word("GetAndRemoveIndex", {b, w(1)}), 0u);
    EXPECT_EQ(n.word("Count", {b}), 1u);

    EXPECT_EQ(error_of([&] {
                  n.call("AddElem", {a, Value{std::string("x")}});
              }),
              "");  // full: x unread
    // An array with free room gets as far as reading the element, so here the same string argument
    // raises an error. The test for a full array has to come before the type check to keep both
    // results.
    const Value c = n.array_of(3);
    EXPECT_EQ(error_of([&] {
                  n.call("AddElem", {c, Value{std::string("x")}});
              }),
              "AddElem needs a float");
    EXPECT_EQ(error_of([&] {
                  n.call("GetIndex", {c, Value{std::string("x")}});
              }),
              "GetIndex needs a number");
}

TEST(ScriptArrays, KeysFindAndSort) {
    Natives n;
    const Value a = n.array_of(5);
    n.call("AddElem", {a, w(0x80000000u)});  // -0.0
    n.call("AddElem", {a, w(0x00000005u)});  // a denormal
    n.call("AddElem", {a, wf(-2.0f)});
    // The search treats minus zero and the denormal 0x00000005 as equal to 0.0. Index 0 matches
    // first through minus zero; once that is removed the denormal has moved to index 0 and matches
    // as well. Other signs still count: -2.0 is found at 1, but 2.0 gives 0xFFFFFFFF for not
    // found.
    EXPECT_EQ(n.word("FindElem", {a, wf(0.0f)}), 0u);
    n.call("RemoveIndex", {a, w(0)});
    EXPECT_EQ(n.word("FindElem", {a, wf(0.0f)}), 0u);  // the denormal
    EXPECT_EQ(n.word("FindElem", {a, wf(-2.0f)}), 1u);
    EXPECT_EQ(n.word("FindElem", {a, wf(2.0f)}), 0xFFFFFFFFu);

    // Capacity 4 with three elements leaves one unused zero slot. Had the sort covered the whole
    // storage, that zero would land between -1 and 2; it stays last, so just the elements within
    // the length are ordered.
    const Value s = n.array_of(4);
    for (const float f : {3.0f, -1.0f, 2.0f}) {
        n.call("AddElem", {s, wf(f)});
    }
    n.call("Sort", {s});
    EXPECT_EQ(n.storage(s), (std::vector<std::uint32_t>{float_bits(-1.0f), float_bits(2.0f),
                                                        float_bits(3.0f), 0}));
}

TEST(ScriptArrays, RemovedAndForeignArrays) {
    Natives n;
    const Value a = n.array_of(2);
    n.call("game::RemoveArray", {a});
    const std::string used = "Script array used after game::RemoveArray (00268740 freed it)";
    EXPECT_EQ(error_of([&] { n.call("Count", {a}); }), used);
    // The freed entry stays recognisable, so a second removal and a plain use raise the same
    // message. It differs from the one for {4, 9}, which has the array kind but an unknown index,
    // and for {3, 0}, which has another kind.
    EXPECT_EQ(error_of([&] { n.call("game::RemoveArray", {a}); }), used);
    EXPECT_EQ(error_of([&] {
                  n.call("Count", {Value{ObjectHandle{4, 9}}});
              }),
              "Not a script array");
    EXPECT_EQ(error_of([&] {
                  n.call("Count", {Value{ObjectHandle{3, 0}}});
              }),
              "Not a script array");
    // A null array (the word 0 or below 1000) does nothing.
    EXPECT_EQ(n.word("Count", {w(0)}), 0u);
    // What a skipped call gives back follows the native's return type: Count yields the word 0,
    // while Sort, which returns nothing, yields no value.
    EXPECT_FALSE(n.call("Sort", {w(0)}).has_value());
}

TEST(ScriptGroups, NormalFormAndMembership) {
    Natives n;
    n.outer.object_id = [](const Value& v) { return std::get<RuntimeObjectHandle>(v).id; };
    // The lookup answers with generation 50 while the object below has generation 3. A member read
    // back with 50 must therefore have gone through its ID and not been kept as the original
    // handle.
    n.outer.lookup = [](std::uint32_t id) { return Value{RuntimeObjectHandle{0, id, 50}}; };
    const Value a{RuntimeObjectHandle{0, 1001, 3}};
    const Value b{ObjectHandle{7, 2}};
    // Five inputs become two members: the second a is a duplicate, and the word 0 and the empty
    // runtime handle are nulls. The object_id hook would throw on b, which is not a runtime
    // handle, so b must be stored without asking for an ID.
    const Value g = n.context.make_group({a, b, a, w(0), Value{RuntimeObjectHandle{}}});
    ASSERT_EQ(n.context.groups()[0].size(), 2u);
    EXPECT_EQ(std::get<std::uint32_t>(*n.context.groups()[0][0]), 1001u);  // stored by ID
    EXPECT_EQ(n.context.group_size(g), 2u);
    // Get turns stored IDs back into objects.
    EXPECT_TRUE(std::get<RuntimeObjectHandle>(n.context.group_member(g, 0)) ==
                (RuntimeObjectHandle{0, 1001, 50}));
    EXPECT_EQ(std::get<ObjectHandle>(*n.call("Get", {g, w(1)})).kind, 7u);
    EXPECT_EQ(std::get<std::uint32_t>(*n.call("Get", {g, w(0xFFFFFFFF)})), 0u);
    EXPECT_EQ(std::get<std::uint32_t>(*n.call("Get", {g, w(2)})), 0u);
    EXPECT_EQ(error_of([&] {
                  n.call("Get", {g, Value{std::string("1")}});
              }),
              "Group Get needs an index");

    EXPECT_EQ(n.word("Find", {g, b}), 1u);
    EXPECT_EQ(n.word("Find", {g, Value{ObjectHandle{7, 3}}}), 0xFFFFFFFFu);
    EXPECT_EQ(n.word("Contains", {g, Value{ObjectHandle{7, 3}}}), 0u);
    EXPECT_EQ(n.word("Contains", {g, a}), 1u);
    // Add skips a member that is already there, so the size stays 2, while AddDup appends
    // regardless and makes it 3. Remove then takes out one occurrence: a, b, b becomes a, b, and
    // Find still gives 1.
    n.call("Add", {g, b});
    EXPECT_EQ(n.word("GetSize", {g}), 2u);
    n.call("AddDup", {g, b});
    EXPECT_EQ(n.word("GetSize", {g}), 3u);
    n.call("Remove", {g, b});
    EXPECT_EQ(n.word("Find", {g, b}), 1u);
    // A null member (a word below 1000) makes the native do nothing.
    n.call("Add", {g, w(0)});
    n.call("AddDup", {g, w(999)});
    EXPECT_EQ(n.word("GetSize", {g}), 2u);
    // 1000 is the first word that is not taken for null, so it reaches the membership check and is
    // refused.
    EXPECT_EQ(error_of([&] { n.call("Add", {g, w(1000)}); }), "Group members must be objects");

    // Two different subscripts are one member.
    ScriptBuilder sub;
    sub.variable("a", kTypeInt, 0);
    sub.variable("b", kTypeInt, 1);
    sub.script().named_words = {ScriptNamedWord{0, "A"}, ScriptNamedWord{1, "B"}};
    const Script sub_script = parse_script_image(sub.image());
    ScriptContext with_subs(
        n.outer, [&](const std::string&) { return sub_script; }, 1000000, 128);
    with_subs.load_module("sub");
    // Loading the module gives its two named words the subscript handles {6, 0} and {6, 1}. The
    // next handle, {6, 2}, names no slot and raises an error instead of being dropped like a null.
    const Value subs = with_subs.make_group({Value{ObjectHandle{6, 0}}, Value{ObjectHandle{6, 1}}});
    EXPECT_EQ(with_subs.group_size(subs), 1u);
    EXPECT_EQ(error_of([&] {
                  with_subs.make_group({Value{ObjectHandle{6, 2}}});
              }),
              "Invalid subscript object handle");

    n.call("RemoveAll", {g});
    EXPECT_EQ(n.word("GetSize", {g}), 0u);
    EXPECT_EQ(error_of([&] {
                  n.call("GetSize", {Value{ObjectHandle{3, 5}}});
              }),
              "Not a script group");
    EXPECT_EQ(error_of([&] {
                  n.context.group_size(Value{ObjectHandle{4, 0}});
              }),
              "Not a script group");
    // Direct use is stricter than the native: make_group drops the word 0 but refuses 5, whereas
    // Add above ignored 999.
    EXPECT_EQ(error_of([&] { n.context.make_group({w(5)}); }), "Group members must be objects");
}

TEST(ScriptGroups, RemoveFromGroups) {
    Natives n;
    n.outer.object_id = [](const Value& v) { return std::get<RuntimeObjectHandle>(v).id; };
    const Value owner{RuntimeObjectHandle{0, 0x80000009u, 1}};
    const Value projection{RuntimeObjectHandle{1, 9, 2}};
    const Value other{ObjectHandle{7, 1}};
    // The two groups hold the runtime objects in opposite orders, with another member between them
    // in the first, so removal must not depend on position.
    n.context.make_group({owner, other, projection});
    n.context.make_group({projection, owner});
    n.context.remove_from_groups(owner, projection);
    EXPECT_EQ(n.context.groups()[0].size(), 1u);
    EXPECT_TRUE(n.context.groups()[1].empty());
    // The second argument is optional; without it just the first object is taken out.
    n.context.remove_from_groups(other, std::nullopt);
    EXPECT_TRUE(n.context.groups()[0].empty());
}

// The exchanges of Randomize, computed apart: f = r / 2^31 with r cut to
// 24 significant bits, j = count * f rounded once to single precision and
// truncated.
std::vector<int> model_randomize(std::vector<int> members,
                                 const std::vector<std::uint32_t>& randoms) {
    // Each position i is swapped with a j drawn from the whole group, not from the part still
    // unshuffled, so a member can move more than once. There must be at least one random number
    // for each member.
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::uint32_t r = randoms[i];
        int bits = 0;
        for (std::uint32_t m = r; m != 0; m >>= 1) {
            ++bits;
        }
        // Keeps the top 24 significant bits by truncation, as when 0x7FFFFFFF, which has 31 bits,
        // loses its low 7 and becomes 0x7FFFFF80.
        if (bits > 24) {
            r &= ~((1u << (bits - 24)) - 1u);
        }
        // For these small counts the product is exact in double, so the cast to float is the
        // single rounding. With 12 members, r = 0x40000000 gives 6. The largest r, cut to
        // 0x7FFFFF80, gives 12 less about 0.0000007, which rounds to a float just under 12 and
        // truncates to 11, so j stays inside the group.
        const double exact =
            static_cast<double>(members.size()) * (static_cast<double>(r) / 2147483648.0);
        const auto j = static_cast<std::size_t>(static_cast<float>(exact));
        std::swap(members[i], members[j]);
    }
    return members;
}

TEST(ScriptGroups, RandomizeFollowsTheFormula) {
    // The fixed seed makes a failing round repeatable; the round number is printed with the
    // mismatch.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        Natives n;
        const std::size_t count = 1 + rng() % 12;
        std::vector<Value> values;
        std::vector<int> ids;
        for (std::size_t i = 0; i < count; ++i) {
            values.push_back(Value{ObjectHandle{7, static_cast<std::uint32_t>(i)}});
            ids.push_back(static_cast<int>(i));
        }
        for (std::size_t i = 0; i < count; ++i) {
            n.outer.random_values.push_back(rng() & 0x7FFFFFFFu);
        }
        // Every second round ends with the largest allowed number, the case where rounding up
        // would push j to the count and out of range.
        n.outer.random_values.back() = round % 2 == 0 ? 0x7FFFFFFFu : n.outer.random_values.back();
        const Value g = n.context.make_group(values);
        n.call("Randomize", {g});
        // One draw for each member, even for the last one or a group of one. Fewer or more would
        // shift the host's random sequence for whatever draws next.
        EXPECT_EQ(n.outer.randoms_served, count);
        std::vector<int> got;
        for (const auto& member : n.context.groups()[0]) {
            got.push_back(static_cast<int>(std::get<ObjectHandle>(*member).index));
        }
        EXPECT_EQ(got, model_randomize(ids, n.outer.random_values)) << round;
    }
    Natives empty;
    const Value g = empty.context.make_group({});
    empty.call("Randomize", {g});
    EXPECT_EQ(empty.outer.randoms_served, 0u);

    Natives bad;
    // This is one past the allowed range. It would make f exactly 1 and j equal to the count,
    // index 1 in a group of one.
    bad.outer.random_values = {0x80000000u};
    const Value one = bad.context.make_group({Value{ObjectHandle{7, 1}}});
    EXPECT_EQ(error_of([&] { bad.call("Randomize", {one}); }),
              "Group Randomize: RNG value outside 0..2^31-1");
}

TEST(ScriptNodeLists, ShareTheirGroupAndRefuseStaleHandles) {
    Natives n;
    std::uint32_t next_id = 0x00F50001u;
    n.outer.world_object = [&](std::int32_t category) {
        EXPECT_EQ(category, 245);
        return RuntimeObjectHandle{0, next_id++, 4};
    };
    const Value g = n.context.make_group({});
    const Value first = *n.call("game::CreateNodeList", {g});
    const Value second = *n.call("game::CreateNodeList", {g});
    // The member is added through the first list and read through the second, which works because
    // both refer to the same group and neither holds a copy.
    n.call("NodeList::Add", {first, Value{ObjectHandle{7, 1}}});
    EXPECT_EQ(n.word("NodeList::GetSize", {second}), 1u);
    EXPECT_EQ(std::get<ObjectHandle>(*n.call("NodeList::Get", {second, w(0)})).index, 1u);

    RuntimeObjectHandle stale = std::get<RuntimeObjectHandle>(first);
    // The ID still names a registered list, but the list was created with generation 4, so the ID
    // alone is not enough to accept a handle.
    stale.generation = 5;
    EXPECT_EQ(error_of([&] { n.call("NodeList::GetSize", {Value{stale}}); }), "Not a NodeList");
    EXPECT_EQ(error_of([&] {
                  n.call("NodeList::GetSize", {Value{ObjectHandle{3, 0}}});
              }),
              "Not a NodeList");
    // Winds the host back to the ID the first list already has. The context refuses it rather than
    // pointing the existing list at another group.
    next_id = 0x00F50001u;
    EXPECT_EQ(error_of([&] { n.call("game::CreateNodeList", {g}); }),
              "NodeList ID registered twice");
    EXPECT_EQ(error_of([&] {
                  n.call("game::CreateNodeList", {Value{ObjectHandle{3, 9}}});
              }),
              "Not a script group");
}

TEST(ScriptContextHost, DeferredArgumentModesAndCasts) {
    Natives n;
    // These types differ in nothing but their names, so the name is what selects the mode.
    EXPECT_EQ(n.context.deferred_argument_type(n.script, n.group), 3);
    EXPECT_EQ(n.context.deferred_argument_type(n.script, n.array), 4);
    EXPECT_EQ(n.context.deferred_argument_type(n.script, n.msg), 2);
    Script seven = n.script;
    seven.version = 7;
    EXPECT_EQ(n.context.deferred_argument_type(seven, n.npc), 1);
    EXPECT_EQ(error_of([&] { n.context.deferred_argument_type(n.script, 99); }),
              "Deferred argument type outside table");
    EXPECT_EQ(error_of([&] { n.context.deferred_argument_type(n.script, 200); }),
              "Deferred argument type outside table");

    // An NPC type based on AI in a version-8 module passes unchanged.
    ScriptBuilder ai;
    ai.type(ScriptType{"AI", false, std::nullopt, {}});
    const std::uint32_t npc = ai.type(ScriptType{"NPC", false, std::string("AI"), {}});
    const Script ai_script = parse_script_image(ai.image());
    ScriptContext context(
        n.outer, [&](const std::string&) { return ai_script; }, 1000000, 128);
    context.load_module("ai");
    EXPECT_EQ(context.deferred_argument_type(ai_script, npc), 0);

    int holder_asks = 0;
    // Stands for a host that knows a script type for object 1 and none for object 2. The counter
    // shows that each cast asks exactly once, including the two that fail.
    n.outer.holder_type = [&](const Value& v) -> std::optional<std::string> {
        ++holder_asks;
        return std::get<ObjectHandle>(v).index == 1 ? std::optional<std::string>("npc")
                                                    : std::nullopt;
    };
    const ScriptType ai_type{"ai", false, std::nullopt, {}};
    const ScriptType crate{"Crate", false, std::nullopt, {}};
    ScriptContext casting(
        n.outer, [&](const std::string&) { return ai_script; }, 1000000, 128);
    casting.load_module("ai");
    // The holder type npc reaches ai through the loaded module's declaration of NPC based on AI,
    // with letter case ignored. Crate is not in that chain.
    EXPECT_TRUE(casting.script_cast(ai_type, Value{ObjectHandle{7, 1}}));
    EXPECT_FALSE(casting.script_cast(crate, Value{ObjectHandle{7, 1}}));
    EXPECT_FALSE(casting.script_cast(ai_type, Value{ObjectHandle{7, 2}}));
    EXPECT_EQ(holder_asks, 3);
}

TEST(ScriptGroups, FixtureScriptBuildsAndWalksGroupsAndArrays) {
    // main(): g = group of three objects; Add a fourth; Visit(member, 10) for
    // each; an array gets each visit's value and is sorted; returns the sum
    // of the first two array elements as an integer.
    ScriptBuilder s;
    const std::uint32_t group = s.type(ScriptType{"Group", false, std::nullopt, {}});
    const std::uint32_t system = s.type(ScriptType{"System", false, std::nullopt, {}});
    const std::uint32_t array = s.type(ScriptType{"Array", false, std::nullopt, {}});
    const std::uint32_t add = s.native("Add", {group, system}, kTypeNone);
    const std::uint32_t create = s.native("game::CreateArray", {kTypeInt}, array);
    const std::uint32_t add_elem = s.native("AddElem", {array, kTypeFloat}, kTypeInt);
    const std::uint32_t sort = s.native("Sort", {array}, kTypeNone);
    const std::uint32_t get_index = s.native("GetIndex", {array, kTypeInt}, kTypeFloat);
    const std::uint32_t id_of = s.native("game::IdOf", {system}, kTypeInt);
    s.variable("values", array, 0);
    s.function("main", {}, kTypeInt);
    s.enter(1);
    // A store expects the address first and the value on top, so each target is pushed before the
    // expression that fills it.
    s.global(0).push_int(8).call(create).op(ScriptOp::store);
    s.local(0).push_int(4000).op(ScriptOp::object_by_id).push_int(3000).op(ScriptOp::object_by_id);
    s.push_int(2000)
        .op(ScriptOp::object_by_id)
        .push_int(3)
        .op(ScriptOp::make_group)
        .op(ScriptOp::store);
    // Arguments are pushed last to first: the new object, then the group, for Add(group, system).
    // The operand of ret matches locals plus parameters, 1 for main's one local and 2 for Visit's
    // two parameters.
    s.push_int(1000).op(ScriptOp::object_by_id).local(0).op(ScriptOp::load).call(add);
    // The 10 is the extra argument for Visit and the 1 counts the extras. The operand 7 is Visit's
    // function number, written before Visit exists: six natives take 0 to 5 and main takes 6. The
    // assertion below guards this if a declaration is added.
    s.push_int(10).push_int(1).local(0).op(ScriptOp::group_call, 7);
    s.global(0).op(ScriptOp::load).call(sort);
    s.push_int(0).global(0).op(ScriptOp::load).call(get_index);
    s.push_int(1).global(0).op(ScriptOp::load).call(get_index);
    s.op(ScriptOp::fadd).op(ScriptOp::float_to_int).ret(1);
    const std::uint32_t visit = s.function("Visit", {system, kTypeInt}, kTypeNone);
    ASSERT_EQ(visit, 7u);
    // values.AddElem(float(IdOf(member) / extra))
    s.enter(0).arg(1).op(ScriptOp::load).call(id_of).arg(2).op(ScriptOp::load).op(ScriptOp::div);
    s.op(ScriptOp::int_to_float)
        .global(0)
        .op(ScriptOp::load)
        .call(add_elem)
        .op(ScriptOp::drop)
        .ret(2);
    const Script script = parse_script_image(s.image());

    TestHost outer;
    outer.lookup = [](std::uint32_t id) { return Value{RuntimeObjectHandle{0, id, 1}}; };
    outer.object_id = [](const Value& v) { return std::get<RuntimeObjectHandle>(v).id; };
    outer.natives["game::IdOf"] = [](const std::vector<Value>& a) -> std::optional<Value> {
        return Value{std::get<RuntimeObjectHandle>(a[0]).id};
    };
    ScriptContext context(
        outer, [&](const std::string&) { return script; }, 1000000, 128);
    ASSERT_TRUE(context.load_module("fixture"));
    context.run_initializers();
    // The visits store 100, 200, 300 and 400 in some order. Sorting makes the first two 100 and
    // 200 whatever order the group was walked in.
    EXPECT_EQ(std::get<std::uint32_t>(*context.require_entry("main", {})), 100u + 200u);
    ASSERT_EQ(context.groups().size(), 1u);
    EXPECT_EQ(context.groups()[0].size(), 4u);
    EXPECT_EQ(context.arrays()[0].length, 4u);
    // Just IdOf reaches the outer host, once for each of the four members; the array and group
    // natives are served before the host is asked.
    EXPECT_EQ(outer.calls, std::vector<std::string>(4, "game::IdOf"));
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

TEST(ScriptContextHost, TableNativesCountAsServed) {
    // The context serves its own natives; everything else is up to the outer
    // host, which here serves nothing.
    test::ScriptBuilder s;
    const std::uint32_t group = s.type(ScriptType{"Group", false, std::nullopt, {}});
    const std::uint32_t array = s.type(ScriptType{"Array", false, std::nullopt, {}});
    s.native("GetSize", {group}, kTypeInt);
    s.native("game::CreateArray", {kTypeInt}, array);
    s.native("Count", {array}, kTypeInt);
    // The same name and parameter as the line above with a different return type. A match on the
    // name alone would wrongly count it as served.
    s.native("Count", {array}, kTypeFloat);  // not the table's signature
    const Script script = parse_script_image(s.image());
    test::TestHost outer;
    outer.hosted = [](const Function&) { return false; };
    ScriptContext context(
        outer, [&](const std::string&) { return script; }, 1000000, 128);
    context.load_module("m");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(context.is_hosted(script, script.functions[i])) << i;
    }
    EXPECT_FALSE(context.is_hosted(script, script.functions[3]));
    EXPECT_FALSE(context.check_all_references());
    EXPECT_EQ(context.load_log().back(), "func Count not defined");
    // Two functions are called Count, so a single log line shows that the served one is not
    // reported.
    EXPECT_EQ(
        std::count(context.load_log().begin(), context.load_log().end(), "func Count not defined"),
        1);
}

}  // namespace
}  // namespace tovik
