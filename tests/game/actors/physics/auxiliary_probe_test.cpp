/*
 * Checks two upward probes that tell an actor whether a ceiling is within reach, one from the root
 * point and one from a point near the edge root. A fake host supplies the faces, the reach and the
 * edge frame, and counts how often that frame is read. The first test runs a table of requests and
 * compares the answers; the second breaks one input at a time and compares the refusal text.
 */
#include "auxiliary_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::auxiliary_probe_test {

using test::error_of;

// A ceiling facing down at height z.
FaceCandidate ceiling_at(float z, std::uint8_t flags = 0) {
    // The triangle surrounds the origin in x and y, and its corners are ordered so that their
    // plane agrees with the downward normal, which the query verifies.
    return {{-10, -10, z}, {0, 10, z}, {10, -10, z}, {0, 0, -1}, flags, 0, 0};
}

// The closures capture this, so a copied Host would still read the faces and edge of the first
// one.
struct Host {
    std::vector<FaceCandidate> faces;
    bool present = true;
    int edge_reads = 0;
    RootParentTransform edge;
    ActorAuxiliaryProbeHost host;

    Host() {
        edge.position = {0, 0, 1, 1};
        host.reach = [] { return 5.0f; };
        // No list at all differs from an empty list, so the result is optional. The span points
        // into faces, which must not be resized while it is in use.
        host.candidates = [this]() -> std::optional<std::span<FaceCandidate>> {
            if (!present) return std::nullopt;
            return std::span<FaceCandidate>(faces);
        };
        host.edge_root_frame = [this] {
            ++edge_reads;
            return edge;
        };
        host.contact_vector = [](const FaceContact&) { return std::array<float, 3>{0, 0, 1}; };
    }
};

TEST(AuxiliaryProbe, AnswersAndConsumesRequests) {
    struct Case {
        const char* what;
        std::vector<FaceCandidate> faces;
        bool present;
        float reference;
        // The order is request A, answer A, request B, answer B. The first case starts with both
        // answers at 1 to show that stale answers are cleared.
        ActorAuxiliaryRequests requests;
        std::uint8_t answer_a, answer_b, present_a, present_b;
    };
    // Probe A compares the ceiling with the reference height: 4.5 - (-0.75) = 5.25 exceeds the
    // reach of 5, while exactly 5 still counts. Probe B measures from the edge root at height 1,
    // so a ceiling at 4 is only 3 away. A probe is reported present when it was requested, even if
    // it hit nothing.
    const std::vector<Case> cases = {
        {"no requests", {ceiling_at(3)}, true, 0.0f, {0, 1, 0, 1}, 0, 0, 0, 0},
        {"ceiling within reach of A", {ceiling_at(3)}, true, 0.0f, {1, 0, 0, 0}, 1, 0, 1, 0},
        {"exactly the reach", {ceiling_at(5)}, true, 0.0f, {1, 0, 0, 0}, 1, 0, 1, 0},
        {"beyond the reach of the reference",
         {ceiling_at(4.5f)},
         true,
         -0.75f,
         {1, 0, 0, 0},
         0,
         0,
         1,
         0},
        {"beyond the sweep", {ceiling_at(5.6f)}, true, 0.0f, {1, 0, 0, 0}, 0, 0, 1, 0},
        {"water ceiling ignored", {ceiling_at(3, 0x80)}, true, 0.0f, {1, 0, 1, 0}, 0, 0, 1, 1},
        {"no candidate list", {ceiling_at(3)}, false, 0.0f, {1, 0, 1, 0}, 0, 0, 1, 1},
        {"B above the edge root", {ceiling_at(4)}, true, 0.0f, {0, 0, 1, 0}, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Host h;
        h.faces = c.faces;
        h.present = c.present;
        ActorAuxiliaryRequests r = c.requests;
        const ActorAuxiliaryProbeResult out =
            run_auxiliary_probes(r, {0, 0, 0, 1}, c.reference, h.host);
        // Requests are cleared whether or not a ceiling was found.
        EXPECT_EQ(r.request_a, 0) << c.what;
        EXPECT_EQ(r.request_b, 0) << c.what;
        EXPECT_EQ(r.answer_a, c.answer_a) << c.what;
        EXPECT_EQ(r.answer_b, c.answer_b) << c.what;
        EXPECT_EQ(out.probe_a_present, c.present_a) << c.what;
        EXPECT_EQ(out.probe_b_present, c.present_b) << c.what;
        // The edge root at (0, 0, 1) plus an offset of (0, 0.35, 0.7) gives this point.
        EXPECT_EQ(out.probe_b_point, (Float4{0, 0.35f, 1.7f, 1})) << c.what;
        EXPECT_EQ(out.probe_b_reference, 1.0f) << c.what;
        // Two reads happen even in the case without requests.
        EXPECT_EQ(h.edge_reads, 2) << c.what;  // read every frame
    }
}

TEST(AuxiliaryProbe, Refusals) {
    Host h;
    ActorAuxiliaryRequests r{1, 0, 0, 0};
    h.edge.position[3] = 0.5f;
    EXPECT_EQ(error_of([&] {
                  run_auxiliary_probes(r, {0, 0, 0, 1}, 0, h.host);
              }),
              "Auxiliary probe: point W must be one");
    h.edge.position[3] = 1.0f;
    // A run may use up the request, so it is raised again before the next refusal.
    r.request_a = 1;
    EXPECT_EQ(error_of([&] {
                  // 1e-40 is below the smallest normal float, about 1.18e-38, so it is subnormal.
                  run_auxiliary_probes(r, {0, 0, 1e-40f, 1}, 0, h.host);
              }),
              "Auxiliary probe: unsupported nonfinite/subnormal input or arithmetic");
    h.faces.assign(500001, ceiling_at(3));
    r.request_a = 1;
    EXPECT_EQ(error_of([&] {
                  run_auxiliary_probes(r, {0, 0, 0, 1}, 0, h.host);
              }),
              "Auxiliary probe: candidate bound exceeded");
    // Back to one face, so that the bound no longer hides the next refusal.
    h.faces.assign(1, ceiling_at(3));
    // The triangle is level, so a normal along x cannot belong to its plane.
    h.faces[0].normal = {1, 0, 0};
    r.request_a = 1;
    EXPECT_EQ(error_of([&] {
                  // Searching backwards from position 0 tests for a prefix, which leaves the rest
                  // of the message free.
                  run_auxiliary_probes(r, {0, 0, 0, 1}, 0, h.host);
              }).rfind("Auxiliary probe: Face-query normal does not match triangle plane", 0),
              0u);
    h.host.contact_vector = nullptr;
    EXPECT_EQ(error_of([&] {
                  run_auxiliary_probes(r, {0, 0, 0, 1}, 0, h.host);
              }),
              "Auxiliary probe: complete real query/root host required");
}

}  // namespace tovik::auxiliary_probe_test
