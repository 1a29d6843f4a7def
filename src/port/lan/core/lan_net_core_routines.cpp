// The routines the LAN core answers itself: those that only answer a
// constant (or a function of their arguments) and those handed straight to
// one of the core's own services, each address written once, here; then the
// table of the core's handlers, each serving the addresses listed beside its
// switch. Both tables are checked once, on first use.

#include "lan_net_core.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console_address.h"
#include "host_slot.h"
#include "lan_net_bindings.h"
#include "lan_net_handler_rows.h"
#include "lan_net_c_library.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_native_packs.h"
#include "lan_net_path_objects.h"
#include "lan_net_script_registry.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

namespace tovik::lan {

namespace {

using Args = std::span<const std::uint32_t>;

// The value is a template parameter, so each constant becomes a plain function of its own with the
// signature a row's `run` pointer needs, and nothing has to be stored beside the address. The
// value is an unsigned word: `answers<0xFFFFFFFFu>` is what a caller reading it as signed sees as
// -1.
template <std::uint32_t Value>
std::uint32_t answers(LanNetCore&, LevelLoadMemory&, Args) {
    return Value;
}

std::uint32_t first_argument(LanNetCore&, LevelLoadMemory&, Args args) {
    // Read through `arg`, so a call that passes no words answers 0 instead of reading past the
    // span.
    return arg(args, 0);
}

// Opens each message the two table checks throw. It is a string_view, so it is wrapped in
// std::string before text is joined to it with +.
constexpr std::string_view kLabel = "LanNetCore";
constexpr std::string_view kRoutinesLibrary = "LanNetLibrary";

// The table's entries in address order, for the lookup.
std::vector<const LanCoreRoutine*> by_address(std::span<const LanCoreRoutine> table) {
    // Holds pointers into the caller's table, not copies, so the table must outlive the result.
    // The static array behind `core_routines` does, and `check_core_routines` drops its list
    // before it returns.
    std::vector<const LanCoreRoutine*> sorted;
    sorted.reserve(table.size());
    for (const LanCoreRoutine& routine : table) sorted.push_back(&routine);
    // The order of two rows with the same address is left open here. That is enough for the
    // duplicate check, which only needs them to be neighbours and prints nothing but the address.
    std::sort(sorted.begin(), sorted.end(), [](const LanCoreRoutine* a, const LanCoreRoutine* b) {
        return a->address < b->address;
    });
    return sorted;
}

}  // namespace

// Rows may stand in any order, since lookups go through a sorted index; the span refers to a
// static array, so pointers to its rows stay valid. The row at 0x0012F5D0 computes from its words:
// arguments 3 and 2 give 2 * 16 + 3 + 0xF0 = 0x113, wrapping at 32 bits for large words.
std::span<const LanCoreRoutine> LanNetCore::core_routines() {
    // Written inside the class's own function so that the entries handing a
    // call to the core's library reach it.
    static constexpr LanCoreRoutine kRoutines[] = {
        {0x0012ED00, answers<1>},
        {0x001489C0, answers<1>},
        {0x0015B7E0, answers<1>},
        {0x00184CC0, answers<1>},
        {0x0021BE50, answers<1>},
        {0x00222870, answers<1>},
        {0x002D2B20, answers<1>},
        {0x002D7C70, answers<1>},
        {0x01D38F04, answers<1>},
        {0x0012ED30, answers<0>},
        {0x0012ED40, answers<0>},
        {0x0012F370, answers<0>},
        {0x00140E10, answers<0>},
        {0x001535D0, answers<0>},
        {0x0015B820, answers<0>},
        {0x0015B850, answers<0>},
        {0x0018C770, answers<0>},
        {0x001B8740, answers<0>},
        {0x001B8750, answers<0>},
        {0x00242FA0, answers<0>},
        {0x0024AAF0, answers<0>},
        {0x0024B5D0, answers<0>},
        {0x00261540, answers<0>},
        {0x002C7B20, answers<0>},
        {0x002C9270, answers<0>},
        {0x002CA9B0, answers<0>},
        {0x002D2A90, answers<0>},
        {0x002D2AA0, answers<0>},
        {0x002FB788, answers<0>},
        {0x002FC088, answers<0>},
        {0x00302088, answers<0>},
        {0x003021D0, answers<0>},
        {0x00302218, answers<0>},
        {0x00302260, answers<0>},
        {0x003023D8, answers<0>},
        {0x0036F190, answers<0>},
        {0x003A6710, answers<0>},
        {0x003C8C40, answers<0>},
        {0x003CB210, answers<0>},
        {0x003FBEB0, answers<0>},
        {0x0040D2C0, answers<0>},
        {0x01D38F00, answers<0>},
        {0x0012F5D0,
         [](LanNetCore&, LevelLoadMemory&, Args a) { return arg(a, 1) * 16 + arg(a, 0) + 0xF0; }},
        {0x001314F0, answers<0x01D38600u>},
        {0x0015ACA0, first_argument},
        {0x0015ACB0, first_argument},
        {0x0015ACC0, first_argument},
        {0x0036ECD0, first_argument},
        {0x003CAA40, first_argument},
        {0x003FDB50, first_argument},
        {0x0040D2D0, first_argument},
        {0x002D2A80, answers<2>},
        {0x01D38F08, answers<2>},
        {0x002D7C60, answers<4>},
        {0x003241C8, answers<0xFFFFFFFFu>},
        {0x004536B0,
         [](LanNetCore& c, LevelLoadMemory& m, Args a) { return c.session().lobby_call(m, 0x004536B0, a); }},
        {0x00452FD0,
         [](LanNetCore& c, LevelLoadMemory& m, Args a) { return c.session().lobby_call(m, 0x00452FD0, a); }},
        {0x0044E340,
         [](LanNetCore& c, LevelLoadMemory& m, Args a) { return c.session().lobby_call(m, 0x0044E340, a); }},
        {0x01D38F20,
         [](LanNetCore& c, LevelLoadMemory&, Args a) { return c.humans().receive_damage_virtual(a); }},
        {0x002699F0, [](LanNetCore& c, LevelLoadMemory&,
                        Args a) { return c.native_packs().clone_local_timer_message(arg(a, 0)); }},
        {0x00267980,
         [](LanNetCore& c, LevelLoadMemory&, Args a) {
             // The second word is reinterpreted as signed, so 0xFFFFFFFF arrives as -1.
             return c.native_packs().destroy_local_timer_message(arg(a, 0), static_cast<std::int32_t>(arg(a, 1)));
         }},
        {0x00269880,
         [](LanNetCore& c, LevelLoadMemory&, Args a) {
             c.native_packs().pack_local_timer_message(arg(a, 0));
             // The `u` matters: the lambda's return type is deduced from it, and a plain 0 would
             // make it int, which does not convert to the row's `run` pointer.
             return 0u;
         }},
        {0x002822F0,
         [](LanNetCore& c, LevelLoadMemory&, Args a) {
             // Words 0 and 1 are not read. Word 2 is cut to its low 16 bits, so 0x00010005 is
             // passed as 5.
             return c.generic_messages().receive_generic_message(static_cast<std::uint16_t>(arg(a, 2)), arg(a, 3));
         }},
        {0x002DE398,
         [](LanNetCore& c, LevelLoadMemory& m, Args a) {
             // The slot is fetched through `host_slot` before the call, with the library, slot and
             // address to name if it is empty. The argument words go on unchanged, and the engine
             // is only lent as a raw pointer.
             return host_slot(c.library_.send_game_message, kRoutinesLibrary, "send_game_message",
                              0x002DE398u)(c.hne_.get(), m, a);
         }},
    };
    return kRoutines;
}

// Null means this table has no answer for the address, not an error. A found row belongs to the
// static table and must not be freed.
const LanCoreRoutine* LanNetCore::find_core_routine(std::uint32_t address) {
    // Built on the first call and kept. If the check throws, the static stays uninitialised and
    // the next call runs the check again, so a bad table is refused at every lookup, not just the
    // first.
    static const std::vector<const LanCoreRoutine*> sorted = [] {
        // Must come before the index is used: with a duplicate address the binary search would
        // silently pick one of the two rows.
        check_core_routines(core_routines());
        return by_address(core_routines());
    }();
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), address,
                                     [](const LanCoreRoutine* routine, std::uint32_t value) {
                                         return routine->address < value;
                                     });
    // The search yields the first row not below the address, so equality still has to be tested.
    // 0x0012ED10 lands on the row for 0x0012ED30 and gives null; an address above the last row
    // lands on the end, which must be ruled out before it is dereferenced.
    return at != sorted.end() && (*at)->address == address ? *at : nullptr;
}

// Row order does not decide which handler runs, because no two rows may share an address; it only
// decides which name an error gives first. The address is passed on to the handler, since one row
// serves a whole list of them.
std::span<const LanHandlerRow> LanNetCore::handler_rows() {
    namespace served = handler_addresses;
    // An address reaches a handler through this table only if its `served` list holds it; a case
    // added to the handler's switch alone is not found by `find_handler_row`.
    static constexpr LanHandlerRow kRows[] = {
        {"c library", served::c_library,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.c_library().c_library_call(m, a, s); }},
        {"engine objects", served::engine_objects,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.engine_objects().engine_object_call(m, a, s); }},
        {"typed receives", served::typed_receives,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.typed_receives().typed_receive_call(m, a, s); }},
        {"script registry", served::script_registry,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.script_registry().script_registry_call(m, a, s); }},
        {"object manager", served::object_manager,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.object_manager().object_manager_call(m, a, s); }},
        {"NPC control", served::npc_control,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.npc_control().npc_control_call(m, a, s); }},
        {"NPC transfer", served::npc_transfer,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.npc_transfer().npc_transfer_call(m, a, s); }},
        {"level network", served::level_network,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.level_network().level_network_call(m, a, s); }},
        {"system messages", served::messages,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.system_messages().message_call(m, a, s); }},
        {"native packs", served::native_packs,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.native_packs().native_pack(m, a, s); }},
        {"humans", served::humans,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.humans().human_call(m, a, s); }},
        {"world receives", served::world_receives,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.world_receives().receive_world_message(m, a, s); }},
        {"path objects", served::path_objects,
         [](LanNetCore& c, LevelLoadMemory& m, std::uint32_t a, Args s) { return c.path_objects().path_object_call(m, a, s); }},
    };
    return kRows;
}

// Finds the row without running it; the caller calls `serve`, which may still decline. Null means
// no row lists the address.
const LanHandlerRow* LanNetCore::find_handler_row(std::uint32_t address) {
    using Served = std::pair<std::uint32_t, const LanHandlerRow*>;
    static const std::vector<Served> sorted = [] {
        // The core table is passed too, so an address claimed by both tables is refused before any
        // handler row is handed out.
        check_handler_rows(handler_rows(), core_routines());
        std::vector<Served> rows;
        // One entry per address, so a row appears as often as its list is long. The loop takes the
        // row by reference: the stored pointer must lead into the static table, not to a loop
        // copy.
        for (const LanHandlerRow& row : handler_rows())
            for (const std::uint32_t a : row.addresses()) rows.emplace_back(a, &row);
        std::sort(rows.begin(), rows.end(),
                  [](const Served& a, const Served& b) { return a.first < b.first; });
        return rows;
    }();
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), address,
                                     [](const Served& row, std::uint32_t value) { return row.first < value; });
    return at != sorted.end() && at->first == address ? at->second : nullptr;
}

// Throws at the first clash found, in the order names, shared addresses, overlap with the core
// table. Names go first because a row entered twice would otherwise be reported as sharing an
// address with itself.
void check_handler_rows(std::span<const LanHandlerRow> rows, std::span<const LanCoreRoutine> core) {
    using Served = std::pair<std::uint32_t, const LanHandlerRow*>;
    std::vector<Served> served;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Compares each row only with those before it, so every pair is seen once and the first
        // row with none.
        for (std::size_t j = 0; j < i; ++j)
            if (rows[j].name == rows[i].name)
                throw std::logic_error(std::string(kLabel) + ": the handler row " +
                                       std::string(rows[i].name) + " is listed twice.");
        for (const std::uint32_t a : rows[i].addresses()) served.emplace_back(a, &rows[i]);
    }
    // Stable, so the row written first is named first.
    std::stable_sort(served.begin(), served.end(),
                     [](const Served& a, const Served& b) { return a.first < b.first; });
    // After the sort equal addresses are neighbours, so comparing each entry with the previous one
    // is enough; an empty list or a single entry passes. An address repeated inside one row's own
    // list is refused as well, with that row named twice.
    for (std::size_t i = 1; i < served.size(); ++i)
        if (served[i].first == served[i - 1].first)
            throw std::logic_error(std::string(kLabel) + ": console routine " + hex8(served[i].first) +
                                   " is served by the handler rows " +
                                   std::string(served[i - 1].second->name) + " and " +
                                   std::string(served[i].second->name) + ".");
    // The core table needs no sorting here, as each of its addresses is searched for in the sorted
    // handler list.
    for (const LanCoreRoutine& routine : core) {
        const auto at = std::lower_bound(served.begin(), served.end(), routine.address,
                                         [](const Served& row, std::uint32_t value) { return row.first < value; });
        if (at != served.end() && at->first == routine.address)
            throw std::logic_error(std::string(kLabel) + ": console routine " + hex8(routine.address) +
                                   " is served by the handler row " + std::string(at->second->name) +
                                   " and answered by the core routine table.");
    }
}

void check_core_routines(std::span<const LanCoreRoutine> table) {
    const std::vector<const LanCoreRoutine*> sorted = by_address(table);
    // The list is in address order, so with several duplicates the lowest address is the one
    // reported.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i]->address == sorted[i - 1]->address)
            throw std::logic_error(std::string(kLabel) + ": console routine " +
                                   hex8(sorted[i]->address) +
                                   " is listed twice in the core routine table.");
    // Reached only when no address repeats. A null binding means no translated routine has the
    // address, and the row passes.
    for (const LanCoreRoutine* routine : sorted)
        if (const LanBinding* binding = find_lan_binding(routine->address))
            throw std::logic_error(
                std::string(kLabel) + ": console routine " + hex8(routine->address) +
                " is answered by the core routine table and bound to " + binding->routine + ".");
}

}  // namespace tovik::lan
