// make_sample_maps <folder> [<sign-record-folder>]
//
// Writes small map files of several versions, the seeds of the map file
// fuzz target: nodes in the shape of each version with the header fields it
// has, one map whose item kind the game does not make, one that stops
// short, cut planes over chains of zero, one, two and several nodes, with
// negative and out-of-range node indices, a chain that names one node again
// and again, planes that share one long convex chain (more partition work
// than their file may cost), an import (odd-sized, so the target reads it
// into a held map) that fails half way, sound items (with and without a
// definition, looped bytes other than 1, no node, a node outside the map) in
// new and old maps, and roads in the record of every version the game reads
// (definitions by index before 600, two vegetation sets a side before 603),
// with signs and stamps, without a node, with a node outside the map and
// with more signs than the file holds, roads of terrain and railings (a
// terrain-only road, half steps, inverted railings, extreme quad counts), and model items in the old (by index)
// and new records, with a node outside the map and without one, and rows of
// buildings in the records of 507 to 609, hinges and movers in the records
// of every version (with a node outside the map), and gas stations, mission
// points and parking places (a node base, negative node indices, a nameless
// point, two points of one name, a parking count past the file's end), and
// animated models (a node base, negative node indices, a zero token, a node
// count past the file's end). Only
// what the game's controller can
// read yet: the item kinds add their own records here as they arrive.
// Fixed values, so the same bytes at every run; each seed stays within the
// 64 KiB the fuzz run reads of an input.
//
// With a second folder it also writes the seeds of the sign record fuzz
// target there: the records roads and prefabs hold for their signs (no item
// kind that holds them is made yet), in both forms, after a byte that
// chooses the form.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "zlcore/units/token.h"

namespace {

// The game's id in every map it writes.
constexpr uint64_t game_id = 1581043;
constexpr uint32_t no_link = 0xFFFFFFFF;

// The item flags and the terrain quad counts (right, left) of a road.
struct road_shape_t {
    uint32_t flags = 0;
    uint16_t quads[2] = {8, 8};
};

class map_writer_t {
public:
    void u8(uint8_t value) { bytes.push_back(value); }
    void u16(uint16_t value)
    {
        u8(uint8_t(value));
        u8(uint8_t(value >> 8));
    }
    void u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(value >> (8 * i)));
    }
    void u64(uint64_t value)
    {
        u32(uint32_t(value));
        u32(uint32_t(value >> 32));
    }
    void f32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }

    void header(uint32_t version, uint32_t nodes, uint32_t items, uint64_t id)
    {
        u32(version);
        if (version >= 606) {
            u64(id);
            u32(0);
        }
        u32(nodes);
        u32(items);
    }
    // Metres before 601, 1/256 m from then; a spare byte before 600.
    void node(uint32_t version, int32_t x, int32_t y, int32_t z, uint32_t backward, uint32_t forward)
    {
        for (int32_t value : {x, y, z}) {
            if (version > 600)
                u32(uint32_t(value));
            else
                f32(float(value) / 256.0f);
        }
        for (float value : {0.0f, 0.0f, -1.0f})
            f32(value);
        u32(backward);
        u32(forward);
        u32(1);
        if (version < 600)
            u8(0);
    }
    // The kind code, then the 45-byte item header: the bounds of the box
    // (x0, z0)-(x1, z1) from y -500 to 500, flags 0, view class 1.
    void item_header(uint32_t kind, float x0, float z0, float x1, float z1, uint32_t flags = 0)
    {
        u32(kind);
        for (float value : {x0, -500.0f, z0, (x0 + z0) * 0.5f, (x0 - z1) * 0.5f})
            f32(value);
        for (float value : {x1, 500.0f, z1, (x1 + z1) * 0.5f, (x1 - z0) * 0.5f})
            f32(value);
        u32(flags);
        u8(1);
    }
    void cut_plane(const std::vector<uint32_t>& node_indices)
    {
        item_header(7, -250.0f, -250.0f, 350.0f, 350.0f);
        u32(uint32_t(node_indices.size()));
        for (uint32_t index : node_indices)
            u32(index);
    }
    // A sound item on a node: the definition's token (its name's last part,
    // none for an empty text), the activation distance, looped, the node.
    void sound_item(const char* definition, float distance, uint8_t looped, uint32_t node_index)
    {
        item_header(20, -15.0f, -15.0f, 15.0f, 15.0f);
        zarel::token_t token;
        if (*definition)
            zarel::token_t::from_string(definition, token);
        u64(token.value);
        f32(distance);
        u8(looped);
        u32(node_index);
    }
    // A road from one node to another with its signs and stamps. Its
    // definitions are the sample world's: by name from version 600, by
    // their place in the lists before it (two vegetation sets a side
    // before 603).
    void road(uint32_t version, uint32_t start, uint32_t end, uint32_t signs, uint32_t stamps,
              const road_shape_t& shape = {});
    // A prefab on its node indices with its per-node settings, vegetation
    // assignments (from 604) and signs, in the form of the version.
    void prefab(uint32_t version, const std::vector<uint32_t>& node_indices, uint32_t signs);
    // A model item on a node: "model.house" by name from 600, the second
    // definition and its look 0 by index before it.
    void model_item(uint32_t version, uint32_t node_index, float heading, float scale);
    // A row of three buildings of "bld_scheme.village" between two nodes,
    // in the form of the version.
    void buildings(uint32_t version, uint32_t start, uint32_t end);
    // The four kinds that mark an area around one node: city, no-weather
    // area, shadow area, map overlay.
    void area_items(uint32_t node_index);
    // A "hinge.gate" on a node with its two angles; its look by index before
    // 600 (the second), by name from then.
    void hinge(uint32_t version, uint32_t node_index, float a, float b);
    // A "mover.barrier" along the node indices (one length a segment, the
    // flags of every option), its look as the hinge's.
    void mover(uint32_t version, const std::vector<uint32_t>& node_indices, float speed, float delay);
    // A services item of the kind on a node.
    void services(uint32_t kind, uint32_t node_index)
    {
        item_header(6, -5.0f, -5.0f, 5.0f, 5.0f, kind);
        u32(node_index);
    }
    // A mission point of the name (none for an empty text) on a node.
    void mission_point(const char* name, uint32_t node_index)
    {
        item_header(19, -5.0f, -5.0f, 5.0f, 5.0f);
        zarel::token_t token;
        if (*name)
            zarel::token_t::from_string(name, token);
        u64(token.value);
        u32(node_index);
    }
    // A parking place of the name over the nodes; count, when given, is
    // the count written in place of theirs.
    void parking(const char* name, const std::vector<uint32_t>& node_indices, uint32_t count = 0)
    {
        item_header(13, -5.0f, -5.0f, 25.0f, 5.0f);
        zarel::token_t token;
        zarel::token_t::from_string(name, token);
        u64(token.value);
        u32(count ? count : uint32_t(node_indices.size()));
        for (uint32_t index : node_indices)
            u32(index);
    }
    // An animated model of the definition name ("" for a zero token) over
    // the nodes; count, when given, is the count written in place of theirs.
    void animated_model(const char* name, const std::vector<uint32_t>& node_indices, uint32_t count = 0)
    {
        item_header(14, -5.0f, -5.0f, 5.0f, 5.0f);
        zarel::token_t token;
        if (*name)
            zarel::token_t::from_string(name, token);
        u64(token.value);
        u32(count ? count : uint32_t(node_indices.size()));
        for (uint32_t index : node_indices)
            u32(index);
    }
    void tail(uint32_t version)
    {
        for (float value : {12.5f, 0.0f, -3.0f})
            f32(value);
        if (version >= 605)
            for (float value : {1.0f, 0.0f, 0.0f, 0.0f})
                f32(value);
        if (version >= 508)
            u32(0xB0CAC0CA);
    }

    std::vector<uint8_t> bytes;
};

uint64_t token(const char* text);
void sign_record(map_writer_t& out, uint64_t definition, bool old_form, float offset, float coefficient,
                 float height, uint32_t flags, const char* label);

void map_writer_t::road(uint32_t version, uint32_t start, uint32_t end, uint32_t signs, uint32_t stamps,
                        const road_shape_t& shape)
{
    const bool indexed = version < 600;
    // A definition: its token, or its index (0xFFFF none).
    const auto reference = [&](const char* name, uint16_t index) {
        if (indexed)
            u16(index);
        else
            u64(*name ? token(name) : 0);
    };
    item_header(2, -20.0f, -20.0f, 120.0f, 20.0f, shape.flags);
    if (indexed) {
        u32(1);
        u32(0x10001);
    } else {
        u64(token("two_lanes"));
        u16(1);
    }
    u32(start);
    u32(end);
    for (int side = 0; side < 2; ++side) {
        reference("guard_rail", 0);
        u16(50);
        reference(side == 0 ? "lamp_post" : "", side == 0 ? 0 : 0xFFFF);
        u16(300);
        u16(uint16_t(side == 0 ? 4000 : 1500));
        u16(2);
        u16(shape.quads[side]);
        reference("bank", 0);
        f32(1.0f);
        for (uint32_t i = 0; i < (version < 603 ? 2u : 3u); ++i)
            reference(i == 0 ? "bushes" : "", i == 0 ? 0 : 0xFFFF);
        u16(side == 0 ? 0xFFFF : 1);
        u32(uint32_t(side == 0 ? 25 : -40));
    }
    u16(3);
    f32(100.0f);
    u32(100000);
    reference("bushes", 0);
    u32(signs);
    for (uint32_t i = 0; i < signs; ++i)
        sign_record(*this, indexed ? i : token(i % 2 ? "stop" : "lamp_post"), indexed, i % 2 ? -4.0f : 4.0f,
                    0.25f * float(i + 1), 0.0f, 0, "e55");
    u32(stamps);
    for (uint32_t i = 0; i < stamps; ++i) {
        if (indexed) {
            for (uint32_t value : {0xFFFFFFFFu, i, 3u + i, 0xFFFFFFFEu})
                u32(value);
        } else {
            u16(0xFFFF);
            u64(token("ruts"));
            u16(uint16_t(3 + i));
            u16(uint16_t(-2));
        }
    }
}

map_writer_t nodes_only(uint32_t version, uint64_t id)
{
    map_writer_t map;
    map.header(version, 3, 0, id);
    map.node(version, 0, 0, 0, no_link, no_link);
    map.node(version, 2560, -256, 128, no_link, 0);
    map.node(version, -7000, 3, 99999, 0, no_link);
    map.tail(version);
    return map;
}

// Cut planes over the chains, on five nodes along an L with a detour.
map_writer_t cut_planes(const std::vector<std::vector<uint32_t>>& chains)
{
    map_writer_t map;
    map.header(609, 5, uint32_t(chains.size()), game_id);
    for (const std::vector<uint32_t>& chain : chains)
        map.cut_plane(chain);
    map.node(609, 0, 0, 0, no_link, 0);
    map.node(609, 25600, 0, 0, no_link, no_link);
    map.node(609, 25600, 512, 25600, no_link, no_link);
    map.node(609, 12800, 0, -2560, no_link, no_link);
    map.node(609, 12800, 0, 2560, no_link, no_link);
    map.tail(609);
    return map;
}

// Planes over one chain of nodes on a parabola, convex, so that every
// splitter leaves the rest of the chain on one side: the partition's worst
// case of about n * n / 2 segment tests a plane.
map_writer_t shared_chain(uint32_t node_count, uint32_t plane_count)
{
    std::vector<uint32_t> chain(node_count);
    for (uint32_t i = 0; i < node_count; ++i)
        chain[i] = i;
    map_writer_t map;
    map.header(609, node_count, plane_count, game_id);
    for (uint32_t p = 0; p < plane_count; ++p)
        map.cut_plane(chain);
    for (uint32_t i = 0; i < node_count; ++i)
        map.node(609, int32_t(i) * 10240, 0, int32_t(i * i) * 64, no_link, no_link);
    map.tail(609);
    return map;
}

// Sound items over three nodes of the version's layout.
map_writer_t sound_items(uint32_t version, const std::vector<uint32_t>& node_indices)
{
    map_writer_t map;
    map.header(version, 3, uint32_t(node_indices.size()), game_id);
    const char* definitions[] = {"", "birds", "church_bell", "river"};
    for (size_t i = 0; i < node_indices.size(); ++i)
        map.sound_item(definitions[i % 4], 50.0f + float(i), uint8_t(i % 3 == 2 ? 7 : i % 2), node_indices[i]);
    map.node(version, 0, 0, 0, no_link, 0);
    map.node(version, 2560, 0, 0, no_link, 1);
    map.node(version, 0, 512, 2560, no_link, no_link);
    map.tail(version);
    return map;
}

// A gas station, a services item of another kind, two mission points of one
// name, a nameless one without a node, and a parking place, over three
// nodes; parking_count, when given, claims more nodes than the file holds.
map_writer_t activation_items(uint32_t parking_count = 0, uint32_t last_node = 2)
{
    map_writer_t map;
    map.header(609, 3, 6, game_id);
    map.services(0, 0);
    map.services(1, no_link);
    map.mission_point("depot_a", 1);
    map.mission_point("depot_a", last_node);
    map.mission_point("", 0x80000000);
    map.parking("lot", {0, 1, last_node}, parking_count);
    map.node(609, 0, 0, 0, no_link, 0);
    map.node(609, 2560, 0, 0, no_link, 2);
    map.node(609, 0, 512, 2560, no_link, 5);
    map.tail(609);
    return map;
}

// Animated models over three nodes: a barrier on node 0 with two trigger
// nodes, one with a negative index and a zero token, one of a name no
// definition has; count, when given, claims more nodes than the file holds.
map_writer_t animated_models(uint32_t count = 0, uint32_t last_node = 2)
{
    map_writer_t map;
    map.header(609, 3, 3, game_id);
    map.animated_model("barrier", {0, 1, last_node}, count);
    map.animated_model("", {2, 0xFFFFFFFF, 0x80000000});
    map.animated_model("nosuch", {1});
    map.node(609, 0, 0, 0, no_link, 0);
    map.node(609, 0, 0, -10240, no_link, 0);
    map.node(609, 2560, 0, -5120, no_link, 1);
    map.tail(609);
    return map;
}

// Roads over three nodes of the version's layout: the first with two signs
// and two stamps, the second bare.
map_writer_t roads(uint32_t version, uint32_t last_node = 2)
{
    map_writer_t map;
    map.header(version, 3, 2, game_id);
    map.road(version, 0, 1, 2, 2);
    map.road(version, 1, last_node, 0, 0);
    map.node(version, 0, 0, 0, no_link, 0);
    map.node(version, 25600, 0, 0, 0, 1);
    map.node(version, 25600, 0, -25600, 1, no_link);
    map.tail(version);
    return map;
}

// Roads of terrain and railings in a chain over six nodes 100 m apart: a
// terrain-only road of 16 m quads, a half-step road with both railings
// inverted, roads of 63, 64 and negative quad counts, and a terrain-only
// road of 12 m quads with stamps.
map_writer_t terrain_roads()
{
    const road_shape_t shapes[5] = {
        {0x10000 | 0x400, {6, 0}},
        {0x1000000 | 0x20000 | 0x40000 | 0x50, {8, 3}},
        {0x8000000 | 0xA, {63, 64}},
        {0x80000 | 0x4000, {0xFFFF, 200}},
        {0x10000 | 0x800 | 0xF0, {2, 2}},
    };
    map_writer_t map;
    map.header(609, 6, 5, game_id);
    for (uint32_t i = 0; i < 5; ++i)
        map.road(609, i, i + 1, 0, i == 4 ? 3 : 0, shapes[i]);
    for (uint32_t i = 0; i < 6; ++i)
        map.node(609, int32_t(i) * 25600, int32_t(i % 2) * 512, int32_t(i * i) * 1280, i ? i - 1 : no_link,
                 i < 5 ? i : no_link);
    map.tail(609);
    return map;
}

// A four-node prefab and a three-node one with a sign, then the area items,
// over five nodes.
map_writer_t prefabs(uint32_t version, uint32_t last_node = 4)
{
    map_writer_t map;
    map.header(version, 5, 6, game_id);
    map.prefab(version, {0, 1, 2, 3}, 0);
    map.prefab(version, {3, 4, last_node}, 1);
    map.area_items(last_node);
    map.node(version, 0, 0, 0, no_link, 0);
    map.node(version, 2560, 0, 0, no_link, 0);
    map.node(version, 2560, 0, 2560, no_link, 0);
    map.node(version, 0, 0, 2560, 1, 0);
    map.node(version, -2560, 0, 2560, no_link, 1);
    map.tail(version);
    return map;
}

uint64_t token(const char* text)
{
    zarel::token_t value;
    zarel::token_t::from_string(text, value);
    return value.value;
}

// Three model items (the last with a look index past the model's looks
// before 600) on three nodes, of the scales given.
map_writer_t model_items(uint32_t version, uint32_t last_node = 2, const float (&scales)[3] = {1.0f, 2.0f, 0.5f})
{
    map_writer_t map;
    map.header(version, 3, 3, game_id);
    map.model_item(version, 0, 0.0f, scales[0]);
    map.model_item(version, 1, 90.0f, scales[1]);
    map.model_item(version, last_node, -45.0f, scales[2]);
    map.node(version, 0, 0, 0, no_link, 0);
    map.node(version, 2560, 0, 0, no_link, 1);
    map.node(version, 5120, 0, 0, no_link, 2);
    map.tail(version);
    return map;
}

// Two hinges (angles 120 and -30, 200 and 10) and a mover running along
// three nodes (a -1 among them) that bounces and waits.
map_writer_t hinges_and_movers(uint32_t version, uint32_t last_node = 2)
{
    map_writer_t map;
    map.header(version, 3, 3, game_id);
    map.hinge(version, 0, 120.0f, -30.0f);
    map.hinge(version, last_node, 200.0f, 10.0f);
    map.mover(version, {0, 1, no_link, last_node}, 2.0f, 1.5f);
    map.node(version, 0, 0, 0, no_link, 0);
    map.node(version, 2560, 0, 0, no_link, 2);
    map.node(version, 2560, 0, 5120, no_link, 1);
    map.tail(version);
    return map;
}

void map_writer_t::hinge(uint32_t version, uint32_t node_index, float a, float b)
{
    item_header(12, -5.0f, -5.0f, 5.0f, 5.0f);
    u64(token("gate"));
    if (version < 600)
        u32(1);
    else
        u64(token("default"));
    u32(node_index);
    f32(a);
    f32(b);
}

void map_writer_t::mover(uint32_t version, const std::vector<uint32_t>& node_indices, float speed, float delay)
{
    item_header(8, -30.0f, -30.0f, 30.0f, 30.0f);
    // Every option: curved, day, night, bounce, following the path.
    const size_t flags_at = bytes.size() - 5;
    for (int i = 0; i < 4; ++i)
        bytes[flags_at + i] = uint8_t(i == 0 ? 0x1F : 0);
    u64(token("barrier"));
    if (version < 600)
        u32(0);
    else
        u64(token("default"));
    f32(speed);
    f32(delay);
    u32(uint32_t(node_indices.size() - 1));
    for (size_t i = 1; i < node_indices.size(); ++i)
        f32(10.0f * float(i));
    u32(uint32_t(node_indices.size()));
    for (uint32_t index : node_indices)
        u32(index);
}

map_writer_t building_rows(uint32_t version, uint32_t last_node = 2)
{
    map_writer_t map;
    map.header(version, 3, 2, game_id);
    map.buildings(version, 0, 1);
    map.buildings(version, 1, last_node);
    map.node(version, 0, 0, 0, no_link, 0);
    map.node(version, 7680, 0, 0, 0, 1);
    map.node(version, 15360, 0, 0, 1, no_link);
    map.tail(version);
    return map;
}

void map_writer_t::buildings(uint32_t version, uint32_t start, uint32_t end)
{
    item_header(1, -40.0f, -40.0f, 40.0f, 40.0f);
    if (version < 600)
        u32(0);
    else
        u64(token("village"));
    u32(start);
    u32(end);
    if (version < 507) {
        u32(0);
        u32(0);
    }
    f32(30.0f);
    if (version < 600) {
        u32(0);
        u32(0);
    }
    u32(start + 1);
    f32(1.0f);
    u32(3);
    for (uint32_t i = 0; i < 3; ++i) {
        if (version < 608) {
            u32(0x00010200);
            continue;
        }
        u64(token("house"));
        if (version >= 609)
            u32(0x00010200);
    }
    u32(3);
    for (uint32_t i = 0; i < 3; ++i)
        u32(0x00020103);
}

void map_writer_t::model_item(uint32_t version, uint32_t node_index, float heading, float scale)
{
    item_header(4, -20.0f, -20.0f, 20.0f, 20.0f);
    if (version < 600) {
        u32(1);
        u32(node_index == 2 ? 7 : 0);
    } else {
        u64(token("house"));
        u64(token("default"));
    }
    u32(node_index);
    for (float value : {0.0f, heading, 0.0f, scale, scale, scale})
        f32(value);
}

void map_writer_t::prefab(uint32_t version, const std::vector<uint32_t>& node_indices, uint32_t signs)
{
    const bool indexed = version < 600;
    item_header(3, -40.0f, -40.0f, 40.0f, 40.0f);
    if (indexed) {
        u32(0);
        u32(0);
    } else {
        u64(token("crossroads"));
        u64(token("default"));
    }
    u32(uint32_t(node_indices.size()));
    for (uint32_t index : node_indices)
        u32(index);
    u16(0x1021);
    u16(1);
    for (uint16_t rotation : {90, 0, 0xFFF6})
        u16(rotation);
    for (size_t i = 0; i < node_indices.size(); ++i) {
        u32(0x108 + uint32_t(i));
        u16(uint16_t(i));
        f32(1.0f + float(i));
        if (indexed)
            u16(i % 2 ? 0 : 0xFFFF);
        else
            u64(token("bushes"));
        if (version >= 607)
            u64(0);
        if (version >= 602)
            u64(token("bank"));
    }
    if (version >= 604) {
        u32(2);
        for (const char* slot : {"verge", "island"}) {
            u64(token(slot));
            u64(token("bushes"));
            if (version >= 607)
                u64(0);
        }
    }
    u32(signs);
    for (uint32_t i = 0; i < signs; ++i)
        sign_record(*this, indexed ? 0 : token("lamp_post"), indexed, 3.0f, 1.0f, float(i), 0, "prefab");
}

void map_writer_t::area_items(uint32_t node_index)
{
    item_header(11, -100.0f, -25.0f, 100.0f, 25.0f);
    u64(token("brnik"));
    f32(200.0f);
    f32(50.0f);
    u32(node_index);
    item_header(10, -100.0f, -100.0f, 100.0f, 100.0f);
    f32(100.0f);
    f32(100.0f);
    u32(node_index);
    item_header(9, -10.0f, -10.0f, 10.0f, 10.0f);
    u64(token("tunnel"));
    u32(node_index);
    item_header(17, -15.0f, -15.0f, 15.0f, 15.0f);
    u64(token("e55"));
    u32(node_index);
}

// One sign: its definition (an index before version 600, a token from then
// on), side offset, position on the curve, height, flags, rotation and the
// three boards' road name, first and second text.
void sign_record(map_writer_t& out, uint64_t definition, bool old_form, float offset, float coefficient,
                 float height, uint32_t flags, const char* label)
{
    if (old_form)
        out.u32(uint32_t(definition));
    else
        out.u64(definition);
    for (float value : {offset, coefficient, height})
        out.f32(value);
    out.u32(flags);
    for (float value : {2.0f, -15.0f, 0.5f})
        out.f32(value);
    for (int board = 0; board < 3; ++board)
        for (int text = 0; text < 3; ++text)
            out.u64(board == text ? token(label) : 0);
}

// The seeds of the sign record target: the first byte odd for the form
// before version 600. The target's sign list holds "stop", "exit_12" and a
// definition without a name.
std::vector<std::pair<std::string, map_writer_t>> sign_record_seeds()
{
    std::vector<std::pair<std::string, map_writer_t>> seeds;
    map_writer_t tokens;
    tokens.u8(0);
    sign_record(tokens, token("stop"), false, 3.5f, 0.25f, 1.0f, 0x01000000, "e55");
    sign_record(tokens, token("exit_12"), false, 0.0f, 1.0f, 0.0f, 0, "berlin");
    sign_record(tokens, token("nowhere"), false, -2.0f, 0.5f, 2.0f, 0, "praha");
    sign_record(tokens, 0, false, 1.0f, 0.75f, 0.0f, 0xFFFFFFFF, "");
    seeds.emplace_back("signs_609.rec", tokens);

    map_writer_t indices;
    indices.u8(1);
    for (uint32_t index : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
        sign_record(indices, index, true, 2.0f, 0.5f, 0.0f, 0, "a1");
    seeds.emplace_back("signs_599.rec", indices);

    map_writer_t odd;
    odd.u8(0);
    sign_record(odd, token("stop"), false, std::numeric_limits<float>::quiet_NaN(),
                std::numeric_limits<float>::infinity(), -1e30f, 0, "x");
    sign_record(odd, token("stop"), false, 1.0f, 0.5f, 0.0f, 0, "cut");
    odd.bytes.resize(odd.bytes.size() - 40);
    seeds.emplace_back("signs_odd_and_cut_609.rec", odd);
    return seeds;
}

bool write(const std::string& path, const map_writer_t& map)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(map.bytes.data(), 1, map.bytes.size(), file) == map.bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_sample_maps <folder> [<sign-record-folder>]\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (uint32_t version : {507u, 508u, 600u, 601u, 605u, 609u})
        ok = write(folder + "/nodes_" + std::to_string(version) + ".mbd", nodes_only(version, game_id)) && ok;
    ok = write(folder + "/any_game_606.mbd", nodes_only(606, 0)) && ok;

    map_writer_t unmade;
    unmade.header(609, 1, 1, game_id);
    // Services: the kind code, then the item header.
    unmade.u32(6);
    for (int i = 0; i < 10; ++i)
        unmade.f32(float(i));
    unmade.u32(0);
    unmade.u8(1);
    unmade.node(609, 0, 0, 0, no_link, 0);
    unmade.tail(609);
    ok = write(folder + "/unmade_kind_609.mbd", unmade) && ok;

    map_writer_t cut = nodes_only(609, game_id);
    cut.bytes.resize(cut.bytes.size() - 30);
    ok = write(folder + "/cut_short_609.mbd", cut) && ok;

    ok = write(folder + "/cut_planes_609.mbd", cut_planes({{}, {1}, {0, 1}, {0, 1, 2}, {0, 3, 1, 4, 2}})) && ok;
    ok = write(folder + "/cut_plane_negative_609.mbd", cut_planes({{0, no_link, 1, 0x80000000, 2}})) && ok;
    ok = write(folder + "/cut_plane_outside_609.mbd", cut_planes({{0, 1}, {2, 5}})) && ok;
    ok = write(folder + "/cut_plane_one_node_again_609.mbd", cut_planes({std::vector<uint32_t>(4000, 0)})) && ok;
    ok = write(folder + "/cut_planes_sharing_a_chain_609.mbd", shared_chain(1300, 3)) && ok;

    // A cut plane, then a kind the game does not make: the import fails
    // after one item has been made. One byte more makes the size odd.
    map_writer_t failing_import;
    failing_import.header(609, 2, 3, game_id);
    failing_import.cut_plane({0, 1});
    failing_import.item_header(5, 0.0f, 0.0f, 1.0f, 1.0f);
    failing_import.cut_plane({1, 0});
    failing_import.node(609, 0, 0, 0, no_link, 0);
    failing_import.node(609, 2560, 0, 2560, no_link, no_link);
    failing_import.tail(609);
    if (failing_import.bytes.size() % 2 == 0)
        failing_import.u8(0);
    ok = write(folder + "/import_failing_half_way_609.mbd", failing_import) && ok;
    ok = write(folder + "/sound_items_609.mbd", sound_items(609, {0, 1, no_link, 2, 0x80000000})) && ok;
    ok = write(folder + "/sound_items_507.mbd", sound_items(507, {2, 1, 0})) && ok;
    ok = write(folder + "/sound_item_outside_609.mbd", sound_items(609, {0, 3})) && ok;
    for (uint32_t version : {507u, 508u, 600u, 601u, 602u, 603u, 604u, 605u, 606u, 607u, 609u})
        ok = write(folder + "/roads_" + std::to_string(version) + ".mbd", roads(version)) && ok;
    ok = write(folder + "/road_without_a_node_609.mbd", roads(609, 0x80000000)) && ok;
    ok = write(folder + "/road_node_outside_609.mbd", roads(609, 3)) && ok;
    ok = write(folder + "/roads_terrain_609.mbd", terrain_roads()) && ok;
    // The first road claims a thousand signs; the file ends after three.
    map_writer_t many_signs;
    many_signs.header(609, 2, 1, game_id);
    many_signs.road(609, 0, 1, 3, 0);
    // The sign count stands before the three signs and the stamp count.
    const size_t sign_count_at = many_signs.bytes.size() - 4 - 3 * 108 - 4;
    many_signs.bytes[sign_count_at] = uint8_t(1000 & 0xFF);
    many_signs.bytes[sign_count_at + 1] = uint8_t(1000 >> 8);
    many_signs.bytes.resize(many_signs.bytes.size() - 4);
    ok = write(folder + "/road_signs_past_the_end_609.mbd", many_signs) && ok;
    // Roads imported into the held map: odd-sized.
    map_writer_t import = roads(602);
    if (import.bytes.size() % 2 == 0)
        import.u8(0);
    ok = write(folder + "/roads_import_602.mbd", import) && ok;
    for (uint32_t version : {508u, 601u, 603u, 606u, 609u})
        ok = write(folder + "/prefabs_" + std::to_string(version) + ".mbd", prefabs(version)) && ok;
    ok = write(folder + "/prefab_node_outside_609.mbd", prefabs(609, 5)) && ok;
    ok = write(folder + "/prefab_without_a_node_609.mbd", prefabs(609, 0x80000000)) && ok;
    // Five node indices: more than a prefab has slots.
    map_writer_t five_nodes;
    five_nodes.header(609, 5, 1, game_id);
    five_nodes.prefab(609, {0, 1, 2, 3, 4}, 0);
    for (int32_t x : {0, 2560, 5120, 7680, 10240})
        five_nodes.node(609, x, 0, 0, no_link, 0);
    five_nodes.tail(609);
    ok = write(folder + "/prefab_five_nodes_609.mbd", five_nodes) && ok;
    for (uint32_t version : {507u, 508u, 601u, 607u, 609u})
        ok = write(folder + "/model_items_" + std::to_string(version) + ".mbd", model_items(version)) && ok;
    ok = write(folder + "/model_item_node_outside_609.mbd", model_items(609, 3)) && ok;
    // Mirrored, flat and turned inside out: the builders' own cases.
    ok = write(folder + "/model_items_mirrored_609.mbd", model_items(609, 2, {-1.0f, 0.0f, -2.0f})) && ok;
    // 608 is no version a map file may have: that seed stops at the header.
    for (uint32_t version : {507u, 508u, 601u, 607u, 608u, 609u})
        ok = write(folder + "/buildings_" + std::to_string(version) + ".mbd", building_rows(version)) && ok;
    ok = write(folder + "/buildings_node_outside_609.mbd", building_rows(609, 3)) && ok;
    ok = write(folder + "/model_item_without_a_node_609.mbd", model_items(609, 0x80000000)) && ok;
    for (uint32_t version : {507u, 508u, 600u, 601u, 605u, 609u})
        ok = write(folder + "/hinges_movers_" + std::to_string(version) + ".mbd", hinges_and_movers(version)) && ok;
    ok = write(folder + "/hinge_mover_node_outside_609.mbd", hinges_and_movers(609, 3)) && ok;
    ok = write(folder + "/activation_items_609.mbd", activation_items()) && ok;
    ok = write(folder + "/activation_node_outside_609.mbd", activation_items(0, 3)) && ok;
    ok = write(folder + "/parking_count_past_the_end_609.mbd", activation_items(0x10000000)) && ok;
    // Imported into the held map, the node indices take a base.
    map_writer_t activation_import = activation_items();
    if (activation_import.bytes.size() % 2 == 0)
        activation_import.u8(0);
    ok = write(folder + "/activation_items_import_609.mbd", activation_import) && ok;
    ok = write(folder + "/animated_models_609.mbd", animated_models()) && ok;
    ok = write(folder + "/animated_model_node_outside_609.mbd", animated_models(0, 3)) && ok;
    ok = write(folder + "/animated_model_count_past_the_end_609.mbd", animated_models(0x10000000)) && ok;
    map_writer_t animated_import = animated_models();
    if (animated_import.bytes.size() % 2 == 0)
        animated_import.u8(0);
    ok = write(folder + "/animated_models_import_609.mbd", animated_import) && ok;
    if (argc == 3)
        for (const auto& [name, seed] : sign_record_seeds())
            ok = write(std::string(argv[2]) + "/" + name, seed) && ok;
    if (!ok)
        std::fprintf(stderr, "make_sample_maps: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
