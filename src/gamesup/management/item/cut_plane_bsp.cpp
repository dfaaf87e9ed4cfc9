/*
 * Turns a chain of segments into a flat array of splitting lines and leaves, then walks that array
 * to tell a point's side. The build keeps its open lists on an explicit stack; each popped list
 * becomes one node, which is linked into its parent by index and either ends as a leaf or pushes
 * two further lists. The lookup relies on every splitter having both children.
 */
#include "gamesup/management/item/cut_plane_bsp.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zarel {

namespace {

// A list of segments still to be partitioned, and the child link of its
// parent that the list's first node fills.
struct pending_t {
    std::vector<cut_plane_segment_t> segments;
    bool front = true;
    int32_t parent = -1;
};

// The value is the distance to the line times the splitter's length: for a splitter 10 long, the
// 0.5 tolerance is 0.05 in x-z units.
int32_t classify(float value)
{
    if (value > cut_plane_on_line)
        return 1;
    if (value < -cut_plane_on_line)
        return -1;
    return 0;
}

}  // namespace

bool build_cut_plane_bsp(const std::vector<cut_plane_segment_t>& segments, std::vector<cut_plane_bsp_node_t>& nodes,
                         uint64_t work_limit, uint64_t* work_spent)
{
    nodes.clear();
    uint64_t work = 0;
    const auto report = [&](bool built) {
        // The list that breaks the limit is already added to work, so the sum is capped here.
        if (work_spent)
            *work_spent = std::min(work, work_limit);
        return built;
    };
    // Popped last in, and the front list is pushed after the back list: the
    // nodes come out in the order a depth-first build numbers them.
    std::vector<pending_t> stack;
    stack.push_back({segments, true, -1});
    while (!stack.empty()) {
        pending_t task = std::move(stack.back());
        stack.pop_back();
        const int32_t index = int32_t(nodes.size());
        nodes.emplace_back();
        if (task.parent >= 0) {
            // Looked up by index only after emplace_back, which may move the array.
            cut_plane_bsp_node_t& parent = nodes[size_t(task.parent)];
            (task.front ? parent.front : parent.back) = index;
        }
        if (task.segments.empty()) {
            // An empty chain gives a single leaf of side 1, since the root task is marked front.
            nodes.back().side = task.front ? 1 : -1;
            continue;
        }

        const cut_plane_segment_t& splitter = task.segments.front();
        // A segment from (0, 0) to (10, 0) gives nx 0, nz 10, d 0, so front is z above 0.
        const float nx = -(splitter.z1 - splitter.z0);
        const float nz = splitter.x1 - splitter.x0;
        const float d = -(nx * splitter.x0 + nz * splitter.z0);
        nodes.back().nx = nx;
        nodes.back().nz = nz;
        nodes.back().d = d;

        work += task.segments.size();
        if (work > work_limit) {
            nodes.clear();
            return report(false);
        }
        pending_t front{{}, true, index};
        pending_t back{{}, false, index};
        for (size_t i = 1; i < task.segments.size(); ++i) {
            const cut_plane_segment_t& s = task.segments[i];
            const float v0 = nx * s.x0 + nz * s.z0 + d;
            const float v1 = nx * s.x1 + nz * s.z1 + d;
            const int32_t c0 = classify(v0);
            const int32_t c1 = classify(v1);
            if (c0 == 0 && c1 == 0)
                continue;
            // An end on the line follows the other end: 1 and 0 go to the front whole.
            if (c0 + c1 > 0) {
                front.segments.push_back(s);
            } else if (c0 + c1 < 0) {
                back.segments.push_back(s);
            } else {
                // One end in front, the other behind.
                const float t = -v0 / (nx * (s.x1 - s.x0) + nz * (s.z1 - s.z0));
                // With v0 = 5 and v1 = -15, t is -5 / -20 = 0.25, a quarter of the way along.
                const float mx = s.x0 + t * (s.x1 - s.x0);
                const float mz = s.z0 + t * (s.z1 - s.z0);
                (c0 > 0 ? front : back).segments.push_back({s.x0, s.z0, mx, mz});
                (c1 > 0 ? front : back).segments.push_back({mx, mz, s.x1, s.z1});
            }
        }
        stack.push_back(std::move(back));
        stack.push_back(std::move(front));
    }
    return report(true);
}

int32_t cut_plane_bsp_side(const std::vector<cut_plane_bsp_node_t>& nodes, float x, float z)
{
    if (nodes.empty())
        return 0;
    const cut_plane_bsp_node_t* node = &nodes.front();
    while (node->front >= 0 && node->back >= 0) {
        // A point exactly on the line goes to the back.
        const bool in_front = node->nx * x + node->nz * z + node->d > 0.0f;
        node = &nodes[size_t(in_front ? node->front : node->back)];
    }
    return node->side;
}

}  // namespace zarel
