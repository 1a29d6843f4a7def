#pragma once
// The refusal of what a peer sent: a frame or message whose content is
// malformed or outside what the receiver accepts. The engine drops that
// frame and the rest of the peer's payload and goes on with the update; one
// broken or hostile peer never ends the others' level. Faults of this side
// (an unhosted routine, a missing binding) are plain runtime errors instead.

#include <stdexcept>
#include <string>

namespace tovik::lan {

class PeerMessageRejected : public std::runtime_error {
public:
    explicit PeerMessageRejected(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tovik::lan
