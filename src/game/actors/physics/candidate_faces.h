#pragma once
// A collision candidate as the face queries take it: the same fields in the
// same order.

#include "collision_candidates.h"
#include "face_query.h"

namespace tovik {

inline QueryFace query_face(const FaceCandidate& c) {
    QueryFace f;
    f.a = c.vertex0;
    f.b = c.vertex1;
    f.c = c.vertex2;
    f.normal = c.normal;
    f.flags = c.flags;
    f.source = c.source_index;
    f.transformed = c.transformed;
    return f;
}

}  // namespace tovik
