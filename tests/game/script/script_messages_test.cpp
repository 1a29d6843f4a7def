/*
 * Sends messages into script handlers through ScriptContext and checks which handlers run, in what
 * order, what they read from the message and how long it lives. HandlerModule assembles the
 * handlers as bytecode; Harness turns that module into an image, parses and loads it, and collects
 * the tags that game::Ran reports. A module must therefore be complete before its Harness is
 * built, while natives of the outer host may be added later. A delivery makes an exclusive pass
 * and then a broadcast pass, and the expected tags rely on that order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "error_text.h"
#include "script_context.h"
#include "script_image_writer.h"
#include "script_test_host.h"

namespace tovik {
namespace {

using test::error_of;
using test::ScriptBuilder;
using test::TestHost;

using Receiver = ScriptContext::Receiver;
using Message = ScriptContext::Message;

// A module of handlers. Every handler calls game::Ran(tag), which the outer
// host records, so tests see which handlers ran and in what order.
struct HandlerModule {
    ScriptBuilder s;
    std::uint32_t actor = 0, npc = 0, crate = 0, ai = 0, guard = 0, message = 0, damage = 0,
                  plain = 0;
    std::uint32_t ran = 0, damage_getter = 0, probe = 0;

    HandlerModule() {
        message = s.type(ScriptType{"Message", false, std::nullopt, {}});
        damage = s.type(ScriptType{"DamageMsg", false, std::string("Message"), {}});
        actor = s.type(ScriptType{"Actor", false, std::nullopt, {}});
        npc = s.type(ScriptType{"NPC", false, std::string("Actor"), {}});
        crate = s.type(ScriptType{"Crate", false, std::nullopt, {}});
        ai = s.type(ScriptType{"AI", false, std::nullopt, {}});
        guard = s.type(ScriptType{"Guard", false, std::string("AI"), {}});
        plain = s.type(ScriptType{"Plain", false, std::nullopt, {}});
        // The natives are declared first and take function indexes 0, 1 and 2, so the first
        // function a test adds is number 3.
        ran = s.native("game::Ran", {kTypeInt}, kTypeNone);
        damage_getter = s.native("Damage", {damage}, kTypeInt);
        probe = s.native("Probe", {message}, kTypeInt);
    }
    // A handler of (receiver, message) that reports its tag.
    std::uint32_t handler(const std::string& name, std::uint32_t receiver, std::uint32_t msg,
                          int tag, std::int32_t fixed_id = -1, std::int32_t id_var = -1,
                          std::int32_t group_var = -1, bool broadcast = false) {
        const std::uint32_t f = s.function(name, {receiver, msg}, kTypeNone);
        s.enter(0).push_int(tag).call(ran).ret(2);
        Function& fn = s.script().functions[f];
        // Slot 1 holds a fixed ID; slots 2 and 3 hold table positions of variables, for an ID and
        // for a group. -1 leaves a selector unset, and with these unset the handler is chosen by
        // receiver type. Slot 0 is left at its default.
        fn.dispatch[1] = fixed_id;
        fn.dispatch[2] = id_var;
        fn.dispatch[3] = group_var;
        fn.dispatch_flags = broadcast ? 1 : 0;
        return f;
    }
};

// The context is declared last, so the host, the tags and the scripts it reaches exist before it
// is built and outlive it. The lambdas keep `this`, so a Harness must stay where it was built.
struct Harness {
    TestHost outer;
    std::vector<std::int32_t> ran;
    std::map<std::string, Script> scripts;
    ScriptContext context{outer,
                          [this](const std::string& key) -> std::optional<Script> {
                              const auto found = scripts.find(key);
                              if (found == scripts.end()) {
                                  return std::nullopt;
                              }
                              return found->second;
                          },
                          1000000, 128};

    explicit Harness(HandlerModule& module) {
        outer.natives["game::Ran"] = [this](const std::vector<Value>& a) -> std::optional<Value> {
            ran.push_back(static_cast<std::int32_t>(std::get<std::uint32_t>(a[0])));
            return std::nullopt;
        };
        // The module goes through its byte form, so the image writer and the parser take part in
        // each test that uses a Harness.
        scripts["handlers"] = parse_script_image(module.s.image());
        context.load_module("handlers");
        // Global variables used as selectors get their initial values here, before the first
        // delivery.
        context.run_initializers();
    }
};

Receiver npc(std::uint32_t id) {
    // The ID appears twice: in the handle that stands for the object and as the plain number that
    // ID selectors compare.
    return Receiver{Value{RuntimeObjectHandle{0, id, 1}}, id, "NPC"};
}
Message damage_msg() {
    return Message{"DamageMsg", {{"Damage", Value{std::uint32_t{25}}}}, {}};
}

TEST(ScriptMessages, NoHandlerUsesAHandleAndReturnsFalse) {
    HandlerModule m;
    m.handler("OnDamage", m.npc, m.damage, 1);
    Harness h(m);
    EXPECT_FALSE(h.context.deliver(npc(3), Message{"HotboxMsg", {}, {}}));
    std::vector<std::uint32_t> seen;
    Message probe{"DamageMsg", {}, {}};
    probe.computed["Probe"] = [&]() {
        for (const auto& [handle, message] : h.context.messages()) {
            seen.push_back(handle);
        }
        return Value{std::uint32_t{0}};
    };
    // The getter reads the live table while the second delivery runs.
    HandlerModule reader;
    const std::uint32_t f = reader.s.function("OnProbe", {reader.npc, reader.damage}, kTypeNone);
    // arg(1) is the receiver and arg(2) the message; the int that Probe returns is dropped, since
    // the handler returns nothing.
    reader.s.enter(0).arg(2).op(ScriptOp::load).call(reader.probe).op(ScriptOp::drop).ret(2);
    (void)f;
    Harness g(reader);
    g.context.deliver(npc(3), Message{"Nothing", {}, {}});
    probe.computed["Probe"] = [&]() {
        for (const auto& [handle, message] : g.context.messages()) {
            seen.push_back(handle);
        }
        return Value{std::uint32_t{0}};
    };
    EXPECT_TRUE(g.context.deliver(npc(3), probe));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{2}));  // handle 1 went to the first delivery
    EXPECT_TRUE(g.context.messages().empty());
}

TEST(ScriptMessages, ExclusiveSelection) {
    // `ran` holds the expected tags in order; when it is empty, deliver() must return false.
    struct Case {
        const char* what;
        std::function<void(HandlerModule&)> handlers;
        Receiver receiver;
        std::vector<std::int32_t> ran;
    };
    const auto by_type_and_id = [](HandlerModule& m) {
        m.handler("ByType", m.npc, m.damage, 1);
        m.handler("ById", m.npc, m.damage, 2, 42);
    };
    // The cases fix a ranking: an ID variable beats a fixed ID, and a fixed ID beats a match by
    // type. Among fixed IDs the later handler wins, among ID variables the earlier.
    const std::vector<Case> cases = {
        {"fixed ID beats type", by_type_and_id, npc(42), {2}},
        {"type when the ID differs", by_type_and_id, npc(7), {1}},
        {"the later kind-0 match",
         [](HandlerModule& m) {
             m.handler("First", m.npc, m.damage, 1, 42);
             m.handler("Second", m.npc, m.damage, 2, 42);
         },
         npc(42),
         {2}},
        {"the earlier kind-1 match",
         [](HandlerModule& m) {
             // The initializer stores 0x80000007 in the variable, and the receiver with ID 7 still
             // matches, so the top bit does not count. The fixed ID 7 of the last handler would
             // match too but ranks lower.
             m.s.variable("target", kTypeInt, 0,
                          {instruction_word(ScriptOp::global_address, 0),
                           instruction_word(ScriptOp::push_int), 0x80000007u,
                           instruction_word(ScriptOp::store), instruction_word(ScriptOp::ret)});
             m.handler("First", m.npc, m.damage, 1, -1, 0);
             m.handler("Second", m.npc, m.damage, 2, -1, 0);
             m.handler("Fixed", m.npc, m.damage, 3, 7);
         },
         npc(7),
         {1}},
        {"the shallower type wins",
         [](HandlerModule& m) {
             // For an NPC its own type is at depth 0 and Actor at depth 1, so ByOwnType wins
             // although base handlers stand both before and after it.
             m.handler("ByBase", m.actor, m.damage, 1);
             m.handler("ByOwnType", m.npc, m.damage, 2);
             m.handler("ByBaseAgain", m.actor, m.damage, 3);
         },
         npc(7),
         {2}},
        {"broadcast after exclusive",
         [](HandlerModule& m) {
             // Matching broadcast handlers all run, in table order, after the exclusive one: 2,
             // then 1 and 4. An NPC is no Crate, so 3 stays out.
             m.handler("Everyone", m.actor, m.damage, 1, -1, -1, -1, true);
             m.handler("Mine", m.npc, m.damage, 2);
             m.handler("AlsoEveryone", m.crate, m.damage, 3, -1, -1, -1, true);
             m.handler("Too", m.npc, m.damage, 4, -1, -1, -1, true);
         },
         npc(7),
         {2, 1, 4}},
        {"message base types do not select handlers",
         [](HandlerModule& m) { m.handler("OnAny", m.npc, m.message, 1); },
         npc(7),
         {}},
    };
    for (const Case& c : cases) {
        HandlerModule m;
        c.handlers(m);
        Harness h(m);
        EXPECT_EQ(h.context.deliver(c.receiver, damage_msg()), !c.ran.empty()) << c.what;
        EXPECT_EQ(h.ran, c.ran) << c.what;
    }
}

TEST(ScriptMessages, GroupSelectorsAndSelectorErrors) {
    HandlerModule m;
    m.s.variable("squad", m.s.type(ScriptType{"Group", false, std::nullopt, {}}), 0);
    m.s.variable("notAnId", kTypeText, 1);
    m.handler("First", m.npc, m.damage, 1, -1, -1, 0);
    m.handler("Second", m.npc, m.damage, 2, -1, -1, 0);
    Harness h(m);
    // Turns a group member into an ID, which can then be compared with the ID of the receiver.
    h.outer.object_id = [](const Value& v) { return std::get<RuntimeObjectHandle>(v).id; };
    const std::optional<Address> squad = h.context.find_variable("squad");
    squad->space->resolve(*squad) = h.context.make_group({Value{RuntimeObjectHandle{0, 7, 1}}});
    EXPECT_TRUE(h.context.deliver(npc(7), damage_msg()));
    // Receiver 8 is an NPC as well, but a handler with a group selector does not fall back to its
    // type.
    EXPECT_FALSE(h.context.deliver(npc(8), damage_msg()));
    // Both handlers name the same group; the earlier one runs, and only that one.
    EXPECT_EQ(h.ran, (std::vector<std::int32_t>{1}));
    squad->space->resolve(*squad) = Value{std::uint32_t{3}};
    EXPECT_EQ(error_of([&] { h.context.deliver(npc(7), damage_msg()); }), "Not a script group");

    HandlerModule bad;
    // The initializer stores string 0 in the variable. The string itself is added afterwards,
    // which works because the builder does not check the index.
    bad.s.variable(
        "name", kTypeText, 0,
        {instruction_word(ScriptOp::global_address, 0), instruction_word(ScriptOp::push_string, 0),
         instruction_word(ScriptOp::string_store), instruction_word(ScriptOp::ret)});
    bad.s.string("seven");
    bad.handler("ByName", bad.npc, bad.damage, 1, -1, 0);
    Harness b(bad);
    EXPECT_EQ(error_of([&] { b.context.deliver(npc(7), damage_msg()); }),
              "Handler variable selector does not hold an ID word: ByName");
    // A receiver without an ID never asks an ID selector.
    EXPECT_FALSE(
        b.context.deliver(Receiver{Value{std::uint32_t{0}}, 0xFFFFFFFFu, "Crate"}, damage_msg()));

    HandlerModule outside;
    // This module has no variables, so position 5 is outside the table; loading accepts it and the
    // delivery reports it.
    outside.handler("Outside", outside.crate, outside.damage, 2, -1, 5);
    Harness o(outside);
    EXPECT_EQ(error_of([&] {
                  o.context.deliver(Receiver{Value{std::uint32_t{0}}, 9, "Crate"}, damage_msg());
              }),
              "Handler selector variable outside table");
    EXPECT_EQ(error_of([&] {
                  b.context.dispatch_resolved(nullptr, Value{std::uint32_t{0}}, "DamageMsg");
              }),
              "Script message dispatch without a receiver projection");

    HandlerModule activation;
    activation.s.variable("sub", kTypeInt, 0);
    activation.s.script().named_words = {ScriptNamedWord{0, "Sub"}};
    const std::uint32_t f = activation.handler("Active", activation.npc, activation.damage, 1);
    // Slot 0 is unset in the other tests. Here 0 is a real index, not a mark for none, and
    // delivery refuses such a handler.
    activation.s.script().functions[f].dispatch[0] = 0;
    Harness a(activation);
    EXPECT_EQ(error_of([&] { a.context.deliver(npc(1), damage_msg()); }),
              "Handler activation contexts (FuncDef +0x24, 003e0510) are not hosted: Active");
}

TEST(ScriptMessages, ResolverIsAskedOncePerPass) {
    HandlerModule m;
    m.handler("Mine", m.npc, m.damage, 1);
    m.handler("Everyone", m.crate, m.damage, 2, -1, -1, -1, true);
    Harness h(m);
    int asked = 0;
    // The exclusive pass sees an NPC, the broadcast pass a crate.
    const bool ran = h.context.deliver_resolved(
        [&]() {
            // The answer changes between the passes, so the crate's broadcast handler runs
            // although the exclusive pass saw an NPC.
            return ++asked == 1 ? npc(5) : Receiver{Value{ObjectHandle{7, 1}}, 6, "Crate"};
        },
        damage_msg());
    EXPECT_TRUE(ran);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(h.ran, (std::vector<std::int32_t>{1, 2}));
    // Pass 0 is exclusive and 1 broadcast. Message names match without regard to case, and
    // Everyone is left out below because an NPC is no Crate.
    EXPECT_EQ(h.context.select_handlers(npc(5), "damagemsg", 0).size(), 1u);
    EXPECT_EQ(h.context.select_handlers(npc(5), "DamageMsg", 1).size(), 0u);
}

TEST(ScriptMessages, GettersAndTheirErrors) {
    HandlerModule m;
    // OnDamage keeps the message in a global and reports Damage(msg).
    m.s.variable("kept", m.damage, 0);
    const std::uint32_t f = m.s.function("OnDamage", {m.npc, m.damage}, kTypeNone);
    m.s.enter(0).global(0).arg(2).op(ScriptOp::load).op(ScriptOp::store);
    m.s.arg(2).op(ScriptOp::load).call(m.damage_getter).call(m.ran).ret(2);
    const std::uint32_t late = m.s.function("ReadLate", {}, kTypeInt);
    m.s.enter(0).global(0).op(ScriptOp::load).call(m.damage_getter).ret(0);
    (void)f;
    (void)late;
    Harness h(m);
    EXPECT_TRUE(h.context.deliver(npc(1), damage_msg()));
    EXPECT_EQ(h.ran, (std::vector<std::int32_t>{25}));
    // The global still holds the message after the delivery has ended, and the getter must report
    // that instead of answering. The call is the fourth word of ReadLate, hence entry + 3.
    EXPECT_EQ(error_of([&] { h.context.require_entry("ReadLate", {}); }),
              "ReadLate at word " +
                  std::to_string(h.context.modules()[0]->script.functions[late].entry + 3) +
                  ": Message used after its delivery: Damage");

    Message computed = damage_msg();
    // A computed getter is preferred to the stored 25, and its name matches in spite of the
    // capitals.
    computed.computed["DAMAGE"] = [] { return Value{std::uint32_t{99}}; };
    h.context.deliver(npc(1), computed);
    EXPECT_EQ(h.ran.back(), 99);

    Message lower{"DamageMsg", {{"damage", Value{std::uint32_t{4}}}}, {}};
    h.context.deliver(npc(1), lower);
    EXPECT_EQ(h.ran.back(), 4);

    // Damage is neither stored nor computed here. OnDamage spends five words up to the store and
    // two on loading the message again, so the getter call is at entry + 7.
    EXPECT_EQ(error_of([&] {
                  h.context.deliver(npc(1), Message{"DamageMsg", {}, {}});
              }),
              "OnDamage at word " +
                  std::to_string(h.context.modules()[0]->script.functions[f].entry + 7) +
                  ": Message getter is not answered: Damage(DamageMsg)");
}

TEST(ScriptMessages, AiReceiversArriveAsIds) {
    HandlerModule m;
    const std::uint32_t note_object = m.s.native("game::Object", {kTypeInt}, kTypeNone);
    const std::uint32_t f = m.s.function("OnGuard", {m.guard, m.damage}, kTypeNone);
    m.s.enter(0).arg(1).op(ScriptOp::load).call(note_object).ret(2);
    (void)f;
    Harness h(m);
    std::vector<Value> got;
    h.outer.natives["game::Object"] = [&](const std::vector<Value>& a) -> std::optional<Value> {
        got.push_back(a[0]);
        return std::nullopt;
    };
    // Guard derives from AI, so the script gets the ID 77 as a plain word in place of the handle
    // given here.
    EXPECT_TRUE(h.context.deliver(Receiver{Value{RuntimeObjectHandle{1, 77, 4}}, 77, "Guard"},
                                  damage_msg()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<std::uint32_t>(got[0]), 77u);
}

TEST(ScriptMessages, DeferredClonesOutliveTheirDelivery) {
    HandlerModule m;
    // OnDamage schedules Later(msg) at once; Later reports Damage(msg).
    const std::uint32_t later_fn = m.s.function("Later", {m.damage}, kTypeNone);
    m.s.enter(0).arg(1).op(ScriptOp::load).call(m.damage_getter).call(m.ran).ret(1);
    m.s.function("OnDamage", {m.npc, m.damage}, kTypeNone);
    // schedule takes the argument, the argument count 1, the function index and the delay, pushed
    // in that order, and leaves a result that is dropped.
    m.s.enter(0)
        .arg(2)
        .op(ScriptOp::load)
        .push_int(1)
        .push_int(static_cast<std::int32_t>(later_fn));
    m.s.push_float(0.0f).op(ScriptOp::schedule).op(ScriptOp::drop).ret(2);
    m.s.function("OnPlain", {m.crate, m.message}, kTypeNone);
    m.s.enter(0)
        .arg(2)
        .op(ScriptOp::load)
        .push_int(1)
        .push_int(static_cast<std::int32_t>(later_fn));
    m.s.push_float(0.0f).op(ScriptOp::schedule).op(ScriptOp::drop).ret(2);
    Harness h(m);
    EXPECT_TRUE(h.context.deliver(npc(1), damage_msg()));
    EXPECT_TRUE(h.ran.empty());
    EXPECT_EQ(h.context.messages().size(), 1u);  // the clone
    // A delay of 0 is due without any time passing. The 25 comes from the clone, as the delivered
    // message is already gone.
    EXPECT_EQ(h.context.scheduler().advance(0), 1u);
    EXPECT_EQ(h.ran, (std::vector<std::int32_t>{25}));
    EXPECT_TRUE(h.context.messages().empty());  // freed with the call

    // An unscheduled clone goes too.
    h.context.deliver(npc(1), damage_msg());
    EXPECT_EQ(h.context.messages().size(), 1u);
    h.context.scheduler().clear();
    EXPECT_TRUE(h.context.messages().empty());

    // A message of type Message itself is refused when the handler schedules it. The text is
    // searched for, not compared whole, since errors raised inside a handler carry its position in
    // front.
    const std::string error = error_of([&] {
        h.context.deliver(Receiver{Value{ObjectHandle{7, 1}}, 3, "Crate"},
                          Message{"Message", {}, {}});
    });
    EXPECT_NE(error.find("Deferred clone type is not verified: Message"), std::string::npos)
        << error;
    EXPECT_EQ(error_of([&] {
                  h.context.clone_scheduled_object(Value{ObjectHandle{5, 999}});
              }),
              "Deferred clone of expired message");
    EXPECT_EQ(error_of([&] {
                  h.context.clone_scheduled_object(Value{ObjectHandle{3, 0}});
              }),
              "Deferred clone requires a live message");
}

TEST(ScriptMessages, NestedDeliveryAndModuleLoadDuringAVisit) {
    HandlerModule m;
    const std::uint32_t nested = m.s.native("game::Nested", {}, kTypeNone);
    m.s.function("First", {m.npc, m.damage}, kTypeNone);
    // The native is called before the handler reports its own tag, so whatever runs inside it is
    // recorded first.
    m.s.enter(0).call(nested).push_int(1).call(m.ran).ret(2);
    m.handler("Second", m.actor, m.damage, 2, -1, -1, -1, true);
    m.handler("OnHotbox", m.npc, m.s.type(ScriptType{"HotboxMsg", false, std::nullopt, {}}), 3);
    Harness h(m);
    HandlerModule extra;
    extra.handler("ExtraEveryone", extra.npc, extra.damage, 4, -1, -1, -1, true);
    h.scripts["extra"] = parse_script_image(extra.s.image());
    bool once = false;
    h.outer.natives["game::Nested"] = [&](const std::vector<Value>&) -> std::optional<Value> {
        if (!once) {
            once = true;
            EXPECT_TRUE(h.context.deliver(npc(2), Message{"HotboxMsg", {}, {}}));
            // The second module has type and function tables of its own, so its handler can only
            // match the receiver by type name.
            EXPECT_TRUE(h.context.load_module("extra"));
            h.context.run_initializers();
            EXPECT_EQ(h.context.messages().size(), 1u);  // only the outer message
        }
        return std::nullopt;
    };
    EXPECT_TRUE(h.context.deliver(npc(1), damage_msg()));
    // The nested delivery ran inside First; the broadcast pass rebuilt the
    // table and saw the new module's handler.
    EXPECT_EQ(h.ran, (std::vector<std::int32_t>{3, 1, 2, 4}));
    EXPECT_TRUE(h.context.messages().empty());
}

}  // namespace
}  // namespace tovik
