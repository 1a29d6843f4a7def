#pragma once
// A root's world transform read without resolving the table's caches: what
// ActorRootAttachments::world_transform gives (the same value and the same
// errors) for a caller that holds the table read-only and would otherwise
// copy it.

#include <cstdint>

#include "actor_root_attachments.h"

namespace tovik {

RootParentTransform peek_root_world_transform(const ActorRootAttachments& roots,
                                              std::uint64_t index);

}  // namespace tovik
