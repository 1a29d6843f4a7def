/*
 * Turns two data tables, the class definitions and the message rows, into flat lists of steps and
 * rules, and replays one routine at a time against memory and a host. The build runs once, on the
 * first call of net_registration_tables, and appends the routines in the order that both
 * registration passes rely on. A replay finds its routine by address, walks the steps in order,
 * keeps call results in numbered slots for later steps, and consults the rule of a call that
 * returns non-zero. The first pass takes routines 0 to 46, the late pass the rest.
 */
#include "net_registrations.h"

#include "level_load_host.h"
#include "level_load_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tovik::lan {
namespace {

using Arg = RegistrationArg;
using Step = RegistrationStep;
using Rule = RegistrationRule;

// run_call knows four of these by value: kDefineField, kDefineClass, kRegisterHandler and
// kRegisterGameHandler leave a result at the address in their first argument.
constexpr std::uint32_t kBeginFields = 0x002E9B60;
constexpr std::uint32_t kDefineField = 0x002E9BE8;
constexpr std::uint32_t kDefineClass = 0x002E9CD0;
constexpr std::uint32_t kClassCallbacks = 0x002E9D88;
constexpr std::uint32_t kBeginLayout = 0x002E9A10;
constexpr std::uint32_t kDeclareField = 0x002E9A98;
constexpr std::uint32_t kRegisterHandler = 0x002E9E50;
constexpr std::uint32_t kRegisterGameHandler = 0x002E9F08;

constexpr std::uint32_t kRegisterLate = 0x003FB250;
// network_session.cpp reads the same address as kUpdateEnabled, so setting this byte after
// registration also lets network_update drive the engine.
constexpr std::uint32_t kRegisteredByte = 0x005723D0;
constexpr std::uint32_t kExitList = 0x004E1DB0;

Arg constant(std::uint32_t v) {
    return {Arg::Kind::constant, v};
}
// The offset is kept as its two's complement bits and run_call adds the stack pointer modulo 2^32:
// -16 becomes 0xFFFFFFF0, and with a stack pointer of 0x1000 the argument is 0xFF0.
Arg stack(std::int32_t offset) {
    return {Arg::Kind::stack_relative, static_cast<std::uint32_t>(offset)};
}
// The index counts the calls of one routine from 0, leaving out write steps; it is the number that
// Builder::call returned.
Arg saved(std::uint32_t index) {
    return {Arg::Kind::saved_result, index};
}

// size is that of one element: {300, 4, 75, ...} covers bytes 300 to 599. kDefineField takes type
// before count, the other way round from this struct.
struct Field {
    std::uint32_t offset, size, count, type, interval, flags;
};

// What a failing call does to the routine. plain returns 0. fail_callbacks_1 returns 1 if the
// callback call fails, and ignore_fields_fail_callbacks_1 also carries on past failing field
// calls. The status kinds return the failing call's own status, except that status_first_five
// returns 0 for its first five fields.
enum class ClassRules { plain, ignore_fields_fail_callbacks_1, fail_callbacks_1, status, status_first_five };

// The text in name is written to name_address just before the class is defined, and id_global
// receives the class result once the callbacks are in place.
struct ClassDef {
    std::uint32_t routine;
    const char* name;
    std::uint32_t name_address;
    std::uint32_t size;
    std::uint32_t created, changed, deleted;
    std::uint32_t id_global;
    ClassRules rules;
    std::vector<Field> fields;
};

struct MessageRow {
    std::uint32_t routine, id_word, handler, declarations;
};

// Game messages of class 2 in registration order: the row is the type id.
constexpr MessageRow kMessages[] = {
    {0x2D78C0, 0x51F0C8, 0x2D7A80, 4},  {0x2D0FE0, 0x51F060, 0x2D11D0, 9},
    {0x2D16E0, 0x51F070, 0x2D1810, 4},  {0x2D74A0, 0x51F0B8, 0x2D7620, 6},
    {0x316BB0, 0x52ACD0, 0x316D10, 6},  {0x25E330, 0x4F80B0, 0x25E220, 4},
    {0x25DFF0, 0x4F80A0, 0x25DEF0, 3},  {0x21D600, 0x4F56C8, 0x21D6C0, 5},
    {0x21D190, 0x4F56D0, 0x21D240, 4},  {0x270100, 0x4FF0F0, 0x270030, 3},
    {0x2702C0, 0x4FF0E8, 0x270210, 2},  {0x270470, 0x4FF0E0, 0x270390, 3},
    {0x26FED0, 0x4FF0F8, 0x26FD50, 3},  {0x26FBF0, 0x4FF100, 0x26FA90, 3},
    {0x26F930, 0x4FF108, 0x26F850, 4},  {0x26F6F0, 0x4FF110, 0x26F610, 4},
    {0x26F2B0, 0x4FF120, 0x26F1D0, 3},  {0x26F4E0, 0x4FF118, 0x26F400, 3},
    {0x20E420, 0x4F53A0, 0x20E350, 4},  {0x20F540, 0x4F53C0, 0x20F4A0, 7},
    {0x20EE70, 0x4F53D0, 0x20EDD0, 7},  {0x20E950, 0x4F53E0, 0x20E8B0, 6},
    {0x2C64D0, 0x51EE60, 0x2C6370, 9},  {0x2C5270, 0x51EE40, 0x2C50E0, 10},
    {0x316860, 0x52ACB8, 0x3167C0, 4},  {0x3240C0, 0x52ACF0, 0x324000, 3},
    {0x23FAA0, 0x4F7C40, 0x23F9A0, 3},  {0x23F890, 0x4F7C48, 0x23F680, 3},
    {0x2D7020, 0x51F0A0, 0x2D7190, 6},  {0x2C5AC0, 0x51EE50, 0x2C5B80, 4},
    {0x22E240, 0x4F7958, 0x22E320, 3},  {0x22E420, 0x4F7950, 0x22E4F0, 2},
    {0x22E5E0, 0x4F7948, 0x22E710, 4},  {0x2D2850, 0x51F090, 0x2D2650, 6},
    {0x170080, 0x4EE6A0, 0x170200, 6},  {0x211820, 0x4F5470, 0x211700, 5},
    {0x211540, 0x4F54C0, 0x2115E0, 4},  {0x316550, 0x52ACA8, 0x316480, 5},
    {0x2C7460, 0x51EE78, 0x2C7630, 7},  {0x2C7560, 0x51EE70, 0x2C7810, 5},
    {0x282240, 0x5061C8, 0x2822F0, 5},  {0x3FF210, 0x55D490, 0x3FF140, 4},
    {0x3E5530, 0x55A1E0, 0x3E4E90, 5},  {0x3E55B0, 0x55A220, 0x3E4F70, 5},
    {0x3E5470, 0x55A1E8, 0x3E4DA0, 8},  {0x3E53F0, 0x55A1F0, 0x3E4CC0, 5},
    {0x3E5360, 0x55A1F8, 0x3E4BE0, 6},  {0x3E52A0, 0x55A200, 0x3E4AF0, 8},
    {0x3E51E0, 0x55A208, 0x3E49B0, 8},  {0x3E5120, 0x55A210, 0x3E4430, 8},
    {0x3E5060, 0x55A218, 0x3E4240, 8},  {0x42CBB0, 0x582688, 0x42CCC0, 3},
    {0x431890, 0x582738, 0x431850, 2},  {0x431B10, 0x582748, 0x431A70, 5},
    {0x432040, 0x582768, 0x4320F0, 4},  {0x431E00, 0x582758, 0x431D60, 4},
    {0x408100, 0x5716F8, 0x4081E0, 7},  {0x4290F0, 0x5721A0, 0x429190, 2},
    {0x428DE0, 0x572190, 0x428EF0, 4},  {0x3FF4F0, 0x55D4A0, 0x3FF5D0, 3},
    {0x3FF7D0, 0x55D4C0, 0x3FF8B0, 3},  {0x440070, 0x583988, 0x440100, 3},
    {0x4402E0, 0x583998, 0x440370, 3},
};

// Fields are defined in vector order, not by offset, so sorting them would change the sequence of
// engine calls. The list is built afresh on each call.
std::vector<ClassDef> class_defs() {
    std::vector<ClassDef> c;
    std::vector<Field> human;
    for (const std::uint32_t o : {4u, 8u}) human.push_back({o, 4, 1, 5, 250, 0});
    human.push_back({12, 1, 1, 0, 250, 0});
    human.push_back({0, 1, 1, 1, 250, 0});
    for (const std::uint32_t o : {16u, 20u, 24u}) human.push_back({o, 4, 1, 6, 250, 0});
    human.push_back({33, 1, 1, 1, 250, 0});
    human.push_back({28, 2, 1, 3, 250, 0});
    human.push_back({32, 1, 1, 1, 250, 0});
    human.push_back({34, 2, 1, 2, 250, 0x40});
    human.push_back({44, 4, 1, 5, 250, 0});
    human.push_back({48, 2, 1, 2, 250, 0x40});
    human.push_back({80, 1, 1, 1, 1000, 0x40});
    for (const std::uint32_t o : {60u, 64u, 68u, 72u, 76u}) human.push_back({o, 4, 1, 6, 1000, 0});
    human.push_back({56, 4, 1, 6, 1000, 0x40});
    for (const std::uint32_t o : {50u, 82u, 51u, 52u, 53u}) human.push_back({o, 1, 1, 1, 100, 0x40});
    human.push_back({84, 4, 1, 5, 1000, 0});
    human.push_back({81, 1, 1, 1, 1000, 0});
    c.push_back({0x2D1940, "cNetHuman", 0x4AD588, 88, 0x2D1F00, 0x2D1DC0, 0x2D1D50, 0x51F078,
                 ClassRules::plain, human});
    // Three parallel arrays of 75 elements: 300 bytes, another 300, then 75 single bytes ending at
    // 675, within the size of 676.
    c.push_back({0x2C7A00, "NetGenerator", 0x4AC9A0, 676, 0x2C7BA0, 0x2C7B30, 0x2C7B20, 0x51EE80,
                 ClassRules::plain,
                 {{0, 4, 75, 5, 100, 0}, {300, 4, 75, 4, 100, 0}, {600, 1, 75, 0, 100, 0}}});
    // NetPathedGobj reuses the first five entries, and the result of the fifth, at offset 8, is
    // stored at kFifthFieldIndex. The last three start at offset 32 or later and would lie outside
    // that class's 32 bytes.
    std::vector<Field> elevator;
    for (const auto& [o, s, t] : std::initializer_list<std::array<std::uint32_t, 3>>{
             {20, 4, 4}, {24, 4, 4}, {14, 2, 3}, {16, 2, 3}, {8, 4, 4}, {32, 4, 4}, {36, 4, 4}, {44, 4, 4}})
        elevator.push_back({o, s, 1, t, 500, 0x40});
    c.push_back({0x2120D0, "NetElevatorInfo", 0x4A4580, 48, 0x211DE0, 0x211DB0, 0x212040, 0x4F5478,
                 ClassRules::status_first_five, elevator});
    c.push_back({0x212920, "NetPathedGobj", 0x4A45A8, 32, 0x212700, 0x212540, 0x2128A0, 0x4F5480,
                 ClassRules::status_first_five,
                 std::vector<Field>(elevator.begin(), elevator.begin() + 5)});
    c.push_back({0x2107F0, "tGimmeTheElevatorMenu", 0x4A44D0, 8, 0x2106F0, 0x210620, 0x210780,
                 0x48AAE8, ClassRules::status, {{0, 4, 1, 5, 1000, 0x40}}});
    c.push_back({0x16A690, "cTeamDataStruct", 0x49C660, 256, 0x16A580, 0x16A550, 0x16A450, 0x4EE610,
                 ClassRules::plain, {{0, 1, 256, 1, 100, 0x40}}});
    c.push_back({0x4378A0, "HeadsetSemaphore", 0x4BFD20, 1, 0x437830, 0x437640, 0x4375D0, 0x583868,
                 ClassRules::fail_callbacks_1, {{0, 1, 1, 1, 1000, 0}}});
    // Both records are split into equal pieces: 29 * 16 = 464 bytes and 55 * 8 = 440 bytes. With
    // the begin, define and callback calls the second class makes 58 calls, which fits the 64
    // result slots of a replay.
    std::vector<Field> npc, gen;
    for (std::uint32_t k = 0; k <= 28; ++k) npc.push_back({16 * k, 1, 16, 1, 100, 0x40});
    for (std::uint32_t k = 0; k <= 54; ++k) gen.push_back({8 * k, 1, 8, 1, 500, 0x40});
    c.push_back({0x4335F0, "tNPCInfoStruct", 0x4BFCB8, 464, 0x433160, 0x432230, 0x4321D0, 0x582A70,
                 ClassRules::ignore_fields_fail_callbacks_1, npc});
    c.push_back({0x438AE0, "tGenInfoStruct", 0x4BFD48, 440, 0x439560, 0x439390, 0x438C20, 0x497570,
                 ClassRules::ignore_fields_fail_callbacks_1, gen});
    return c;
}

// The elevator classes keep the index of their fifth field here.
constexpr std::uint32_t kFifthFieldIndex = 0x4F5488;

// begin and end must bracket each routine. In between, a call adds one step and one rule, while a
// write adds a step only, so the rule of call n is found at first_rule + n.
class Builder {
public:
    RegistrationTables tables;

    // The current table sizes become the start positions, and end_step stays 0 until end fills it
    // in. The call count restarts because result slots are numbered per routine.
    void begin(std::uint32_t address, std::uint32_t result) {
        current_ = {address, tables.steps.size(), 0, result, tables.rules.size()};
        calls_ = 0;
    }
    // Returns the slot in which a replay keeps this call's result. args may hold at most six
    // entries, the size of the step's array. input is written to memory just before the call is
    // made.
    std::uint32_t call(std::uint32_t routine, std::vector<Arg> args, Rule rule,
                       std::vector<std::uint8_t> input = {}) {
        Step s;
        s.kind = Step::Kind::call;
        s.routine = routine;
        s.argument_count = static_cast<std::uint32_t>(args.size());
        std::copy(args.begin(), args.end(), s.args.begin());
        s.input = std::move(input);
        tables.steps.push_back(std::move(s));
        tables.rules.push_back(rule);
        return calls_++;
    }
    void write_saved(std::uint32_t destination, std::uint32_t index) {
        tables.steps.push_back(saved_write(destination, index));
    }
    void write_bytes(std::uint32_t destination, std::vector<std::uint8_t> bytes) {
        Step s;
        s.kind = Step::Kind::write_bytes;
        s.input = std::move(bytes);
        s.destination = destination;
        tables.steps.push_back(std::move(s));
    }
    // The write goes into tables.writes, outside the step sequence, and the rule keeps the
    // half-open range that covers it. A replay performs it only when the guarded call fails.
    Rule rule_writing_saved(Rule::Kind kind, std::uint32_t value, std::uint32_t destination,
                            std::uint32_t index) {
        const std::size_t first = tables.writes.size();
        tables.writes.push_back(saved_write(destination, index));
        return {kind, value, first, tables.writes.size()};
    }
    void end() {
        current_.end_step = tables.steps.size();
        tables.routines.push_back(current_);
    }

private:
    static Step saved_write(std::uint32_t destination, std::uint32_t index) {
        Step s;
        s.kind = Step::Kind::write_saved;
        s.destination = destination;
        s.saved_index = index;
        return s;
    }
    RegistrationRoutine current_;
    std::uint32_t calls_ = 0;
};

constexpr Rule kReturnZero{Rule::Kind::return_value, 0, 0, 0};
constexpr Rule kReturnOne{Rule::Kind::return_value, 1, 0, 0};
constexpr Rule kReturnStatus{Rule::Kind::return_status, 0, 0, 0};
constexpr Rule kIgnore{Rule::Kind::ignore, 0, 0, 0};

// Interval 250 with flags 0x40 gives FA 00 00 00, 01 00 00 00, 00 00 00 00, 40 00 00 00 on a
// little-endian machine; memcpy takes the words in the machine's own byte order.
std::vector<std::uint8_t> parameter_block(const Field& f) {
    std::vector<std::uint8_t> b(16, 0);
    const std::uint32_t words[3] = {f.interval, 1, 0};  // interval, mode 1, threshold 0.0
    std::memcpy(b.data(), words, sizeof words);
    b[12] = static_cast<std::uint8_t>(f.flags);
    return b;
}

// Emits the begin call, one call per field, the class definition, the callbacks and the write of
// the class id. The routine is left open, so the caller has to call end.
void build_class(Builder& b, const ClassDef& c) {
    const bool status_rules = c.rules == ClassRules::status || c.rules == ClassRules::status_first_five;
    const Rule fail = status_rules ? kReturnStatus : kReturnZero;
    b.begin(c.routine, status_rules ? 0 : 1);
    b.call(kBeginFields, {}, fail);
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        const Field& f = c.fields[i];
        Rule rule = fail;
        if (c.rules == ClassRules::ignore_fields_fail_callbacks_1) rule = kIgnore;
        if (c.rules == ClassRules::status_first_five && i < 5) rule = kReturnZero;
        // Call 0 is kBeginFields, so the fifth field is call 5. If it fails, kFifthFieldIndex gets
        // slot 4, the result of the fourth field, and the routine returns 0; if it succeeds, the
        // write step after the call stores slot 5.
        if (c.rules == ClassRules::status_first_five && i == 4)
            rule = b.rule_writing_saved(Rule::Kind::return_value, 0, kFifthFieldIndex, 4);
        // The result comes back at sp - 16, and the last argument points at the parameter block,
        // which run_call places at sp - 64 beforehand.
        b.call(kDefineField,
               {stack(-16), constant(f.offset), constant(f.size), constant(f.type),
                constant(f.count), stack(-64)},
               rule, parameter_block(f));
        if (c.rules == ClassRules::status_first_five && i == 4) b.write_saved(kFifthFieldIndex, 5);
    }
    // The length includes the terminating zero, so the name in memory ends properly whatever stood
    // there before.
    std::vector<std::uint8_t> name(c.name, c.name + std::strlen(c.name) + 1);
    const std::uint32_t klass =
        b.call(kDefineClass, {stack(-8), constant(c.name_address), constant(c.size)}, fail, name);
    const bool callbacks_one = c.rules == ClassRules::fail_callbacks_1 ||
                               c.rules == ClassRules::ignore_fields_fail_callbacks_1;
    // The class result is the first argument here. A failure ends the routine under every rule
    // used for this call, so id_global is written only after the callbacks were accepted.
    b.call(kClassCallbacks,
           {saved(klass), constant(c.created), constant(c.changed), constant(c.deleted)},
           callbacks_one ? kReturnOne : fail);
    b.write_saved(c.id_global, klass);
}

// Closes the routine itself, unlike build_class. The special cases are chosen by row number, so
// inserting or moving a row in kMessages means adjusting the ranges here and in build_tables.
void build_message(Builder& b, std::size_t row) {
    const MessageRow& m = kMessages[row];
    const bool status_rules = row == 38 || row == 39;
    const bool game_handler = row == 38 || row == 39 || (row >= 41 && row <= 50) ||
                              (row >= 57 && row <= 60);
    const Rule fail = status_rules ? kReturnStatus : kReturnZero;
    b.begin(m.routine, status_rules ? 0 : 1);
    // Placed before the first call, so the word is zeroed even if the layout cannot be begun.
    if (row >= 41 && row <= 50) b.write_bytes(0x55D488, {0, 0, 0, 0});
    b.call(kBeginLayout, {}, row == 39 ? kIgnore : fail);
    // The second argument moves up four bytes per declaration: for the first it equals the first
    // argument, for a tenth it is sp - 0x1DC.
    for (std::uint32_t k = 0; k < m.declarations; ++k)
        b.call(kDeclareField,
               {stack(-0x200), stack(-0x200 + static_cast<std::int32_t>(4 * k)), constant(4),
                constant(1)},
               fail);
    if (status_rules) {
        // Rows 38 and 39 take the id in a stack word and copy it to id_word only after success;
        // the other rows pass id_word itself. With seven declarations in row 38, the registration
        // is call 8.
        const std::uint32_t id = b.call(kRegisterGameHandler, {stack(-4), constant(m.handler)}, fail);
        b.write_saved(m.id_word, id);
    } else if (game_handler) {
        b.call(kRegisterGameHandler, {constant(m.id_word), constant(m.handler)}, fail);
    } else {
        b.call(kRegisterHandler, {constant(m.id_word), constant(2), constant(m.handler)}, fail);
    }
    b.end();
}

// The calls below fix the order of tables.routines. Up to row 40 they add 2 + 37 + 2 + 1 + 2 + 3 =
// 47 routines, the boundary that both registration passes use as a plain number.
RegistrationTables build_tables() {
    Builder b;
    const std::vector<ClassDef> classes = class_defs();
    // The name has to match an entry of class_defs exactly; a new class needs its entry there
    // first.
    const auto klass = [&](std::string_view name) {
        const auto found = std::find_if(classes.begin(), classes.end(),
                                        [&](const ClassDef& c) { return c.name == name; });
        build_class(b, *found);
        b.end();
    };
    const auto rows = [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r <= last; ++r) build_message(b, r);
    };
    klass("cNetHuman");
    klass("NetGenerator");
    rows(0, 36);
    klass("NetElevatorInfo");
    klass("NetPathedGobj");
    rows(37, 37);
    klass("tGimmeTheElevatorMenu");
    klass("cTeamDataStruct");
    rows(38, 40);
    rows(41, 61);
    klass("HeadsetSemaphore");
    klass("tNPCInfoStruct");
    klass("tGenInfoStruct");
    rows(62, 62);
    // tables is a member of a local object, so without the move the return would copy its vectors.
    return std::move(b.tables);
}

// Serves the steps of a routine as well as the writes attached to a rule. A slot that no call has
// filled, or one past the array, writes 0.
void perform_write(const NetRegistrationContext& ctx, const Step& s) {
    if (s.kind == Step::Kind::write_bytes) {
        for (std::size_t i = 0; i < s.input.size(); ++i)
            ctx.memory.write(s.destination + static_cast<std::uint32_t>(i), 1, s.input[i]);
        return;
    }
    ctx.memory.write(s.destination, 4, s.saved_index < ctx.results.size() ? ctx.results[s.saved_index] : 0);
}

// i is the number of the call within its routine and the slot for its result. The result is read
// back whatever the status, so after a failure the slot holds what the output word then contains.
std::uint32_t run_call(NetRegistrationContext& ctx, const Step& s, std::size_t i) {
    std::array<std::uint32_t, 6> words{};
    for (std::size_t k = 0; k < 6; ++k) {
        const Arg& a = s.args[k];
        const auto low = static_cast<std::uint32_t>(a.value);
        switch (a.kind) {
            case Arg::Kind::constant: words[k] = low; break;
            case Arg::Kind::stack_relative: words[k] = low + ctx.sp; break;
            case Arg::Kind::saved_result:
                words[k] = low < ctx.results.size() ? ctx.results[low] : 0;
                break;
        }
    }
    // Input must be in memory before the call: word 5 is the address of a field's parameter block,
    // word 1 that of a class name. Input on another routine is an error in the tables and throws.
    if (!s.input.empty()) {
        std::uint32_t at = 0;
        if (s.routine == kDefineField)
            at = words[5];
        else if (s.routine == kDefineClass)
            at = words[1];
        else
            throw std::runtime_error("net registrations: input bytes for an API that reads none");
        for (std::size_t k = 0; k < s.input.size(); ++k)
            ctx.memory.write(at + static_cast<std::uint32_t>(k), 1, s.input[k]);
    }
    const std::size_t count = s.argument_count <= 5 ? s.argument_count : 6;
    const std::uint32_t status =
        ctx.host.call(ctx.memory, s.routine, std::span<const std::uint32_t>(words.data(), count));
    if (i >= 64) throw std::runtime_error("net registrations: more than 64 calls in one function");
    // The result is saved at once because the field calls of a class share one output address, and
    // the next call may overwrite it.
    if (s.routine == kDefineField || s.routine == kDefineClass || s.routine == kRegisterHandler ||
        s.routine == kRegisterGameHandler)
        ctx.results[i] = ctx.memory.read(words[0], 4);
    return status;
}

const RegistrationRoutine* find_routine(std::uint32_t address) {
    const auto& routines = net_registration_tables().routines;
    const auto found = std::find_if(routines.begin(), routines.end(),
                                    [&](const RegistrationRoutine& r) { return r.address == address; });
    return found == routines.end() ? nullptr : &*found;
}

}  // namespace

// The local static is initialised once, even when several threads arrive together, and pointers
// into it stay valid until the program ends.
const RegistrationTables& net_registration_tables() {
    static const RegistrationTables tables = build_tables();
    return tables;
}

bool is_net_registration(std::uint32_t address) {
    return find_routine(address) != nullptr;
}

std::uint32_t net_registration_call(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t address, std::uint32_t sp) {
    const RegistrationRoutine* routine = find_routine(address);
    if (routine == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "net_registration_call(0x%08x): not a registration function",
                      address);
        throw std::runtime_error(text);
    }
    const RegistrationTables& t = net_registration_tables();
    NetRegistrationContext ctx{memory, host, sp};
    std::size_t i = 0;
    for (std::size_t k = routine->first_step; k < routine->end_step; ++k) {
        const Step& s = t.steps[k];
        if (s.kind != Step::Kind::call) {
            perform_write(ctx, s);
            continue;
        }
        // Counts calls only, because rules and result slots have no entry for write steps; using k
        // here would go wrong after the first write.
        const std::size_t index = i++;
        const std::uint32_t status = run_call(ctx, s, index);
        if (status == 0) continue;
        const Rule& rule = t.rules[routine->first_rule + index];
        if (rule.kind == Rule::Kind::ignore) continue;
        // The writes of the rule come first, then the routine ends; its remaining steps, such as
        // the final write of a class id, are dropped.
        for (std::size_t w = rule.first_write; w < rule.end_write; ++w) perform_write(ctx, t.writes[w]);
        return rule.kind == Rule::Kind::return_value ? rule.value : status;
    }
    return routine->result;
}

// Each of the two parts runs once, behind its own byte in memory. The results of the routines are
// not examined, so a failed registration does not keep the following ones from running.
void register_network_messages(LevelLoadMemory& memory, LevelLoadHost& host) {
    if (memory.read(0x4EE530, 1) == 0) {
        memory.write(0x4EE530, 1, 1);
        host_call(host, memory, 0x3A6710, 1);
        if (memory.read(0x51EEA8, 1) == 0) {
            memory.write(0x51EEA0, 1, 1);
            host_call(host, memory, 0x42AF00);
        }
    }
    if (memory.read(kRegisteredByte, 1) != 0) return;
    const auto& routines = net_registration_tables().routines;
    // 47 must match the number of routines that build_tables adds before row 41, and the start of
    // the loop in register_late_messages.
    for (std::size_t r = 0; r < 47; ++r) host_call(host, memory, routines[r].address);
    host_call(host, memory, kRegisterLate);
    memory.write(kRegisteredByte, 1, 1);
}

void register_late_messages(LevelLoadMemory& memory, LevelLoadHost& host) {
    const auto& routines = net_registration_tables().routines;
    for (std::size_t r = 47; r < routines.size(); ++r) host_call(host, memory, routines[r].address);
    // This address is the clock that network_session.cpp names kNetworkClock. It is read after the
    // last registration.
    memory.write(0x55C7B8, 4, host_call(host, memory, 0x42B1A0, 0));
}

void write_net_library_constants(LevelLoadMemory& memory) {
    memory.write(0x497E50, 4, 10411);
    memory.write_string(0x48C4CD, "1.32.0089");
    // The define step of each class writes the same text to the same address again, so a replay
    // does not depend on this having run.
    for (const ClassDef& c : class_defs()) memory.write_string(c.name_address, c.name);
}

std::uint32_t register_exit_call(LevelLoadMemory& memory, std::uint32_t object,
                                 std::uint32_t routine, std::uint32_t record) {
    // The old head is saved in the record before it is replaced, or the rest of the list would be
    // lost. With A at the head, adding B makes B point to A and the head to B, so a walk meets the
    // newest first. The twelve bytes stay in use by the list, and linking a record twice would
    // close a loop.
    memory.write(record, 4, memory.read(kExitList, 4));
    memory.write(record + 4, 4, routine);
    memory.write(record + 8, 4, object);
    memory.write(kExitList, 4, record);
    return object;
}

std::uint32_t shared_list_pair(LevelLoadMemory& memory) {
    constexpr std::uint32_t kObject = 0x543760;
    if (memory.read(0x543740, 1) == 0) {
        memory.write(kObject, 4, 0);
        memory.write(kObject + 4, 4, 0);
        // Each list starts empty, as a node whose two links hold its own address: 0x543760 + 8 =
        // 0x543768 and 0x543760 + 20 = 0x543774.
        memory.write(kObject + 8, 4, 0x543768);
        memory.write(kObject + 12, 4, 0x543768);
        memory.write(kObject + 16, 4, 0);
        memory.write(kObject + 20, 4, 0x543774);
        memory.write(kObject + 24, 4, 0x543774);
        memory.write(kObject + 28, 1, 1);
        // The twelve-byte record ends at 0x543754, before the object. With the guard byte set
        // afterwards, a later call neither resets lists in use nor links the record again.
        register_exit_call(memory, kObject, 0x3D0B90, 0x543748);
        memory.write(0x543740, 1, 1);
    }
    return kObject;
}

}  // namespace tovik::lan
