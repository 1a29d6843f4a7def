// The pads on Linux: hidraw nodes (ids from sysfs) for the maker's pads,
// AF_UNIX SOCK_SEQPACKET sockets for simulated pads (one message a report,
// as the named pipes' message mode on Windows), and SDL2's game controllers
// in four slots. Every wait is a poll on the pad's descriptor, its wake
// eventfd and the shared stop eventfd.

#include <SDL.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "pad_platform.h"
#include "pad_source.h"

namespace tovik::pads {

namespace {

// Sole owner of one descriptor, with -1 meaning none. The move operations rule out copying, so a
// descriptor is not closed twice, and a moved-from Fd is empty.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    // Harmless to repeat, since the descriptor is forgotten once closed.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A stop signal that stays set: the waiting code polls the eventfd but does not read its counter,
// so after one set() it remains readable for the pads sharing it, including those that start
// waiting later.
class EventFdStop final : public PadStop {
public:
    EventFdStop() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!fd_) throw std::runtime_error("Pads: eventfd failed.");
    }
    void set() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
    }
    int fd() const { return fd_.get(); }

private:
    Fd fd_;
};

// False on a timeout, on an interrupted poll, and when the descriptor reports an error without
// being writable.
bool wait_writable(int fd, int milliseconds) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, milliseconds) == 1 && (p.revents & POLLOUT);
}

// One pad behind a descriptor, either a hidraw node or a connected socket. Both hand over one
// whole report per read, which is why wait() needs no framing of its own.
class FdPadIo final : public PadIo {
public:
    FdPadIo(Fd fd, std::shared_ptr<PadStop> stop, std::size_t read_size, bool socket)
        : fd_(std::move(fd)),
          stop_(std::move(stop)),
          wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          read_size_(read_size),
          socket_(socket) {}

    PadEvent wait(std::vector<std::uint8_t>& report) override {
        // The cast relies on the stop object coming from this file's make_pad_stop, which creates
        // an EventFdStop.
        const int stop_fd = static_cast<EventFdStop&>(*stop_).fd();
        while (true) {
            std::array<pollfd, 3> p{
                {{stop_fd, POLLIN, 0}, {wake_.get(), POLLIN, 0}, {fd_.get(), POLLIN, 0}}};
            if (::poll(p.data(), p.size(), -1) < 0) {
                // A signal can interrupt poll without anything having happened to the pad, so the
                // wait starts over.
                if (errno == EINTR) continue;
                return PadEvent::Ended;
            }
            // Tested in order of priority: a pad that reports without pause cannot hold back a
            // stop or a wake. A report passed over here stays queued in the kernel for the next
            // call.
            if (p[0].revents & POLLIN) return PadEvent::Stop;
            if (p[1].revents & POLLIN) {
                std::uint64_t count = 0;
                // Reading takes the counter back to zero; otherwise the next wait would return
                // Wake again. Several wake() calls made before this read therefore merge into one
                // event.
                [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
                return PadEvent::Wake;
            }
            // Hang-ups and errors go through read as well, so reports still queued are delivered
            // before the end is noticed.
            if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) {
                // The vector is grown to the full read size first and cut to the n bytes received
                // afterwards, so the caller sees exactly one report. The caller's vector can be
                // reused between calls.
                report.resize(read_size_);
                const ssize_t n = ::read(fd_.get(), report.data(), report.size());
                if (n > 0) {
                    report.resize(static_cast<std::size_t>(n));
                    return PadEvent::Report;
                }
                // Nothing was there to read after all; the descriptor is non-blocking, so the loop
                // goes back to poll instead of ending the pad.
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                return PadEvent::Ended;  // unplugged, or the other end closed
            }
        }
    }

    void wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    }

    void write(const std::vector<std::uint8_t>& report) override {
        // A pad that does not take the report in 250 ms only loses vibration.
        if (!wait_writable(fd_.get(), 250)) return;
        // send works on sockets alone, so a hidraw node takes the plain write. MSG_NOSIGNAL turns
        // a write to a closed peer into an error; without it SIGPIPE would by default end the
        // process.
        if (socket_) {
            [[maybe_unused]] const ssize_t n =
                ::send(fd_.get(), report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            [[maybe_unused]] const ssize_t n = ::write(fd_.get(), report.data(), report.size());
        }
    }

    void cancel() override {}  // reads are not left pending here

private:
    Fd fd_;
    // Shared, so the stop eventfd stays open for as long as a pad may still poll it.
    std::shared_ptr<PadStop> stop_;
    Fd wake_;
    // Upper bound for one read. It has to cover the longest report, because the rest of a longer
    // socket message would be lost.
    std::size_t read_size_;
    bool socket_;
};

// Builds the address for both the server's bind and the client's connect, so both ends agree on
// the name. The path must not be empty: its first character is dropped unchecked, and substr(1)
// throws on an empty string.
sockaddr_un abstract_address(const std::string& path, socklen_t& length) {
    // "@name" is the abstract socket "\0name": nothing on disk to clean up.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.substr(1);
    // One byte of sun_path is taken by the leading zero; a name that does not fit in the rest is
    // cut.
    const std::size_t n = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), n);
    // An abstract name has no terminator, so the length decides where it ends. For "@abc" that is
    // the offset of sun_path plus 1 plus 3; passing the size of the whole structure would make the
    // trailing zeros part of the name.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

// HID_ID=0003:0000054C:000005C4 from a hidraw node's uevent.
bool read_hid_ids(const std::filesystem::path& uevent, unsigned& bus, unsigned& vendor,
                  unsigned& product) {
    std::ifstream in(uevent);
    std::string line;
    while (std::getline(in, line)) {
        // The 7 characters of "HID_ID=" are skipped and three hexadecimal fields must follow. The
        // first such line decides the result; a file that cannot be opened yields no lines and so
        // false.
        if (line.rfind("HID_ID=", 0) == 0) {
            return std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3;
        }
    }
    return false;
}

constexpr unsigned kBusBluetooth = 0x05;

}  // namespace

std::shared_ptr<PadStop> make_pad_stop() {
    return std::make_shared<EventFdStop>();
}

// Scans the hidraw nodes and opens the pads it recognises. Nodes that are rejected go into known
// and are skipped by later scans; pads that were opened, and nodes that could not be, are not
// added here.
std::vector<OpenedPad> enumerate_hid_pads(std::set<std::string>& known,
                                          const std::shared_ptr<PadStop>& stop) {
    std::vector<OpenedPad> found;
    std::error_code error;
    // With the error code passed, a missing sysfs directory gives an empty loop and an empty
    // result instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        const std::string path = "/dev/" + entry.path().filename().string();
        if (known.count(path) != 0) continue;
        unsigned bus = 0, vendor = 0, product = 0;
        // The ids come from sysfs, so a device that is not a pad is ruled out without opening its
        // node.
        if (!read_hid_ids(entry.path() / "device" / "uevent", bus, vendor, product)) {
            known.insert(path);
            continue;
        }
        const std::optional<PadModel> model =
            identify_pad(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product));
        if (!model) {
            known.insert(path);  // another device: never opened again
            continue;
        }
        bool writable = true;
        // Read and write access is tried first. If that is refused, a read-only pad still delivers
        // input, and writable tells the caller that output reports cannot be sent.
        Fd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            writable = false;
            fd = Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
        if (!fd) continue;  // tried again at the next scan
        OpenedPad pad;
        pad.path = path;
        pad.model = *model;
        // The bus number is the first HID_ID field: 0005 means Bluetooth, 0003 means USB. Sorvane3
        // is marked as not Bluetooth whatever its bus.
        pad.bluetooth = *model != PadModel::Sorvane3 && bus == kBusBluetooth;
        pad.writable = writable;
        // The reports these pads declare over USB; Bluetooth output reports
        // are always 78 bytes.
        switch (*model) {
            // These lengths describe the pad to the caller and do not limit reading, which uses
            // the larger buffer given to FdPadIo below.
            case PadModel::Sorvane3:
                pad.input_report_length = pad.output_report_length = 49;
                break;
            case PadModel::Sorvane4:
                pad.input_report_length = pad.bluetooth ? 547 : 64;
                pad.output_report_length = pad.bluetooth ? 547 : 32;
                break;
            case PadModel::Meridex:
                pad.input_report_length = pad.bluetooth ? 78 : 64;
                pad.output_report_length = pad.bluetooth ? 78 : 48;
                break;
        }
        if (*model == PadModel::Sorvane3) {
            // Reading feature report 0xF2 makes the pad start reporting over USB.
            std::array<std::uint8_t, 64> feature{};
            // The first byte of the buffer tells the kernel which feature report to fetch. The
            // ioctl's result is not looked at, so a pad that refuses the request is still
            // returned.
            feature[0] = 0xF2;
            ::ioctl(fd.get(), HIDIOCGFEATURE(feature.size()), feature.data());
        }
        // The descriptor moves into the reader here, so everything that needs fd has to come
        // before. 1024 bytes leave room for the longest report listed above, 547.
        pad.io = std::make_unique<FdPadIo>(std::move(fd), stop, 1024, false);
        found.push_back(std::move(pad));
    }
    return found;
}

// Connects to a server made by create_sim_pad_server. Returns null if the socket cannot be made or
// the connection is refused, for example because no such server exists; the Fd closes the socket
// on the way out.
std::unique_ptr<PadIo> open_simulated_pad(const std::string& path,
                                          const std::shared_ptr<PadStop>& stop) {
    Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return nullptr;
    socklen_t length = 0;
    const sockaddr_un address = abstract_address(path, length);
    // For a Unix socket the connection completes as soon as it is queued at the listener, so this
    // can succeed before the server's thread has accepted it.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return nullptr;
    }
    return std::make_unique<FdPadIo>(std::move(fd), stop, 4096, true);
}

// The process id keeps two running programs from claiming the same name. Process 1234 with pad
// "p1" gets "@tovik_simpad_1234_p1", and abstract_address turns the "@" into the zero byte.
std::string simulated_pad_path(const std::string& pad_name) {
    return "@tovik_simpad_" + std::to_string(::getpid()) + "_" + pad_name;
}

namespace {

// Server end of a simulated pad, serving a single client. The thread from start() accepts the
// client and hands its messages to on_message, while write() sends from the caller's thread. They
// share connection_, which lock_ guards and accepted_ announces.
class SocketSimPadServer final : public SimPadServer {
public:
    SocketSimPadServer(Fd listener) : listener_(std::move(listener)), stop_() {}
    ~SocketSimPadServer() override { close(); }

    // The callback runs on the server's own thread. It may call write(), as no lock is held during
    // the call, but not close(), which joins that thread.
    void start(std::function<void(const std::vector<std::uint8_t>&)> on_message,
               std::size_t buffer_size) override {
        thread_ = std::thread([this, on_message = std::move(on_message), buffer_size] {
            run(on_message, buffer_size);
        });
    }

    SimWrite write(const std::vector<std::uint8_t>& report) override {
        int fd = -1;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Gives the client up to 5 seconds to connect. The predicate is tested before waiting,
            // so a client accepted earlier costs no delay and a spurious wake-up does not end the
            // wait.
            accepted_.wait_for(hold, std::chrono::seconds(5), [&] { return connection_ >= 0; });
            fd = connection_;
        }
        if (fd < 0) return SimWrite::NotRead;
        // A full queue means the client has stopped reading. That is reported as NotRead after
        // another 5 seconds, apart from Failed, which means the send itself went wrong.
        if (!wait_writable(fd, 5000)) return SimWrite::NotRead;
        const ssize_t n = ::send(fd, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n == static_cast<ssize_t>(report.size()) ? SimWrite::Done : SimWrite::Failed;
    }

    void close() override {
        // Stop first, then join, then close the descriptors: the thread polls both of them, and a
        // number closed under it could be reused for something else. A second call finds no thread
        // and no connection, so the destructor may follow an explicit close().
        stop_.set();
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> hold(lock_);
        if (connection_ >= 0) {
            ::shutdown(connection_, SHUT_RDWR);
            ::close(connection_);
            connection_ = -1;
        }
        listener_.reset();
    }

private:
    void run(const std::function<void(const std::vector<std::uint8_t>&)>& on_message,
             std::size_t buffer_size) {
        std::vector<std::uint8_t> buffer(buffer_size);
        while (true) {
            int fd = -1;
            {
                std::lock_guard<std::mutex> hold(lock_);
                // One loop serves both phases: it watches the listener until a client is there,
                // then the connection. The listener is not polled again after that.
                fd = connection_ >= 0 ? connection_ : listener_.get();
            }
            const bool connected = fd != listener_.get();
            std::array<pollfd, 2> p{{{stop_.fd(), POLLIN, 0}, {fd, POLLIN, 0}}};
            if (::poll(p.data(), p.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[0].revents & POLLIN) return;
            if (!(p[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!connected) {
                const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (accepted < 0) continue;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    // Stored under the lock and announced once the lock is released, so a write()
                    // waiting for the client wakes up and can take the lock straight away.
                    connection_ = accepted;
                }
                accepted_.notify_all();
                continue;
            }
            // A sequenced-packet socket returns one message per call; whatever exceeds buffer_size
            // is cut off.
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // The thread ends here and does not accept another client. The connection stays open
            // until close().
            if (n <= 0) return;  // the client went away
            on_message(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n));
        }
    }

    Fd listener_;
    // The server's own stop signal, separate from the PadStop the pads share, so closing one
    // server does not stop anything else.
    EventFdStop stop_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable accepted_;
    // -1 until a client is accepted, and again after close().
    int connection_ = -1;
};

}  // namespace

std::unique_ptr<SimPadServer> create_sim_pad_server(const std::string& path,
                                                    const std::string& pad_name) {
    // Throws in all cases, so the code after a call runs only on success. The text is the same as
    // in the Windows implementation.
    auto failed = [&](int code) {
        throw std::runtime_error("Simulated pad devices: CreateNamedPipe failed for " + pad_name +
                                 " (" + std::to_string(code) + ")");
    };
    Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) failed(errno);
    socklen_t length = 0;
    const sockaddr_un address = abstract_address(path, length);
    // The socket is already listening when this returns, so a client may connect before start() is
    // called and will wait in the queue.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd.get(), 4) != 0) {
        failed(errno);
    }
    return std::make_unique<SocketSimPadServer>(std::move(fd));
}

// --- SDL2's game controllers, by index in four slots -------------------------

namespace {

// Presents SDL controllers in XInput's terms: the same button bits, axis directions and return
// codes. Slots are filled by get_state as controllers appear and emptied when they are unplugged.
class SdlGameControllerSlots final : public PadSlots {
public:
    SdlGameControllerSlots() = default;
    // Controllers are closed before the subsystem that owns their data is shut down. The quit
    // pairs with the successful init in open_sdl_game_controllers.
    ~SdlGameControllerSlots() override {
        for (SDL_GameController*& c : controllers_) {
            if (c) SDL_GameControllerClose(c);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    std::uint32_t get_state(int slot, XInputGamepad& g) override {
        if (slot < 0 || slot > 3) return kNotConnected;
        // SDL refreshes controller state when it is pumped; without this the getters below could
        // return old values.
        SDL_GameControllerUpdate();
        SDL_GameController*& c = controllers_[static_cast<std::size_t>(slot)];
        // An unplugged controller is dropped before the slot is tried again, so a replacement can
        // be picked up in the same call.
        if (c && !SDL_GameControllerGetAttached(c)) {
            SDL_GameControllerClose(c);
            c = nullptr;
        }
        // The slot number doubles as SDL's device index, but only at the moment of opening; after
        // that the slot keeps its controller even if the indices shift.
        if (!c && slot < SDL_NumJoysticks() && SDL_IsGameController(slot)) {
            c = SDL_GameControllerOpen(slot);
        }
        if (!c) return kNotConnected;
        struct Map {
            SDL_GameControllerButton button;
            std::uint16_t bit;
        };
        static constexpr Map kMap[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, kXInputDpadUp},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kXInputDpadDown},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kXInputDpadLeft},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kXInputDpadRight},
            {SDL_CONTROLLER_BUTTON_START, kXInputStart},
            {SDL_CONTROLLER_BUTTON_BACK, kXInputBack},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, kXInputLeftThumb},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kXInputRightThumb},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kXInputLeftShoulder},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kXInputRightShoulder},
            {SDL_CONTROLLER_BUTTON_A, kXInputA},
            {SDL_CONTROLLER_BUTTON_B, kXInputB},
            {SDL_CONTROLLER_BUTTON_X, kXInputX},
            {SDL_CONTROLLER_BUTTON_Y, kXInputY},
        };
        // Cleared because the loop below only sets bits. On the not-connected returns above, the
        // caller's g is left as it was.
        g = XInputGamepad{};
        for (const Map& m : kMap) {
            if (SDL_GameControllerGetButton(c, m.button)) g.wButtons |= m.bit;
        }
        auto trigger = [&](SDL_GameControllerAxis axis) {
            // Negative readings count as released. The range 0 to 32767 is scaled to 0 to 255 with
            // the fraction dropped, so 16384 gives 127.
            const int v = std::max<int>(0, SDL_GameControllerGetAxis(c, axis));
            return static_cast<std::uint8_t>(v * 255 / 32767);
        };
        // SDL's y axes grow downwards, XInput's upwards.
        auto up = [&](SDL_GameControllerAxis axis) {
            // Subtracting 1 after the negation maps the 16-bit range onto itself: -32768 becomes
            // 32767 and 32767 becomes -32768. Plain negation of -32768 would not fit. A stick at
            // rest reads -1.
            return static_cast<std::int16_t>(std::clamp(
                -static_cast<int>(SDL_GameControllerGetAxis(c, axis)) - 1, -32768, 32767));
        };
        g.bLeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        g.bRightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        g.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        g.sThumbLY = up(SDL_CONTROLLER_AXIS_LEFTY);
        g.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        g.sThumbRY = up(SDL_CONTROLLER_AXIS_RIGHTY);
        return 0;
    }

    bool can_set_state() const override { return true; }

    std::uint32_t set_state(int slot, const XInputVibration& v) override {
        // This does not open controllers, so a slot can rumble only after get_state has filled it.
        if (slot < 0 || slot > 3 || !controllers_[static_cast<std::size_t>(slot)]) {
            return kNotConnected;
        }
        // The last argument is a duration in milliseconds, so a rumble ends by itself after about
        // 65 seconds unless it is set again. SDL's result is ignored: a controller without motors
        // also gives 0.
        SDL_GameControllerRumble(controllers_[static_cast<std::size_t>(slot)], v.wLeftMotorSpeed,
                                 v.wRightMotorSpeed, 0xFFFF);
        return 0;
    }

    std::string pad_name(int slot) const override {
        return "SDL2 game controller " + std::to_string(slot);
    }

private:
    static constexpr std::uint32_t kNotConnected = 1167;
    // Owned by this object; null marks an empty slot.
    std::array<SDL_GameController*, 4> controllers_{};
};

}  // namespace

std::unique_ptr<PadSlots> open_sdl_game_controllers() {
    // The maker's pads are read through hidraw here; SDL must not open them too.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // The hint has to be set before this call, because SDL chooses its joystick drivers while it
    // starts up. On failure no slots object exists, so its destructor does not quit a subsystem
    // that was not started.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    return std::make_unique<SdlGameControllerSlots>();
}

}  // namespace tovik::pads
