// The manager's records, builders and message queue.

#include "game_sound_manager.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "path_world.h"

namespace tovik {

// Builds the requests and messages that the manager works with and moves messages from the queue
// to playback. A request captures its owner's serial when it is made, and copy_request drops an
// owner whose serial has changed since. post appends a message and its serial to two parallel
// vectors; pump takes both away as a snapshot, and deliver_snapshot passes the messages in order
// to deliver, which picks play, stop_sound or pause. Library calls and owner queries go through
// the host given at construction.
void throw_game_sound_error(std::string_view text) {
    throw std::runtime_error("Game sound: " + std::string(text));
}

void throw_game_sound_unhosted(std::string_view subject, std::string_view address) {
    throw_game_sound_error(std::string(subject) + " (" + std::string(address) + ") is not hosted");
}

// The view points into the caller's array, so it must not outlive the request or slot that holds
// the name. A name without a zero byte is read as all 16 characters.
std::string_view game_sound_name(const std::array<char, 16>& name) {
    const void* zero = std::memchr(name.data(), 0, name.size());
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - name.data()) : name.size();
    return {name.data(), length};
}

bool game_sound_names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, whatever the locale; other bytes must match exactly. VOX.BNK equals
        // vox.bnk.
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One pump's messages and how far their delivery has come.
struct GameSoundManager::Snapshot {
    std::vector<GameSoundMessage> messages;
    // serials[i] belongs to messages[i].
    std::vector<std::uint64_t> serials;
    // Both the count of delivered messages and the index of the next one.
    std::size_t delivered = 0;
    bool delivering = false;
};

namespace {

// The empty state of a slot: no kind, a name no request can have.
GameSoundSlot empty_slot() {
    GameSoundSlot slot;
    // Without a zero byte this reads as 16 characters, one more than make_request accepts, so an
    // unused slot cannot match a request's name.
    slot.sound.name.fill(static_cast<char>(0xff));
    return slot;
}

}  // namespace

GameSoundManager::GameSoundManager(GameSoundHost* host)
    : host_(host), self_(std::make_shared<GameSoundManager*>(this)) {
    slots_.fill(empty_slot());
}

GameSoundManager::~GameSoundManager() = default;

std::uint32_t GameSoundManager::call(std::uint32_t entry, std::vector<std::uint32_t> args) {
    return host_->call_sound_library(entry, args);
}

std::int32_t GameSoundManager::serial_of(std::uint32_t owner) {
    return owner != 0 ? static_cast<std::int32_t>(host_->owner_serial(owner)) : -1;
}

// The owner number alone is not enough: if the request was made with serial 7 and the host now
// reports 8 for the same number, the owner no longer counts.
bool GameSoundManager::owner_counts(const GameSoundRequest& request) {
    return request.owner != 0 &&
           host_->owner_serial(request.owner) == static_cast<std::uint32_t>(request.owner_serial);
}

GameSoundRequest GameSoundManager::make_request(std::int32_t kind, std::string_view name,
                                                std::uint32_t owner, std::int32_t priority) {
    // At most 15 characters fit, so the zero-filled array always keeps a terminating zero after
    // the copy.
    if (name.size() >= 16)
        throw_game_sound_unhosted(
            "a sound name of 16 or more characters ('" + std::string(name) + "')", "001ca210");
    GameSoundRequest request;
    request.kind = kind;
    std::memcpy(request.name.data(), name.data(), name.size());
    request.owner = owner;
    request.owner_serial = serial_of(owner);
    request.priority = priority;
    return request;
}

// Copies what describes the sound and leaves the handle, state and files at their defaults, since
// those belong to a slot. An owner that no longer counts becomes 0 with serial -1.
GameSoundRequest GameSoundManager::copy_request(const GameSoundRequest& request, bool for_stop) {
    GameSoundRequest copy;
    copy.kind = request.kind;
    copy.name = request.name;
    copy.slot_index = -1;
    const bool kept = owner_counts(request);
    if (kept) {
        copy.owner = request.owner;
        copy.owner_serial = static_cast<std::int32_t>(host_->owner_serial(request.owner));
    }
    if (!for_stop) {
        // The position is carried only when there is no current owner; a request with a current
        // owner goes without one.
        if (!kept) copy.position = request.position;
        copy.priority = request.priority;
        copy.subtitle = request.subtitle;
    }
    return copy;
}

// Shared by the three builders below. The new owner replaces the request's own, with its serial
// looked up now, and the position stays zero. Nothing is posted here; the caller chooses between
// post and deliver.
GameSoundMessage GameSoundManager::owned_message(std::uint8_t kind, const GameSoundRequest& request,
                                                 std::uint32_t owner, bool carry_priority) {
    GameSoundMessage message;
    message.kind = kind;
    message.flags = GameSoundMessage::kLocal;
    message.request.kind = request.kind;
    message.request.name = request.name;
    message.request.owner = owner;
    message.request.owner_serial = serial_of(owner);
    if (carry_priority) {
        message.request.priority = request.priority;
        message.request.subtitle = request.subtitle;
    }
    return message;
}

GameSoundMessage GameSoundManager::play_on_message(const GameSoundRequest& request,
                                                   std::uint32_t owner) {
    return owned_message(GameSoundMessage::kPlay, request, owner, true);
}

GameSoundMessage GameSoundManager::stop_message(const GameSoundRequest& request,
                                                std::uint32_t owner) {
    return owned_message(GameSoundMessage::kStop, request, owner, false);
}

GameSoundMessage GameSoundManager::play_at_message(const GameSoundRequest& request,
                                                   const std::array<float, 4>& position) {
    // Owner 0 gives serial -1, so the sound is tied to its position and not to an owner.
    GameSoundMessage message = owned_message(GameSoundMessage::kPlay, request, 0, true);
    message.request.position = position;
    return message;
}

void GameSoundManager::post(const GameSoundMessage& message) {
    // kShared is 5 and contains bit 4; kLocal is 1 and does not. The route's result is not used,
    // and the message is queued here as well.
    if ((message.flags & 4) != 0 && host_->multiplayer_active())
        host_->multiplayer_sound_route(message);
    // The serial orders this message against every other queue of the session.
    const std::uint64_t serial = next_message_sequence();
    // The two vectors must grow together, because pump pairs them by index.
    queue_.push_back(message);
    serials_.push_back(serial);
}

void GameSoundManager::deliver(const GameSoundMessage& message) {
    switch (message.kind) {
        case GameSoundMessage::kPlay:
        case GameSoundMessage::kPlayQuip:
            play(message.request);
            break;
        case GameSoundMessage::kStop:
            stop_sound(message.request);
            break;
        case GameSoundMessage::kPause:
            pause(message.pause != 0);
            break;
        default:
            break;
    }
}

// Delivers up to and including the limit and remembers where it stopped. With serials 4, 7 and 9,
// a limit of 7 delivers two messages, and the next call starts at 9.
void GameSoundManager::deliver_snapshot(Snapshot& snapshot, std::uint64_t limit) {
    // Checked before the guard below exists, so a nested call throws without clearing the outer
    // call's flag.
    if (snapshot.delivering) throw std::runtime_error("Recursive sound message snapshot delivery");
    struct Clear {
        bool& flag;
        // Runs also when deliver throws, so the snapshot is not left marked as busy.
        ~Clear() { flag = false; }
    } clear{snapshot.delivering};
    snapshot.delivering = true;
    while (snapshot.delivered < snapshot.messages.size() &&
           snapshot.serials[snapshot.delivered] <= limit) {
        deliver(snapshot.messages[snapshot.delivered]);
        // Counted only after deliver returns: a message that throws stays the next undelivered
        // one.
        ++snapshot.delivered;
    }
}

void GameSoundManager::pump(const PumpCallback& callback) {
    // Messages posted while the snapshot is delivered wait for the next pump.
    Snapshot snapshot;
    // Both vectors are taken and left empty together, so a message posted during delivery cannot
    // disturb the loop.
    snapshot.messages = std::exchange(queue_, {});
    snapshot.serials = std::exchange(serials_, {});
    if (!callback) {
        // Without a callback there is no other queue to interleave with, so the largest limit
        // delivers everything in one go.
        deliver_snapshot(snapshot, std::numeric_limits<std::uint64_t>::max());
        return;
    }
    MessagePump pump;
    // Both functions refer to the local snapshot, so the callback must not keep the pump after it
    // returns.
    pump.next_serial = [&snapshot]() -> std::optional<std::uint64_t> {
        if (snapshot.delivered == snapshot.messages.size()) return std::nullopt;
        return snapshot.serials[snapshot.delivered];
    };
    pump.deliver_through = [this, &snapshot](std::uint64_t limit) {
        deliver_snapshot(snapshot, limit);
    };
    callback(pump);
    // The snapshot's messages are no longer in queue_, so the callback has to deliver them all
    // before returning; none would be carried over to the next pump.
    if (snapshot.delivered != snapshot.messages.size())
        throw std::runtime_error("Sound message dispatch returned with an undelivered snapshot");
}

}  // namespace tovik
