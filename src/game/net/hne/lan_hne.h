#pragma once
// The game-data engine's session layer on the LAN: who takes part, the start
// handshake, the common clock, and the exchange of game messages and backpack
// frames among the clients, over the in-level game transport. The translated
// network code calls its routines by console address (`api_call`); it keeps
// the per-client state natively and writes the results where the translated
// code reads them in emulated memory. Every operation runs on the one thread
// that runs the translated network code; there is no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

class LanGameTransport;

class LanHne {
public:
    enum ClientState : std::uint8_t {
        kNone = 0,
        kLeft = 2,
        kPresent = 3,
        kGoing = 4,
        kStarted = 5,
    };

    struct BackpackFrame {
        std::uint16_t client = 0;
        std::uint8_t type = 0;
        std::uint8_t extra = 0;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::vector<unsigned char> content;
    };

    using EngineCallback = std::function<void(LevelLoadMemory&, std::uint32_t routine,
                                              std::uint32_t argument)>;
    using ConsoleCall = std::function<std::uint32_t(LevelLoadMemory&, std::uint32_t address,
                                                    std::span<const std::uint32_t> args)>;

    // The largest game message body on the port's own wire.
    static constexpr std::uint32_t kLargestGameMessage = 1176;
    // On the console game's wire: longer game messages go out as
    // PacketFragments of 490 bytes, and no message may pass 64 KiB.
    static constexpr std::uint32_t kLargestWholeMessage = 510;
    static constexpr std::uint32_t kFragmentPiece = 490;
    static constexpr std::uint32_t kLargestFragmentedMessage = 65536;
    // Messages a peer may have half assembled at once; a new one beyond
    // that drops that peer's oldest.
    static constexpr std::size_t kOpenAssembliesPerClient = 64;
    // How long the host waits, from its own start, for a joiner on the
    // transport to start its session (its client status): one still silent
    // then is dropped, so the start goes on without it well before the
    // session's own 15 s wait gives up on every player.
    static constexpr std::uint64_t kJoinerStartWaitMs = 12000;

    LanHne(LanGameTransport& transport, std::function<std::uint64_t()> clock,
           EngineCallback engine_callback, ConsoleCall call, std::uint32_t scratch);
    LanHne(const LanHne&) = delete;
    LanHne& operator=(const LanHne&) = delete;

    // One pump: receive, apply, decide and complete the start, report joins.
    std::uint32_t update(LevelLoadMemory& memory);
    // Runs the engine API routine at a console address.
    std::uint32_t api_call(LevelLoadMemory& memory, std::uint32_t address,
                           std::span<const std::uint32_t> args);
    std::uint32_t send_game_message(LevelLoadMemory& memory, std::uint32_t flags,
                                    std::uint32_t world, std::uint32_t destination,
                                    std::uint32_t category, std::uint32_t id, std::uint32_t size,
                                    std::uint32_t data);
    void send_backpack(std::uint8_t type, std::uint8_t extra, std::uint32_t first,
                       std::uint32_t second, std::uint16_t destination,
                       std::span<const unsigned char> content);
    std::vector<BackpackFrame> take_backpack_frames();
    std::uint32_t network_time() const;
    std::uint64_t local_clock() const;
    ClientState client_state(std::uint16_t client) const { return state_[client & 3]; }

    // "unhosted(0x<address>): <text> (the HNE API in LAN mode, LanHne)".
    [[noreturn]] static void throw_unhosted(std::uint32_t address, std::string_view text);

    // Read or set by the owner.
    std::uint16_t local_index = 0;
    std::uint32_t left_callback = 0;
    std::uint32_t connected_callback = 0;
    std::uint32_t game_messages_sent = 0;
    std::uint32_t game_messages_dispatched = 0;
    std::uint32_t game_messages_refused = 0;
    std::uint32_t last_refused = 0;
    std::uint16_t last_refused_client = 0;
    // Why each peer last left (a LanLeaveReason; 0 while it never left): a
    // joiner tells a host that quit from a link that went silent.
    std::array<std::uint8_t, 4> leave_reasons{};
    std::int32_t current_message_size = -1;
    // The callback a received game message is being handed to, while it
    // runs; 0 otherwise. A callback nothing on this console serves is then
    // the sender's doing (a type this console never handles), not a fault
    // of the receiver.
    std::uint32_t delivering_callback = 0;
    std::uint32_t joined_count = 0;
    std::uint32_t left_count = 0;
    // The console game's wire: engine messages out and in (fragments
    // counted one by one), and the long messages put together again.
    std::uint32_t engine_messages_sent = 0;
    std::uint32_t engine_messages_received = 0;
    std::uint32_t messages_reassembled = 0;
    std::uint32_t assemblies_dropped = 0;

    // One received payload on the console game's wire: a run of engine
    // messages from client `client`. A malformed message throws
    // PeerMessageRejected and ends the payload.
    void apply_console_payload(LevelLoadMemory& memory, std::uint16_t client,
                               std::span<const unsigned char> payload);
    // The half-assembled long messages of a client.
    std::size_t open_assemblies(std::uint16_t client) const;
    // Where a peer's refused frame is reported, with the peer's index; an
    // owner without a log leaves it empty and the lines stay in
    // `refusal_lines`.
    std::function<void(const std::string&)> log;
    std::vector<std::string> refusal_lines;

private:
    struct ReceivedFrame {
        std::uint16_t client = 0;
        std::vector<unsigned char> bytes;
    };

    std::uint32_t rd(std::uint32_t address, std::uint32_t size = 4) const;
    void wr(std::uint32_t address, std::uint32_t value, std::uint32_t size = 4) const;
    std::uint32_t console(std::uint32_t address, std::initializer_list<std::uint32_t> args);
    std::uint32_t library_status() const;

    std::vector<std::uint16_t> members() const;
    std::uint32_t client_record(std::uint16_t client);
    std::uint32_t world_client(std::uint32_t client);
    void arm_local_record(std::uint32_t first_handle, std::uint32_t first_stream);
    void set_world_host(std::uint16_t client);
    void finish_start(std::uint32_t status);
    void require_own_wire() const;

    void send_control(std::uint16_t destination, std::uint8_t kind,
                      std::initializer_list<std::uint32_t> values);
    void send_client_record(std::uint16_t destination);
    void send_join_order(std::uint16_t destination, std::uint16_t client, std::uint32_t order);
    void admit_client(std::uint16_t client);
    void release_client(std::uint16_t client);
    void report_joined(std::uint16_t client);
    void apply_frame(std::uint16_t client, std::span<const unsigned char> frame);
    void apply_control_frame(std::uint16_t client, std::span<const unsigned char> frame);
    void apply_client_record(std::uint16_t client, std::span<const unsigned char> frame);
    void apply_game_frame(std::uint16_t client, std::span<const unsigned char> frame);
    void apply_backpack_frame(std::uint16_t client, std::span<const unsigned char> frame);
    void check_registry();
    std::int32_t dispatch_game_message(std::uint16_t client, std::uint32_t category,
                                       std::uint32_t id, std::span<const unsigned char> bytes);
    void refuse_frame(std::uint16_t client, const std::string& text);
    // What a received message's callback reads, from its layout: a system
    // message's fixed size, a field update as its object's class measures
    // it (kMalformedSize when it names no such field), 0 when the callback
    // checks the length itself.
    static constexpr std::uint32_t kMalformedSize = 0xFFFFFFFFu;
    std::uint32_t wanted_message_size(std::uint32_t category, std::uint32_t id,
                                      std::uint32_t buffer, std::uint32_t size);
    static std::string message_name(std::uint32_t category, std::uint32_t id);

    // The console game's wire.
    struct FragmentAssembly {
        std::uint16_t client = 0;
        std::uint8_t category = 0;
        std::uint8_t id = 0;
        std::uint8_t sequence = 0;
        std::uint32_t total = 0;
        std::vector<unsigned char> data;
        std::vector<bool> received;
    };
    void apply_console_messages(std::uint16_t client, std::span<const unsigned char> payload);
    void apply_console_backpack(std::uint16_t client, std::span<const unsigned char> body);
    std::size_t apply_fragment(std::uint16_t client, std::span<const unsigned char> body);
    void apply_engine_message(std::uint16_t client, std::uint8_t type,
                              std::span<const unsigned char> body);
    void send_engine_message(std::uint16_t destination, std::uint8_t type,
                             std::span<const unsigned char> body, std::uint8_t engine_flags);
    void send_full_status(std::uint16_t destination);
    void send_ping(std::uint16_t destination);
    void send_console_control(std::uint16_t destination, std::uint8_t kind,
                              std::initializer_list<std::uint32_t> values);
    std::uint32_t send_console_game_message(std::uint16_t destination, std::uint32_t flags,
                                            std::uint8_t transport_flags,
                                            std::uint32_t category, std::uint32_t id,
                                            std::span<const unsigned char> data);
    void forget_client_wire_state(std::uint16_t client);

    std::uint32_t start_session(std::uint32_t block, std::uint32_t status);
    void create_world_zero(std::uint32_t block);
    std::uint32_t close_world(std::span<const std::uint32_t> args);
    void say(const std::string& line);
    void client_left(std::uint16_t c);
    void release_departed_ownership(std::uint16_t c);
    void drop_silent_joiners();

    LanGameTransport& transport_;
    bool console_wire_ = false;
    LevelLoadMemory* memory_ = nullptr;
    std::uint8_t status_limit_a_ = 0;
    std::uint8_t status_limit_b_ = 0;
    std::function<std::uint64_t()> clock_;
    EngineCallback engine_callback_;
    ConsoleCall call_;
    std::uint32_t scratch_ = 0;
    std::array<ClientState, 4> state_{};
    std::array<bool, 4> connect_reported_{};
    std::array<bool, 4> joined_reported_{};
    std::array<bool, 4> ready_{};
    std::array<std::uint16_t, 4> status_a_{};
    std::array<std::uint16_t, 4> status_b_{};
    bool started_ = false;
    std::uint64_t started_at_ = 0;
    // Joiners the host dropped, left out of the members until the transport
    // reports them gone.
    std::array<bool, 4> dropped_{};
    bool go_ = false;
    bool complete_ = false;
    bool left_world_ = false;
    bool world_closed_ = false;
    std::uint32_t mode_ = 0;
    std::uint32_t start_callback_ = 0;
    std::uint32_t start_argument_ = 0;
    std::uint32_t joined_callback_ = 0;
    std::uint32_t joined_argument_ = 0;
    std::uint32_t last_update_result_ = 0;
    std::vector<BackpackFrame> backpack_frames_;
    std::array<bool, 4> status_seen_{};
    std::vector<FragmentAssembly> assemblies_;
    std::uint8_t fragment_sequence_ = 0;
    std::uint8_t ping_sequence_ = 0;
    // The callback word (its category in the top byte) of the message whose
    // delivery a peer refusal interrupted.
    std::uint32_t refusing_callback_ = 0;
};

}  // namespace tovik::lan
