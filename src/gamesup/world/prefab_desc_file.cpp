/*
 * Converts prefab descriptors between their byte layout and plain structs. write lays out a
 * header, then the tables one after another, with their offsets in the header. check tests a
 * buffer's tables and the links between records, and the readers then decode one record per call
 * straight from the bytes. The readers test no bounds, so check must have accepted the buffer and
 * the caller must keep each index below the matching count. Layout changes have to be made in
 * write, check and the readers together.
 */
#include "gamesup/world/prefab_desc_file.h"

#include <cmath>
#include <cstring>

namespace zarel::prefab_file {

namespace {

// The header holds the version at byte 0, five counts from 4 to 20, the edge table's offset at 24
// and four table offsets from 28 to 40. The spawn count and offset at 44 and 48 exist only in the
// spawn version.
constexpr uint32_t count_offset = 4;
constexpr uint32_t table_offset = 28;
constexpr uint32_t edge_offset = 24;
constexpr uint32_t spawn_count_offset = 44;
constexpr uint32_t spawn_table_offset = 48;

// Puts the value together from single bytes, lowest first, so neither the machine's byte order nor
// the alignment of the address matters. The bytes 1, 2, 0, 0 give 513.
uint32_t get_u32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

int32_t get_s32(const uint8_t* at) { return int32_t(get_u32(at)); }

uint64_t get_u64(const uint8_t* at) { return uint64_t(get_u32(at)) | uint64_t(get_u32(at + 4)) << 32; }

float get_f32(const uint8_t* at)
{
    const uint32_t bits = get_u32(at);
    float value;
    // Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void get_floats(const uint8_t* at, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = get_f32(at + 4 * i);
}

// The mirror of get_u32, lowest byte first, so what write stores reads back the same on any
// machine.
void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t value)
{
    put_u32(out, uint32_t(value));
    put_u32(out, uint32_t(value >> 32));
}

void put_f32(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(out, bits);
}

void put_floats(std::vector<uint8_t>& out, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        put_f32(out, values[i]);
}

// Table t (0 nodes, 1 curves, 2 signs, 3 lights).
const uint8_t* record(const uint8_t* data, uint32_t table, uint32_t size, uint32_t index)
{
    // The header gives the table's start and the index steps over whole records: with curves
    // starting at byte 236, curve 2 is at 236 + 2 x 108 = 452. The index is not tested here.
    return data + get_u32(data + table_offset + 4 * table) + size_t(index) * size;
}

// no_curve marks an empty lane slot at a node, so it passes there. In a curve's list of links,
// slots below the count must name a real curve.
bool curve_index_ok(int32_t index, uint32_t curves, bool none_allowed)
{
    if (index == no_curve)
        return none_allowed;
    return index >= 0 && uint32_t(index) < curves;
}

}  // namespace

std::vector<uint8_t> write(const contents_t& contents)
{
    std::vector<uint8_t> out;
    const uint32_t nodes = uint32_t(contents.nodes.size());
    const uint32_t curves = uint32_t(contents.curves.size());
    const uint32_t signs = uint32_t(contents.signs.size());
    const uint32_t lights = uint32_t(contents.lights.size());
    const uint32_t spawns = uint32_t(contents.spawn_points.size());
    // Eleven words, 44 bytes, are written below, or thirteen, 52 bytes, with spawn points, and the
    // first table starts right after them. Each offset adds the size of the table before it, so
    // the loops further down must write the tables in this same order. With two nodes of 96 bytes
    // and no spawn points, the curves start at 236.
    const uint32_t node_table = spawns ? spawn_header_size : header_size;
    const uint32_t curve_table = node_table + nodes * node_size;
    const uint32_t sign_table = curve_table + curves * curve_size;
    const uint32_t light_table = sign_table + signs * sign_size;
    const uint32_t edges = uint32_t(contents.edges.size());
    // Without edge points the offset is 0, which check accepts because it looks at this offset
    // only when the count is not zero.
    const uint32_t edge_table = edges ? light_table + lights * light_size : 0;
    const uint32_t spawn_table = light_table + lights * light_size + edges * edge_size;
    // The order of this list is the header's layout: each word must land on the offset its reader
    // uses, such as the edge count at 20 and the node table at 28. Without spawn points the older
    // version is written, which has no spawn words.
    for (uint32_t value : {spawns ? spawn_format_version : format_version, nodes, curves, signs, lights, edges,
                           edge_table, node_table, curve_table, sign_table, light_table})
        put_u32(out, value);
    if (spawns) {
        put_u32(out, spawns);
        put_u32(out, spawn_table);
    }
    // Fields go out in the order of the offsets in node(): all entry slots from byte 32, then all
    // exit slots from byte 64.
    for (const node_t& n : contents.nodes) {
        put_u32(out, n.flags);
        put_u32(out, n.terrain_points);
        put_floats(out, n.position, 3);
        put_floats(out, n.direction, 3);
        for (int32_t c : n.entry_curves)
            put_u32(out, uint32_t(c));
        for (int32_t c : n.exit_curves)
            put_u32(out, uint32_t(c));
    }
    // All link slots are written, including those past the counts, so each curve takes the same
    // 108 bytes and can be found by its index.
    for (const curve_t& c : contents.curves) {
        put_u64(out, c.name);
        put_u32(out, c.flags);
        put_u32(out, c.end_node_mask);
        put_floats(out, c.start, 3);
        put_floats(out, c.end, 3);
        put_floats(out, c.start_direction, 3);
        put_floats(out, c.end_direction, 3);
        put_f32(out, c.length);
        for (int32_t i : c.next)
            put_u32(out, uint32_t(i));
        for (int32_t i : c.previous)
            put_u32(out, uint32_t(i));
        put_u32(out, c.next_count);
        put_u32(out, c.previous_count);
    }
    for (const sign_t& s : contents.signs) {
        put_u64(out, s.name);
        put_floats(out, s.position, 3);
        put_floats(out, s.rotation, 4);
        put_u64(out, s.model);
    }
    for (const light_t& l : contents.lights) {
        put_floats(out, l.position, 3);
        put_floats(out, l.rotation, 4);
        put_u32(out, l.node);
    }
    for (const edge_t& e : contents.edges) {
        put_floats(out, e.position, 3);
        put_floats(out, e.normal, 3);
    }
    for (const spawn_point_t& p : contents.spawn_points) {
        put_floats(out, p.position, 3);
        put_floats(out, p.orientation, 4);
        put_u32(out, p.type);
    }
    return out;
}

// Runs from the outside in: header, table ranges, then the contents of records, since each step
// reads bytes the step before has shown to exist. It stops at the first failure and describes it
// in error; on success error is left as it was.
bool check(const uint8_t* data, size_t size, std::string& error)
{
    // The order of the tests matters: the version may be read only once the pointer and the basic
    // size are known to be good.
    if (!data || size < header_size || (get_u32(data) == spawn_format_version && size < spawn_header_size)) {
        error = "shorter than its header";
        return false;
    }
    const uint32_t sizes[4] = {node_size, curve_size, sign_size, light_size};
    const char* names[4] = {"node", "curve", "sign", "traffic light"};
    for (uint32_t t = 0; t < 4; ++t) {
        const uint64_t count = get_u32(data + count_offset + 4 * t);
        const uint64_t offset = get_u32(data + table_offset + 4 * t);
        // The subtraction is reached only when the offset lies inside the file, so it cannot wrap,
        // and the 64-bit product cannot overflow. In a file of 300 bytes with curves at 236, 64
        // bytes remain and a single 108-byte curve is refused.
        if (offset > size || count * sizes[t] > size - offset) {
            error = std::string("the ") + names[t] + " table reaches past the end of the file";
            return false;
        }
    }
    const uint64_t edges = edge_count(data);
    const uint64_t edge_table = get_u32(data + edge_offset);
    if (edges && (edge_table > size || edges * edge_size > size - edge_table)) {
        error = "the terrain edge point table reaches past the end of the file";
        return false;
    }
    if (get_u32(data) == spawn_format_version) {
        const uint64_t spawns = get_u32(data + spawn_count_offset);
        const uint64_t spawn_table = get_u32(data + spawn_table_offset);
        if (spawn_table > size || spawns * spawn_size > size - spawn_table) {
            error = "the spawn point table reaches past the end of the file";
            return false;
        }
        // The game turns the numbers into map positions and directions.
        for (uint32_t i = 0; i < spawns; ++i) {
            // These are the three position and four orientation values at the start of the record.
            // The type in bytes 28 to 31 is not tested.
            float numbers[7];
            get_floats(data + spawn_table + size_t(i) * spawn_size, numbers, 7);
            for (float number : numbers)
                if (!std::isfinite(number)) {
                    error = "spawn point " + std::to_string(i) + " holds a number that is not finite";
                    return false;
                }
        }
    }
    const uint32_t nodes = node_count(data);
    const uint32_t curves = curve_count(data);
    // The end-node look-ups in prefab_curves shift a bit by the node index, so they rely on the
    // node count staying small.
    if (nodes > max_nodes) {
        error = "more than four nodes";
        return false;
    }
    for (uint32_t i = 0; i < nodes; ++i) {
        const node_t n = node(data, i);
        for (uint32_t lane = 0; lane < lanes_per_node; ++lane)
            if (!curve_index_ok(n.entry_curves[lane], curves, true) ||
                !curve_index_ok(n.exit_curves[lane], curves, true)) {
                error = "node " + std::to_string(i) + " names a curve outside the curve table";
                return false;
            }
    }
    for (uint32_t i = 0; i < curves; ++i) {
        const curve_t c = curve(data, i);
        // The counts are tested before the loops, since a count of 5 would read past the four link
        // slots. Once ok is false, both loops stop. Slots past a count are not looked at, so
        // readers must not follow them.
        bool ok = c.next_count <= max_linked_curves && c.previous_count <= max_linked_curves;
        for (uint32_t k = 0; ok && k < c.next_count; ++k)
            ok = curve_index_ok(c.next[k], curves, false);
        for (uint32_t k = 0; ok && k < c.previous_count; ++k)
            ok = curve_index_ok(c.previous[k], curves, false);
        if (!ok) {
            error = "curve " + std::to_string(i) + " links a curve outside the curve table or more than four";
            return false;
        }
    }
    // This lets a light's node be used as a node index without another test. A descriptor with
    // lights but no nodes is refused.
    for (uint32_t i = 0; i < light_count(data); ++i)
        if (light(data, i).node >= nodes) {
            error = "traffic light " + std::to_string(i) + " stands at a node outside the node table";
            return false;
        }
    return true;
}

uint32_t node_count(const uint8_t* data) { return get_u32(data + count_offset); }
uint32_t curve_count(const uint8_t* data) { return get_u32(data + count_offset + 4); }
uint32_t sign_count(const uint8_t* data) { return get_u32(data + count_offset + 8); }
uint32_t light_count(const uint8_t* data) { return get_u32(data + count_offset + 12); }
uint32_t edge_count(const uint8_t* data) { return get_u32(data + count_offset + 16); }

uint32_t spawn_count(const uint8_t* data)
{
    // In the older version byte 44 already belongs to whatever follows the shorter header, so it
    // must not be read as a count.
    return get_u32(data) == spawn_format_version ? get_u32(data + spawn_count_offset) : 0;
}

spawn_point_t spawn_point(const uint8_t* data, uint32_t index)
{
    // Reads the spawn words of the header, so it may be called only with an index below
    // spawn_count, which is 0 for the older version.
    const uint8_t* at = data + get_u32(data + spawn_table_offset) + size_t(index) * spawn_size;
    spawn_point_t p;
    get_floats(at, p.position, 3);
    get_floats(at + 12, p.orientation, 4);
    p.type = get_u32(at + 28);
    return p;
}

edge_t edge(const uint8_t* data, uint32_t index)
{
    // The edge table's offset has its own header word, apart from the four that record() picks
    // from.
    const uint8_t* at = data + get_u32(data + edge_offset) + size_t(index) * edge_size;
    edge_t e;
    get_floats(at, e.position, 3);
    get_floats(at + 12, e.normal, 3);
    return e;
}

// Edge points have no link to their node: they are stored node by node, and a node's share starts
// after those of all nodes before it. With 3, 2 and 4 points, node 2 starts at 5 and needs 9 edges
// in the table. check does not compare these sums with the table, so callers must heed the answer;
// first is set even when it is false.
bool node_first_edge(const uint8_t* data, uint32_t node_index, uint32_t& first)
{
    // Summed in 64 bits, since the point counts come from the file and could wrap 32 bits and seem
    // to fit. Only the stored start is capped.
    uint64_t before = 0;
    for (uint32_t i = 0; i < node_index; ++i)
        before += node(data, i).terrain_points;
    first = before > UINT32_MAX ? UINT32_MAX : uint32_t(before);
    return before + node(data, node_index).terrain_points <= edge_count(data);
}

node_t node(const uint8_t* data, uint32_t index)
{
    const uint8_t* at = record(data, 0, node_size, index);
    node_t n;
    n.flags = get_u32(at);
    n.terrain_points = get_u32(at + 4);
    get_floats(at + 8, n.position, 3);
    get_floats(at + 20, n.direction, 3);
    for (uint32_t lane = 0; lane < lanes_per_node; ++lane) {
        // Each group of eight slots takes 32 bytes, so slot 3 is read from byte 44 for the entry
        // curve and from byte 76 for the exit curve.
        n.entry_curves[lane] = get_s32(at + 32 + 4 * lane);
        n.exit_curves[lane] = get_s32(at + 64 + 4 * lane);
    }
    return n;
}

curve_t curve(const uint8_t* data, uint32_t index)
{
    const uint8_t* at = record(data, 1, curve_size, index);
    curve_t c;
    c.name = get_u64(at);
    c.flags = get_u32(at + 8);
    c.end_node_mask = get_u32(at + 12);
    get_floats(at + 16, c.start, 3);
    get_floats(at + 28, c.end, 3);
    get_floats(at + 40, c.start_direction, 3);
    get_floats(at + 52, c.end_direction, 3);
    c.length = get_f32(at + 64);
    // Both lists are copied whole whatever their counts say. Only slots below next_count and
    // previous_count have been checked as curve indices.
    for (uint32_t k = 0; k < max_linked_curves; ++k) {
        c.next[k] = get_s32(at + 68 + 4 * k);
        c.previous[k] = get_s32(at + 84 + 4 * k);
    }
    c.next_count = get_u32(at + 100);
    c.previous_count = get_u32(at + 104);
    return c;
}

sign_t sign(const uint8_t* data, uint32_t index)
{
    const uint8_t* at = record(data, 2, sign_size, index);
    sign_t s;
    s.name = get_u64(at);
    get_floats(at + 8, s.position, 3);
    get_floats(at + 20, s.rotation, 4);
    // Byte 36 is not a multiple of eight, which is fine only because get_u64 builds the value from
    // single bytes.
    s.model = get_u64(at + 36);
    return s;
}

light_t light(const uint8_t* data, uint32_t index)
{
    const uint8_t* at = record(data, 3, light_size, index);
    light_t l;
    get_floats(at, l.position, 3);
    get_floats(at + 12, l.rotation, 4);
    // In a checked descriptor this is below the node count and can be passed straight to node().
    l.node = get_u32(at + 28);
    return l;
}

}  // namespace zarel::prefab_file
