// A pathed object's three shared words in a network game: the session host
// creates a PathedGOBJ info object for it, and on every console the storage
// the object reads them through moves from its own local block to the info
// object's data, where the translated network code replicates them.

#include "lan_net_core.h"
#include "lan_net_handler_rows.h"

#include "path_motion.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_path_objects.h"

#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

// Publish, unpublish and update calls enter through path_object_call with a network object
// identifier, which is resolved first to the info object's data, then to the pathed key stored
// there, and last to the play session's binding. register_pathed_info_object runs the other way:
// it starts from a pathed key, creates the network object and writes the key and identifier into
// its data for the later lookups. In both directions the old storage's words are copied before
// that storage is released, and the binding is attached to the new data afterwards.
constexpr std::uint32_t kPublish = 0x00212700;
constexpr std::uint32_t kUnpublish = 0x002128A0;
constexpr std::uint32_t kUpdate = 0x00212540;
constexpr std::uint32_t kCreateInfo = 0x00212220;
constexpr std::uint32_t kNetGetObject = 0x002EB650;
constexpr std::uint32_t kCreateObject = 0x002EAF28;
constexpr std::uint32_t kReleaseObject = 0x002EC2A8;
constexpr std::uint32_t kObjectSerial = 0x003FBBA0;
constexpr std::uint32_t kNetworkBusy = 0x005723C8;
constexpr std::uint32_t kPathSessionHost = 0x005721C0;
constexpr std::uint32_t kPathNetworkReady = 0x005721D0;
constexpr std::uint32_t kPathedCreationValue = 0x004F5480;
constexpr std::uint32_t kPathedUpdateValue = 0x004F5488;
constexpr std::uint32_t kPathedClass = 0x004A4590;

// The console's network busy byte while a path service runs, cleared on
// every way out.
class PathBusy {
public:
    // The byte is a flag and not a count: the destructor writes 0 whatever stood there before, so
    // an inner PathBusy would clear it while the outer service still runs.
    explicit PathBusy(LevelLoadMemory& m) : m_(m) { m_.write(kNetworkBusy, 1, 1); }
    ~PathBusy() { m_.write(kNetworkBusy, 1, 0); }
    PathBusy(const PathBusy&) = delete;
    PathBusy& operator=(const PathBusy&) = delete;

private:
    LevelLoadMemory& m_;
};

// The key lies in two halfwords, the high one at +0x0E and the low one at +0x10: 0x0012 and 0x3456
// give 0x00123456. The shift binds tighter than the OR.
std::uint32_t pathed_key_of_data(LevelLoadMemory& m, std::uint32_t data) {
    return m.read(data + 0x10, 2) | m.read(data + 0x0E, 2) << 16;
}

}  // namespace

// The engine returns the object through an out word in a borrowed stack frame, and the data
// pointer is then read from the object's +0x1C. A nonzero result of the call means there is no
// such object and gives 0, which callers take as nothing to do.
std::uint32_t LanPathObjects::pathed_data_of_key(std::uint32_t identifier) {
    const LanNetCore::StackFrame frame(core_, 128);
    const std::uint32_t out = frame.top() - 40;
    const std::uint32_t args[] = {out, identifier};
    if (core_.call(core_.memory, kNetGetObject, args) != 0) return 0;
    const std::uint32_t data = core_.memory.read(core_.memory.read(out, 4) + 0x1C, 4);
    if (data == 0)
        LanNetCore::throw_unhosted(kPublish, "NetGetObject succeeded without PathedGOBJ data (original dereferences it)");
    return data;
}

// Storage that is not local is released by the console routine, local storage by the binding's own
// service. Both ways end with an empty attach, so the object holds no storage until the caller
// attaches the new one. Copy any words still needed before calling this.
void LanPathObjects::release_path_storage(const PathedBinding& binding, const PathedStorage& storage) {
    if (!storage.local) {
        const std::uint32_t args[] = {core_.memory.read(kPathedCreationValue, 4)};
        core_.call(core_.memory, kReleaseObject, args);
    } else {
        if (!binding.release) LanNetCore::throw_unhosted(kPublish, "local path attachment has no release service");
        binding.release();
    }
    if (!binding.attach) LanNetCore::throw_unhosted(kPublish, "path object has no attachment service");
    binding.attach(std::nullopt);
}

void LanPathObjects::publish_path_object(std::uint32_t identifier) {
    const PathBusy busy(core_.memory);
    const std::uint32_t data = pathed_data_of_key(identifier);
    if (data == 0 || !pathed_binding_lookup) return;
    const std::uint32_t pathed_key = pathed_key_of_data(core_.memory, data);
    const std::optional<PathedBinding> binding = pathed_binding_lookup(pathed_key);
    if (!binding) return;
    // Checked before the first write, so an incomplete binding leaves the old storage and the info
    // data as they were. The release service is checked later, since only local storage needs it.
    if (!binding->storage || !binding->attach || !binding->published)
        LanNetCore::throw_unhosted(kPublish, "incomplete published path attachment binding");
    // Only the words at 4 and 0 move over; the word at 8 keeps what the info object already holds.
    // The copy has to come before the release.
    if (const std::optional<PathedStorage> old = binding->storage()) {
        core_.memory.write(data + 4, 4, old->read(4));
        core_.memory.write(data + 0, 4, old->read(0));
        release_path_storage(*binding, *old);
    }
    binding->attach(pathed_storage(identifier, data));
    // The attach above still sees the copied word at 4, but published() sees 1: an old value of 7
    // is written first and then replaced.
    core_.memory.write(data + 4, 4, 1);
    // unpublish_path_object finds the host's entry by this stored identifier.
    core_.memory.write(data + 0x1C, 4, identifier);
    binding->published();
    core_.memory.write(data + 0x0C, 1, 1);
    // Publishing an identifier again replaces its entry but still raises the count, so the count
    // is of publications and not of entries.
    published_paths[identifier] = pathed_key;
    ++published_path_count;
}

void LanPathObjects::unpublish_path_object(std::uint32_t identifier) {
    const PathBusy busy(core_.memory);
    // Without data, a lookup or a binding there is nothing to detach, yet the map entries below
    // are still dropped.
    if (const std::uint32_t data = pathed_data_of_key(identifier); data != 0 && pathed_binding_lookup) {
        if (const std::optional<PathedBinding> binding = pathed_binding_lookup(pathed_key_of_data(core_.memory, data))) {
            if (!binding->attach) LanNetCore::throw_unhosted(kUnpublish, "published path object has no attachment service");
            binding->attach(std::nullopt);
        }
    }
    published_paths.erase(identifier);
    // This map is keyed by pathed key, so the identifier has to be compared with the one kept in
    // each info object's data.
    std::erase_if(pathed_info_objects,
                  [&](const auto& entry) { return core_.memory.read(entry.second + 0x1C, 4) == identifier; });
}

void LanPathObjects::update_path_object(std::uint32_t identifier, std::uint32_t value) {
    const PathBusy busy(core_.memory);
    // Only the update value held in console memory is acted on; any other leaves the object alone.
    if (value != core_.memory.read(kPathedUpdateValue, 4)) return;
    const std::uint32_t data = pathed_data_of_key(identifier);
    if (data == 0) return;
    const auto word = static_cast<std::int32_t>(core_.memory.read(data + 8, 4));
    // The word is signed: 0xFFFFFFFF reads as -1 and is skipped, while 0 is delivered.
    if (word < 0 || !pathed_binding_lookup) return;
    const std::optional<PathedBinding> binding = pathed_binding_lookup(pathed_key_of_data(core_.memory, data));
    if (!binding) return;
    if (!binding->update) LanNetCore::throw_unhosted(kUpdate, "published path object has no update service");
    ++path_updates;
    binding->update(word);
}

void LanPathObjects::register_pathed_info_object(std::uint32_t pathed_key) {
    if (core_.load_pump_running()) throw std::runtime_error("LAN PathedGOBJ info object during the background load pump");
    // Tested before the network state, so a second registration is refused even when the network
    // is not ready.
    if (pathed_info_objects.contains(pathed_key))
        LanNetCore::throw_unhosted(kCreateInfo,
                       "a PathedGOBJ's info object created twice (" + std::to_string(pathed_key) + ")");
    // Nothing has been recorded yet, so the key can be registered again once this console hosts
    // and the network is ready.
    if (core_.memory.read(kPathSessionHost, 1) == 0 || core_.memory.read(kPathNetworkReady, 1) == 0) return;
    std::optional<PathedBinding> binding;
    if (pathed_binding_lookup) binding = pathed_binding_lookup(pathed_key);
    if (!binding || !binding->storage || !binding->attach || !binding->host_registered)
        LanNetCore::throw_unhosted(kCreateInfo, "host registration has no published path attachment");

    const std::optional<PathedStorage> old = binding->storage();
    // One frame holds all the blocks passed to the engine: the creation record at s - 512, the two
    // out words at s - 448 and s - 440, and the 32-byte initial state at s - 256.
    const LanNetCore::StackFrame frame(core_, 512);
    const std::uint32_t s = frame.top();
    const std::uint32_t state = s - 256;
    for (std::uint32_t i = 0; i < 32; i += 4) core_.memory.write(state + i, 4, 0);
    // The old words become the new object's initial state. Without old storage the create call
    // gets 0 in place of the state's address.
    if (old) {
        core_.memory.write(state, 4, old->read(0));
        core_.memory.write(state + 4, 4, old->read(4));
        core_.memory.write(state + 8, 4, old->read(8));
    }
    const std::uint32_t creation = s - 512;
    // The value is widened with its sign into two words: 5 gives 5 and 0, and 0xFFFFFFFE gives
    // 0xFFFFFFFE and 0xFFFFFFFF.
    const auto creation_value = static_cast<std::int64_t>(static_cast<std::int32_t>(core_.memory.read(kPathedCreationValue, 4)));
    core_.memory.write(creation, 4, kPathedClass);
    core_.memory.write(creation + 4, 4, 0);
    core_.memory.write(creation + 8, 4, static_cast<std::uint32_t>(creation_value));
    core_.memory.write(creation + 12, 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(creation_value) >> 32));
    const std::uint32_t out = s - 448;
    const std::uint32_t create[] = {out, 1, 3, 0, 0, 0, 0, old ? state : 0u};
    // On failure the old storage is still attached and the key unregistered; that is why the
    // release waits until after this call.
    if (core_.call_with_register_args(core_.memory, kCreateObject, create, creation) != 0) return;
    const std::uint32_t identifier = core_.memory.read(out, 4);
    if (old) release_path_storage(*binding, *old);

    const std::uint32_t object_out = s - 440;
    const std::uint32_t get[] = {object_out, identifier};
    if (core_.call(core_.memory, kNetGetObject, get) != 0) return;
    const std::uint32_t data = core_.memory.read(core_.memory.read(object_out, 4) + 0x1C, 4);
    binding->attach(pathed_storage(identifier, data));
    core_.memory.write(data + 0x0C, 1, 1);
    // The inverse of pathed_key_of_data: 0x00123456 is stored as 0x12 and 0x3456. The high half
    // keeps eight bits, so a key survives the round trip only within 24 bits.
    core_.memory.write(data + 0x0E, 2, pathed_key >> 16 & 0xFF);
    core_.memory.write(data + 0x10, 2, pathed_key & 0xFFFF);
    core_.memory.write(data + 0x1C, 4, identifier);
    binding->host_registered();
    core_.memory.write(data + 0x14, 4, core_.npc_transfer().npc_local_slot());
    core_.memory.write(data + 0x18, 4, core_.call(core_.memory, kObjectSerial, {}));
    // Recorded last, so the duplicate check above refuses only keys whose registration ran to its
    // end.
    pathed_info_objects.try_emplace(pathed_key, data);
}

// The console routines this handler serves, one for each case of its
// switch: its row in the core's handler table.
std::span<const std::uint32_t> handler_addresses::path_objects() {
    // Static because the returned span does not own the array, which must outlive the call.
    static constexpr std::uint32_t kServed[] = {
        kPublish, kUnpublish, kUpdate,
    };
    return kServed;
}

// A served address answers 0 even when its routine found nothing to do; an empty result means the
// address is not one of these three. The identifier is argument 1, and argument 0 is not read.
std::optional<std::uint32_t> LanPathObjects::path_object_call(LevelLoadMemory&, std::uint32_t address,
                                                          std::span<const std::uint32_t> args) {
    switch (address) {
        case kPublish: publish_path_object(arg(args, 1)); return 0u;
        case kUnpublish: unpublish_path_object(arg(args, 1)); return 0u;
        case kUpdate: update_path_object(arg(args, 1), arg(args, 2)); return 0u;
        default: return std::nullopt;
    }
}

}  // namespace tovik::lan
