// The prefab descriptor file (.ppd): a prefab's nodes, traffic curves, signs
// and traffic lights in the prefab's own coordinates (metres). One block,
// little-endian, read whole:
//
//   0   u32  format version (1)
//   4   u32  node count (at most 4)
//   8   u32  curve count
//   12  u32  sign count
//   16  u32  traffic light count
//   20  u32  terrain edge point count (0 in files without edge points)
//   24  u32  offset of the terrain edge point table (0 without one)
//   28  u32  offset of the node table from the start of the block
//   32  u32  offset of the curve table
//   36  u32  offset of the sign table
//   40  u32  offset of the traffic light table
//
// Node (96 bytes): 0 u32 flags, 4 u32 terrain edge point count (0: no
// terrain at the node); 8 position (3 x f32); 20
// direction (3 x f32); 32 the 8 entry curves (s32, -1 none), one a lane; 64
// the 8 exit curves (s32, -1 none), lane 1 first.
// Curve (108 bytes): 0 u64 name token; 8 u32 flags; 12 u32 end-node mask
// (bit j + 1 for node j); 16 start, 28 end, 40 start direction, 52 end
// direction (3 x f32 each); 64 f32 length; 68 4 x s32 following curves; 84
// 4 x s32 preceding curves; 100 u32 next count; 104 u32 previous count.
// Sign (44 bytes): 0 u64 name token; 8 position (3 x f32); 20 rotation
// quaternion (w, x, y, z as 4 x f32); 36 u64 token of the sign model's name.
// Traffic light (32 bytes): 0 position (3 x f32); 12 rotation quaternion
// (w, x, y, z); 28 u32 descriptor node index.
// Terrain edge point (24 bytes): 0 position, 12 normal (3 x f32 each). The
// nodes' edge points follow each other in node order: node e's first point
// is the sum of the terrain edge point counts of the nodes before it.
//
// Format version 2 adds spawn points, the places where the game makes items
// of its own (a gas station): the header grows to 52 bytes with 44 u32 spawn
// point count and 48 u32 offset of the spawn point table, the other fields
// as above. A descriptor without spawn points is still written as version 1,
// so the older files keep their bytes.
// Spawn point (32 bytes): 0 position (3 x f32), 12 orientation quaternion
// (w, x, y, z as 4 x f32), 28 u32 type.
//
// The engine's prefab items and builders read it, and tools/make_prefabs
// writes it: standard library only, so that both build it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarel::prefab_file {

inline constexpr uint32_t format_version = 1;
inline constexpr uint32_t spawn_format_version = 2;
inline constexpr uint32_t header_size = 44;
inline constexpr uint32_t spawn_header_size = 52;
inline constexpr uint32_t spawn_size = 32;
inline constexpr uint32_t node_size = 96;
inline constexpr uint32_t curve_size = 108;
inline constexpr uint32_t sign_size = 44;
inline constexpr uint32_t light_size = 32;
inline constexpr uint32_t edge_size = 24;
inline constexpr uint32_t max_nodes = 4;
inline constexpr uint32_t lanes_per_node = 8;
inline constexpr uint32_t max_linked_curves = 4;
inline constexpr int32_t no_curve = -1;

struct node_t {
    uint32_t flags = 0;
    uint32_t terrain_points = 0;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, -1};
    int32_t entry_curves[lanes_per_node] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t exit_curves[lanes_per_node] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct curve_t {
    uint64_t name = 0;
    uint32_t flags = 0;
    uint32_t end_node_mask = 0;
    float start[3] = {0, 0, 0};
    float end[3] = {0, 0, 0};
    float start_direction[3] = {0, 0, -1};
    float end_direction[3] = {0, 0, -1};
    float length = 0;
    int32_t next[max_linked_curves] = {-1, -1, -1, -1};
    int32_t previous[max_linked_curves] = {-1, -1, -1, -1};
    uint32_t next_count = 0;
    uint32_t previous_count = 0;
};

struct sign_t {
    uint64_t name = 0;
    float position[3] = {0, 0, 0};
    float rotation[4] = {1, 0, 0, 0};
    uint64_t model = 0;
};

struct light_t {
    float position[3] = {0, 0, 0};
    float rotation[4] = {1, 0, 0, 0};
    uint32_t node = 0;
};

struct edge_t {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 1, 0};
};
struct spawn_point_t {
    float position[3] = {0, 0, 0};
    float orientation[4] = {1, 0, 0, 0};
    uint32_t type = 0;
};

struct contents_t {
    // The edge points of every node with terrain, node after node.
    std::vector<edge_t> edges;
    std::vector<node_t> nodes;
    std::vector<curve_t> curves;
    std::vector<sign_t> signs;
    std::vector<light_t> lights;
    std::vector<spawn_point_t> spawn_points;
};

// The file of the contents: the header, then the tables in the order above.
std::vector<uint8_t> write(const contents_t& contents);

// Whether the bytes are a descriptor the readers below may trust: the header
// there, at most four nodes, every table inside the block, every entry and
// exit curve, following and preceding curve (at most four each) inside the
// curve table, every light's node inside the node table, every spawn point
// inside the file with finite numbers. False with what is wrong in `error`.
bool check(const uint8_t* data, size_t size, std::string& error);

// The counts and records of a block that passed check; an index outside
// its table is the caller's fault.
uint32_t node_count(const uint8_t* data);
uint32_t curve_count(const uint8_t* data);
uint32_t sign_count(const uint8_t* data);
uint32_t light_count(const uint8_t* data);
uint32_t edge_count(const uint8_t* data);
// 0 in a version-1 descriptor.
uint32_t spawn_count(const uint8_t* data);
spawn_point_t spawn_point(const uint8_t* data, uint32_t index);
node_t node(const uint8_t* data, uint32_t index);
edge_t edge(const uint8_t* data, uint32_t index);
// The index of the node's first terrain edge point; false when the table
// does not hold all the node's points (a file written before edge points,
// or a count past the table).
bool node_first_edge(const uint8_t* data, uint32_t node_index, uint32_t& first);
curve_t curve(const uint8_t* data, uint32_t index);
sign_t sign(const uint8_t* data, uint32_t index);
light_t light(const uint8_t* data, uint32_t index);

}  // namespace zarel::prefab_file
