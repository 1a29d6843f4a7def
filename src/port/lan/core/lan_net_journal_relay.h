#pragma once
// The journal's copy of a record a receive also queues: the receives of the
// humans' messages journal what they queue, in the order it happened.

#include "lan_net_core.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"

#include <cstdint>
#include <utility>

namespace tovik::lan {

// A record about a registered remote human also goes to the journal as an
// event of `kind` (its `slot` holding the record) unless relays are
// suppressed; the record is marked so that the journal's take drops it.
template <class Record>
void journal_if_relayed(LanNetCore& core, Record& record, bool registered, std::uint32_t kind,
                        Record RemoteHumanLifecycle::*slot) {
    if (!registered || core.journal().relay_suppressed) return;
    record.journaled = true;
    RemoteHumanLifecycle event;
    event.kind = kind;
    event.*slot = record;
    core.journal().append_journal_event(std::move(event));
}

}  // namespace tovik::lan
