/*
 * Runs the teardown of a play level against a private memory image, the mirror, and reports what
 * it called and left behind. seed_teardown_mirror writes the state the teardown block reads, then
 * the block runs with TeardownHost answering its service calls. The host records a call and then
 * runs it natively, forwards it to the live LAN core, or handles it through a port action or a
 * fixed answer. finish_play_level_teardown reads the results out of the mirror. The LAN entry
 * point wraps the same run: it copies four network bytes in beforehand and writes three back to
 * the core afterwards.
 */
#include "play_teardown.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include "actor_flow_routines.h"
#include "actor_level_end.h"
#include "actors_addresses.h"
#include "console_address.h"
#include "lan_net_core.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "play_flow_host.h"
#include "play_teardown_host.h"
#include "render_addresses.h"
#include "renderer_init.h"
#include "runtime_addresses.h"
#include "lan_net_level_network.h"
#include "lan_net_session.h"

namespace tovik {

namespace {

const std::string kTeardownLabel = "Play level teardown: ";

// Base of made-up component pointers: a component at offset 0xE0 gets 0x0A0000E0, so each pointer
// is nonzero and shows which field it came from.
constexpr std::uint32_t kMirrorComponents = 0x0A000000;
// Address returned for service 0x3CAB50. The seeding puts a vtable pointer in its first word.
constexpr std::uint32_t kMirrorComponentObject = 0x0B000010;
constexpr std::uint32_t kMirrorAppRecord = actors::kLevelEndAppRecord;
constexpr std::uint32_t kMirrorStackTop = actors::kStackTop;
constexpr std::uint32_t kMirrorRendererCursor = 0x0C000000;
constexpr std::uint32_t kVisionFlair = 0x260990;
constexpr std::uint32_t kNetworkManager = 0x4294C0;
constexpr std::uint32_t kComponentLookup = 0x3CAA50;
constexpr std::uint32_t kNetworkRestart = 0x42B2D0;  // cHNE_Restart

// The LAN core's bytes the teardown reads, in the service's order.
constexpr std::uint32_t kLanTeardownBytes[4] = {actors::kNetworkGame, actors::kNetworkNotice,
                                                actors::kNetworkMode, actors::kNetworkSession};
// The bytes the live services and the teardown hand back and forth.
constexpr std::uint32_t kLanSharedBytes[3] = {actors::kNetworkGame, actors::kNetworkNotice,
                                              actors::kNetworkSession};

// Copies one way, from the first memory to the second. kNetworkMode is not among these bytes: the
// mirror gets it once, at seeding, and it is never handed back.
void copy_lan_bytes(LevelLoadMemory& from, LevelLoadMemory& to) {
    for (const std::uint32_t address : kLanSharedBytes) to.write(address, 1, from.read(address, 1));
}

// The teardown services the play flow host runs natively.
struct NativeTeardownService {
    std::uint32_t address;
    const char* role;
};
// Consulted only for addresses that teardown_dispositions() does not contain. An address listed in
// both places would follow the disposition and never reach the play flow host.
constexpr NativeTeardownService kNativeTeardownServices[] = {
    {actors::kWorldTeardown, "World_Teardown"},
    {render::kPumpDeferredFrees, "deferred-free pump"},
    {actors::kListSweep, "archive release (G+3c)"},
    {render::kRendererTeardown, "renderer teardown (005381f0)"},
    {actors::kPoolSlotRelease, "heap slot release"},
    {net::kSharedListPair, "static instance"},
};

// A repeated address replaces the earlier entry, so the last group that names an address decides
// its kind and role.
void add_dispositions(std::map<std::uint32_t, TeardownDisposition>& table, const char* kind,
                      std::initializer_list<std::pair<std::uint32_t, const char*>> entries) {
    for (const auto& [address, role] : entries) table[address] = {address, kind, role};
}

}  // namespace

// Answers the services that init_renderer calls while the mirror is seeded. An address without a
// case throws, so a new dependency of the initialisation shows up at once instead of running on an
// invented result.
std::uint32_t RendererInitHost::call(LevelLoadMemory&, std::uint32_t address,
                                     std::span<const std::uint32_t> args) {
    switch (address) {
        case console::kAllocate: {
            // A bump allocator: the size is rounded up to a multiple of 256, so a request of 300
            // bytes moves the next address on by 512. Nothing is handed back here; the blocks are
            // remembered so that the teardown's frees can be matched with them.
            const std::uint32_t block = next_address;
            const std::uint32_t size = args.size() > 1 ? args[1] : 0;
            next_address += (size + 255) & ~255u;
            allocations.insert(block);
            return block;
        }
        // Gives the caller its first argument back, or 0 when there is none.
        case render::kPacketStateInit:
            return args.empty() ? 0 : args[0];
        case render::kDisplayReady:
            return 1;
        case render::kDisplayTiming:
        case render::kViewportChanged:
        case render::kCacheFlush:
        case render::kDisplaySync:
        case render::kDisplayStart:
        case render::kRenderTargetTexture:
            return 0;
        default:
            throw std::runtime_error(kTeardownLabel + "the renderer mirror's 0037e780 reached " +
                                     hex8(address));
    }
}

// A null `network` means an offline teardown. Only the pointer is kept, so the service must live
// until the run is over.
TeardownHost::TeardownHost(const PlayTeardownActions& actions, PlayTeardownReport& report,
                           const LanTeardownService* network)
    : actions_(actions), report_(report), network_(network) {}

std::uint32_t TeardownHost::run_network(LevelLoadMemory& memory, std::uint32_t address,
                                        std::span<const std::uint32_t> args) {
    // Offline, a service of kind "network" ends here with an exception. The exception is the
    // network manager lookup, which call() answers before it gets this far.
    if (network_ == nullptr || !network_->call)
        throw std::runtime_error(kTeardownLabel + "missing multiplayer service " + hex8(address));
    return network_->call(memory, address, args);
}

void TeardownHost::record(std::uint32_t address, std::span<const std::uint32_t> args,
                          const std::string& kind, const std::string& role) {
    // The arguments are copied because the span refers to storage of the caller that need not
    // survive the call.
    report_.calls.push_back({address, {args.begin(), args.end()}, kind, role});
}

// Chooses how a service is handled, and the order matters: addresses without a disposition go to
// the native list or throw, then the LAN overrides apply, then the table entry. Recording comes
// before the service runs, so the report keeps the order of the calls.
std::uint32_t TeardownHost::call(LevelLoadMemory& memory, std::uint32_t address,
                                 std::span<const std::uint32_t> args) {
    const auto& table = teardown_dispositions();
    const auto found = table.find(address);
    // Failing on an unknown address keeps a new call in the teardown block from passing unnoticed
    // as a zero result.
    if (found == table.end()) {
        for (const NativeTeardownService& native : kNativeTeardownServices) {
            if (native.address != address) continue;
            record(address, args, "native", native.role);
            return PlayFlowHost::call(memory, address, args);
        }
        throw std::runtime_error(kTeardownLabel + "no disposition for ZH service " + hex8(address));
    }
    if (network_ != nullptr) {
        // In a LAN game three level services act on the LAN core's live
        // state rather than on the mirror.
        const char* kind = nullptr;
        const char* role = nullptr;
        // These three are listed as "pass" in the table and offline simply return 0. With a
        // network they run in the LAN core and are recorded under the kind given here, so counts
        // by kind differ between the two cases.
        if (address == 0x3C8C70) {
            kind = "port";
            role = "live retained pending-message clear";
        } else if (address == 0x3FBCD0) {
            kind = "network";
            role = "cNetObj_Clear";
        } else if (address == 0x3E9C20) {
            kind = "native";
            role = "live raw callback flush";
        }
        // A null kind means that no override matched, and the call goes on to its table entry.
        if (kind != nullptr) {
            record(address, args, kind, role);
            return run_network(memory, address, args);
        }
    } else if (address == kNetworkManager) {
        // Offline there is no network manager: the teardown reads it as null.
        record(address, args, "mirror", "network manager (null offline)");
        return 0;
    }
    const TeardownDisposition& entry = found->second;
    record(address, args, entry.kind, entry.role);
    // Only this kind leaves the host from here; the other kinds are handled by act(), which sees
    // the arguments but not the memory.
    if (entry.kind == "network") return run_network(memory, address, args);
    return act(address, args);
}

// Accepts a single service, the vision flair with exactly four floats. The float values go to the
// action and are not part of the recorded call.
std::uint32_t TeardownHost::call_with_float_args(LevelLoadMemory&, std::uint32_t address,
                                                 std::span<const std::uint32_t> args,
                                                 std::span<const float> float_args) {
    if (address != kVisionFlair || float_args.size() != 4)
        throw std::runtime_error(kTeardownLabel + "no disposition for ZH float-argument service " +
                                 hex8(address));
    record(address, args, "port", teardown_dispositions().at(address).role);
    const std::array<float, 4> flair{float_args[0], float_args[1], float_args[2], float_args[3]};
    if (actions_.set_vision_flair) actions_.set_vision_flair(flair);
    return 0;
}

// A call with register arguments is recorded under the app teardown's role whatever its address
// is, and then run by the play flow host.
std::uint32_t TeardownHost::call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                                    std::span<const std::uint32_t> args,
                                                    std::uint32_t stack_pointer) {
    record(address, args, "native", "app teardown (00166190; app+274 = 0: it ran at state 0x12)");
    return PlayFlowHost::call_with_register_args(memory, address, args, stack_pointer);
}

// Performs the port's side effects and supplies the mirror's fixed answers. An action the caller
// left empty is skipped, and the service still returns 0.
std::uint32_t TeardownHost::act(std::uint32_t address, std::span<const std::uint32_t> args) {
    // An argument that was not passed reads as 0, so short argument lists do not index past the
    // span.
    const auto arg = [&](std::size_t k) { return k < args.size() ? args[k] : 0u; };
    switch (address) {
        case 0x26BD60:
            if (actions_.stop_pad_vibration) actions_.stop_pad_vibration();
            return 0;
        case 0x26BE70:
            if (actions_.set_pad_vibration) actions_.set_pad_vibration(arg(0));
            return 0;
        case 0x272920:
            if (actions_.free_tremors) actions_.free_tremors();
            return 0;
        case 0x25FBB0:
            if (actions_.reset_vision) actions_.reset_vision();
            return 0;
        case 0x2609E0:
            // The first argument is not passed on; the mode values are the second and third.
            if (actions_.set_vision_mode) actions_.set_vision_mode(arg(1), arg(2));
            return 0;
        case 0x134110:
            if (actions_.debrief) actions_.debrief(arg(0), arg(1));
            return 0;
        case console::kFree:
            // A renderer free has four arguments with the renderer tag third and the block second.
            // Each block goes into `freed` once, and a second free of it raises `repeat_frees`,
            // which makes the final balance false. Frees of other shapes are only counted.
            if (args.size() == 4 && args[2] == render::kRendererTag) {
                ++report_.renderer_frees;
                if (!freed.insert(args[1]).second) ++repeat_frees;
            } else {
                ++report_.other_frees;
            }
            return 0;
        case kComponentLookup:
            // The key is the second argument. The results are distinct nonzero handles above
            // 0x0B000000, and an unknown key throws because a made-up pointer would send the block
            // down a wrong path.
            switch (arg(1)) {
                case 0x4EA0B0:
                    return 0x0B000003;
                case 0x4F2CC0:
                    return 0x0B000001;
                case 0x4F7578:
                    return 0x0B000006;
                default:
                    throw std::runtime_error(kTeardownLabel + "003caa50 key " + hex8(arg(1)) +
                                             " not in the mirror");
            }
        case 0x3CAB50:
            // Unlike the small handles around it, this address has contents in the mirror, as the
            // block follows it to a destructor.
            return kMirrorComponentObject;
        case 0x3EBA50:
            return 0x0B000005;
        case 0x224530:
            return 0x0B000004;
        case 0x225CD0:
            return 0x0B000002;
        // Services without an effect in the port end here. They still appear in the report,
        // because call() recorded them first.
        default:
            return 0;
    }
}

// Built on first use and then shared, so the reference stays valid for later calls. A new service
// needs an entry here, or in the native list, before a case in act() can be reached. An entry
// without such a case just returns 0, unless its kind is "network".
const std::map<std::uint32_t, TeardownDisposition>& teardown_dispositions() {
    static const std::map<std::uint32_t, TeardownDisposition> table = [] {
        std::map<std::uint32_t, TeardownDisposition> t;
        add_dispositions(t, "port",
                         {{0x26BD60, "pad vibration stop"},
                          {0x26BE70, "pad vibration enable"},
                          {0x272920, "tremor list free (G+8c)"},
                          {0x2609E0, "vision effect mode (G+e0)"},
                          {0x260990, "vision effect flair (G+e0)"},
                          {0x25FBB0, "vision effect prepare (G+e0)"},
                          {0x134110, "the mission debrief (00134110)"}});
        // Each of these has its own case in act() that returns a nonzero address. Without the
        // case, the default would hand the block a null pointer.
        add_dispositions(t, "mirror",
                         {{0x3CAA50, "G component lookup"},
                          {0x225CD0, "the objective world"},
                          {0x224530, "zone object"},
                          {0x3CAB50, "G component object (key 004ea0b0)"},
                          {0x3EBA50, "async loader"}});
        // Forwarded to the LAN core. Offline only 0x4294C0 has an answer, so the seeded network
        // bytes must keep the block away from the others.
        add_dispositions(t, "network",
                         {{0x42E6D0, "cNetObjectMgr_Reset"},
                          {0x3E56F0, "cCharActionMsg_DestinationParams_ClearPrevMsg"},
                          {0x42B2D0, "cHNE_Restart"},
                          {0x44E340, "QKVLobby_ExitGame"},
                          {0x42B1F0, "Net_CleanupGame"},
                          {0x4294C0, "cHNE_GetLobby (null offline)"},
                          {0x42A770, "cHNE_StartUpdateThread"},
                          {0x42A680, "cHNE_StopUpdateThread"}});
        add_dispositions(t, "vq3",
                         {{0x36B130, "allocator free"},
                          {0x10DC40, "_DisableIntc"},
                          {0x10DCA8, "_EnableIntc"},
                          {0x375CD0, "DMA object 00537f80 flush"},
                          {0x36BC10, "heap pool free"}});
        add_dispositions(t, "renderer",
                         {{0x3813A0, "texture slot release"},
                          {0x383020, "texture slot manager destructor (+1058)"},
                          {0x3D27E0, "listener list destructor (+105c, vtable 004e00a8 +8)"},
                          {0x37B0C0, "video object reset"}});
        // Recorded, then answered with 0. The entry 0x0B0001F8 is an address of the mirror itself,
        // put there by seed_teardown_mirror, so the two places must change together.
        add_dispositions(
            t, "pass",
            {{0x2569C0, "G teardown head (role not labelled)"},
             {0x1C9680, "level world service, first release (role not labelled)"},
             {0x2261C0, "objective world teardown (the pass's objective state)"},
             {0x279D80, "G+ec object destructor"},
             {0x2B2F80, "water ripple emitter clear (G+e4)"},
             {0x3E2150, "script cleanup (00555070; the mission script host)"},
             {0x16AA80, "team relations teardown"},
             {0x136BD0, "G release (role not labelled)"},
             {0x136CD0, "G release (role not labelled)"},
             {0x130B10, "G release (role not labelled)"},
             {0x132A40, "G release (role not labelled)"},
             {0x1309A0, "G release (role not labelled)"},
             {0x130950, "G release (role not labelled)"},
             {0x1784B0, "G+84 release (role not labelled)"},
             {0x138C60, "range erase (G+9c, G+c4)"},
             {0x170D30, "G+80 release (role not labelled)"},
             {0x22D3C0, "004f77c0 release (role not labelled)"},
             {0x408EA0, "0053bb90 release (role not labelled)"},
             {0x3EC3E0, "effects: release all"},
             {0x3FBCD0, "objective transport map cleanup"},
             {0x3D0FB0, "003d1020 static object release"},
             {0x224140, "zone object release"},
             {0x1C3B00, "G+88 release (role not labelled)"},
             {0x145200, "weapon resources (G+1e0)"},
             {0x4702A0, "item inventory resources"},
             {0x1C9710, "level world service, level unload"},
             {0x13E070, "G+d0 release (role not labelled)"},
             {0x3E9C20, "script scheduler flush"},
             {0x40C5D0, "objective transport destruction"},
             {0x40B830, "G+1f4 / G+1f8 object release"},
             {0x3A3670, "0053b540 release (role not labelled)"},
             {0x2458E0, "G+dc object destructor"},
             {0x0B0001F8, "vtable +8 destructor of the G component 004ea0b0 (class not labelled)"},
             {0x374020, "level lights: free all four pools"},
             {0x3D5750, "00543790 release (role not labelled)"},
             {0x404FD0, "0055dda0 destructor (role not labelled)"},
             {0x3EB750, "async loader stop"},
             {0x227C60, "objective deletion"},
             {0x3C8C70, "pending messages cleared"},
             {0x36CD80, "archive close"},
             {0x3F9A30, "archive list erase"},
             {0x275550, "role not labelled"},
             {0x238F20, "role not labelled"},
             {0x2683F0, "role not labelled"},
             {0x3FDBB0, "role not labelled"},
             {0x170570, "role not labelled"},
             {0x257150, "role not labelled"},
             {0x16F4D0, "role not labelled"},
             {0x135020, "role not labelled"},
             {0x3C2A80, "role not labelled"},
             {0x1AF7A0, "role not labelled"},
             {0x40F570, "role not labelled"},
             {0x236F80, "role not labelled"},
             {0x407BE0, "role not labelled"}});
        return t;
    }();
    return table;
}

// Writes the memory the teardown block reads and returns the renderer blocks allocated on the way.
// finish_play_level_teardown needs that list to tell whether the block freed all of them.
std::vector<std::uint32_t> seed_teardown_mirror(LevelLoadMemory& memory,
                                                const ActorLevelEndState& state,
                                                const LanTeardownService* network) {
    memory.write(actors::kGameState, 1, state.state);
    memory.write(actors::kPreviousGameState, 1, state.previous_state);
    const std::uint8_t end_bytes[4] = {state.end_now_a, state.end_now_b, state.final_one,
                                       state.flag_d};
    // The four bytes are adjacent, so `flag_d` lands at 0x4FFD17. This is the byte the error texts
    // call G+1c7, which puts G at 0x4FFB50.
    for (std::uint32_t k = 0; k < 4; ++k) memory.write(0x4FFD14 + k, 1, end_bytes[k]);
    // Offline the four bytes are written as 0, so the block does not find a network game. In a LAN
    // game they are the values run_lan_play_level_teardown read from the core.
    for (std::uint32_t k = 0; k < 4; ++k)
        memory.write(kLanTeardownBytes[k], 1, network != nullptr ? network->bytes[k] : 0);
    memory.write(actors::kCriticalSectionsReal, 1, 0);
    memory.write(actors::kCriticalSectionDepth, 4, 0);
    // The app teardown reads this field, and 0 is the value its recorded role names.
    memory.write(kMirrorAppRecord + 0x274, 4, 0);
    // The fields the block treats as component pointers get nonzero values, for example base +
    // 0x80 for the one at 0x80.
    for (const std::uint32_t offset : {0x80u, 0x84u, 0x88u, 0x8Cu, 0xA4u, 0xCCu, 0xD0u, 0xDCu,
                                       0xE0u, 0xE4u, 0xE8u, 0xECu, 0x1E0u, 0x1F4u, 0x1F8u})
        memory.write(actors::kWorldRecord + offset, 4, kMirrorComponents + offset);
    memory.write(0x4FFB94, 4, 0x4FFB90);
    memory.write(actors::kGlobalObject, 4, 0);
    // Start of a pointer chain: the object at 0x0B000010 holds its vtable, 0x0B000100, and the
    // entry 8 bytes into it is 0x0B0001F8. The block calls that last address, and the disposition
    // table knows it as a destructor.
    memory.write(kMirrorComponentObject, 4, 0x0B000100);
    memory.write(0x0B000108, 4, 0x0B0001F8);
    memory.write(0x533C90, 4, 0);
    // Only slots 1 and 3 are filled. Their first words become 0x0BFFE000 and 0x0BFFC000, and the
    // word at 0x10 in each is cleared.
    for (const std::uint32_t slot : {1u, 3u}) {
        memory.write(actors::kPoolSlots + slot * actors::kPoolSlotStride, 4,
                     0x0BFFF000 - slot * 0x1000);
        memory.write(actors::kPoolSlots + 0x10 + slot * actors::kPoolSlotStride, 4, 0);
    }
    // The listener table's entry at +8 must be an address the disposition table lists, here the
    // listener list destructor.
    memory.write(render::kListenerTable + 8, 4, 0x3D27E0);
    // This value stands for no live video object. It has to be written before init_renderer, and
    // finish_play_level_teardown expects to find it again after the teardown.
    memory.write(render::kRenderer, 4, 0xFFFFFFFF);

    // The renderer is built by its own initialisation so that the teardown has real structures to
    // release. The host is new for each run, so its allocations belong to this mirror alone.
    RendererInitHost renderer_host;
    init_renderer(memory, renderer_host, render::kRenderer, 640, 448, 32, 16, 0, 5500, -1);
    return {renderer_host.allocations.begin(), renderer_host.allocations.end()};
}

// Checks its inputs before the mirror exists, so a missing service is reported before any action
// has run.
PlayTeardownReport run_play_level_teardown(const ActorLevelEndState& state,
                                           const PlayTeardownActions& actions,
                                           const LanTeardownService* network) {
    if (state.state != actors::kStateTeardown)
        throw std::runtime_error(kTeardownLabel + "G+50 is not 0x14");
    if (network != nullptr) {
        // The first byte is kNetworkGame. Passing a network service while that byte is 0 would
        // combine live LAN calls with an offline mirror.
        if (network->bytes[0] == 0 || !network->call)
            throw std::runtime_error(kTeardownLabel + "multiplayer network service is incomplete");
        // Stricter than offline, where act() skips an empty debrief. With `end_now_b` set, the
        // debrief may be missing in a LAN game too.
        if (state.end_now_b == 0 && !actions.debrief)
            throw std::runtime_error(kTeardownLabel + "multiplayer debrief service is missing");
    }
    // Declared before the host, which fills it in during the run and hands it to
    // finish_play_level_teardown.
    PlayTeardownReport report;
    LevelLoadMemory memory;
    const std::vector<std::uint32_t> allocations = seed_teardown_mirror(memory, state, network);

    TeardownHost host(actions, report, network);
    actors::run_teardown_block(host, memory, kMirrorAppRecord, kMirrorStackTop);
    finish_play_level_teardown(memory, host, allocations);
    return report;
}

// Must run after the block, since it reads the bytes the block left in the mirror and the frees
// the host collected.
void finish_play_level_teardown(LevelLoadMemory& memory, TeardownHost& host,
                                const std::vector<std::uint32_t>& allocations) {
    PlayTeardownReport& report = host.report();
    report.renderer_allocations = allocations.size();

    report.next_state = static_cast<std::uint8_t>(memory.read(actors::kGameState, 1));
    report.previous_state = static_cast<std::uint8_t>(memory.read(actors::kPreviousGameState, 1));
    report.multiplayer = static_cast<std::uint8_t>(memory.read(actors::kNetworkGame, 1));
    report.quit_latch = static_cast<std::uint8_t>(memory.read(actors::kNetworkNotice, 1));
    report.network_restarted = static_cast<std::uint8_t>(memory.read(actors::kNetworkSession, 1));
    // Balanced means that no block was freed twice and that the freed blocks equal the allocated
    // ones in number and address. One missed free, or one renderer free of a foreign block, makes
    // it false. The result is only reported, whereas a live video object below throws.
    report.renderer_balanced =
        host.repeat_frees == 0 &&
        std::equal(host.freed.begin(), host.freed.end(), allocations.begin(), allocations.end());
    if (memory.read(render::kRenderer, 4) != 0xFFFFFFFF)
        throw std::runtime_error(kTeardownLabel + "0037e320 left the video object live");
}

// Tears down a level of the live LAN core. The checks come first, then the mirror run with its
// services forwarded, and last the write-back and the network cleanup, so a refused or failed run
// does not reach the write-back.
PlayTeardownReport run_lan_play_level_teardown(lan::LanNetCore& core,
                                               const ActorLevelEndState& state,
                                               const PlayTeardownActions& actions,
                                               LanTeardownSession room) {
    if (!core.level_network().level_network_ready || core.memory.read(actors::kNetworkGame, 1) != 1)
        throw std::runtime_error("LAN level teardown requires a loaded multiplayer game");
    // Together the next two checks accept only matching pairs: `flag_d` set with a retained
    // session, or `flag_d` clear with a session that is not retained.
    const bool keep_game = state.flag_d != 0;
    if (keep_game && room != LanTeardownSession::retain)
        throw std::runtime_error("LAN level teardown: G+1c7 keep-game continuation is not hosted");
    if (room == LanTeardownSession::retain && !keep_game)
        throw std::runtime_error("LAN level teardown: retained session requires G+1c7");
    // When the game is being left and the core has a network manager, a lobby-exit service is
    // needed. Asking here stops the teardown before it begins instead of in its middle. A kept
    // game skips the question.
    if (!keep_game && core.call(core.memory, kNetworkManager, {}) != 0 &&
        !core.session().lobby_exit_service)
        throw std::runtime_error("LAN level teardown requires a lobby-exit service");

    // Lives on this stack frame while the host keeps only its address, which is enough because the
    // run finishes before this function returns.
    LanTeardownService service;
    for (std::size_t k = 0; k < 4; ++k)
        service.bytes[k] = static_cast<std::uint8_t>(core.memory.read(kLanTeardownBytes[k], 1));
    service.call = [&core](LevelLoadMemory& mirror, std::uint32_t address,
                           std::span<const std::uint32_t> args) {
        // The live flush and pending-message clear read and set the network
        // bytes as the teardown has them.
        const bool shares_bytes = address == 0x3E9C20 || address == 0x3C8C70;
        // The block may have changed these bytes in the mirror since the start, so they go to the
        // core before the service runs and come back after it. Without the copy back, the block
        // would continue with old values.
        if (shares_bytes) copy_lan_bytes(mirror, core.memory);
        const std::uint32_t result = core.call(core.memory, address, args);
        if (shares_bytes) copy_lan_bytes(core.memory, mirror);
        // A nonzero answer from this one service counts as failure; other results are passed back
        // to the block unchanged.
        if (address == kNetworkRestart && result != 0)
            throw std::runtime_error(
                "LAN level teardown: cHNE_Restart did not free all network objects");
        return result;
    };
    PlayTeardownReport report = run_play_level_teardown(state, actions, &service);
    // The block worked on the mirror, so its final network bytes have to be carried to the core,
    // and this happens before the level network is cleaned. kNetworkMode keeps the core's own
    // value.
    core.memory.write(actors::kNetworkGame, 1, report.multiplayer);
    core.memory.write(actors::kNetworkNotice, 1, report.quit_latch);
    core.memory.write(actors::kNetworkSession, 1, report.network_restarted);
    core.level_network().clean_level_network(room == LanTeardownSession::retain);
    return report;
}

// Compares the kind that was recorded, not the one in the table. A LAN run counts 0x3FBCD0 under
// "network", an offline run under "pass". A kind that did not occur gives 0.
std::size_t count_teardown_calls(const PlayTeardownReport& report, const std::string& kind) {
    std::size_t count = 0;
    for (const TeardownCall& call : report.calls)
        if (call.kind == kind) ++count;
    return count;
}

}  // namespace tovik
