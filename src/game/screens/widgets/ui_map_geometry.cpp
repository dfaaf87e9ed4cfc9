// The road map's quads: the batches (segments) that hold them, and where a
// road item or a junction prefab puts its strips. Every point lies in the
// plane y = 0 but for the turned-in part of the bent junctions, which keeps
// the height of the node direction it follows.
#include <cstdint>

#include "game/management/scene_packets.h"
#include "game/screens/widgets/ui_map.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/road_defs.h"
#include "system/log.h"

namespace zarel {

namespace {

// A two-way look with more than two AI lanes draws this much wider.
constexpr float wide_road_factor = 2.125f;
// The band-1 end pieces at a junction's through nodes and the bent
// junction's band-3 marking before its last node, in half widths.
constexpr float end_piece_factor = 2.2f;
constexpr float bent_marking_factor = 2.8f;
constexpr float crossing_corner_offset = 70.0f;
constexpr float bent_first_offset = 70.0f;
constexpr float bent_second_offset = 50.0f;
// The branch junction's marking lies this far before node 2, and only
// while the view is closer than the extent below.
constexpr float branch_marking_distance = 150.0f;
constexpr float branch_marking_extent = 1000.0f;

token_t geo_name_token(const char* text)
{
    token_t token;
    token_t::from_string(text, token);
    return token;
}

vec3_t geo_flat(const vec3_t& v) { return {v.x, 0.0f, v.z}; }

vec3_t geo_node_point(const node_item_u& node) { return geo_flat(node.position_metres()); }

// Perpendicular to d in the ground plane, as long as d's ground part.
vec3_t geo_side_of(const vec3_t& d) { return {-d.z, 0.0f, d.x}; }

// Points that coincide give a zero direction rather than a NaN: the strip
// collapses to a line instead of poisoning the batch.
vec3_t geo_direction(const vec3_t& from, const vec3_t& to)
{
    vec3_t d = to - from;
    if (!vec3_t::normalize(d))
        return {0.0f, 0.0f, 0.0f};
    return d;
}

vec3_t geo_midpoint(const vec3_t& a, const vec3_t& b) { return (a + b) * 0.5f; }

// The texture is read in four horizontal bands; a quad samples the middle
// of its band.
float geo_band_v(uint32_t band) { return (float(band) + 0.5f) * 0.25f; }

const core_road_item_u* geo_as_road(const kdop_item_u* item)
{
    return item && item->get_type() == KIT_road ? static_cast<const core_road_item_u*>(item) : nullptr;
}

float geo_road_half_width_of(const ui_map_u& view, const core_road_item_u& road)
{
    const road_look_u* look = road.look.get();
    if (look && !look->one_way && look->ai_lane_count > 2)
        return view.road_half_width * wide_road_factor;
    return view.road_half_width;
}

// The half width of the road on the node's far side from the prefab; false
// when the item there is gone or no road.
bool geo_prefab_node_half_width(const ui_map_u& view, const core_prefab_item_u& prefab, const node_item_u& node,
                                float& out)
{
    const kdop_item_u* forward = node.forward_item.get();
    const kdop_item_u* other = forward == &prefab ? node.backward_item.get() : forward;
    const core_road_item_u* road = geo_as_road(other);
    if (!road)
        return false;
    out = geo_road_half_width_of(view, *road);
    return true;
}

void geo_put_quad(ui_map_u& view, const vec3_t& a0, const vec3_t& a1, const vec3_t& b0, const vec3_t& b1, uint32_t band)
{
    ui_map_segment_t& segment = view.current_segment();
    const vec3_t corners[4] = {a0, a1, b0, b1};
    for (uint32_t i = 0; i < 4; ++i) {
        float* position = segment.vertices[segment.vertex_count + i].position;
        position[0] = corners[i].x;
        position[1] = corners[i].y;
        position[2] = corners[i].z;
    }
    view.emit_quad(segment, view.road_colour, band);
}

// The strip from a to b across the side vector s, wa wide at a and wb at b.
void geo_put_strip(ui_map_u& view, const vec3_t& a, const vec3_t& b, float wa, float wb, const vec3_t& s, uint32_t band)
{
    geo_put_quad(view, a + s * wa, a - s * wa, b + s * wb, b - s * wb, band);
}

// The node numbering divides by the node count and subtracts the origin, a
// signed 16-bit value of the map file: a prefab without nodes, or whose
// origin lies outside them, has none.
bool geo_node_numbering(const core_prefab_item_u& prefab, uint32_t& n, uint32_t& origin)
{
    n = prefab.get_node_count();
    const int32_t stored = int16_t(prefab.origin);
    if (n == 0 || stored < 0 || uint32_t(stored) >= n)
        return false;
    origin = uint32_t(stored);
    return true;
}

// A prefab's nodes as its builders name them: node k is the prefab's node
// (k - origin + n) mod n. Made only for a prefab with a node numbering, so
// that the remainder is never negative.
class geo_junction_t {
public:
    geo_junction_t(const ui_map_u& view, const core_prefab_item_u& prefab, uint32_t n, uint32_t origin)
        : view_(view), prefab_(prefab), n_(n), origin_(origin)
    {
    }

    const core_prefab_item_u& prefab() const { return prefab_; }
    node_item_u* node(uint32_t k) const
    {
        const uint32_t slot = (k % n_ + n_ - origin_) % n_;
        return slot < core_prefab_item_u::node_slot_count ? prefab_.nodes[slot].get() : nullptr;
    }
    // The position alone, for a builder that needs a point before it asks
    // for the road there; false for a missing node.
    bool point(uint32_t k, vec3_t& out) const
    {
        const node_item_u* held = node(k);
        if (held)
            out = geo_node_point(*held);
        return held != nullptr;
    }
    // The position and the half width of the road beyond the node; false
    // for a missing node or one without a road, which ends the builder.
    bool at(uint32_t k, vec3_t& out, float& half_width) const
    {
        const node_item_u* held = node(k);
        if (!held)
            return false;
        out = geo_node_point(*held);
        return geo_prefab_node_half_width(view_, prefab_, *held, half_width);
    }

private:
    const ui_map_u& view_;
    const core_prefab_item_u& prefab_;
    uint32_t n_;
    uint32_t origin_;
};

void geo_build_links(ui_map_u& view, const geo_junction_t& junction, const uint32_t (*pairs)[2], uint32_t count)
{
    for (uint32_t p = 0; p < count; ++p) {
        vec3_t a;
        vec3_t b;
        float wa;
        float wb;
        if (!junction.at(pairs[p][0], a, wa) || !junction.at(pairs[p][1], b, wb))
            return;
        geo_put_strip(view, a, b, wa, wb, geo_side_of(geo_direction(a, b)), ui_map_u::band_road);
    }
}

// The common T: the through road from node 1 to node 2, and the branch from
// half a half width off its middle to node 0.
void geo_build_t_junction(ui_map_u& view, const geo_junction_t& junction)
{
    vec3_t p;
    vec3_t q;
    vec3_t r;
    float wp;
    float wq;
    float wr;
    if (!junction.at(1, p, wp) || !junction.at(2, q, wq))
        return;
    geo_put_strip(view, p, q, wp, wq, geo_side_of(geo_direction(p, q)), ui_map_u::band_road);
    if (!junction.at(0, r, wr))
        return;
    const vec3_t m = geo_midpoint(p, q);
    const vec3_t d = geo_direction(m, r);
    geo_put_strip(view, m + d * (wq * 0.5f), r, wr, wr, geo_side_of(d), ui_map_u::band_road);
}

// The branch: node 1's road from the middle of the through road, then the
// through road from node 0 to node 2 with, at close zoom, a marking one road
// width long 150 m before node 2.
void geo_build_branch_junction(ui_map_u& view, const geo_junction_t& junction)
{
    vec3_t a;
    vec3_t b;
    vec3_t c;
    float wa;
    float wb;
    float wc;
    if (!junction.point(0, a) || !junction.point(2, b))
        return;
    const vec3_t m = geo_midpoint(a, b);
    if (!junction.at(1, c, wc))
        return;
    geo_put_strip(view, m, c, wc, wc, geo_side_of(geo_direction(m, c)), ui_map_u::band_road);
    if (!junction.at(0, a, wa) || !junction.at(2, b, wb))
        return;
    const vec3_t e = geo_direction(a, b);
    const vec3_t s = geo_side_of(e);
    if (view.extent < branch_marking_extent) {
        const vec3_t p = b - e * branch_marking_distance;
        const vec3_t q = p + e * (2.0f * wa);
        geo_put_strip(view, a, p, wa, wa, s, ui_map_u::band_road);
        geo_put_strip(view, p, q, wa, wa, s, ui_map_u::band_marking);
        geo_put_strip(view, q, b, wa, wb, s, ui_map_u::band_road);
        return;
    }
    geo_put_strip(view, a, b, wa, wb, s, ui_map_u::band_road);
}

// The crossing: four corner links bent 70 m off their middles, then the two
// straight crossings with band-1 ends, both ends 2.2 half widths of the
// crossing's first node long.
void geo_build_crossing(ui_map_u& view, const geo_junction_t& junction)
{
    static constexpr uint32_t pairs[6][2] = {{0, 3}, {3, 2}, {2, 1}, {1, 0}, {1, 3}, {0, 2}};
    for (uint32_t p = 0; p < 6; ++p) {
        vec3_t a;
        vec3_t b;
        float wa;
        float wb;
        if (!junction.at(pairs[p][0], a, wa) || !junction.at(pairs[p][1], b, wb))
            return;
        const vec3_t d = geo_direction(a, b);
        const vec3_t s = geo_side_of(d);
        if (p < 4) {
            const vec3_t c = geo_midpoint(a, b) - s * crossing_corner_offset;
            geo_put_strip(view, a, c, wa, wa, s, ui_map_u::band_road);
            geo_put_strip(view, c, b, wa, wb, s, ui_map_u::band_road);
            continue;
        }
        const vec3_t e1 = a + d * (end_piece_factor * wa);
        const vec3_t e2 = b - d * (end_piece_factor * wa);
        geo_put_strip(view, a, e1, wa, wa, s, ui_map_u::band_end);
        geo_put_strip(view, e1, e2, wa, wb, s, ui_map_u::band_road);
        geo_put_strip(view, e2, b, wb, wb, s, ui_map_u::band_end);
    }
}

struct geo_bent_variant_t {
    float k;
    float distance;
    float offset_a;
    float offset_b;
    uint32_t pairs[2][2];
};

constexpr geo_bent_variant_t geo_bent_variants[2] = {
    {1.0f, 250.0f, 100.0f, 40.0f, {{1, 2}, {0, 2}}},
    {0.5f, 150.0f, 40.0f, 30.0f, {{0, 1}, {2, 1}}},
};

// The bent junction: two bent links, then the through road that leaves Z
// (the second node of the first link) along its node direction, turns
// towards X (the first node of the first link) and goes on to Y (the first
// node of the second link).
void geo_build_bent_junction(ui_map_u& view, const geo_junction_t& junction, const geo_bent_variant_t& variant)
{
    for (uint32_t p = 0; p < 2; ++p) {
        vec3_t a;
        vec3_t b;
        float wa;
        float wb;
        if (!junction.at(variant.pairs[p][0], a, wa) || !junction.at(variant.pairs[p][1], b, wb))
            return;
        const vec3_t d = geo_direction(a, b);
        const vec3_t s = geo_side_of(d);
        const vec3_t c = p == 0 ? geo_midpoint(a, b) + (d + s) * (variant.k * bent_first_offset)
                                : geo_midpoint(a, b) - s * (variant.k * bent_second_offset);
        geo_put_strip(view, a, c, wa, wa, s, ui_map_u::band_road);
        geo_put_strip(view, c, b, wa, wb, s, ui_map_u::band_road);
    }
    const uint32_t x_index = variant.pairs[0][0];
    const uint32_t z_index = variant.pairs[0][1];
    const uint32_t y_index = variant.pairs[1][0];
    vec3_t z;
    vec3_t x;
    vec3_t y;
    float wz;
    float wx;
    float wy;
    if (!junction.at(z_index, z, wz) || !junction.at(x_index, x, wx))
        return;
    // Into the junction, height and all: the turned-in points keep the
    // height it gives them.
    const node_item_u* z_node = junction.node(z_index);
    const vec3_t u = z_node->forward_item.get() == &junction.prefab() ? z_node->direction : -z_node->direction;
    const vec3_t sz = geo_side_of(u);
    const vec3_t e = z + u * (end_piece_factor * wz);
    geo_put_strip(view, z, e, wz, wz, sz, ui_map_u::band_end);
    // The far edge turned by 45 degrees against u.
    const vec3_t f = e + u * variant.distance;
    const vec3_t turned = sz - u;
    geo_put_quad(view, e + sz * wz, e - sz * wz, f + turned * wz, f - turned * wz, ui_map_u::band_road);
    const vec3_t toward_x = geo_direction(f, x);
    const vec3_t se = geo_side_of(toward_x);
    const vec3_t g = geo_midpoint(f, x) - toward_x * variant.offset_a - se * variant.offset_b;
    geo_put_quad(view, f + turned * wz, f - turned * wz, g + se * wx, g - se * wx, ui_map_u::band_road);
    geo_put_strip(view, g, x, wx, wx, se, ui_map_u::band_road);
    if (!junction.at(y_index, y, wy))
        return;
    const vec3_t along = geo_direction(x, y);
    const vec3_t sf = geo_side_of(along);
    const vec3_t p1 = x + along * (end_piece_factor * wx);
    const vec3_t p2 = y - along * (bent_marking_factor * wx);
    geo_put_strip(view, x, p1, wx, wx, sf, ui_map_u::band_end);
    geo_put_strip(view, p1, p2, wx, wy, sf, ui_map_u::band_road);
    geo_put_strip(view, p2, y, wy, wy, sf, ui_map_u::band_marking);
}

}  // namespace

// The names a map's junction prefab definitions carry to get the shapes of
// their own (the last part of "prefab.<name>"); the sample data has none, so
// its crossroads draw as plain links.
const token_t ui_map_u::link_a_prefab_name = geo_name_token("map_link_a");
const token_t ui_map_u::link_b_prefab_name = geo_name_token("map_link_b");
const token_t ui_map_u::bent_1_prefab_name = geo_name_token("map_bent_1");
const token_t ui_map_u::bent_2_prefab_name = geo_name_token("map_bent_2");
const token_t ui_map_u::branch_prefab_name = geo_name_token("map_branch");
const token_t ui_map_u::crossing_prefab_name = geo_name_token("map_crossing");

ui_map_segment_t& ui_map_u::current_segment()
{
    const uint32_t n = segments.count();
    if (n && segments[n - 1].has_room())
        return segments[n - 1];
    // Made in its slot: a record is 130 kB, too large to build on the stack
    // and move in. The array fails to grow only when memory is gone.
    if (!segments.set_count(n + 1))
        ZL_FATAL("Failed to allocate memory for the road map.");
    ui_map_segment_t& added = segments[n];
    material_u* material = road_material.get();
    const global_packets_t* globals = global_packets();
    added.create_proto(material ? material->get_item() : nullptr, globals ? globals->map_packets.get() : nullptr);
    return added;
}

void ui_map_u::emit_quad(ui_map_segment_t& segment, uint32_t colour, uint32_t band)
{
    const uint32_t n = segment.vertex_count;
    const float v = geo_band_v(band);
    // The map's colours are written 0xAARRGGBB; a vertex keeps red in its
    // low byte, so red and blue change places.
    const uint32_t stored = (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
    for (uint32_t i = 0; i < 4; ++i) {
        ui_map_vertex_t& vertex = segment.vertices[n + i];
        vertex.color = stored;
        vertex.tex_coord[0] = i & 1 ? 1.0f : 0.0f;
        vertex.tex_coord[1] = v;
    }
    const uint16_t first = uint16_t(n);
    const uint16_t quad_indices[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < 6; ++i)
        segment.indices[segment.index_count + i] = uint16_t(first + quad_indices[i]);
    segment.vertex_count += 4;
    segment.index_count += 6;
}

void ui_map_u::add_road(core_road_item_u* road)
{
    if (road->item_flags & ROAD_hidden_on_map)
        return;
    const node_item_u* start = road->start_node();
    const node_item_u* end = road->end_node();
    // A road is drawn only when something is linked behind its start and
    // ahead of its end.
    if (!start || !start->backward_item.get() || !end)
        return;
    const kdop_item_u* next = end->forward_item.get();
    if (!next)
        return;
    const vec3_t p0 = geo_node_point(*start);
    const vec3_t s0 = geo_side_of(start->direction);
    const vec3_t p1 = geo_node_point(*end);
    const vec3_t s1 = geo_side_of(end->direction);
    const float w0 = geo_road_half_width_of(*this, *road);
    const core_road_item_u* next_road = geo_as_road(next);
    const float w1 = next_road ? geo_road_half_width_of(*this, *next_road) : w0;
    if (!(road->item_flags & ROAD_half_step)) {
        geo_put_quad(*this, p0 + s0 * w0, p0 - s0 * w0, p1 + s1 * w1, p1 - s1 * w1, band_road);
        return;
    }
    vec3_t middle;
    vec3_t tangent;
    road->point_and_tangent(0.5f, middle, tangent);
    middle = geo_flat(middle);
    const vec3_t sm = geo_side_of(tangent);
    geo_put_quad(*this, p0 + s0 * w0, p0 - s0 * w0, middle + sm * w1, middle - sm * w1, band_road);
    geo_put_quad(*this, middle + sm * w1, middle - sm * w1, p1 + s1 * w1, p1 - s1 * w1, band_road);
}

void ui_map_u::add_prefab(core_prefab_item_u* prefab)
{
    uint32_t n;
    uint32_t origin;
    if (!geo_node_numbering(*prefab, n, origin)) {
        if (!prefab_error_logged)
            log_error("[ui] The road map leaves out prefab %u: its origin %d is no node of its %u.",
                      prefab->item_index(), int32_t(int16_t(prefab->origin)), prefab->get_node_count());
        prefab_error_logged = true;
        return;
    }
    static constexpr uint32_t first_pair[1][2] = {{0, 1}};
    static constexpr uint32_t across_pair[1][2] = {{0, 2}};
    static constexpr uint32_t two_pairs[2][2] = {{0, 2}, {1, 3}};
    const prefab_model_u* definition = prefab->model.get();
    const token_t name = definition ? definition->get_name_token() : token_t{};
    if (n == 2) {
        add_prefab_links(prefab, first_pair, 1);
    } else if (n == 3) {
        if (name == link_a_prefab_name)
            add_prefab_links(prefab, first_pair, 1);
        else if (name == link_b_prefab_name)
            add_prefab_links(prefab, across_pair, 1);
        else if (name == bent_1_prefab_name)
            add_bent_junction(prefab, 1);
        else if (name == bent_2_prefab_name)
            add_bent_junction(prefab, 2);
        else if (name == branch_prefab_name)
            add_branch_junction(prefab);
        else
            add_t_junction(prefab);
    } else if (name == crossing_prefab_name) {
        add_crossing(prefab);
    } else {
        add_prefab_links(prefab, two_pairs, 2);
    }
}

// The builders below are reached through add_prefab, which reports a prefab
// without a node numbering; called directly with one they draw nothing.

void ui_map_u::add_prefab_links(core_prefab_item_u* prefab, const uint32_t (*pairs)[2], uint32_t pair_count)
{
    uint32_t n;
    uint32_t origin;
    if (geo_node_numbering(*prefab, n, origin))
        geo_build_links(*this, geo_junction_t(*this, *prefab, n, origin), pairs, pair_count);
}

void ui_map_u::add_t_junction(core_prefab_item_u* prefab)
{
    uint32_t n;
    uint32_t origin;
    if (geo_node_numbering(*prefab, n, origin))
        geo_build_t_junction(*this, geo_junction_t(*this, *prefab, n, origin));
}

void ui_map_u::add_branch_junction(core_prefab_item_u* prefab)
{
    uint32_t n;
    uint32_t origin;
    if (geo_node_numbering(*prefab, n, origin))
        geo_build_branch_junction(*this, geo_junction_t(*this, *prefab, n, origin));
}

void ui_map_u::add_crossing(core_prefab_item_u* prefab)
{
    uint32_t n;
    uint32_t origin;
    if (geo_node_numbering(*prefab, n, origin))
        geo_build_crossing(*this, geo_junction_t(*this, *prefab, n, origin));
}

void ui_map_u::add_bent_junction(core_prefab_item_u* prefab, uint32_t variant)
{
    uint32_t n;
    uint32_t origin;
    if ((variant == 1 || variant == 2) && geo_node_numbering(*prefab, n, origin))
        geo_build_bent_junction(*this, geo_junction_t(*this, *prefab, n, origin), geo_bent_variants[variant - 1]);
}

void ui_map_u::release_segments() { segments.clear(); }

}  // namespace zarel
