/*
 * Runs the console's spawned NPC destructor on a small memory image built for one NPC and returns
 * the log of the calls it recognised. teardown_spawned_npc is the common path: it refuses an
 * active actor, writes the image, and runs the destructor against a host whose call() sorts
 * console addresses into callbacks, log-only entries and calls for the general services. The reset
 * and delete entry points check their services first, then differ in the network and spawned flags
 * they pass. The image and the host's argument checks share the same address constants, so a
 * constant must change for both at once.
 */
#include "spawned_npc_teardown.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "console_address.h"
#include "host_slot.h"
#include "level_load_memory.h"
#include "spawned_actor_image.h"
#include "spawned_npc_routines.h"

namespace tovik {
namespace {

// The image's actor, inventory and controller sit 0x100000 apart, so their fields cannot overlap:
// the highest actor field written below is +3598.
constexpr std::uint32_t kTornActor = 0x1000000;
constexpr std::uint32_t kTornInventory = 0x1100000;
constexpr std::uint32_t kTornController = 0x1200000;
constexpr std::uint32_t kRouteManager = 0x4ED9B0;
constexpr std::uint32_t kAgentTable = 0x4FFB50;
constexpr std::uint32_t kOneBits = 0x3F800000;  // 1.0

// Routines the destructor reaches that only leave their mark in the log.
constexpr std::array<std::uint32_t, 22> kLoggedOnly{
    0x100740, 0x136300, 0x136350, 0x161680, 0x16dfd0, 0x16f550, 0x17ed20, 0x1a07f0,
    0x1a08d0, 0x1b5e20, 0x1b5e70, 0x1b5ed0, 0x1b5f40, 0x1b5f90, 0x1be780, 0x20eba0,
    0x22eba0, 0x36b130, 0x36e220, 0x392c10, 0x3c9d60, 0x42df20};

// Routines logged and then served by the general services.
constexpr std::array<std::uint32_t, 5> kLoggedAndServed{0x12f370, 0x144c70, 0x158550, 0x184cd0,
                                                        0x1a02c0};

bool listed(std::span<const std::uint32_t> list, std::uint32_t address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

// The image the destructor starts from: the few words it reads.
void write_teardown_image(LevelLoadMemory& memory, const SpawnedNpcTeardownInput& input,
                          bool spawned_byte) {
    const auto w = [&](std::uint32_t address, std::uint32_t value) {
        spawned_actor_write(memory, address, 4, value);
    };
    const auto b = [&](std::uint32_t address, std::uint32_t value) {
        spawned_actor_write(memory, address, 1, value);
    };
    // These are slots of two object tables. 0x4d9388, 0x4d93cc and 0x4d93d4 are +8, +4c and +54 of
    // the table at 0x4d9380, which the controller's first word points at; 0x4da70c is +7c of the
    // actor's table at 0x4da690. A virtual call takes its routine address from such a slot, so the
    // numbers must agree with the addresses that call() recognises.
    w(0x4d9388, 0x158550);
    w(0x4d93cc, 0x157ad0);
    w(0x4d93d4, 0x12f370);
    w(0x4da70c, 0x184cd0);
    b(0x533880, 0);
    w(0x533888, 0);
    b(0x5721c8, 0);
    w(kTornActor, 0x4da690);
    w(0x100000c, input.actor_key);
    b(0x100002c, input.enabled);
    b(0x100002d, input.present);
    b(0x100002e, input.retired);
    // Actor and controller point at each other: this word is actor +58, and controller +30 below
    // leads back to the actor.
    w(0x1000058, kTornController);
    w(0x1003264, 0);
    w(0x1003524, kTornInventory);
    b(0x10031fc, 1);
    w(0x1003584, 0);
    w(0x10033ec, 0);
    w(0x1003310, 0);
    w(0x1003314, 0);
    w(0x1003528, 0x1300000);
    w(0x10033bc, input.ai_word);
    w(0x1003478, 0);
    b(0x1003598, spawned_byte ? 1 : 0);
    w(kTornInventory, 0);
    w(0x11000d4, 0);
    w(0x11000d8, 0);
    w(kTornController, 0x4d9380);
    w(0x1200030, kTornActor);
    b(0x1200159, input.ai_byte);
    w(0x12001ac, 0x1400000);
    w(0x12001b0, 0x1410000);
}

// An empty optional accepts any word in that position. The count is compared first, so a caller
// may index the arguments once this has returned true.
bool arguments_are(std::span<const std::uint32_t> args,
                   std::initializer_list<std::optional<std::uint32_t>> wanted) {
    if (args.size() != wanted.size()) return false;
    std::size_t i = 0;
    for (const auto& value : wanted) {
        if (value && args[i] != *value) return false;
        ++i;
    }
    return true;
}

}  // namespace

std::string spawned_npc_call_line(std::uint32_t address, std::span<const std::uint32_t> args) {
    // The longest piece is eight hexadecimal digits, one bracket or comma and the terminator, ten
    // bytes in all.
    char text[16];
    std::snprintf(text, sizeof text, "%x(", static_cast<unsigned>(address));
    std::string line = text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::snprintf(text, sizeof text, "%s%x", i ? "," : "", static_cast<unsigned>(args[i]));
        line += text;
    }
    return line + ")";
}

// The context is held by reference and must outlive the host; the services are moved in and owned.
SpawnedNpcTeardownHost::SpawnedNpcTeardownHost(const SpawnedNpcTeardownContext& context,
                                               std::optional<SpawnedNpcTeardownServices> services)
    : context_(context), services_(std::move(services)) {}

// Passes this host along, so further console calls the service makes through it come back to
// call() and are checked and logged in the same way.
std::uint32_t SpawnedNpcTeardownHost::hand_on(LevelLoadMemory& memory, std::uint32_t address,
                                              std::span<const std::uint32_t> args) {
    if (context_.spawned_actor_services == nullptr) {
        throw std::runtime_error("Spawned NPC teardown: " + spawned_npc_call_line(address, args) +
                                 " needs the spawned-actor services");
    }
    return context_.spawned_actor_services(*this, memory, address, args);
}

// A recognised call is checked before its line is logged, and logged before its callback runs, so
// the log keeps call order with a caller ahead of anything it calls in turn.
std::uint32_t SpawnedNpcTeardownHost::call(LevelLoadMemory& memory, std::uint32_t address,
                                           std::span<const std::uint32_t> args) {
    const std::string line = spawned_npc_call_line(address, args);
    const auto fail = [&](const char* reason) -> void {
        throw std::runtime_error("Spawned NPC teardown: " + line + " " + reason);
    };
    if (listed(kLoggedAndServed, address)) {
        log_.push_back(line);
        return hand_on(memory, address, args);
    }
    switch (address) {
        case 0x144ba0:
            // Only hands 0 and 1 pass.
            if (args.size() != 2 || args[0] != kTornInventory || args[1] >= 2) {
                fail("is not a hand of the actor's inventory");
            }
            if (!context_.release_hand) fail("needs the inventory (00144ba0)");
            log_.push_back(line);
            context_.release_hand(args[1]);
            return 0;
        case 0x163c50:
            if (!arguments_are(args, {kRouteManager, kTornActor})) {
                fail("is not the actor's route release");
            }
            if (!context_.release_routes) fail("needs the route manager (00163c50)");
            log_.push_back(line);
            context_.release_routes();
            return 0;
        case 0x185d40:
            // The slot is the one free word and must be 0 to 2. The size check inside
            // arguments_are runs first, which keeps the read of args[1] in range.
            if (!arguments_are(args, {kTornActor, std::nullopt, 0, kOneBits}) || args[1] > 2) {
                fail("is not an effect slot turned off");
            }
            if (!context_.effect_slot_off) fail("needs the effect slots (00185d40)");
            log_.push_back(line);
            context_.effect_slot_off(args[1]);
            // The network cleanup hangs on slot 2, after that slot's own callback, and only in a
            // network game with services given. The spawned flag picks the log text here; the same
            // callback runs either way.
            if (args[1] == 2 && services_ && services_->network_game != 0) {
                log_.push_back(services_->spawned != 0 ? "spawned network cleanup"
                                                       : "authored network cleanup");
                host_slot(services_->network_cleanup, "SpawnedNpcTeardownHost", "network_cleanup",
                          0x1b57c0)();
            }
            return 0;
        case 0x3c9420:
            if (!arguments_are(args, {std::nullopt, kAgentTable, 1})) {
                fail("is not the stun's sound stop");
            }
            if (!context_.stop_stun_sound) fail("needs the stun sound stop (0020eba0 -> 003c9420)");
            log_.push_back(line);
            context_.stop_stun_sound();
            return 0;
        case 0x3caa50:
            if (!arguments_are(args, {kAgentTable, kRouteManager})) {
                fail("is not the route manager lookup");
            }
            log_.push_back(line);
            // This is the address the 0x163c50 case demands as its first argument.
            return kRouteManager;
        case 0x3ccf30:
            // Without services the controller release is left to the general services, which work
            // on the image themselves.
            if (!services_) {
                log_.push_back(line);
                return hand_on(memory, address, args);
            }
            if (!arguments_are(args, {kTornActor})) fail("is not the actor controller release");
            log_.push_back(line);
            host_slot(services_->release_controller, "SpawnedNpcTeardownHost", "release_controller",
                      0x3ccf30)();
            // The callback has no access to the image, so the actor's controller pointer at +58 is
            // cleared here to show the destructor that the controller is gone.
            spawned_actor_write(memory, 0x1000058, 4, 0);
            return 0;
        default:
            break;
    }
    if (listed(kLoggedOnly, address)) {
        // The first word may be anything; the other two must match, as this is the one log-only
        // routine whose arguments are checked.
        if (address == 0x20eba0 && !arguments_are(args, {std::nullopt, 0x4f12d0, kTornActor})) {
            fail("is not the stun's sound message");
        }
        log_.push_back(line);
        return 0;
    }
    // Calls not recognised above are handed on without a log line.
    return hand_on(memory, address, args);
}

std::vector<std::string> teardown_spawned_npc(const SpawnedNpcTeardownInput& input,
                                              const SpawnedNpcTeardownContext& context,
                                              std::optional<SpawnedNpcTeardownServices> services) {
    if (input.present != 0 && input.enabled != 0 && input.retired == 0) {
        throw std::runtime_error(
            "Spawned NPC teardown: an active actor's physical component release 001b5ae4 is not "
            "hosted");
    }
    LevelLoadMemory memory;
    // Absent services count as a spawned NPC, so actor +3598 becomes 1; an authored reset passes 0
    // and gets 0.
    write_teardown_image(memory, input, !services || services->spawned != 0);
    SpawnedNpcTeardownHost host(context, std::move(services));
    // As a 16-bit delete flag 0xFFFFFFFF reads as -1, which is not positive and so does not ask
    // for the actor to be freed; its memory belongs to the local image.
    spawned_npc_destructor_at(host, memory, kTornActor, 0xFFFFFFFFu, kSpawnedNpcDestructorStack);
    return host.take_log();
}

std::vector<std::string> reset_authored_npc(const SpawnedNpcTeardownInput& input,
                                            const SpawnedNpcTeardownContext& context,
                                            const AuthoredNpcResetServices& services) {
    if (!services.release_controller) {
        throw std::runtime_error("Authored NPC reset: 003ccf30 controller service absent");
    }
    // Cleanup is needed only in a network game, so a single-player reset may leave it empty.
    if (services.network_game != 0 && !services.network_cleanup) {
        throw std::runtime_error("Authored NPC reset: 001b57c0 network cleanup service absent");
    }
    // release_controller is a maker: it is called here with the context, and the function it
    // returns is what the host runs at 0x3ccf30. It has therefore already run if the teardown then
    // refuses an active actor.
    return teardown_spawned_npc(
        input, context,
        SpawnedNpcTeardownServices{services.release_controller(context), services.network_game, 0,
                                   services.network_cleanup});
}

std::vector<std::string> delete_spawned_npc(const SpawnedNpcTeardownInput& input,
                                            const SpawnedNpcTeardownContext& context,
                                            const SpawnedNpcDeleteServices& services) {
    if (!services.release_controller) {
        throw std::runtime_error("Spawned NPC delete:003ccf30 controller service absent");
    }
    // Required without a condition, because a deletion passes network_game as 1 and will reach the
    // cleanup when slot 2 is turned off.
    if (!services.network_cleanup) {
        throw std::runtime_error("Spawned NPC delete:001b57c0 network cleanup service absent");
    }
    return teardown_spawned_npc(input, context,
                                SpawnedNpcTeardownServices{services.release_controller(context), 1,
                                                           1, services.network_cleanup});
}

}  // namespace tovik
