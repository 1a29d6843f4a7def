#pragma once
// The platform's side of the pads, behind one seam: opening and reading HID
// pads (Win32 HID with overlapped I/O; hidraw nodes with poll elsewhere) and
// the server end of a simulated pad (a message-mode named pipe; a
// SOCK_SEQPACKET socket). The slot back ends (XInput, SDL2's game
// controllers) are named only by the platform's pad source choice.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamepad_reports.h"

namespace tovik::pads {

// The stop signal shared by every reader: once set it stays set.
class PadStop {
public:
    virtual ~PadStop() = default;
    virtual void set() = 0;
};
std::shared_ptr<PadStop> make_pad_stop();

enum class PadEvent { Stop, Wake, Report, Ended };

// An opened pad: a HID device, or the client end of a simulated pad.
class PadIo {
public:
    virtual ~PadIo() = default;
    // Waits for the first of: the stop signal, a wake, a complete input
    // report (in this order of priority). A read stays pending across wakes.
    // Ended: the device went away or failed.
    virtual PadEvent wait(std::vector<std::uint8_t>& report) = 0;
    // Tells the reader to write its output report again.
    virtual void wake() = 0;
    // Writes an output report, cancelling it after 250 ms.
    virtual void write(const std::vector<std::uint8_t>& report) = 0;
    // Cancels a pending read and waits for it (on stop).
    virtual void cancel() = 0;
};

struct OpenedPad {
    std::string path;  // the pad's identity
    std::unique_ptr<PadIo> io;
    PadModel model = PadModel::Sorvane4;
    bool bluetooth = false;
    bool writable = false;
    std::uint32_t input_report_length = 0;
    std::uint32_t output_report_length = 0;
    std::string name_suffix;
};

// New HID pads not in `known`; paths that proved not to be pads are added to
// `known` (the caller rejects them for good).
std::vector<OpenedPad> enumerate_hid_pads(std::set<std::string>& known,
                                          const std::shared_ptr<PadStop>& stop);
// Opens the client end of a simulated pad; null when it cannot be opened now.
std::unique_ptr<PadIo> open_simulated_pad(const std::string& path,
                                          const std::shared_ptr<PadStop>& stop);

// The name under which a simulated pad's server end is found.
std::string simulated_pad_path(const std::string& pad_name);

enum class SimWrite { Done, Failed, NotRead };

// The server end of one simulated HID pad.
class SimPadServer {
public:
    virtual ~SimPadServer() = default;
    // Starts the thread that reads the output reports the controller device
    // writes; each message goes to `on_message`.
    virtual void start(std::function<void(const std::vector<std::uint8_t>&)> on_message,
                       std::size_t buffer_size) = 0;
    // Writes one input report; waits up to 5 s for the reader to take it.
    virtual SimWrite write(const std::vector<std::uint8_t>& report) = 0;
    // Stops the thread and closes the server end: the reader's next read fails.
    virtual void close() = 0;
};
// Throws "Simulated pad devices: CreateNamedPipe failed for <name> (<code>)".
std::unique_ptr<SimPadServer> create_sim_pad_server(const std::string& path,
                                                    const std::string& pad_name);

}  // namespace tovik::pads
