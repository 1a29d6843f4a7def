// The pads on Windows: the maker's HID pads found with SetupAPI and read with
// overlapped I/O, XInput loaded at run time, and simulated pads as
// message-mode named pipes. Every wait is on Win32 events: the shared stop
// event, the pad's own wake event and its read event, in this priority.

// The order matters: windows.h first, hidsdi.h before hidpi.h.
// clang-format off
#include <windows.h>
#include <setupapi.h>
// MinGW's HID headers declare the functions without C linkage.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
#include <xinput.h>
// clang-format on

#include <array>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "pad_platform.h"
#include "pad_source.h"

namespace tovik::pads {

namespace {

constexpr std::uint32_t kNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED

// The first call measures, the second converts. Passing the length explicitly means no terminator
// is counted; empty text is handled apart because the API treats a length of 0 as an error.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text) {
    // A length of -1 converts up to and including the terminator, so n counts it: L"ab" gives 3,
    // and the string is cut to 2 at the end. 0 signals failure and 1 an empty text; both give an
    // empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// Sole owner of a Win32 handle, closed on destruction. Moving leaves the source empty, and the
// declared move operations rule out copying.
class Handle {
public:
    Handle() = default;
    // File and pipe creation report failure with INVALID_HANDLE_VALUE, event creation with null.
    // Folding both into null lets one bool test cover them.
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

// Events start unsignalled. A manual-reset event stays signalled until ResetEvent; an auto-reset
// one is cleared by the wait that it releases.
Handle make_event(bool manual_reset) {
    return Handle(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr));
}

class EventStop final : public PadStop {
public:
    // Manual reset, so one set() releases all the pads waiting on it and stays in force for later
    // waits. It is not reset again.
    EventStop() : event_(make_event(true)) {
        if (!event_) throw std::runtime_error("Pads: CreateEvent failed.");
    }
    void set() override { SetEvent(event_.get()); }
    HANDLE get() const { return event_.get(); }

private:
    Handle event_;
};

// Writes `bytes` overlapped, giving up after `milliseconds`; true when done.
bool write_overlapped(HANDLE file, HANDLE event, const std::vector<std::uint8_t>& bytes,
                      DWORD milliseconds, bool& failed_at_once) {
    failed_at_once = false;
    // The event belongs to the caller and is reused from write to write, so two writes sharing one
    // event must not overlap.
    ResetEvent(event);
    OVERLAPPED ov{};
    ov.hEvent = event;
    // ERROR_IO_PENDING means the write is under way, not that it failed. Any other error is
    // flagged through failed_at_once, which lets callers tell a broken pipe from a reader that is
    // too slow.
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov) &&
        GetLastError() != ERROR_IO_PENDING) {
        failed_at_once = true;
        return false;
    }
    bool timed_out = false;
    if (WaitForSingleObject(event, milliseconds) == WAIT_TIMEOUT) {
        // Cancelling is a request that may complete later, so the code still goes on to
        // GetOverlappedResult, which waits for the end. Until then the system may use ov and the
        // bytes, and ov lives on this stack frame.
        CancelIoEx(file, &ov);
        timed_out = true;
    }
    DWORD done = 0;
    const bool ok = GetOverlappedResult(file, &ov, &done, TRUE) != 0;
    // A write that completes just as it is being cancelled still counts as timed out, and a
    // partial write is not a success.
    return ok && !timed_out && done == bytes.size();
}

// One pad or simulated pad behind an overlapped handle. At most one read is outstanding, and it
// stays so when wait() returns for a stop or a wake. The system writes into buffer_ and read_
// meanwhile, so both are members and must stay in place.
class HandlePadIo final : public PadIo {
public:
    HandlePadIo(Handle file, std::shared_ptr<PadStop> stop, std::size_t read_size)
        : file_(std::move(file)),
          stop_(std::move(stop)),
          wake_(make_event(false)),
          read_event_(make_event(true)),
          write_event_(make_event(true)),
          buffer_(read_size) {}

    // Runs before the members are destroyed, so an outstanding read cannot write into freed
    // memory.
    ~HandlePadIo() override { cancel(); }

    PadEvent wait(std::vector<std::uint8_t>& report) override {
        // After a Stop or Wake the earlier read is still running; starting another would use the
        // same buffer twice. The next call just resumes waiting for it.
        if (!read_pending_) {
            ResetEvent(read_event_.get());
            read_ = OVERLAPPED{};
            read_.hEvent = read_event_.get();
            // A read that completes immediately also signals its event, so both outcomes continue
            // to the same wait below.
            if (!ReadFile(file_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                          &read_) &&
                GetLastError() != ERROR_IO_PENDING) {
                return PadEvent::Ended;
            }
            read_pending_ = true;
        }
        const HANDLE events[3] = {static_cast<EventStop&>(*stop_).get(), wake_.get(),
                                  read_event_.get()};
        // With several events signalled, the lowest index is returned, so the array order sets the
        // priority: stop, wake, report.
        const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) return PadEvent::Stop;
        // The wake event resets itself as the wait takes it, so a wake() is seen once, and several
        // before one wait merge.
        if (which == WAIT_OBJECT_0 + 1) return PadEvent::Wake;
        if (which != WAIT_OBJECT_0 + 2) return PadEvent::Ended;
        read_pending_ = false;
        DWORD got = 0;
        // The event has already fired, so no waiting is needed. A failure here means the device is
        // gone, the other end has closed, or a message did not fit the buffer.
        if (!GetOverlappedResult(file_.get(), &read_, &got, FALSE)) return PadEvent::Ended;
        report.assign(buffer_.begin(), buffer_.begin() + got);
        return PadEvent::Report;
    }

    void wake() override { SetEvent(wake_.get()); }

    void write(const std::vector<std::uint8_t>& report) override {
        bool failed_at_once = false;
        // The outcome is dropped: a pad that does not take the report within 250 ms misses that
        // one, and reading is not affected.
        write_overlapped(file_.get(), write_event_.get(), report, 250, failed_at_once);
    }

    void cancel() override {
        // With no read outstanding there is nothing to wait for, so repeated calls return at once.
        if (!read_pending_) return;
        CancelIoEx(file_.get(), &read_);
        DWORD got = 0;
        // Waits until the system has let go of the buffer. A report that arrives in the meantime
        // is discarded.
        GetOverlappedResult(file_.get(), &read_, &got, TRUE);
        read_pending_ = false;
    }

private:
    Handle file_;
    std::shared_ptr<PadStop> stop_;
    Handle wake_;
    Handle read_event_;
    Handle write_event_;
    std::vector<std::uint8_t> buffer_;
    OVERLAPPED read_{};
    bool read_pending_ = false;
};

}  // namespace

std::shared_ptr<PadStop> make_pad_stop() {
    return std::make_shared<EventStop>();
}

// Lists the present HID interfaces and opens the pads among them. Devices ruled out for good go
// into known; those that could not be opened, and the pads that were opened, are not added here.
std::vector<OpenedPad> enumerate_hid_pads(std::set<std::string>& known,
                                          const std::shared_ptr<PadStop>& stop) {
    std::vector<OpenedPad> found;
    GUID hid_guid;
    HidD_GetHidGuid(&hid_guid);
    HDEVINFO set =
        SetupDiGetClassDevsW(&hid_guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return found;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // The enumeration has no count up front; the first failing index ends it.
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid_guid, index, &data)) break;
        DWORD required = 0;
        // The path's length varies, so this call, made without a buffer, fetches the needed size.
        // If the query fails, required stays 0 and the interface is skipped.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        if (required <= 7) continue;
        std::vector<std::uint8_t> storage(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // The API expects the size of the fixed structure here, not of the whole buffer, and
        // rejects the call otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) {
            continue;
        }
        const std::string path = narrow(detail->DevicePath);
        if (known.count(path) != 0) continue;

        bool writable = true;
        // The ids are read from the open device, so it is opened before it is known to be a pad.
        // Sharing is allowed so that other programs using the device do not block this. Where
        // write access is refused, a read-only handle still gives input.
        Handle file(CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
        if (!file) {
            writable = false;
            file = Handle(CreateFileW(detail->DevicePath, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr));
        }
        if (!file) continue;  // tried again at the next scan

        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(file.get(), &attributes)) {
            known.insert(path);
            continue;
        }
        const std::optional<PadModel> model =
            identify_pad(attributes.VendorID, attributes.ProductID);
        if (!model) {
            known.insert(path);
            continue;
        }
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        // Failures of this call and of HidP_GetCaps are not recorded in known, so the device gets
        // another chance at the next scan.
        if (!HidD_GetPreparsedData(file.get(), &preparsed)) continue;
        HIDP_CAPS caps{};
        const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
        // caps holds its own copy of the values, so the parsed data can be released before the
        // status is examined.
        HidD_FreePreparsedData(preparsed);
        if (status != HIDP_STATUS_SUCCESS) continue;
        // Page 1 with usage 4 or 5 is a joystick or gamepad in the HID usage tables. A device can
        // expose further interfaces under the same ids, so the ids alone do not prove that this
        // one carries pad input.
        if (caps.UsagePage != 1 || (caps.Usage != 4 && caps.Usage != 5) ||
            caps.InputReportByteLength < 10) {
            known.insert(path);
            continue;
        }
        OpenedPad pad;
        pad.path = path;
        pad.model = *model;
        pad.writable = writable;
        pad.input_report_length = caps.InputReportByteLength;
        pad.output_report_length = caps.OutputReportByteLength;
        // The connection is inferred from the report length: these pads use 64-byte input reports
        // over USB, so another length, such as 78, is taken as Bluetooth. Sorvane3 is exempt from
        // the test.
        pad.bluetooth = *model != PadModel::Sorvane3 && caps.InputReportByteLength != 64;
        // A length of 0 means there are no feature reports; the check also keeps feature[0] inside
        // the buffer.
        if (*model == PadModel::Sorvane3 && caps.FeatureReportByteLength != 0) {
            // Reading feature report 0xF2 makes the pad start reporting over USB.
            std::vector<std::uint8_t> feature(caps.FeatureReportByteLength, 0);
            feature[0] = 0xF2;
            HidD_GetFeature(file.get(), feature.data(), static_cast<ULONG>(feature.size()));
        }
        // HID reads need a buffer at least as long as the device's input report, so the declared
        // length is used. The handle moves away here, so calls that need file come earlier.
        pad.io = std::make_unique<HandlePadIo>(std::move(file), stop, pad.input_report_length);
        found.push_back(std::move(pad));
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

// Client end of a pipe made by create_sim_pad_server. Returns null when no such pipe exists or it
// already has a client.
std::unique_ptr<PadIo> open_simulated_pad(const std::string& path,
                                          const std::shared_ptr<PadStop>& stop) {
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!file) return nullptr;
    // A client handle starts in byte mode, where a read could return parts of several messages.
    // Message mode makes one read one report, as HandlePadIo expects.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(file.get(), &mode, nullptr, nullptr);
    return std::make_unique<HandlePadIo>(std::move(file), stop, 4096);
}

std::string simulated_pad_path(const std::string& pad_name) {
    return "\\\\.\\pipe\\tovik_simpad_" + std::to_string(GetCurrentProcessId()) + "_" + pad_name;
}

// --- XInput, loaded at run time ---------------------------------------------

namespace {

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
using SetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_VIBRATION*);

// The entry points of the XInput library, listed once.
#define TOVIK_XINPUT_ENTRY_POINTS(X) \
    X(XInputGetState, GetStateFn)    \
    X(XInputSetState, SetStateFn)

// Passes calls on to the loaded library and returns its codes unchanged, 0 meaning success.
// load_xinput guarantees get_, while set_ may be null.
class DllXInput final : public PadSlots {
public:
    DllXInput(GetStateFn get, SetStateFn set) : get_(get), set_(set) {}

    std::uint32_t get_state(int slot, XInputGamepad& gamepad) override {
        XINPUT_STATE state{};
        const DWORD result = get_(static_cast<DWORD>(slot), &state);
        // On failure the caller's gamepad keeps its previous contents.
        if (result == 0) {
            const XINPUT_GAMEPAD& g = state.Gamepad;
            gamepad = XInputGamepad{g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX,
                                    g.sThumbLY, g.sThumbRX,     g.sThumbRY};
        }
        return result;
    }
    // Tells callers beforehand whether set_state can work; without the entry point it answers
    // kNotConnected.
    bool can_set_state() const override { return set_ != nullptr; }
    std::uint32_t set_state(int slot, const XInputVibration& vibration) override {
        if (set_ == nullptr) return kNotConnected;
        XINPUT_VIBRATION v{vibration.wLeftMotorSpeed, vibration.wRightMotorSpeed};
        return set_(static_cast<DWORD>(slot), &v);
    }
    std::string pad_name(int slot) const override { return "XInput pad " + std::to_string(slot); }

private:
    GetStateFn get_;
    SetStateFn set_;
};

}  // namespace

std::unique_ptr<PadSlots> load_xinput() {
    // Never freed: the entry points are used for the device's whole life.
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput9_1_0.dll", L"xinput1_3.dll"}) {
        HMODULE module = LoadLibraryW(name);
        // A library that is not installed is no error; the next name is tried, and null is
        // returned when none of them serves.
        if (module == nullptr) continue;
#define TOVIK_XINPUT_LOOKUP(entry, type) \
    const auto entry =                   \
        reinterpret_cast<type>(reinterpret_cast<void*>(GetProcAddress(module, #entry)));
        // Expands to two local variables named after the entry points. They hide the functions
        // declared in xinput.h, so the test and the return below use the addresses just looked up.
        // A missing XInputSetState is tolerated and only disables vibration.
        TOVIK_XINPUT_ENTRY_POINTS(TOVIK_XINPUT_LOOKUP)
#undef TOVIK_XINPUT_LOOKUP
        if (XInputGetState != nullptr)
            return std::make_unique<DllXInput>(XInputGetState, XInputSetState);
    }
    return nullptr;
}

// --- simulated pads: message-mode named pipes -------------------------------

namespace {

// Server end of a simulated pad. The thread from start() reads the client's messages while write()
// sends from the caller's thread; overlapped I/O with separate events lets both use the one pipe
// handle at the same time.
class PipeSimPadServer final : public SimPadServer {
public:
    explicit PipeSimPadServer(Handle pipe)
        : pipe_(std::move(pipe)), stop_(make_event(true)), write_event_(make_event(true)) {}
    ~PipeSimPadServer() override { close(); }

    // The callback runs on the reading thread, so it must not call close(), which joins that
    // thread.
    void start(std::function<void(const std::vector<std::uint8_t>&)> on_message,
               std::size_t buffer_size) override {
        thread_ = std::thread([this, on_message = std::move(on_message), buffer_size] {
            run(on_message, buffer_size);
        });
    }

    SimWrite write(const std::vector<std::uint8_t>& report) override {
        bool failed_at_once = false;
        if (write_overlapped(pipe_.get(), write_event_.get(), report, 5000, failed_at_once)) {
            return SimWrite::Done;
        }
        // NotRead means the client left the report unread for 5 seconds. Failed covers writes
        // refused at once, for instance because no client is connected.
        return failed_at_once ? SimWrite::Failed : SimWrite::NotRead;
    }

    void close() override {
        // An empty handle marks a server already closed, so the destructor can follow an explicit
        // close().
        if (!pipe_) return;
        SetEvent(stop_.get());
        // The thread must be gone before the pipe is disconnected and closed, since its read uses
        // the same handle.
        if (thread_.joinable()) thread_.join();
        DisconnectNamedPipe(pipe_.get());
        pipe_.reset();
    }

private:
    void run(const std::function<void(const std::vector<std::uint8_t>&)>& on_message,
             std::size_t buffer_size) {
        std::vector<std::uint8_t> buffer(buffer_size);
        Handle read_event = make_event(true);
        while (true) {
            ResetEvent(read_event.get());
            OVERLAPPED ov{};
            ov.hEvent = read_event.get();
            if (!ReadFile(pipe_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                          &ov)) {
                const DWORD error = GetLastError();
                // No connect call is made; instead the read is retried until a client has opened
                // the pipe. The 5 ms wait on the stop event paces the retries and lets close() end
                // them.
                if (error == ERROR_PIPE_LISTENING) {  // no client yet
                    if (WaitForSingleObject(stop_.get(), 5) == WAIT_OBJECT_0) return;
                    continue;
                }
                if (error != ERROR_IO_PENDING) return;
            }
            const HANDLE events[2] = {stop_.get(), read_event.get()};
            const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            DWORD got = 0;
            if (which != WAIT_OBJECT_0 + 1) {
                // The read has to be finished off before returning, because ov and buffer are
                // locals the system may still write to.
                CancelIoEx(pipe_.get(), &ov);
                GetOverlappedResult(pipe_.get(), &ov, &got, TRUE);
                return;
            }
            // Also fails for a message longer than buffer_size, which ends the thread, so
            // buffer_size must cover the longest message expected.
            if (!GetOverlappedResult(pipe_.get(), &ov, &got, FALSE)) return;  // client gone
            on_message(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got));
        }
    }

    // Empty after close(), which is how a repeated close() is recognised.
    Handle pipe_;
    Handle stop_;
    Handle write_event_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<SimPadServer> create_sim_pad_server(const std::string& path,
                                                    const std::string& pad_name) {
    // The pipe exists once this returns, so a client may open it before start() is called.
    Handle pipe(CreateNamedPipeW(wide(path).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    if (!pipe) {
        throw std::runtime_error("Simulated pad devices: CreateNamedPipe failed for " + pad_name +
                                 " (" + std::to_string(GetLastError()) + ")");
    }
    return std::make_unique<PipeSimPadServer>(std::move(pipe));
}

}  // namespace tovik::pads
