/*
 * Writes a described tree as ".btr" bytes, going down from the root and putting each node ahead of
 * its subtrees. Every value goes out byte by byte, so the result does not depend on the host's
 * byte order. The first bad node stops the walk and leaves its reason in the error text.
 */
#include "gamesup/resource/kdop_tree_file.h"

#include <cstring>

namespace zarel {

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    // Low byte first: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void put_f32(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(out, bits);
}

// The writer's own descriptions are shallow: recursion is fine here.
bool write_node(const kdop_tree_source_t& node, std::vector<uint8_t>& out, std::string& error)
{
    if (!node.leaf) {
        if (node.children.size() != 2) {
            error = "an inner node needs two children";
            return false;
        }
        out.push_back(1);
        return write_node(node.children[0], out, error) && write_node(node.children[1], out, error);
    }
    if (node.entries.size() > 0xFFFF) {
        error = "a leaf holds at most 65535 entries";
        return false;
    }
    out.push_back(0);
    for (float value : node.min)
        put_f32(out, value);
    for (float value : node.max)
        put_f32(out, value);
    const uint16_t count = uint16_t(node.entries.size());
    out.push_back(uint8_t(count));
    out.push_back(uint8_t(count >> 8));
    for (uint32_t entry : node.entries)
        put_u32(out, entry);
    return true;
}

}  // namespace

bool write_kdop_tree(const kdop_tree_source_t& root, std::vector<uint8_t>& out, std::string& error)
{
    // Old contents are dropped first. After a failure the buffer still holds the nodes written
    // before the bad one, so it is usable only when the result is true.
    out.clear();
    return write_node(root, out, error);
}

}  // namespace zarel
