#pragma once
// The generic cNetMsg records of a LAN core as field lists: for each kind
// the body fields of its newest record, in record order, and the head it
// carries. The wire test and the two-process peer compare them with a
// struct model of the wire.

#include "lan_net_core.h"
#include "lan_net_generic_records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lan_generic_record_fields {

using Fields = std::vector<std::int64_t>;

struct Decoded {
    Fields fields;
    tovik::lan::ReceivedHead head;
    // False for a record that keeps no sending client: `head` then holds
    // the model's client 1 in its place (its stamp, where a record keeps
    // none, is the model's 0x1234 too).
    bool carries_client = true;
};

// By the kind's name in the struct model (generic_message_wire.py).
std::map<std::string, std::function<Decoded(tovik::lan::LanNetCore&)>> decoders();

}  // namespace lan_generic_record_fields
