#pragma once
// The game-data engine library (HNE) of the console game, served natively
// over the emulated console memory: every routine reads and writes the
// library's globals and records at their console addresses, so translated
// code that reads those records directly sees the layout it expects. Routines
// answer the engine's status codes (0 success); message handlers answer the
// bytes they consumed, or -1 for a malformed body.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// The context of one library call: the console memory and the host through
// which the library reaches other console routines. Owns nothing.
struct HneLibrary {
    LevelLoadMemory& memory;
    LevelLoadHost& host;
};

namespace hne {
// Status codes.
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kTableLimit = 8;
inline constexpr std::uint32_t kNotFound = 10;
inline constexpr std::uint32_t kNotStarted = 17;
inline constexpr std::uint32_t kNoClientTable = 21;
inline constexpr std::uint32_t kOutOfMemory = 22;
inline constexpr std::uint32_t kBadArgument = 23;
inline constexpr std::uint32_t kRegistrationFailed = 30;
inline constexpr std::uint32_t kPendingTooLarge = 31;
inline constexpr std::uint32_t kWrongVersion = 38;
inline constexpr std::uint32_t kLockFailed = 43;

// Globals.
inline constexpr std::uint32_t kStartedFlag = 0x0048C458;
inline constexpr std::uint32_t kApiUp = 0x0048C4D7;
inline constexpr std::uint32_t kStartCount = 0x0048C4D8;
inline constexpr std::uint32_t kLockCreated = 0x0048C4DC;
inline constexpr std::uint32_t kPendingCount = 0x0048C4E0;
inline constexpr std::uint32_t kVersion = 0x0048C4CD;
inline constexpr std::uint32_t kBuild = 0x00497E50;
inline constexpr std::uint32_t kAllocRoutine = 0x004908E0;
inline constexpr std::uint32_t kReleaseRoutine = 0x004908E4;
inline constexpr std::uint32_t kApiLock = 0x005253F0;
inline constexpr std::uint32_t kPendingIndices = 0x00525408;
inline constexpr std::uint32_t kClientTable = 0x0051F0D0;
inline constexpr std::uint32_t kCurrentWorld = 0x0048C450;
inline constexpr std::uint32_t kClock = 0x0058806C;
inline constexpr std::uint32_t kDescriptorCount = 0x0058DF6C;
inline constexpr std::uint32_t kClassCount = 0x0058DF70;
inline constexpr std::uint32_t kClassRecords = 0x0058DF98;
inline constexpr std::uint32_t kTypeRecords = 0x0058BD18;
inline constexpr std::uint32_t kClassRecordSize = 552;
inline constexpr std::uint32_t kDescriptors = 0x00590358;
inline constexpr std::uint32_t kCreatedCallbacks = 0x0058C0B8;
inline constexpr std::uint32_t kChangedCallbacks = 0x0058C0F8;
inline constexpr std::uint32_t kDeletedCallbacks = 0x0058C138;
// The message registry.
inline constexpr std::uint32_t kRegistryMade = 0x004912E8;
inline constexpr std::uint32_t kReceiveBuffer = 0x004912EC;
inline constexpr std::uint32_t kHandlerTable = 0x004912F0;
inline constexpr std::uint32_t kTypeCounts = 0x004912F4;
inline constexpr std::uint32_t kReceiveCounters = 0x004912F8;
inline constexpr std::uint32_t kTypesPerClass = 0x00529808;
inline constexpr std::uint32_t kClassesInRegistry = 0x0052980C;
inline constexpr std::uint32_t kMaxMessageSize = 0x00529810;
}  // namespace hne

// Runs the library routine at a console address; a word the list does not
// supply reads as 0. Throws "hne_library_call(0x%08x): not a ported HNE
// library function" for any other address.
std::uint32_t hne_library_call(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t address,
                               std::span<const std::uint32_t> args, std::uint32_t sp);
std::uint32_t hne_library_call(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t address,
                               std::initializer_list<std::uint32_t> args, std::uint32_t sp);
// True for exactly the library's console addresses (the 79 its routine
// lists name).
bool is_hne_library_routine(std::uint32_t address);

// Memory and start-up.
std::uint32_t hne_alloc(const HneLibrary& lib, std::uint32_t out, std::uint32_t size);
std::uint32_t hne_alloc_zeroed(const HneLibrary& lib, std::uint32_t out, std::uint32_t size);
std::uint32_t hne_free(const HneLibrary& lib, std::uint32_t slot);
std::uint32_t hne_alloc_reported(const HneLibrary& lib, std::uint32_t size, std::uint32_t sp);
std::uint32_t hne_start(const HneLibrary& lib, std::uint32_t config, std::uint32_t status,
                        std::uint32_t sp);
std::uint32_t hne_start_body(const HneLibrary& lib, std::uint32_t config, std::uint32_t status,
                             std::uint32_t sp);
void hne_copy_bytes(LevelLoadMemory& memory, std::uint32_t dest, std::uint32_t src,
                    std::uint32_t count);
void hne_fill_bytes(LevelLoadMemory& memory, std::uint32_t dest, std::uint32_t value,
                    std::uint32_t count);
void hne_copy_string(LevelLoadMemory& memory, std::uint32_t dest, std::uint32_t src);
// Copies exactly `count` bytes, zeros after the source's first NUL: a source
// of `count` or more characters leaves no terminator.
void hne_copy_string_bounded(LevelLoadMemory& memory, std::uint32_t dest, std::uint32_t src,
                             std::uint32_t count);

// Classes and fields.
std::uint32_t hne_begin_fields(const HneLibrary& lib);
std::uint32_t hne_define_field(const HneLibrary& lib, std::uint32_t out, std::uint32_t offset,
                               std::uint32_t size, std::uint32_t type, std::uint32_t count,
                               std::uint32_t params);
std::uint32_t hne_define_class(const HneLibrary& lib, std::uint32_t out, std::uint32_t name,
                               std::uint32_t size);
std::uint32_t hne_set_class_callbacks(const HneLibrary& lib, std::uint32_t klass,
                                      std::uint32_t created, std::uint32_t changed,
                                      std::uint32_t deleted);
void hne_flatten_fields(const HneLibrary& lib, std::uint32_t class_record,
                        std::uint32_t type_record, std::uint32_t base);
// 1 when the element at `now` differs from the one at `before` by the
// descriptor's change test.
std::uint32_t hne_element_changed(const HneLibrary& lib, std::uint32_t descriptor,
                                  std::uint32_t now, std::uint32_t before);
std::uint32_t hne_field_changed(const HneLibrary& lib, std::uint32_t object, std::uint32_t handle,
                                std::uint32_t field, std::uint32_t sp);

// The per-type change tests on raw little-endian element bytes; `threshold`
// is the descriptor's float and `mode` its send mode.
bool hne_element_test(std::uint32_t type, std::uint32_t mode, float threshold,
                      std::span<const std::uint8_t> now, std::span<const std::uint8_t> before);

// Clients (the table the start makes).
std::uint32_t hne_make_client_table(const HneLibrary& lib, std::uint32_t sp);
std::uint32_t hne_client_record(const HneLibrary& lib, std::uint32_t out, std::uint32_t world,
                                std::uint32_t client);
std::uint32_t hne_make_client_record(const HneLibrary& lib, std::uint32_t world,
                                     std::uint32_t client, std::uint32_t sp);

// The message registry.
std::uint32_t hne_make_message_registry(const HneLibrary& lib, std::uint32_t max_size,
                                        std::uint32_t types_per_class, std::uint32_t classes);
std::uint32_t hne_register_handler(const HneLibrary& lib, std::uint32_t out, std::uint32_t klass,
                                   std::uint32_t routine);
std::uint32_t hne_register_game_handler(const HneLibrary& lib, std::uint32_t out,
                                        std::uint32_t routine);
std::uint32_t hne_register_system_handlers(const HneLibrary& lib, std::uint32_t sp);
std::uint32_t hne_mask_add(const HneLibrary& lib, std::uint32_t mask, std::uint32_t client);

}  // namespace tovik::lan

namespace tovik::lan {

// Worlds, handles, objects and data streams.
std::uint32_t hne_world_record(const HneLibrary& lib, std::uint32_t world, std::uint32_t out);
std::uint32_t hne_make_world_record(const HneLibrary& lib, std::uint32_t world, std::uint32_t out,
                                    std::uint32_t sp);
std::uint32_t hne_world_client_record(const HneLibrary& lib, std::uint32_t world,
                                      std::uint32_t client, std::uint32_t out, std::uint32_t sp,
                                      bool make);
std::uint32_t hne_object_of_handle(const HneLibrary& lib, std::uint32_t out, std::uint32_t handle);
std::uint32_t hne_reserve_handles(const HneLibrary& lib, std::span<const std::uint32_t> args);
std::uint32_t hne_reserve_client_ranges(const HneLibrary& lib, std::uint32_t record,
                                        std::uint32_t sp);
// The ten words of a create record at `record`.
std::uint32_t hne_create_object(const HneLibrary& lib, std::uint32_t record, std::uint32_t sp);
std::uint32_t hne_delete_object(const HneLibrary& lib, std::uint32_t handle, std::uint32_t sp);
std::uint32_t hne_delete_object_everywhere(const HneLibrary& lib, std::uint32_t handle,
                                           std::uint32_t sp);
std::uint32_t hne_release_object(const HneLibrary& lib, std::uint32_t handle, std::uint32_t sp);
std::uint32_t hne_call_created(const HneLibrary& lib, std::uint32_t client, std::uint32_t handle);
std::uint32_t hne_call_changed(const HneLibrary& lib, std::uint32_t client, std::uint32_t handle,
                               std::uint32_t what);
std::uint32_t hne_call_deleted(const HneLibrary& lib, std::uint32_t client, std::uint32_t handle);
std::uint32_t hne_stream_record(const HneLibrary& lib, std::uint32_t id, std::uint32_t out,
                                std::uint32_t sp);

// Sending and relevance.
std::uint32_t hne_send(const HneLibrary& lib, std::uint32_t flags, std::uint32_t world,
                       std::uint32_t target, std::uint32_t type, std::uint32_t length,
                       std::uint32_t data);
std::uint32_t hne_send_masked(const HneLibrary& lib, std::uint32_t flags, std::uint32_t world,
                              std::uint32_t klass, std::uint32_t type, std::uint32_t length,
                              std::uint32_t data, std::uint32_t mask);
void hne_compute_relevance(const HneLibrary& lib, std::uint32_t mask, std::uint32_t handle);

// Replication. Handlers answer the body bytes consumed, -1 (or 255 for the
// small ones) for a malformed body.
std::uint32_t hne_send_full_update(const HneLibrary& lib, std::uint32_t target,
                                   std::uint32_t handle, std::uint32_t sp);
std::uint32_t hne_on_full_update(const HneLibrary& lib, std::uint32_t world, std::uint32_t sender,
                                 std::uint32_t body, std::uint32_t sp);
std::uint32_t hne_send_field_update(const HneLibrary& lib, std::uint32_t handle,
                                    std::uint32_t flags, std::uint32_t force, std::uint32_t sp);
std::uint32_t hne_pack_changed_fields(const HneLibrary& lib, std::uint32_t object,
                                      std::uint32_t handle, std::uint32_t force,
                                      std::uint32_t flags, std::uint32_t entries,
                                      std::uint32_t length, std::uint32_t sp);
std::uint32_t hne_on_field_update(const HneLibrary& lib, std::uint32_t sender, std::uint32_t body);
// How a peer's field update writes one field of a class into this console's
// data block, for a class whose fields hold bytes that different consoles
// write: `incoming` is the field as `sender` sent it, `current` the field
// here (to be rewritten), `master` the object's master. The shadow block
// takes the field as sent either way, so where the merge kept bytes of its
// own the field reads as changed and its owner sends it on. `local` is this
// console's client index.
using HneFieldMerge = void (*)(LevelLoadMemory& memory, std::uint32_t sender, std::uint32_t master,
                               std::uint32_t local, std::uint32_t field, std::uint32_t current,
                               std::uint32_t incoming, std::uint32_t bytes);
// Names the merge of the classes whose changed routine is `changed_routine`
// (a console address); null goes back to copying the field as sent.
void hne_set_field_merge(std::uint32_t changed_routine, HneFieldMerge merge);
// The bytes the field update at `body` takes, measured from its object's
// class as the update itself measures them, or 0xffffffff for a malformed
// one; nothing is applied.
std::uint32_t hne_field_update_length(LevelLoadMemory& memory, std::uint32_t body);
std::uint32_t hne_request_ownership(const HneLibrary& lib, std::uint32_t handle, std::uint32_t sp);
std::uint32_t hne_release_ownership(const HneLibrary& lib, std::uint32_t handle, std::uint32_t sp);
std::uint32_t hne_on_request_ownership(const HneLibrary& lib, std::uint32_t world,
                                       std::uint32_t sender, std::uint32_t body, std::uint32_t sp);
std::uint32_t hne_on_grant_ownership(const HneLibrary& lib, std::span<const std::uint32_t> args);
std::uint32_t hne_on_release_ownership(const HneLibrary& lib, std::span<const std::uint32_t> args);
std::uint32_t hne_on_delete_object(const HneLibrary& lib, std::span<const std::uint32_t> args,
                                   std::uint32_t sp);
std::uint32_t hne_update_objects(const HneLibrary& lib, std::uint32_t sp);

}  // namespace tovik::lan
