// The checks the core runs before the raw script registry's routines: each
// of them walks tables in emulated memory, so an unprepared table would have
// it read whatever lies there.

#include "lan_net_core.h"
#include "lan_net_handler_rows.h"

#include "console_map.h"
#include "script_registry.h"
#include "lan_net_script_registry.h"

namespace tovik::lan {
namespace {

using namespace script_registry;

// Calls arrive by routine address and are sorted by one switch. A case first checks the tables and
// arguments its routine will follow and throws under that address if they do not hold, so a
// refused call leaves the registry as it was. Then it runs the registry function, opening a stack
// frame first where that function needs emulated stack. Tables are reached through words that hold
// the address of a three-word header.
constexpr std::uint32_t kRollback = 0x003D7960;
constexpr std::uint32_t kMark = 0x003D7E30;
constexpr std::uint32_t kPrepare = 0x003D7E90;
constexpr std::uint32_t kField = 0x003D88E0;
constexpr std::uint32_t kType = 0x003D8C50;

// A table header {count, used, storage} is prepared when it exists, uses
// no more than it holds, and has storage whenever it holds anything.
bool table_prepared(LevelLoadMemory& m, std::uint32_t header) {
    if (header == 0) return false;
    const std::uint32_t count = m.read(header, 4);
    // A header of {8, 3, storage} passes and so does {0, 0, 0}, while {8, 9, storage} uses more
    // than it holds and {8, 3, 0} has no storage.
    return m.read(header + 4, 4) <= count && (count == 0 || m.read(header + 8, 4) != 0);
}

}  // namespace

// Needs both the ready byte and a sound type table. The word at kTypes is the header's address,
// and 0 there fails in table_prepared. The other three tables are not looked at.
bool raw_script_registry_ready(LevelLoadMemory& m) {
    return m.read(kReady, 1) != 0 && table_prepared(m, m.read(kTypes, 4));
}

bool LanScriptRegistry::script_registry_ready() {
    return raw_script_registry_ready(core_.memory);
}

// The console routines this handler serves, one for each case of its
// switch: its row in the core's handler table.
std::span<const std::uint32_t> handler_addresses::script_registry() {
    // Static, because the returned span only points at the array and would dangle if it were a
    // local. A case added to the switch needs its address here too.
    static constexpr std::uint32_t kServed[] = {
        kRollback, kMark, kPrepare, kField, kType,
    };
    return kServed;
}

// A served routine yields a value, 0 where it has no result of its own, and an address that is not
// served yields nullopt, so the caller can tell the two apart.
std::optional<std::uint32_t> LanScriptRegistry::script_registry_call(LevelLoadMemory& m,
                                                              std::uint32_t address,
                                                              std::span<const std::uint32_t> args) {
    switch (address) {
        case kRollback:
        case kMark: {
            // The tables in the order the rollback walks them, with their cutoffs.
            const std::uint32_t tables[4][2] = {{kSecond, kSecondCutoff},
                                                {kFunctions, kFunctionsCutoff},
                                                {kFourth, kFourthCutoff},
                                                {kTypes, kTypesCutoff}};
            const bool usable = raw_script_registry_ready(m);
            // All four tables are checked before the mark or the rollback starts, so a bad fourth
            // one cannot stop the work halfway.
            for (const auto& [table, cutoff] : tables) {
                if (!usable || !table_prepared(m, m.read(table, 4)))
                    LanNetCore::throw_unhosted(address, "script symbol operations require four prepared raw registry tables");
                // Only the rollback is held to this. The word is read as signed, so 0xFFFFFFFF is
                // -1 and is refused, while 0 is allowed.
                if (address == kRollback && static_cast<std::int32_t>(m.read(cutoff, 4)) < 0)
                    LanNetCore::throw_unhosted(address, "a negative script-symbol cutoff would walk before the raw table");
            }
            if (address == kMark) {
                registry_mark(m);
                return 0u;
            }
            // Opened before the next line, which hands core_.stack_pointer to the rollback, and
            // kept until the case returns.
            const LanNetCore::StackFrame frame(core_, 0x50);
            registry_rollback(m, core_, core_.stack_pointer);
            return 0u;
        }
        case kPrepare: {
            // Before the first preparation all four table words must be 0, since tables already
            // there would be lost. Once the ready byte is set, the call goes on only with a usable
            // type table.
            if (m.read(kReady, 1) == 0) {
                for (const std::uint32_t table : {kTypes, kSecond, kFunctions, kFourth})
                    if (m.read(table, 4) != 0)
                        LanNetCore::throw_unhosted(address, "raw registry initialization would overwrite existing table ownership");
            } else if (!raw_script_registry_ready(m)) {
                LanNetCore::throw_unhosted(address, "raw script registry has a published ready byte but no usable type table");
            }
            const LanNetCore::StackFrame frame(core_, 0x40);
            registry_prepare(m, core_, core_.stack_pointer);
            return 0u;
        }
        case kField: {
            const std::uint32_t type_id = arg(args, 0);
            const std::uint32_t name = arg(args, 1);
            const std::uint32_t table = m.read(kTypes, 4);
            // The order matters: the header is read for its count only after the registry has
            // proved ready. The subtraction is unsigned, so an ID one below kFirstTypeId wraps to
            // 0xFFFFFFFF and fails the same range test as one too high.
            if (!raw_script_registry_ready(m) || name == 0 ||
                type_id - kFirstTypeId >= m.read(table, 4))
                LanNetCore::throw_unhosted(address, "raw field registration requires a prepared type and nonnull name");
            // Storage is an array of 4-byte record addresses: the third type, index 2, is found at
            // storage + 8.
            const std::uint32_t record = m.read(m.read(table + 8, 4) + 4 * (type_id - kFirstTypeId), 4);
            // An index inside the count can still have an empty entry. The record's field vector
            // begins 4 bytes in and has the same three-word header as the tables.
            if (record == 0 || !table_prepared(m, record + 4))
                LanNetCore::throw_unhosted(address, "raw field registration requires a prepared field vector");
            // After a leading 'm' the second byte is used for a character lookup, where 0x80 and
            // above is negative as a signed char: 0xE9 becomes -23. ASCII names pass.
            if (m.read(name, 1) == 'm' && m.read(name + 1, 1) >= 0x80)
                LanNetCore::throw_unhosted(address, "raw field registration has an unsupported signed character-class lookup");
            const LanNetCore::StackFrame frame(core_, 0x70);
            register_script_field(m, core_, type_id, name, arg(args, 2), arg(args, 3), core_.stack_pointer);
            return 0u;
        }
        case kType: {
            if (!raw_script_registry_ready(m))
                LanNetCore::throw_unhosted(address, "raw script-type registration requires a prepared registry");
            const std::uint32_t name = arg(args, 0);
            if (name == 0) LanNetCore::throw_unhosted(address, "raw script-type registration requires a nonnull name");
            // Only the part after the last colon counts for the 'c' test: "A::cB" gives "cB", and
            // a name without a colon is taken whole.
            const std::uint32_t colon = find_last_byte(m, name, ':');
            const std::uint32_t short_name = colon != 0 ? colon + 1 : name;
            if (m.read(short_name, 1) == 'c' && m.read(short_name + 1, 1) >= 0x80)
                LanNetCore::throw_unhosted(address, "a signed character-class lookup outside the hosted ASCII type-name table");
            const LanNetCore::StackFrame frame(core_, 0x70);
            // The one case that returns its routine's own result instead of 0.
            return register_script_type(m, core_, name, arg(args, 1), arg(args, 2), arg(args, 3),
                                        core_.stack_pointer);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace tovik::lan
