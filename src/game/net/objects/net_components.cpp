/*
 * Builds and tears down the network components that hang at an owner's word +88, and binds
 * networked objects in the NetMap. Construction runs from the base outward: the scaled kind first
 * calls the plain constructor and then overwrites the class word. Destruction runs the other way,
 * each kind restoring its own class word before it calls the next inner destructor, down to the
 * plain kind, which unlinks the owner. All state lives in console memory, so these functions share
 * only the field offsets they read and write.
 */
#include "net_components.h"

#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "object_scopes.h"
#include "runtime_addresses.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kComponentClass = 0x4E06C0;
constexpr std::uint32_t kScaledClass = 0x4DBA20;
constexpr std::uint32_t kHumanClass = 0x4D9890;
constexpr std::uint32_t kComponentBaseValue = 0x55A840;
constexpr std::uint32_t kNetObjectDestroy = 0x3CB330;
constexpr std::uint32_t kDestroyComponent = 0x3EA5B0;
constexpr std::uint32_t kDestroyScaled = 0x2301E0;
constexpr std::uint32_t kOwnedLocally = 0x3FBC40;
constexpr std::uint32_t kCreateNetHuman = 0x2D1FF0;
constexpr std::uint32_t kNetMapBind = 0x3FB650;

// The console destructor convention around one step.
template <class Step>
std::uint32_t destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                      std::uint32_t flags, Step step) {
    // A null object skips the step and answers 0. The steps pass flags 0 to the inner destructors,
    // which leaves the release to the outermost call, after its step has finished with the memory.
    if (object == 0) return 0;
    step();
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, object, 0);
    return object;
}

// Calls the entry at +84 of the component's class table. register_network_object takes a nonzero
// answer as "owned here".
std::uint32_t component_answer(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t component) {
    return host_call(h, m, rd(m, rd(m, component) + 84), component);
}

}  // namespace

std::uint32_t construct_network_component(LevelLoadMemory& m, std::uint32_t object) {
    net_object_construct(m, object, kComponentBaseValue);
    wr(m, object, kComponentClass);
    wr(m, object + 32, 0);
    wr(m, object + 36, 0);
    wr(m, object + 40, 0);
    wr(m, object + 44, 0xFFFFFFFFu);
    wr(m, object + 48, 0);
    wr(m, object + 52, 0, 1);
    return object;
}

std::uint32_t destroy_network_component(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                        std::uint32_t flags) {
    return destroy(m, h, object, flags, [&] {
        wr(m, object, kComponentClass);
        // Both directions of the link are cut before the base destructor runs; otherwise the
        // owner's +88 would still point at memory that may be released next.
        if (const std::uint32_t owner = rd(m, object + 48); owner != 0) {
            wr(m, owner + 88, 0);
            wr(m, object + 48, 0);
        }
        host_call(h, m, kNetObjectDestroy, object, 0);
    });
}

std::uint32_t construct_scaled_component(LevelLoadMemory& m, std::uint32_t object) {
    construct_network_component(m, object);
    // The plain constructor has just written kComponentClass, so this class word has to come after
    // it.
    wr(m, object, kScaledClass);
    wr(m, object + 56, std::bit_cast<std::uint32_t>(1.0f));
    wr(m, object + 60, 0xFFFFFFFFu);
    wr(m, object + 64, 0);
    return object;
}

std::uint32_t destroy_scaled_component(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                       std::uint32_t flags) {
    return destroy(m, h, object, flags, [&] {
        wr(m, object, kScaledClass);
        host_call(h, m, kDestroyComponent, object, 0);
    });
}

std::uint32_t destroy_human_component(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                      std::uint32_t flags) {
    return destroy(m, h, object, flags, [&] {
        wr(m, object, kHumanClass);
        host_call(h, m, kDestroyScaled, object, 0);
    });
}

void set_human_component_word(LevelLoadMemory& m, std::uint32_t component, std::uint32_t value) {
    // The component keeps the whole word, while the state record takes only the low half: 0x12345
    // stays as it is here and becomes 0x2345 at +48 of the record.
    wr(m, component + 84, value);
    if (rd(m, net::kNetworkGame, 1) == 0) return;
    const std::uint32_t owner = rd(m, component + 48);
    if (owner == 0) return;
    if (const std::uint32_t record = rd(m, owner + 13700); record != 0)
        wr(m, record + 48, value & 0xFFFF, 2);
}

void register_network_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                             std::uint32_t) {
    const std::uint32_t component = rd(m, object + 88);
    if (component != 0) component_answer(m, h, component);
    // The key must be at +16 before ownership is settled, since kOwnedLocally and the final bind
    // both read it from there.
    wr(m, object + 16, rd(m, object + 12));
    // kOwnedLocally decides only when there is no component or the component answers 0.
    std::uint32_t owned = component != 0 ? component_answer(m, h, component) : 0;
    if (owned == 0) owned = host_call(h, m, kOwnedLocally, rd(m, object + 16));
    if (owned != 0 && rd(m, object + 45, 1) != 0 && rd(m, object + 44, 1) != 0 &&
        rd(m, object + 46, 1) == 0)
        host_call(h, m, kCreateNetHuman, object + 12, rd(m, object + 16));
    host_call(h, m, kNetMapBind, rd(m, object + 16), my_client_index(m, h), object);
}

}  // namespace tovik::lan
