/*
 * Checks how a ScriptContext joins separately built modules into one program: loading by key,
 * sharing variables with other modules and the engine, resolving imports, enums and types, and
 * running init code. Most tests use Level, whose map of parsed scripts answers the context's
 * loader. The usual order is to build and add modules, load them, run the initializers and then
 * call an entry by name. Results are read from return values, variable cells, the load log or the
 * exact error text, and outer.calls shows which natives got as far as the outer host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "error_text.h"
#include "script_context.h"
#include "script_image_writer.h"
#include "script_test_host.h"

namespace tovik {
namespace {

using test::error_of;
using test::ScriptBuilder;
using test::TestHost;

Value word(std::uint32_t w) {
    return Value{w};
}

// A level's scripts by module key, an outer host, and a context over them.
struct Level {
    // Fill this before loading a key. The context remembers a failed load, so a script added
    // afterwards would not be fetched.
    std::map<std::string, Script> scripts;
    // Records each request to the loader, which tells a module fetched again from one the context
    // already had.
    std::vector<std::string> asked;
    TestHost outer;
    // The loader captures this, so a Level must not be copied or moved once built. The map, the
    // list and the host are declared first because the context and its loader use them.
    ScriptContext context{outer,
                          [this](const std::string& key) -> std::optional<Script> {
                              asked.push_back(key);
                              const auto found = scripts.find(key);
                              if (found == scripts.end()) {
                                  return std::nullopt;
                              }
                              return found->second;
                          },
                          1000000, 128};

    void add(const std::string& key, ScriptBuilder& builder) {
        // Writes the builder out as an image and parses it back, so the tests run what a real
        // image would hold. Any change to the builder, such as named words or dispatch words, must
        // be made before this call.
        scripts[key] = parse_script_image(builder.image());
    }
    // Adds the modules, loads them in order and runs their initializers.
    void load(std::vector<std::pair<std::string, ScriptBuilder*>> modules) {
        for (auto& [key, builder] : modules) {
            add(key, *builder);
        }
        for (auto& [key, builder] : modules) {
            context.load_module(key);
        }
        // Runs after the last load, so every module in the list is present before any initializer
        // executes. A later call on the same level adds to the modules loaded before.
        context.run_initializers();
    }
    bool logged(const std::string& line) const {
        // Matches a whole log line exactly, not a part of it.
        const auto& log = context.load_log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST(ScriptContext, ModuleKeys) {
    // The key drops everything up to the last backslash, then everything from the first dot, and
    // is lowercased. So x.y.z becomes x, a forward slash is kept as part of the name, and a name
    // with nothing between the backslash and the dot gives an empty key.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Scripts\\Level1.SCR", "level1"},
        {"level1", "level1"},
        {"A\\B\\Foo.bar", "foo"},
        {"a/b.c", "a/b"},
        {"x.y.z", "x"},
        {"MiXeD", "mixed"},
        {"dir\\", ""},
        {"dir\\.hidden", ""},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(ScriptContext::module_key(name), key) << name;
    }
}

TEST(ScriptContext, LoadsEachModuleOnceByKey) {
    Level level;
    ScriptBuilder foo;
    foo.function("foo::Run");
    foo.enter(0).ret(0);
    level.add("foo", foo);
    // Both names reduce to the key foo, so the loader is asked just once.
    EXPECT_TRUE(level.context.load_module("A\\B\\Foo.bar"));
    EXPECT_TRUE(level.context.load_module("foo"));
    EXPECT_EQ(level.asked, (std::vector<std::string>{"foo"}));
    EXPECT_FALSE(level.context.load_module("Scripts\\Missing.scr"));
    // The failed module keeps an entry with a null machine, and a repeated load finds that entry
    // and returns true. True therefore means the key is known, not that the module can run, and
    // code that walks modules() must expect null machines.
    EXPECT_TRUE(level.context.load_module("missing"));  // not retried
    EXPECT_EQ(level.asked, (std::vector<std::string>{"foo", "missing"}));
    EXPECT_EQ(level.context.load_log(),
              (std::vector<std::string>{"loaded foo...", "couldn't load script missing..."}));
    EXPECT_EQ(level.context.modules().size(), 2u);
    EXPECT_EQ(level.context.modules()[1]->machine, nullptr);
    EXPECT_EQ(error_of([&] { level.context.load_module("dir\\"); }), "Empty script module name");
    EXPECT_EQ(error_of([&] { level.context.load_module(".scr"); }), "Empty script module name");
    // The lookup ignores case and returns the name as it was defined. The number must fit as well:
    // foo::Run takes no parameters, so asking with 1 finds nothing.
    EXPECT_EQ(level.context.find_function("FOO::RUN", 0), std::optional<std::string>("foo::Run"));
    EXPECT_EQ(level.context.find_function("foo::Run", 1), std::nullopt);
}

TEST(ScriptContext, SharesVariablesAcrossModulesAndWithTheEngine) {
    Level level;
    ScriptBuilder a;
    // The initializer is raw code: push the address of global 0, push the literal 5 held in the
    // following word, store, return. Counter stays without its 5 until run_initializers is called.
    a.variable("Counter", kTypeInt, 0,
               {instruction_word(ScriptOp::global_address, 0), instruction_word(ScriptOp::push_int),
                5, instruction_word(ScriptOp::store), instruction_word(ScriptOp::ret)});
    a.function("a::Get", {}, kTypeInt);
    a.enter(0).global(0).op(ScriptOp::load).ret(0);
    level.add("a", a);

    ScriptBuilder b;
    const std::uint32_t interpreter =
        b.type(ScriptType{"ScriptInterpreter", false, std::nullopt, {}});
    // The last argument marks a variable as external, to be bound to a cell defined elsewhere.
    // This one binds to Counter of module a despite the different case.
    b.variable("counter", kTypeInt, 0, {}, true);
    // Binds to the engine's game::Speed, so a script may leave out the game prefix.
    b.variable("Speed", kTypeInt, 0, {}, true);
    // Neither module nor the test defines this one; the context supplies it, and reading it below
    // gives a handle of kind 2.
    b.variable("scriptInterpreter", interpreter, 0, {}, true);
    b.variable("loose", 0xFFFFFFFF, 0, {}, true);  // untyped: binds by name alone
    b.function("b::Sum", {}, kTypeInt);
    b.enter(0).global(0).op(ScriptOp::load).global(1).op(ScriptOp::load).op(ScriptOp::add).ret(0);
    b.function("b::Set", {kTypeInt}, kTypeNone);
    b.enter(0).global(0).arg(1).op(ScriptOp::load).op(ScriptOp::store).ret(1);
    b.function("b::Interpreter", {}, interpreter);
    b.enter(0).global(2).op(ScriptOp::load).ret(0);
    b.function("b::Loose", {}, kTypeInt);
    b.enter(0).global(3).op(ScriptOp::load).ret(0);
    level.add("b", b);

    // Defined before b is loaded, because loading is when b's external variables look for their
    // cells.
    level.context.define_engine_variable("game::Speed", word(9), "primitive:1");
    level.context.define_engine_variable("Loose", word(21), "primitive:3");
    ASSERT_TRUE(level.context.load_module("a"));
    ASSERT_TRUE(level.context.load_module("b"));
    level.context.run_initializers();
    // 5 from the initializer in a plus 9 from the engine variable.
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("B::SUM", {})), 14u);
    // Writing through b and reading 30 through a shows that the two modules use one cell and not
    // two copies.
    level.context.require_entry("b::set", {word(30)});
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("a::get", {})), 30u);
    const Value interp = *level.context.require_entry("b::Interpreter", {});
    EXPECT_EQ(std::get<ObjectHandle>(interp).kind, 2u);
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("b::Loose", {})), 21u);
    EXPECT_EQ(std::get<std::uint32_t>(level.context.engine_cell("game::Speed")), 9u);
    // Engine cells are looked up by exact spelling, unlike find_variable, require_entry and the
    // binding above.
    EXPECT_EQ(error_of([&] { level.context.engine_cell("game::speed"); }),
              "Unknown engine variable: game::speed");

    const std::optional<Address> counter = level.context.find_variable("COUNTER");
    ASSERT_TRUE(counter.has_value());
    // An address is resolved through the space it carries, so the caller doesn't need to know
    // which module owns the cell.
    EXPECT_EQ(std::get<std::uint32_t>(counter->space->resolve(*counter)), 30u);
    EXPECT_EQ(level.context.find_variable("nothing"), std::nullopt);

    EXPECT_EQ(error_of([&] { level.context.require_entry("b::Nope", {}); }),
              "No script module defines b::Nope");
    EXPECT_TRUE(level.context.check_all_references());
}

TEST(ScriptContext, LinkingEdgeCases) {
    struct Case {
        const char* what;
        std::function<void(Level&)> run;
        // Some cases catch an earlier error themselves; this is the one that leaves run() at the
        // end.
        std::string expected;  // the error, or "" when none
    };
    auto module_with_variable = [](const std::string& name) {
        ScriptBuilder s;
        s.variable(name, kTypeInt, 0);
        return s;
    };
    const std::vector<Case> cases = {
        {"duplicate variable",
         [&](Level& level) {
             // Neither variable is external, so both modules define it, and names that differ just
             // in case are the same variable. The message has the spelling of the module loaded
             // second.
             ScriptBuilder a = module_with_variable("Counter");
             ScriptBuilder c = module_with_variable("COUNTER");
             level.add("a", a);
             level.add("c", c);
             level.context.load_module("a");
             level.context.load_module("c");
         },
         "Script variable defined twice: COUNTER"},
        {"shadowed engine variable",
         [&](Level& level) {
             ScriptBuilder d = module_with_variable("GAME::scriptInterpreter");
             level.add("d", d);
             level.context.load_module("d");
         },
         "Script variable defined twice: GAME::scriptInterpreter"},
        {"typed external that does not bind",
         [&](Level& level) {
             // The name matches but the declared type doesn't, so the variable stays unbound.
             // Loading still succeeds; the reference check is what returns false and writes the
             // log line.
             level.context.define_engine_variable("game::Name", Value{std::string("x")},
                                                  "primitive:3");
             ScriptBuilder s;
             s.variable("Name", kTypeInt, 0, {}, true);
             level.add("s", s);
             level.context.load_module("s");
             EXPECT_FALSE(level.context.check_all_references());
             EXPECT_TRUE(level.logged("var Name not defined"));
         },
         ""},
        {"self-based type",
         [&](Level& level) {
             ScriptBuilder s;
             s.type(ScriptType{"Loop", false, std::string("loop"), {}});
             level.add("s", s);
             level.context.load_module("s");
             // Loading accepts the type, and the loop is found when the chain is walked. The base
             // differs from the type in case alone, so an exact comparison would not see that the
             // walk has come back to its start.
             level.context.base_chain("Loop");
         },
         "Script type base chain does not end: Loop"},
        {"disagreeing bases",
         [&](Level& level) {
             ScriptBuilder a;
             a.type(ScriptType{"Npc", false, std::string("AI"), {}});
             ScriptBuilder b;
             b.type(ScriptType{"NPC", false, std::string("Actor"), {}});
             b.type(ScriptType{"Guard", false, std::string("npc"), {}});
             level.add("a", a);
             level.add("b", b);
             level.context.load_module("a");
             // The chain begins with the spelling that was asked for and ends at AI, although no
             // module declares AI: an undeclared base ends the walk without an error.
             EXPECT_EQ(level.context.base_chain("npc"), (std::vector<std::string>{"npc", "AI"}));
             level.context.load_module("b");
             EXPECT_EQ(error_of([&] { level.context.base_chain("Npc"); }),
                       "Script type bases disagree: Npc");
             // Guard itself is declared once, but its base leads into the conflicting
             // declarations. The error names npc as Guard spells it, where the direct query above
             // gave Npc.
             level.context.base_chain("Guard");
         },
         "Script type bases disagree: npc"},
        {"agreeing bases ignore case",
         [&](Level& level) {
             ScriptBuilder a;
             a.type(ScriptType{"Npc", false, std::string("AI"), {}});
             a.type(ScriptType{"AI", false, std::nullopt, {}});
             ScriptBuilder b;
             b.type(ScriptType{"npc", false, std::string("ai"), {}});
             level.add("a", a);
             level.add("b", b);
             level.context.load_module("a");
             level.context.load_module("b");
             // Repeated declarations of a type are fine as long as their bases agree apart from
             // case.
             EXPECT_EQ(level.context.base_chain("Npc"), (std::vector<std::string>{"Npc", "AI"}));
         },
         ""},
    };
    for (const Case& c : cases) {
        Level level;
        EXPECT_EQ(error_of([&] { c.run(level); }), c.expected) << c.what;
    }
}

// An init module whose init::Init returns `result` (none when the return
// type is 4) and whose utils module is present; the init module also calls
// a native nobody hosts.
void add_init_modules(Level& level, std::optional<std::uint32_t> result) {
    // The order of the declarations matters: game::Missing becomes function 0 and utils::Twice
    // function 1, which is what call(1) below refers to.
    ScriptBuilder init;
    init.native("game::Missing", {}, kTypeInt);
    init.native("utils::Twice", {kTypeInt}, kTypeInt);
    init.variable("seen", kTypeInt, 0);
    init.function("init::Init", {}, result ? kTypeInt : kTypeNone);
    // Stores Twice(21) in seen. The value 42 there later proves both that Init ran and that the
    // call reached the utils module.
    init.enter(0).global(0).push_int(21).call(1).op(ScriptOp::store);
    if (result) {
        init.push_int(static_cast<std::int32_t>(*result)).ret(0);
    } else {
        init.ret(0);
    }
    level.add("init", init);
    ScriptBuilder utils;
    utils.function("utils::twice", {kTypeInt}, kTypeInt);
    utils.enter(0).arg(1).op(ScriptOp::load).push_int(2).op(ScriptOp::mul).ret(1);
    level.add("utils", utils);
    // Everything but game::Missing counts as hosted, so a reference check has exactly one failure
    // to report.
    level.outer.hosted = [](const Function& f) { return f.name != "game::Missing"; };
}

TEST(ScriptContext, RunInit) {
    {
        Level level;
        add_init_modules(level, 0u);
        // An Init result of 0 ends run_init with false before the reference check, which is why
        // the missing native is not logged here.
        EXPECT_FALSE(level.context.run_init());  // 0: no reference check
        EXPECT_FALSE(level.logged("func game::Missing not defined"));
        EXPECT_EQ(level.context.load_log(),
                  (std::vector<std::string>{"loaded init...", "loaded utils..."}));
        const std::optional<Address> seen = level.context.find_variable("seen");
        EXPECT_EQ(std::get<std::uint32_t>(seen->space->resolve(*seen)), 42u);  // the import ran
    }
    {
        Level level;
        add_init_modules(level, std::nullopt);
        // An Init without a result is not treated like one returning 0: the check goes ahead and
        // fails on game::Missing.
        EXPECT_FALSE(level.context.run_init());  // no value: the check runs and fails
        EXPECT_TRUE(level.logged("func game::Missing not defined"));
        EXPECT_FALSE(level.context.check_all_references());
        // The log isn't filtered for repeats. One line comes from run_init and one from the
        // explicit check above.
        EXPECT_EQ(std::count(level.context.load_log().begin(), level.context.load_log().end(),
                             "func game::Missing not defined"),
                  2);  // once per check
    }
    {
        Level level;
        add_init_modules(level, 1u);
        // Must follow add_init_modules, which installs its own hook. With every native hosted and
        // Init returning 1, this is the one block here where run_init succeeds.
        level.outer.hosted = nullptr;  // the default: everything hosted
        EXPECT_TRUE(level.context.run_init());
    }
    {
        Level level;
        ScriptBuilder init;
        init.function("init::Other");
        init.enter(0).ret(0);
        level.add("init", init);
        // This init module lacks init::Init too, yet the last log line is about utils, so run_init
        // stops at a missing module before it looks for the function.
        EXPECT_FALSE(level.context.run_init());  // utils missing
        EXPECT_EQ(level.context.load_log().back(), "couldn't load script utils...");
        ScriptBuilder utils;
        level.add("utils", utils);
    }
    {
        Level level;
        ScriptBuilder init;
        init.function("init::Other");
        init.enter(0).ret(0);
        level.add("init", init);
        ScriptBuilder utils;
        level.add("utils", utils);
        EXPECT_FALSE(level.context.run_init());
        EXPECT_EQ(level.context.load_log().back(), "init::Init not found");
    }
}

// Module "a" calls Helper(4) which it declares external.
ScriptBuilder import_caller(std::uint32_t return_type = kTypeInt) {
    ScriptBuilder a;
    a.native("Helper", {kTypeInt}, return_type);
    a.function("a::Main", {}, kTypeInt);
    // The declaration of Helper is function 0. Positions in errors count code words: enter is word
    // 0, push_int and its literal are 1 and 2, and the call is word 3, as in the messages below.
    a.enter(0).push_int(4).call(0).ret(0);
    return a;
}

ScriptBuilder helper_module(std::uint32_t return_type, std::int32_t factor) {
    ScriptBuilder b;
    b.function("HELPER", {kTypeInt}, return_type);
    b.enter(0).arg(1).op(ScriptOp::load).push_int(factor).op(ScriptOp::mul).ret(1);
    return b;
}

TEST(ScriptContext, ImportsRunInTheDefiningModule) {
    Level level;
    ScriptBuilder a = import_caller();
    ScriptBuilder b = helper_module(kTypeInt, 2);
    level.load({{"a", &a}, {"b", &b}});
    // Helper(4) runs as HELPER in module b and gives 4 * 2 = 8. The empty call list shows that an
    // import isn't offered to the outer host, and it counts as hosted because a module defines it.
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("a::main", {})), 8u);
    EXPECT_TRUE(level.outer.calls.empty());
    EXPECT_TRUE(level.context.is_hosted(level.context.modules()[0]->script,
                                        level.context.modules()[0]->script.functions[0]));

    // A second definition makes the import ambiguous even though the same call worked a moment
    // ago, so the definition is searched for at the time of the call. Loading the module raises
    // nothing.
    ScriptBuilder c = helper_module(kTypeInt, 3);
    level.load({{"c", &c}});
    EXPECT_EQ(error_of([&] { level.context.require_entry("a::main", {}); }),
              "a::Main at word 3: Ambiguous script import: Helper");

    Level other;
    ScriptBuilder caller = import_caller();
    // A definition with the right name and parameters but another return type is an error; the
    // call does not fall back to the outer host.
    ScriptBuilder float_helper = helper_module(kTypeFloat, 2);
    other.load({{"a", &caller}, {"b", &float_helper}});
    EXPECT_EQ(error_of([&] { other.context.require_entry("a::main", {}); }),
              "a::Main at word 3: Script import return type differs from its definition: Helper");

    // Dispatch words must agree too: a handler is not an import of a plain
    // declaration.
    Level handler;
    ScriptBuilder plain = import_caller();
    ScriptBuilder with_receiver = helper_module(kTypeInt, 2);
    // Changed before load() writes the image. The definition no longer matches the plain
    // declaration, so the call goes to the outer host and gives 77 instead of 8.
    with_receiver.script().functions[0].dispatch[1] = 5;
    handler.load({{"a", &plain}, {"b", &with_receiver}});
    handler.outer.natives["Helper"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return Value{std::uint32_t{77}};
    };
    EXPECT_EQ(std::get<std::uint32_t>(*handler.context.require_entry("a::main", {})), 77u);
}

TEST(ScriptContext, EnumsFromTablesModulesAndTheOuterHost) {
    Level level;
    ScriptBuilder a;
    a.enumeration(ScriptEnum{"Color", false, {{"red", 3}, {"blue", 4}}});
    level.add("a", a);
    ScriptBuilder b;
    b.enumeration(ScriptEnum{"color", true, {}});
    b.enumeration(ScriptEnum{"bool", true, {}});
    b.enumeration(ScriptEnum{"Weather", true, {}});
    b.enumeration(ScriptEnum{"CAS_Action", true, {}});
    b.function("b::Sum", {}, kTypeInt);
    // The first operand numbers the enums from 10 in the order declared: color 10, bool 11,
    // Weather 12 and CAS_Action 13. The second operand is a member's position, not its value, so
    // member 1 of color is blue with value 4.
    b.enter(0).op(ScriptOp::enum_value, 10, 1).op(ScriptOp::enum_value, 11, 0).op(ScriptOp::add);
    b.op(ScriptOp::enum_value, 12, 2).op(ScriptOp::add).ret(0);
    b.function("b::Past", {}, kTypeInt);
    b.enter(0).op(ScriptOp::enum_value, 13, 3).ret(0);
    b.function("b::PastColor", {}, kTypeInt);
    b.enter(0).op(ScriptOp::enum_value, 10, 2).ret(0);
    level.add("b", b);
    level.context.load_module("a");
    level.context.load_module("b");
    level.context.run_initializers();
    // The three terms come from three sources: 4 from module a's Color, 1 from the context's own
    // table for bool, and 7002 from the outer host for Weather.
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("b::Sum", {})), 4u + 1u + 7002u);
    // Word positions run through the whole module and do not restart with each function. Here
    // enum_value takes two words, so b::Sum fills words 0 to 9, b::Past enters at 10 and its
    // enum_value is word 11.
    EXPECT_EQ(error_of([&] { level.context.require_entry("b::Past", {}); }),
              "b::Past at word 11: Enum member outside registered table: CAS_Action");
    EXPECT_EQ(error_of([&] { level.context.require_entry("b::PastColor", {}); }),
              "b::PastColor at word 15: Enum member outside script declaration: color");

    ScriptBuilder c;
    c.enumeration(ScriptEnum{"COLOR", false, {{"red", 3}, {"blue", 5}}});
    level.add("c", c);
    level.context.load_module("c");
    EXPECT_EQ(error_of([&] {
                  // Member 0 is red with value 3 in both declarations, yet the request fails: it
                  // is the tables that must agree, not just the member asked for.
                  level.context.external_enum(ScriptEnum{"color", true, {}}, 0);
              }),
              "Ambiguous script enum: color");
}

TEST(ScriptContext, TypesLayoutsAndEntityMembers) {
    Level level;
    ScriptBuilder a;
    a.type(ScriptType{"Actor", false, std::nullopt, {{"hp", kTypeInt}, {"armor", kTypeInt}}});
    a.type(ScriptType{
        "Npc", false, std::string("Actor"), {{"mode", kTypeInt}, {"skill", kTypeFloat}}});
    a.type(ScriptType{"ToHitSettings", true, std::nullopt, {{"x", kTypeFloat}}});
    level.add("a", a);
    ScriptBuilder b;
    // Repeats module a's Npc without declaring Actor here, so the size of the base part has to
    // come from the other module.
    const std::uint32_t npc = b.type(ScriptType{
        "NPC", false, std::string("Actor"), {{"mode", kTypeInt}, {"skill", kTypeFloat}}});
    b.function("b::Skill", {npc}, kTypeInt);
    b.enter(0).arg(1).op(ScriptOp::load).op(ScriptOp::entity_member, 1, npc - kFirstObjectType);
    b.op(ScriptOp::load).ret(1);
    level.add("b", b);
    level.context.load_module("a");
    level.context.load_module("b");
    level.context.run_initializers();

    // Slots are counted with the base included: two from Actor and two from Npc. For an unknown
    // type or a host struct there is no count at all, which differs from a count of 0.
    EXPECT_EQ(level.context.entity_slot_count("npc"), std::optional<std::uint64_t>(4));
    EXPECT_EQ(level.context.entity_slot_count("actor"), std::optional<std::uint64_t>(2));
    EXPECT_EQ(level.context.entity_slot_count("ToHitSettings"), std::nullopt);  // host struct
    EXPECT_EQ(level.context.entity_slot_count("Ghost"), std::nullopt);
    ASSERT_NE(level.context.find_type("NPC"), nullptr);
    EXPECT_EQ(level.context.find_type("ToHitSettings"), nullptr);

    // Each slot holds 10 plus its own number, so the value read shows which slot was used.
    EngineStruct storage(
        "Entity", {{"0", 1, word(10)}, {"1", 1, word(11)}, {"2", 1, word(12)}, {"3", 1, word(13)}});
    std::vector<std::uint32_t> slots;
    level.outer.storage = [&](const Value&, std::uint32_t slot) -> std::optional<Address> {
        slots.push_back(slot);
        return Address{0, slot, &storage};
    };
    const Value object{RuntimeObjectHandle{0, 3, 1}};
    // skill is member 1 of its own type, behind Actor's slots 0 and 1, so it lies in slot 1 + 2 =
    // 3 and reads 13.
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("b::skill", {object})), 13u);
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{3}));  // skill after the two Actor slots

    const ScriptType& declared = level.context.modules()[1]->script.types[0];
    EXPECT_EQ(error_of([&] { level.context.entity_member(declared, 2, object); }),
              "Entity member outside the declaration: NPC");
    const ScriptType ghost{"Ghost", false, std::nullopt, {{"x", kTypeInt}}};
    EXPECT_EQ(error_of([&] { level.context.entity_member(ghost, 0, object); }),
              "Entity script type is not defined by a loaded module (003de680): Ghost");
    // The type name is known and member 0 exists in the loaded declaration, but there it is called
    // mode. Members are therefore matched by name, and the index just picks the name from the
    // caller's declaration.
    const ScriptType other{"npc", false, std::nullopt, {{"speed", kTypeInt}}};
    EXPECT_EQ(error_of([&] { level.context.entity_member(other, 0, object); }),
              "Entity member is not defined: npc::speed");

    ScriptBuilder c;
    c.type(ScriptType{"Npc", false, std::string("Actor"), {{"mode", kTypeFloat}}});
    level.add("c", c);
    // This Npc has the same base but other members. Loading accepts it, and the conflict is raised
    // when the type is looked up, whereas the identical declarations in a and b caused no error.
    level.context.load_module("c");
    EXPECT_EQ(error_of([&] { level.context.find_type("npc"); }), "Script type defined twice: npc");
}

TEST(ScriptContext, AiTypesAndNativeCallSites) {
    Level level;
    ScriptBuilder a;
    a.type(ScriptType{"AI", false, std::nullopt, {}});
    const std::uint32_t guard = a.type(ScriptType{"Guard", false, std::string("ai"), {}});
    const std::uint32_t crate = a.type(ScriptType{"Crate", false, std::nullopt, {}});
    const std::uint32_t probe = a.native("game::Probe", {}, kTypeNone);
    a.function("a::Run", {}, kTypeNone);
    a.enter(0).op(ScriptOp::nop).call(probe).ret(0);
    level.add("a", a);
    level.context.load_module("a");
    level.context.run_initializers();
    const Script& script = level.context.modules()[0]->script;
    EXPECT_TRUE(level.context.is_ai_type(script, guard));
    EXPECT_FALSE(level.context.is_ai_type(script, crate));
    // A number that is no type of the module gives false here and doesn't raise an error.
    EXPECT_FALSE(level.context.is_ai_type(script, 150));
    Script seven = script;
    // The same type and base chain no longer count when the script is marked version 7.
    seven.version = 7;
    EXPECT_FALSE(level.context.is_ai_type(seven, guard));

    std::optional<ScriptContext::NativeCallSite> site;
    level.outer.natives["game::Probe"] = [&](const std::vector<Value>&) -> std::optional<Value> {
        // The site exists just while the native is running, so it has to be captured inside the
        // call. After the entry returns, the same query gives nothing.
        site = level.context.native_call_site(script);
        return std::nullopt;
    };
    level.context.require_entry("a::run", {});
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->module, "a");
    EXPECT_EQ(site->function, "a::Run");
    // With enter at word 0 and the nop at word 1, position 2 is the call instruction itself, not
    // the word after it.
    EXPECT_EQ(site->position, 2u);
    EXPECT_FALSE(level.context.native_call_site(script).has_value());
}

TEST(ScriptContext, SubscriptVariables) {
    Level level;
    ScriptBuilder a;
    a.variable("Door", kTypeInt, 4);
    a.variable("Gate", kTypeInt, 0, {}, true);
    // The number in a named word is the position of a variable in the module, so 0 is Door and 1
    // is Gate.
    a.script().named_words = {ScriptNamedWord{0, "DoorSub"}, ScriptNamedWord{1, "GateSub"}};
    level.context.define_engine_variable("game::Gate", word(0), std::nullopt);
    level.add("a", a);
    ASSERT_TRUE(level.context.load_module("a"));
    ASSERT_EQ(level.context.subscript_slots().size(), 2u);
    const std::optional<Address> door = level.context.find_variable("door");
    // Loading put a handle of kind 6 into the variable's cell, with the subscript's slot number as
    // its index.
    const ObjectHandle door_handle = std::get<ObjectHandle>(door->space->resolve(*door));
    EXPECT_EQ(door_handle.kind, 6u);
    EXPECT_EQ(door_handle.index, 0u);
    // Gate is external, so its handle is written to the engine variable it is bound to.
    EXPECT_EQ(std::get<ObjectHandle>(level.context.engine_cell("game::Gate")).index, 1u);

    EXPECT_EQ(level.context.runtime_object_id(Value{door_handle}), 0x80000000u);
    EXPECT_EQ(error_of([&] {
                  level.context.runtime_object_id(Value{ObjectHandle{6, 2}});
              }),
              "Invalid subscript object handle");
    // Both forms of null give 0xFFFFFFFF rather than an error, while a small nonzero word such as
    // 7 is refused.
    EXPECT_EQ(level.context.runtime_object_id(word(0)), 0xFFFFFFFFu);
    EXPECT_EQ(level.context.runtime_object_id(Value{RuntimeObjectHandle{}}), 0xFFFFFFFFu);
    EXPECT_EQ(error_of([&] { level.context.runtime_object_id(word(7)); }),
              "Group members must be objects");
    // Objects that are neither null nor subscripts are left to the outer host, whose answer is
    // returned as it is.
    level.outer.object_id = [](const Value&) { return 55u; };
    EXPECT_EQ(level.context.runtime_object_id(Value{ObjectHandle{3, 0}}), 55u);

    ScriptBuilder bad;
    bad.variable("x", kTypeInt, 0);
    // The module has a single variable, so position 1 is one past the end.
    bad.script().named_words = {ScriptNamedWord{1, "Bad"}};
    level.add("bad", bad);
    EXPECT_EQ(error_of([&] { level.context.load_module("bad"); }),
              "Subscript variable index outside module: Bad");
    ScriptBuilder unlinked;
    // A plain external variable may stay unbound until the reference check, but a subscript needs
    // a cell to hold its handle, so here loading itself fails.
    unlinked.variable("Nowhere", kTypeInt, 0, {}, true);
    unlinked.script().named_words = {ScriptNamedWord{0, "Ext"}};
    level.add("unlinked", unlinked);
    EXPECT_EQ(error_of([&] { level.context.load_module("unlinked"); }),
              "Subscript variable is not linked: Ext");
}

// A module that calls a script-manager native on `self` (the interpreter by
// default) and returns what it gives.
ScriptBuilder manager_caller(const char* native, std::uint32_t return_type, bool with_module_name) {
    ScriptBuilder s;
    const std::uint32_t interpreter =
        s.type(ScriptType{"ScriptInterpreter", false, std::nullopt, {}});
    s.variable("scriptInterpreter", interpreter, 0, {}, true);
    std::vector<std::uint32_t> params = {interpreter};
    if (with_module_name) {
        params.push_back(kTypeText);
    }
    const std::uint32_t f = s.native(native, params, return_type);
    const std::uint32_t name = s.string("Scripts\\Extra.scr");
    // The interpreter comes in as a parameter and not from the global, so that a test can pass the
    // wrong object.
    s.function("m::Run", {interpreter}, kTypeInt);
    s.enter(0);
    if (with_module_name) {
        // The module name is the second parameter and is therefore pushed first, before the
        // interpreter.
        s.op(ScriptOp::push_string, static_cast<std::int32_t>(name));
    }
    s.arg(1).op(ScriptOp::load).call(f);
    if (return_type == kTypeNone) {
        // A native without a result leaves nothing to return, so 99 takes its place and m::Run can
        // have one return type for every case.
        s.push_int(99);
    }
    s.ret(1);
    return s;
}

TEST(ScriptContext, ScriptManagerNatives) {
    const Value interpreter{ObjectHandle{2, 0}};
    {
        Level level;
        ScriptBuilder m = manager_caller("LoadScript", kTypeInt, true);
        ScriptBuilder extra;
        level.add("m", m);
        level.add("extra", extra);
        level.context.load_module("m");
        level.context.run_initializers();
        // The path in the module's string is reduced to the key extra before the loader is asked,
        // and the native returns 1.
        EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("m::run", {interpreter})),
                  1u);
        EXPECT_TRUE(level.logged("loaded extra..."));
        EXPECT_EQ(error_of([&] {
                      // A handle of kind 3 where the interpreter's kind 2 is required.
                      level.context.require_entry("m::run", {Value{ObjectHandle{3, 0}}});
                  }),
                  "m::Run at word 4: LoadScript needs the script interpreter");
        EXPECT_TRUE(level.outer.calls.empty());
    }
    {
        Level level;
        ScriptBuilder m = manager_caller("LoadScript", kTypeFloat, true);
        ScriptBuilder extra;
        level.add("m", m);
        level.add("extra", extra);
        level.context.load_module("m");
        level.context.run_initializers();
        // The declared return type is compared after the native has done its work, so the error
        // does not undo the load.
        EXPECT_EQ(error_of([&] { level.context.require_entry("m::run", {interpreter}); }),
                  "m::Run at word 4: Unsupported script manager signature: LoadScript");
        EXPECT_TRUE(level.logged("loaded extra..."));  // the effect ran first
    }
    {
        Level level;
        ScriptBuilder m = manager_caller("CheckAllReferences", kTypeInt, false);
        level.add("m", m);
        level.context.load_module("m");
        level.context.run_initializers();
        EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("m::run", {interpreter})),
                  1u);
    }
    {
        Level level;
        ScriptBuilder m = manager_caller("ExecuteInitCode", kTypeNone, false);
        ScriptBuilder late;
        late.variable(
            "late", kTypeInt, 0,
            {instruction_word(ScriptOp::global_address, 0), instruction_word(ScriptOp::push_int), 8,
             instruction_word(ScriptOp::store), instruction_word(ScriptOp::ret)});
        level.add("m", m);
        level.add("late", late);
        level.context.load_module("m");
        level.context.run_initializers();
        // Loaded after the initializers have run, so its own is still waiting. ExecuteInitCode
        // runs it, which the 8 in the cell confirms.
        level.context.load_module("late");
        EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("m::run", {interpreter})),
                  99u);
        const std::optional<Address> cell = level.context.find_variable("late");
        EXPECT_EQ(std::get<std::uint32_t>(cell->space->resolve(*cell)), 8u);
    }
}

TEST(ScriptContext, NullArgumentsReachNoHost) {
    Level level;
    ScriptBuilder s;
    const std::uint32_t thing = s.type(ScriptType{"Thing", false, std::nullopt, {}});
    const std::uint32_t use = s.native("game::Use", {kTypeInt, thing}, kTypeInt);
    const std::uint32_t say = s.native("game::Say", {kTypeText}, kTypeNone);
    s.function("s::Use", {thing}, kTypeInt);
    // Use(int, thing) gets the literal 3 as its integer. That is also a word below 1000, but only
    // the object parameter is tested for null, or the call with 1000 below would be skipped as
    // well.
    s.enter(0).arg(1).op(ScriptOp::load).push_int(3).call(use).ret(1);
    s.function("s::Say", {kTypeInt}, kTypeNone);
    s.enter(0).arg(1).op(ScriptOp::load).call(say).ret(1);
    level.add("s", s);
    level.context.load_module("s");
    level.context.run_initializers();
    level.outer.natives["game::Use"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return Value{std::uint32_t{5}};
    };
    level.outer.natives["game::Say"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return {};
    };
    // Four forms of null: a word below 1000, all bits set, a handle of kind 1 and an empty runtime
    // handle. One such argument is enough to skip the native, and the script gets 0 as its result.
    for (const Value& null :
         {word(5), word(0xFFFFFFFF), Value{ObjectHandle{1, 0}}, Value{RuntimeObjectHandle{}}}) {
        EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("s::use", {null})), 0u);
    }
    EXPECT_TRUE(level.outer.calls.empty());
    // 1000 is the first word that passes as an object, so the host is called and its 5 comes back.
    EXPECT_EQ(std::get<std::uint32_t>(*level.context.require_entry("s::use", {word(1000)})), 5u);
    EXPECT_EQ(level.outer.calls, (std::vector<std::string>{"game::Use"}));
    // s::Say takes an integer just so that a raw 0 can be handed to a text parameter. Text is
    // covered by the same rule, and the number of host calls stays at 1.
    level.context.require_entry("s::say", {word(0)});
    EXPECT_EQ(level.outer.calls.size(), 1u);
}

}  // namespace
}  // namespace tovik
