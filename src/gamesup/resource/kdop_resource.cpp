/*
 * Turns a ".btr" file into one block of tree nodes linked by absolute pointers. load reads the
 * file into scratch memory, lets btr_reader_t measure and check it, allocates the item's block at
 * exactly that size and then builds the nodes into it. When the block is about to move,
 * before_move shifts the stored pointers. The static readers copy fields out of a node, and
 * get_root gives the place to start from.
 */
#include "gamesup/resource/kdop_resource.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "gamesup/resource/kdop_tree_file.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(kdop_u, "kdop")

namespace {

// The child pointers sit inside the bounds record; a leaf's count and entries follow directly
// after it.
constexpr size_t words_offset = offsetof(kdop_bounds_t, words);
constexpr size_t count_offset = sizeof(kdop_bounds_t);

// Put together from single bytes, low byte first, so that neither alignment nor the host's byte
// order matters: 0x34, 0x12 gives 0x1234.
uint16_t read_u16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

float read_f32(const uint8_t* at)
{
    uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Both passes walk the file's nodes in order with an explicit stack of the
// open inner nodes, so no file can run them past the buffer's end or nest
// them deeper than kdop_max_depth.
class btr_reader_t {
public:
    btr_reader_t(const uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}

    // The block size the tree needs; 0 with the fault set when the file is
    // no tree.
    uint64_t measure()
    {
        uint64_t total = 0;
        // One element per open inner node, holding how many of its subtrees are still to be
        // finished: 2, then 1.
        std::vector<uint8_t> open;
        uint64_t at = 0;
        for (;;) {
            if (at >= size_)
                return refuse("the tree runs past the end of the file");
            if (bytes_[at++] != 0) {
                if (open.size() >= kdop_max_depth)
                    return refuse("the tree is nested too deeply");
                open.push_back(2);
                total += kdop_inner_size;
                continue;
            }
            // The kind byte is already consumed, which leaves 26 fixed bytes: 24 of corners and 2
            // of count. Subtracting from the size, rather than adding to the position, cannot
            // overflow.
            if (size_ - at < kdop_file_leaf_size - 1)
                return refuse("the tree runs past the end of the file");
            const uint32_t count = read_u16(bytes_ + at + 24);
            at += kdop_file_leaf_size - 1;
            // Dividing the remainder keeps a large count from overflowing: with 10 bytes left, 2
            // entries fit and 3 are refused.
            if ((size_ - at) / 4 < count)
                return refuse("the tree runs past the end of the file");
            at += 4 * uint64_t(count);
            total += kdop_leaf_size(count);
            // A leaf finishes one subtree of the innermost open node, and a node that reaches 0
            // finishes one of its parent's in turn. For an inner node holding a leaf and an inner
            // node of two leaves, the stack goes [2], [1], [1, 2], [1, 1], and the last leaf
            // empties it. Bytes after that point are not looked at.
            while (!open.empty() && --open.back() == 0)
                open.pop_back();
            if (open.empty())
                return total;
        }
    }

    // Writes the nodes into the block; the file was measured first, so every
    // read stays inside it.
    void build(uint8_t* block)
    {
        // Nodes and children are kept as offsets into the block; finish_inner turns them into
        // addresses.
        struct frame_t {
            size_t node;
            size_t children[2];
            uint32_t done;
        };
        std::vector<frame_t> open;
        size_t out = 0;
        uint64_t at = 0;
        for (;;) {
            if (bytes_[at++] != 0) {
                open.push_back({out, {0, 0}, 0});
                out += kdop_inner_size;
                continue;
            }
            size_t finished = out;
            write_leaf(block + out, bytes_ + at);
            const uint32_t count = read_u16(bytes_ + at + 24);
            at += kdop_file_leaf_size - 1 + 4 * uint64_t(count);
            out += kdop_leaf_size(count);
            // The first subtree in the file becomes child 1, the second
            // child 0; an inner node is done once both are.
            while (!open.empty()) {
                frame_t& parent = open.back();
                parent.children[parent.done == 0 ? 1 : 0] = finished;
                if (++parent.done < 2)
                    break;
                // An inner node's place was reserved when it was met, but its record can only be
                // written now, because its bounds come from both children's finished records.
                finish_inner(block, parent.node, parent.children);
                // Taken before the pop, which ends the life of the frame behind the reference. The
                // finished node then counts as a child of the next frame out.
                finished = parent.node;
                open.pop_back();
            }
            if (open.empty())
                return;
        }
    }

    const char* fault() const { return fault_; }

private:
    uint64_t refuse(const char* why)
    {
        fault_ = why;
        return 0;
    }

    // The file's z axis points the other way: the box spans the points
    // (a.x, a.y, -b.z) and (b.x, b.y, -a.z).
    static void write_leaf(uint8_t* node, const uint8_t* file)
    {
        float a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = read_f32(file + 4 * i);
            b[i] = read_f32(file + 12 + 4 * i);
        }
        kdop_bounds_t box;
        const float p[3] = {a[0], a[1], -b[2]}, q[3] = {b[0], b[1], -a[2]};
        for (int i = 0; i < 3; ++i) {
            box.minima[i] = std::min(p[i], q[i]);
            box.maxima[i] = std::max(p[i], q[i]);
        }
        // Axes 3 and 4 are half of x + z and half of x - z. The smallest difference pairs the
        // smallest x with the largest z: x from 0 to 4 and z from 2 to 6 give 1 to 5 on axis 3 and
        // -3 to 1 on axis 4.
        box.minima[3] = (box.minima[0] + box.minima[2]) / 2;
        box.maxima[3] = (box.maxima[0] + box.maxima[2]) / 2;
        box.minima[4] = (box.minima[0] - box.maxima[2]) / 2;
        box.maxima[4] = (box.maxima[0] - box.minima[2]) / 2;
        // The two words are left as the default record has them: a null first word is what marks a
        // leaf for is_leaf and before_move.
        std::memcpy(node, &box, sizeof box);
        const uint32_t count = read_u16(file + 24);
        // Clearing four bytes before copying two leaves the padding zero. The count keeps the
        // file's byte order, since read_u16 reads it back, while the entries below are stored in
        // the host's order for leaf_entry to copy.
        std::memset(node + count_offset, 0, 4);
        std::memcpy(node + count_offset, file + 24, 2);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = file + 26 + 4 * i;
            const uint32_t value = uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16 |
                                   uint32_t(entry[3]) << 24;
            std::memcpy(node + count_offset + 4 + 4 * i, &value, 4);
        }
    }

    static void finish_inner(uint8_t* block, size_t node, const size_t (&children)[2])
    {
        // The copy brings child 0's own words along, so both must be replaced before the record is
        // written as the parent's.
        kdop_bounds_t box = kdop_u::node_bounds(block + children[0]);
        kdop_bounds_t::add_bounds(box, kdop_u::node_bounds(block + children[1]));
        box.words[0] = block + children[0];
        box.words[1] = block + children[1];
        std::memcpy(block + node, &box, sizeof box);
    }

    const uint8_t* bytes_;
    uint64_t size_;
    const char* fault_ = nullptr;
};

}  // namespace

bool kdop_u::load()
{
    if (!item || !item->manager)
        return false;
    memory_manager_t* manager = item->manager;
    const string name = item->name();
    std::unique_ptr<file_t> file = fs_open_read(name.c_str());
    if (!file)
        return false;
    const uint64_t size = file->get_size();
    // Sizes are held to 32 bits, and the pool is asked first whether it can hold the file before
    // the scratch memory is requested.
    if (size >= 0xFFFFFFFFu || !manager->pool_can_hold(size))
        return false;
    // An empty file still gets one byte of scratch; measure then refuses it as a tree that runs
    // past the end.
    auto* scratch = static_cast<uint8_t*>(manager->alloc_mem(size ? size : 1, nullptr));
    if (size && !read_at_position(file.get(), scratch, size, 0)) {
        manager->free_mem(scratch);
        return false;
    }
    btr_reader_t reader(scratch, size);
    const uint64_t block_size = reader.measure();
    if (!block_size || block_size >= 0xFFFFFFFFu || !manager->pool_can_hold(block_size)) {
        // Without a fault from the reader, the tree itself was well formed and its block size was
        // what failed.
        log_error("[model] k-DOP tree '%s' is malformed: %s.", name.c_str(),
                  reader.fault() ? reader.fault() : "the tree is larger than memory holds");
        manager->free_mem(scratch);
        return false;
    }
    auto* block = static_cast<uint8_t*>(item->alloc_data(uint32_t(block_size)));
    if (!block) {
        manager->free_mem(scratch);
        return false;
    }
    // The build does no bounds checks of its own and stores absolute addresses, so it needs the
    // measured size, and the block is unlocked only after the last pointer is in place.
    reader.build(block);
    manager->free_mem(scratch);
    item->unlock_data();
    return true;
}

// The nodes lie one after the other, so one walk along the block meets every
// inner node; each pointer moves by the same distance, whatever the order.
void kdop_u::before_move(void* old_address, void* new_address)
{
    if (!item || !old_address)
        return;
    // The pointers are corrected at the old address, so this has to run before the block's bytes
    // are carried over to the new one.
    auto* block = static_cast<uint8_t*>(old_address);
    const ptrdiff_t distance = static_cast<uint8_t*>(new_address) - block;
    const size_t size = item->data_size;
    size_t at = 0;
    while (at + kdop_inner_size <= size) {
        void* words[2];
        std::memcpy(words, block + at + words_offset, sizeof words);
        // Leaves hold no pointers to shift; their count gives the step to the next node.
        if (!words[0]) {
            at += kdop_leaf_size(read_u16(block + at + count_offset));
            continue;
        }
        // The unsigned sum wraps, so a move downwards works too: from 0x2000 to 0x1800, a child at
        // 0x2050 becomes 0x1850.
        for (void*& word : words)
            word = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(word) + uintptr_t(distance));
        std::memcpy(block + at + words_offset, words, sizeof words);
        at += kdop_inner_size;
    }
}

const void* kdop_u::get_root()
{
    // Residency is settled before the size and data are read. The pointer returned is good only
    // until the block next moves, since before_move corrects the pointers inside the block and not
    // those held by callers.
    if (!item || !item->ensure_resident() || item->data_size < kdop_inner_size)
        return nullptr;
    return item->data;
}

kdop_bounds_t kdop_u::node_bounds(const void* node)
{
    kdop_bounds_t box;
    std::memcpy(&box, node, sizeof box);
    return box;
}

bool kdop_u::is_leaf(const void* node) { return child(node, 0) == nullptr; }

// The index is not checked and must be 0 or 1. On a leaf the answer is null, which is how is_leaf
// tells the two apart.
const void* kdop_u::child(const void* node, uint32_t which)
{
    void* word;
    std::memcpy(&word, static_cast<const uint8_t*>(node) + words_offset + sizeof(void*) * which, sizeof word);
    return word;
}

uint16_t kdop_u::leaf_count(const void* leaf) { return read_u16(static_cast<const uint8_t*>(leaf) + count_offset); }

// The caller keeps the index below leaf_count; nothing here checks it.
uint32_t kdop_u::leaf_entry(const void* leaf, uint32_t index)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(leaf) + count_offset + 4 + 4 * index, sizeof value);
    return value;
}

std::unique_ptr<extension_loader_set_t> make_kdop_loader(memory_manager_t* manager)
{
    return std::make_unique<extension_loader_set_t>(
        manager, std::initializer_list<extension_record_t>{{".btr", &kdop_u::descriptor}});
}

}  // namespace zarel
