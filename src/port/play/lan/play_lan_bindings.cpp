/*
 * Turns a step's output stream and core pointers into references, throwing with the step's name
 * when one is null.
 */
#include "play_lan_bindings.h"

#include <stdexcept>
#include <string>

namespace tovik::play {

std::ostream& binding_out(std::ostream* out, const char* what) {
    if (out == nullptr) throw std::logic_error(std::string(what) + " without an output stream");
    return *out;
}

lan::LanNetCore& binding_core(lan::LanNetCore* core, const char* what) {
    if (core == nullptr) throw std::runtime_error(std::string(what) + " without the LAN core");
    return *core;
}

}  // namespace tovik::play
