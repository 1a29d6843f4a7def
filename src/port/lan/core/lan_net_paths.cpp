// A pathed object's three shared words in a network game: the session host
// creates a PathedGOBJ info object for it, and on every console the storage
// the object reads them through moves from its own local block to the info
// object's data, where the translated network code replicates them.

#include "lan_net_core.h"
#include "lan_net_handler_rows.h"

#include "path_motion.h"

#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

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
    explicit PathBusy(LevelLoadMemory& m) : m_(m) { m_.write(kNetworkBusy, 1, 1); }
    ~PathBusy() { m_.write(kNetworkBusy, 1, 0); }
    PathBusy(const PathBusy&) = delete;
    PathBusy& operator=(const PathBusy&) = delete;

private:
    LevelLoadMemory& m_;
};

std::uint32_t pathed_key_of_data(LevelLoadMemory& m, std::uint32_t data) {
    return m.read(data + 0x10, 2) | m.read(data + 0x0E, 2) << 16;
}

}  // namespace

std::uint32_t LanNetCore::pathed_data_of_key(std::uint32_t identifier) {
    const StackFrame frame(*this, 128);
    const std::uint32_t out = frame.top() - 40;
    const std::uint32_t args[] = {out, identifier};
    if (call(memory, kNetGetObject, args) != 0) return 0;
    const std::uint32_t data = memory.read(memory.read(out, 4) + 0x1C, 4);
    if (data == 0)
        throw_unhosted(kPublish, "NetGetObject succeeded without PathedGOBJ data (original dereferences it)");
    return data;
}

void LanNetCore::release_path_storage(const PathedBinding& binding, const PathedStorage& storage) {
    if (!storage.local) {
        const std::uint32_t args[] = {memory.read(kPathedCreationValue, 4)};
        call(memory, kReleaseObject, args);
    } else {
        if (!binding.release) throw_unhosted(kPublish, "local path attachment has no release service");
        binding.release();
    }
    if (!binding.attach) throw_unhosted(kPublish, "path object has no attachment service");
    binding.attach(std::nullopt);
}

void LanNetCore::publish_path_object(std::uint32_t identifier) {
    const PathBusy busy(memory);
    const std::uint32_t data = pathed_data_of_key(identifier);
    if (data == 0 || !pathed_binding_lookup) return;
    const std::uint32_t pathed_key = pathed_key_of_data(memory, data);
    const std::optional<PathedBinding> binding = pathed_binding_lookup(pathed_key);
    if (!binding) return;
    if (!binding->storage || !binding->attach || !binding->published)
        throw_unhosted(kPublish, "incomplete published path attachment binding");
    if (const std::optional<PathedStorage> old = binding->storage()) {
        memory.write(data + 4, 4, old->read(4));
        memory.write(data + 0, 4, old->read(0));
        release_path_storage(*binding, *old);
    }
    binding->attach(pathed_storage(identifier, data));
    memory.write(data + 4, 4, 1);
    memory.write(data + 0x1C, 4, identifier);
    binding->published();
    memory.write(data + 0x0C, 1, 1);
    published_paths[identifier] = pathed_key;
    ++published_path_count;
}

void LanNetCore::unpublish_path_object(std::uint32_t identifier) {
    const PathBusy busy(memory);
    if (const std::uint32_t data = pathed_data_of_key(identifier); data != 0 && pathed_binding_lookup) {
        if (const std::optional<PathedBinding> binding = pathed_binding_lookup(pathed_key_of_data(memory, data))) {
            if (!binding->attach) throw_unhosted(kUnpublish, "published path object has no attachment service");
            binding->attach(std::nullopt);
        }
    }
    published_paths.erase(identifier);
    std::erase_if(pathed_info_objects,
                  [&](const auto& entry) { return memory.read(entry.second + 0x1C, 4) == identifier; });
}

void LanNetCore::update_path_object(std::uint32_t identifier, std::uint32_t value) {
    const PathBusy busy(memory);
    if (value != memory.read(kPathedUpdateValue, 4)) return;
    const std::uint32_t data = pathed_data_of_key(identifier);
    if (data == 0) return;
    const auto word = static_cast<std::int32_t>(memory.read(data + 8, 4));
    if (word < 0 || !pathed_binding_lookup) return;
    const std::optional<PathedBinding> binding = pathed_binding_lookup(pathed_key_of_data(memory, data));
    if (!binding) return;
    if (!binding->update) throw_unhosted(kUpdate, "published path object has no update service");
    ++path_updates;
    binding->update(word);
}

void LanNetCore::register_pathed_info_object(std::uint32_t pathed_key) {
    if (load_pump_running()) throw std::runtime_error("LAN PathedGOBJ info object during the background load pump");
    if (pathed_info_objects.contains(pathed_key))
        throw_unhosted(kCreateInfo,
                       "a PathedGOBJ's info object created twice (" + std::to_string(pathed_key) + ")");
    if (memory.read(kPathSessionHost, 1) == 0 || memory.read(kPathNetworkReady, 1) == 0) return;
    std::optional<PathedBinding> binding;
    if (pathed_binding_lookup) binding = pathed_binding_lookup(pathed_key);
    if (!binding || !binding->storage || !binding->attach || !binding->host_registered)
        throw_unhosted(kCreateInfo, "host registration has no published path attachment");

    const std::optional<PathedStorage> old = binding->storage();
    const StackFrame frame(*this, 512);
    const std::uint32_t s = frame.top();
    const std::uint32_t state = s - 256;
    for (std::uint32_t i = 0; i < 32; i += 4) memory.write(state + i, 4, 0);
    if (old) {
        memory.write(state, 4, old->read(0));
        memory.write(state + 4, 4, old->read(4));
        memory.write(state + 8, 4, old->read(8));
    }
    const std::uint32_t creation = s - 512;
    const auto creation_value = static_cast<std::int64_t>(static_cast<std::int32_t>(memory.read(kPathedCreationValue, 4)));
    memory.write(creation, 4, kPathedClass);
    memory.write(creation + 4, 4, 0);
    memory.write(creation + 8, 4, static_cast<std::uint32_t>(creation_value));
    memory.write(creation + 12, 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(creation_value) >> 32));
    const std::uint32_t out = s - 448;
    const std::uint32_t create[] = {out, 1, 3, 0, 0, 0, 0, old ? state : 0u};
    if (call_with_register_args(memory, kCreateObject, create, creation) != 0) return;
    const std::uint32_t identifier = memory.read(out, 4);
    if (old) release_path_storage(*binding, *old);

    const std::uint32_t object_out = s - 440;
    const std::uint32_t get[] = {object_out, identifier};
    if (call(memory, kNetGetObject, get) != 0) return;
    const std::uint32_t data = memory.read(memory.read(object_out, 4) + 0x1C, 4);
    binding->attach(pathed_storage(identifier, data));
    memory.write(data + 0x0C, 1, 1);
    memory.write(data + 0x0E, 2, pathed_key >> 16 & 0xFF);
    memory.write(data + 0x10, 2, pathed_key & 0xFFFF);
    memory.write(data + 0x1C, 4, identifier);
    binding->host_registered();
    memory.write(data + 0x14, 4, npc_local_slot());
    memory.write(data + 0x18, 4, call(memory, kObjectSerial, {}));
    pathed_info_objects.try_emplace(pathed_key, data);
}

// The console routines this handler serves, one for each case of its
// switch: its row in the core's handler table.
std::span<const std::uint32_t> handler_addresses::path_objects() {
    static constexpr std::uint32_t kServed[] = {
        kPublish, kUnpublish, kUpdate,
    };
    return kServed;
}

std::optional<std::uint32_t> LanNetCore::path_object_call(LevelLoadMemory&, std::uint32_t address,
                                                          std::span<const std::uint32_t> args) {
    switch (address) {
        case kPublish: publish_path_object(arg(args, 1)); return 0u;
        case kUnpublish: unpublish_path_object(arg(args, 1)); return 0u;
        case kUpdate: update_path_object(arg(args, 1), arg(args, 2)); return 0u;
        default: return std::nullopt;
    }
}

}  // namespace tovik::lan
