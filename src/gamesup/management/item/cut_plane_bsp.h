// The two-dimensional partition a cut plane builds over its chain of nodes,
// in the x-z plane: every splitting line is a segment of the chain, and the
// leaves say on which side of the chain a point lies.
#pragma once

#include <cstdint>
#include <vector>

namespace zarel {

// A splitting line (value nx * x + nz * z + d, positive in front) with its
// two children, or a leaf (both children -1) with its side.
struct cut_plane_bsp_node_t {
    float nx = 0.0f;
    float nz = 0.0f;
    float d = 0.0f;
    // +1 front, -1 back; leaves only.
    int32_t side = 0;
    int32_t front = -1;
    int32_t back = -1;
};

struct cut_plane_segment_t {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
};

// A segment end this close to a splitter (in its unnormalised units) lies on
// it.
constexpr float cut_plane_on_line = 0.5f;
// Segment classifications one build may spend. A hostile chain can make the
// partition quadratic in its length; real cut planes need a few hundred.
constexpr uint64_t cut_plane_bsp_work_limit = 1u << 21;

// Node 0 is the root; a node's front subtree follows it, then its back
// subtree. The first segment of each list splits it; segments on the
// splitter are dropped, segments across it are cut in two. False, with the
// nodes cleared, when the build would pass the work limit; `work`, when
// given, receives the segment classifications spent either way. Builds
// without recursion, so a chain of any length cannot exhaust the stack.
bool build_cut_plane_bsp(const std::vector<cut_plane_segment_t>& segments, std::vector<cut_plane_bsp_node_t>& nodes,
                         uint64_t work_limit = cut_plane_bsp_work_limit, uint64_t* work = nullptr);

// The side of the leaf the point falls in (front when the value is above 0);
// 0 for an empty partition.
int32_t cut_plane_bsp_side(const std::vector<cut_plane_bsp_node_t>& nodes, float x, float z);

}  // namespace zarel
