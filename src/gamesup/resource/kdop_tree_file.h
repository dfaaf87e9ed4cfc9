// The ".btr" k-DOP tree file: one node in pre-order, no header. A node is a
// kind byte (0 leaf, anything else inner); an inner node's two subtrees
// follow it; a leaf holds two corners (3 floats each), a u16 entry count and
// that many u32 entries. Little-endian.
//
// Standard library only: the model tool writes these files with the same
// code the tests use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

constexpr uint32_t kdop_file_leaf_size = 1 + 24 + 2;

// A leaf with its corners and entries, or an inner node whose two subtrees
// follow it in file order.
struct kdop_tree_source_t {
    bool leaf = true;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    std::vector<uint32_t> entries;
    std::vector<kdop_tree_source_t> children;
};

// False, with the reason in `error`, for an inner node without exactly two
// children or a leaf of more than 65535 entries.
bool write_kdop_tree(const kdop_tree_source_t& root, std::vector<uint8_t>& out, std::string& error);

}  // namespace zarel
