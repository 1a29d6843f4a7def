/*
 * Answers the two probe requests by sweeping a small sphere along z against the host's candidate
 * faces. run_auxiliary_probes drives it: for each request auxiliary_probe finds a contact, then
 * probe_within_reach turns that contact into the answer byte. Point A and its reference height
 * come from the caller, while B's are derived from the edge root's frame. Failures leave as
 * runtime errors.
 */
#include "auxiliary_probe.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "candidate_faces.h"
#include "checked_arithmetic.h"
#include "host_slot.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

constexpr const char* kAuxiliaryProbeBundle = "ActorAuxiliaryProbeHost";
constexpr std::size_t kAuxiliaryProbeMaxCandidates = 500000;

[[noreturn]] void auxiliary_probe_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr CheckedArithmetic A{
    "Auxiliary probe: unsupported nonfinite/subnormal input or arithmetic"};

void check_w_one(const Float4& p) {
    for (const float c : p) A(c);
    if (p[3] != 1.0f) auxiliary_probe_fail("Auxiliary probe: point W must be one");
}

}  // namespace

FaceContact auxiliary_probe(const Float4& point, const ActorAuxiliaryProbeHost& host) {
    const float reach = A(host_slot(host.reach, kAuxiliaryProbeBundle, "reach")());
    check_w_one(point);
    FaceQuery q;
    q.start = {point[0], point[1], point[2]};
    q.motion = {0.0f, 0.0f, reach};
    q.radius = 0.1f;
    q.behind_limit = 0.0f;
    q.approach_limit = 0.05f;
    q.second_approach_limit = 0.05f;
    q.reach_limit = 0.1f;
    q.required_flags = 0x00;
    q.excluded_flags = 0x80;
    // The results down to the last add are dropped; the lines serve only to run the checked
    // arithmetic over the squared reach and the box the sphere sweeps. For z = 5 and reach 3 that
    // box spans 4.9 to 8.1; min and max keep the order right for a negative reach.
    A.mul(reach, reach);
    const float top = A.add(point[2], reach);
    A.sub(point[0], 0.1f);
    A.add(point[0], 0.1f);
    A.sub(point[1], 0.1f);
    A.add(point[1], 0.1f);
    A.sub(std::min(top, point[2]), 0.1f);
    A.add(std::max(top, point[2]), 0.1f);
    const std::optional<std::span<FaceCandidate>> candidates =
        host_slot(host.candidates, kAuxiliaryProbeBundle, "candidates")();
    // No candidate list at all gives a default contact holding only the motion. An empty list is
    // different and still goes through the query.
    if (!candidates) {
        FaceContact miss;
        miss.motion = {0.0f, 0.0f, reach};
        return miss;
    }
    if (candidates->size() > kAuxiliaryProbeMaxCandidates)
        auxiliary_probe_fail("Auxiliary probe: candidate bound exceeded");
    std::vector<QueryFace> faces;
    faces.reserve(candidates->size());
    for (const FaceCandidate& c : *candidates) faces.push_back(query_face(c));
    FaceContact result;
    try {
        result = face_query(q, faces, true);
    } catch (const std::runtime_error& e) {
        auxiliary_probe_fail(std::string("Auxiliary probe: ") + e.what());
    }
    // The query worked on copies in the same order, so index i matches. Normals reach the caller's
    // candidates only if the query did not throw.
    for (std::size_t i = 0; i < faces.size(); ++i) (*candidates)[i].normal = faces[i].normal;
    if (result.kind == 2) auxiliary_probe_fail("Auxiliary probe: incomplete collision result");
    // The vector is fetched only to be checked; its value does not enter the result.
    if (result.found && result.contact_type != 1) {
        const std::array<float, 3> v =
            host_slot(host.contact_vector, kAuxiliaryProbeBundle, "contact_vector")(result);
        for (const float c : v) A(c);
    }
    return result;
}

// Measures from the reference, not from where the sweep began. With reach 3 and reference 5, a
// contact at 7.5 passes and one at 8.5 fails; a contact below the reference passes too.
bool probe_within_reach(const FaceContact& result, float reference,
                        const ActorAuxiliaryProbeHost& host) {
    if (!result.found) return false;
    const float d = A.sub(A(result.point[2]), A(reference));
    return A(host_slot(host.reach, kAuxiliaryProbeBundle, "reach")()) >= d;
}

ActorAuxiliaryProbeResult run_auxiliary_probes(ActorAuxiliaryRequests& requests,
                                               const Float4& point_a, float reference_a,
                                               const ActorAuxiliaryProbeHost& host) {
    if (!host.reach || !host.candidates || !host.edge_root_frame || !host.contact_vector)
        auxiliary_probe_fail("Auxiliary probe: complete real query/root host required");
    ActorAuxiliaryProbeResult out;
    // The answer is zeroed first and the request cleared last, so if a probe throws, the answer
    // reads 0 and the request stays set.
    requests.answer_a = 0;
    if (requests.request_a) {
        out.probe_a = auxiliary_probe(point_a, host);
        out.probe_a_present = 1;
        requests.answer_a = probe_within_reach(out.probe_a, reference_a, host) ? 1 : 0;
    }
    requests.request_a = 0;
    // B's frame is read and checked on every call, even when B was not requested.
    const RootParentTransform t = host.edge_root_frame();
    for (const float c : t.rotation) A(c);
    check_w_one(t.position);
    const Matrix16 m = pose_matrix({t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3],
                                    t.position[0], t.position[1], t.position[2], t.position[3]});
    // An offset in the edge root's own space, turned and moved by its matrix. An unturned root at
    // (10, 20, 5) puts the point at (10, 20.35, 5.7). The reference stays the root's own z, 5, so
    // with reach 3 a contact above 8 is refused although the sweep goes on to 8.7.
    const Float4 local{0.0f, 0.35f, 0.7f, 1.0f};
    Float4 p{};
    for (std::size_t i = 0; i < 4; ++i)
        p[i] = A.add(A.add(A.add(A.mul(local[0], m[i]), A.mul(m[4 + i], local[1])),
                           A.mul(m[8 + i], local[2])),
                     A.mul(m[12 + i], local[3]));
    check_w_one(p);
    out.probe_b_point = p;
    out.probe_b_reference = A(host.edge_root_frame().position[2]);
    requests.answer_b = 0;
    if (requests.request_b) {
        out.probe_b = auxiliary_probe(out.probe_b_point, host);
        out.probe_b_present = 1;
        requests.answer_b = probe_within_reach(out.probe_b, out.probe_b_reference, host) ? 1 : 0;
    }
    requests.request_b = 0;
    return out;
}

}  // namespace tovik
