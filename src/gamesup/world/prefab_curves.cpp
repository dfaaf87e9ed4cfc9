/*
 * Answers questions about the traffic curves of a prefab descriptor by decoding its records on
 * each call, with no state kept between calls. Curve and node numbers that come from the caller
 * are tested, while links found inside the descriptor are followed untested, because
 * prefab_file::check has already vouched for them. Most look-ups work in descriptor terms alone;
 * the search for crossings also moves the curves' ends into place first.
 */
#include "gamesup/world/prefab_curves.h"

#include <cmath>
#include <vector>

#include "gamesup/world/prefab_desc_file.h"
#include "zlcore/math/quat.h"

namespace zarel::prefab_curves {

namespace {

// Rotates the prefab-local point about the prefab's origin, then moves it. The other order would
// rotate the position as well.
vec3_t placed(const placement_t& placement, const float (&point)[3])
{
    return placement.position + quat_rotate_vector(placement.orientation, {point[0], point[1], point[2]});
}

}  // namespace

bool is_curve(const uint8_t* data, int32_t curve)
{
    return data && curve >= 0 && uint32_t(curve) < prefab_file::curve_count(data);
}

int32_t entry_curve(const uint8_t* data, uint32_t node, int32_t lane)
{
    // The sign of the lane is dropped, so lanes 3 and -3 both use slot 2, and lane 0 becomes slot
    // -1 and is refused. Widening first lets even the lowest 32-bit value have an absolute value.
    const int64_t slot = std::llabs(int64_t(lane)) - 1;
    if (!data || node >= prefab_file::node_count(data) || slot < 0 || slot >= prefab_file::lanes_per_node)
        return prefab_file::no_curve;
    return prefab_file::node(data, node).entry_curves[slot];
}

bool find_exit_slot(const uint8_t* data, int32_t curve, exit_slot_t& out)
{
    // Unused exit slots may hold no_curve, so without this test a search for no_curve would find
    // one of them and report success.
    if (!is_curve(data, curve))
        return false;
    for (uint32_t j = 0; j < prefab_file::node_count(data); ++j) {
        const prefab_file::node_t node = prefab_file::node(data, j);
        for (uint32_t k = 0; k < prefab_file::lanes_per_node; ++k)
            if (node.exit_curves[k] == curve) {
                out.node = j;
                out.slot = k;
                return true;
            }
    }
    return false;
}

int32_t first_end_node(const uint8_t* data, uint32_t end_node_mask)
{
    const uint32_t n = prefab_file::node_count(data);
    // Node j owns bit j + 1, so node 0 is 2 and node 2 is 8. Bit 0 stands for no node and is
    // passed over.
    for (uint32_t j = 0; j < n; ++j)
        if (end_node_mask & (2u << j))
            return int32_t(j);
    return -1;
}

uint32_t single_end_node(const uint8_t* data, uint32_t end_node_mask)
{
    const uint32_t n = prefab_file::node_count(data);
    // The whole mask is compared, not one bit: 4 gives node 1, while 6 names nodes 0 and 1 and
    // gives the node count, as does 0.
    for (uint32_t j = 0; j < n; ++j)
        if (end_node_mask == (2u << j))
            return j;
    return n;
}

int32_t choose_next_curve(const uint8_t* data, int32_t curve, bool wants_avoided, uint32_t open_nodes,
                          int32_t random15, bool* fallback)
{
    // Cleared before the early returns, so a curve with nothing after it answers no_curve without
    // being reported as a fallback.
    if (fallback)
        *fallback = false;
    if (!is_curve(data, curve))
        return prefab_file::no_curve;
    const prefab_file::curve_t c = prefab_file::curve(data, uint32_t(curve));
    const uint32_t count = c.next_count;
    if (count == 0)
        return prefab_file::no_curve;
    // The runtime's rand gives 0..32767; anything else still starts inside
    // the list.
    uint32_t r = uint32_t((int64_t(random15 & 0x7FFF) * count) >> 15);
    // The start slot is a scaled random number: 20000 with three following curves gives 60000 >>
    // 15, slot 1. The result stays below the count because the random part stays below 32768.
    const uint32_t n = prefab_file::node_count(data);
    // The number of tries does not depend on the count, so short lists wrap and repeat. With three
    // curves and start slot 1, slots 1, 2, 0 and 1 are tried, and the fallback is slot 2.
    for (uint32_t attempt = 0; attempt < choice_tries; ++attempt) {
        const int32_t candidate = c.next[r];
        const prefab_file::curve_t f = prefab_file::curve(data, uint32_t(candidate));
        if (!(f.flags & flag_avoided) || wants_avoided)
            for (uint32_t j = 0; j < n; ++j)
                if ((f.end_node_mask & (2u << j)) && (open_nodes & (1u << j)))
                    return candidate;
        // Slots past the count are not part of the list, whatever they hold.
        r = r + 1 >= count ? 0 : r + 1;
    }
    if (fallback)
        *fallback = true;
    return c.next[r];
}

bool chords_cross(const vec3_t& a, const vec3_t& b, const vec3_t& c, const vec3_t& d)
{
    // Only x and z take part, so chords at different heights can still cross.
    const float d1x = b.x - a.x, d1z = b.z - a.z;
    const float d2x = d.x - c.x, d2z = d.z - c.z;
    const float f = d2z * d1x - d2x * d1z;
    // Parallel, nearly parallel and very short chords end here, as their cross product is close to
    // zero.
    if (std::fabs(f) < 0.001f)
        return false;
    const float ax = a.x - c.x, az = a.z - c.z;
    // u / f and v / f are how far along the first and second chord the meeting point lies. In x
    // and z, (0,0)-(4,0) with (1,-1)-(1,1) gives f = 8, u = 2 and v = 4: a quarter and a half
    // along. With a negative f no u can pass both limits.
    const float u = d2x * az - d2z * ax;
    const float v = d1x * az - d1z * ax;
    return u >= 0.0f && u <= f && v >= 0.0f && v <= f;
}

bool find_crossings(const uint8_t* data, const placement_t& placement, crossing_map_t& out)
{
    struct chord_t {
        int32_t curve;
        int32_t key;
        vec3_t start;
        vec3_t end;
    };
    std::vector<chord_t> chords;
    bool whole = true;
    for (uint32_t i = 0; data && i < prefab_file::curve_count(data); ++i) {
        const prefab_file::curve_t c = prefab_file::curve(data, i);
        if (!(c.flags & flag_crossing) || c.previous_count == 0)
            continue;
        // Tested before adding, so exactly the maximum number of chords still counts as whole;
        // only one more clears the flag.
        if (chords.size() >= max_crossing_curves) {
            whole = false;
            break;
        }
        chords.push_back({int32_t(i), c.previous[0], placed(placement, c.start), placed(placement, c.end)});
    }
    // Each pair comes up in both orders, which is needed because chords_cross accepts only one of
    // them.
    for (const chord_t& first : chords)
        for (const chord_t& second : chords) {
            if (first.curve == second.curve || out.count(first.curve) || out.count(second.curve))
                continue;
            if (!chords_cross(first.start, first.end, second.start, second.end))
                continue;
            out.emplace(first.key, crossing_t{second.curve, second.key, 0});
            out.emplace(second.key, crossing_t{first.curve, first.key, 0});
        }
    return whole;
}

}  // namespace zarel::prefab_curves
