#pragma once
// The game's net registrations: the 72 console routines that define the
// engine classes and register the game's message handlers, kept as step
// tables and replayed through the host. Their order fixes the class and
// message type ids both peers use.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

struct RegistrationArg {
    enum class Kind : std::uint8_t { constant, stack_relative, saved_result };
    Kind kind = Kind::constant;
    std::uint64_t value = 0;
};

struct RegistrationStep {
    enum class Kind : std::uint8_t { call, write_bytes, write_saved };
    Kind kind = Kind::call;
    std::uint32_t routine = 0;
    // 0..5 pass that many words; any other value passes six.
    std::uint32_t argument_count = 0;
    std::array<RegistrationArg, 6> args{};
    std::vector<std::uint8_t> input;
    std::uint32_t destination = 0;
    std::uint32_t saved_index = 0;
};

struct RegistrationRule {
    enum class Kind : std::uint8_t { return_value, return_status, ignore };
    Kind kind = Kind::return_value;
    std::uint32_t value = 0;
    std::size_t first_write = 0;
    std::size_t end_write = 0;
};

struct RegistrationRoutine {
    std::uint32_t address = 0;
    std::size_t first_step = 0;
    std::size_t end_step = 0;
    std::uint32_t result = 0;
    std::size_t first_rule = 0;
};

struct RegistrationTables {
    std::vector<RegistrationRoutine> routines;  // table order
    std::vector<RegistrationStep> steps;
    std::vector<RegistrationRule> rules;
    std::vector<RegistrationStep> writes;
};
const RegistrationTables& net_registration_tables();

// One replay: the memory, the host, the frame's stack pointer and the saved
// call results.
struct NetRegistrationContext {
    LevelLoadMemory& memory;
    LevelLoadHost& host;
    std::uint32_t sp;
    std::array<std::uint32_t, 64> results{};
};

bool is_net_registration(std::uint32_t address);
// Throws "net_registration_call(0x%08x): not a registration function".
std::uint32_t net_registration_call(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t address, std::uint32_t sp);
// Console 0x165BC0 and 0x3FB250.
void register_network_messages(LevelLoadMemory& memory, LevelLoadHost& host);
void register_late_messages(LevelLoadMemory& memory, LevelLoadHost& host);
// The version, build and class names the library's records point at.
void write_net_library_constants(LevelLoadMemory& memory);
// Console 0x100B30: links `record` {previous head, routine, object} at the
// head of the exit list 0x4E1DB0; returns the object.
std::uint32_t register_exit_call(LevelLoadMemory& memory, std::uint32_t object,
                                 std::uint32_t routine, std::uint32_t record);
// Console 0x3D1020: the static pair of lists at 0x543760, set up on first
// use with its exit routine 0x3D0B90 registered (the play flow runs the exit
// list at teardown).
std::uint32_t shared_list_pair(LevelLoadMemory& memory);

}  // namespace tovik::lan
