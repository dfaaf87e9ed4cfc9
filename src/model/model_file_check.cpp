#include "model/model_file_check.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/model_file_layout.h"

namespace zarel {

namespace {

// Reads little-endian fields at any byte position and answers whether a
// table of `count` elements of `width` bytes at an offset lies inside the
// file. Sums are taken in 64 bits: no count or offset can wrap them.
class file_view_t {
public:
    file_view_t(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size)
    {
        const void* last = nullptr;
        for (size_t i = size; i-- > 0;)
            if (bytes[i] == 0) {
                last = bytes + i;
                break;
            }
        last_nul_ = last ? uint64_t(static_cast<const uint8_t*>(last) - bytes) : 0;
        has_nul_ = last != nullptr;
    }

    uint64_t size() const { return size_; }
    const uint8_t* at(uint64_t offset) const { return bytes_ + offset; }
    uint32_t u32(uint64_t at) const
    {
        return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
               uint32_t(bytes_[at + 3]) << 24;
    }
    uint16_t u16(uint64_t at) const { return uint16_t(bytes_[at] | bytes_[at + 1] << 8); }
    uint8_t u8(uint64_t at) const { return bytes_[at]; }

    // Inside the file and on a multiple of `align`; an empty table only needs
    // its offset inside, so that a pointer made from it stays in the block.
    bool fits(uint64_t offset, uint64_t count, uint64_t width, uint64_t align = 1) const
    {
        return offset % align == 0 && offset <= size_ && count * width <= size_ - offset;
    }
    // A zero-terminated text starts here: the last zero byte lies at or after
    // it, so one scan at the start answers every text of the file.
    bool text_at(uint64_t offset) const { return has_nul_ && offset <= last_nul_; }

private:
    const uint8_t* bytes_;
    uint64_t size_;
    uint64_t last_nul_ = 0;
    bool has_nul_ = false;
};

// The largest of `count` u16 values (2-aligned) or bytes: the checks of
// whole index lists run over large arrays, so they are one plain loop each
// that the compiler can vectorise.
uint32_t max_u16(const uint8_t* at, uint64_t count)
{
    uint32_t largest = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Signed 16-bit maxima are what the baseline vector unit has: the
        // values are shifted into their range and back.
        const auto* values = reinterpret_cast<const uint16_t*>(at);
        int16_t shifted = INT16_MIN;
        for (uint64_t i = 0; i < count; ++i) {
            const auto value = int16_t(values[i] ^ 0x8000u);
            shifted = value > shifted ? value : shifted;
        }
        largest = uint16_t(shifted) ^ 0x8000u;
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t value = uint32_t(at[2 * i] | at[2 * i + 1] << 8);
            largest = value > largest ? value : largest;
        }
    }
    return largest;
}

uint32_t max_u8(const uint8_t* at, uint64_t count)
{
    uint32_t largest = 0;
    for (uint64_t i = 0; i < count; ++i)
        largest = at[i] > largest ? at[i] : largest;
    return largest;
}

// Limits the per-element checks (indices, weight sets) to one pass over the
// file's size in all: tables that overlap cannot make them quadratic.
class work_budget_t {
public:
    explicit work_budget_t(uint64_t size) : left_(size) {}
    bool take(uint64_t amount)
    {
        if (amount > left_)
            return false;
        left_ -= amount;
        return true;
    }

private:
    uint64_t left_;
};

constexpr const char* too_much_work = "its tables overlap more than the file's size allows";

}  // namespace

const char* check_model_desc_layout(const uint8_t* bytes, size_t size)
{
    const file_view_t file(bytes, size);
    if (size < zmd_header_size)
        return "the header is cut short";
    const uint64_t materials = file.u32(4), looks = file.u32(8), variants = file.u32(16), parts = file.u32(20);
    const uint64_t row = file.u32(28);
    const uint64_t look_names = file.u32(36), variant_names = file.u32(40), ranges = file.u32(44);
    const uint64_t values = file.u32(48), definitions = file.u32(52), paths = file.u32(56);
    if (!file.fits(look_names, looks, 8))
        return "the look names lie outside the file";
    if (!file.fits(variant_names, variants, 8))
        return "the variant names lie outside the file";
    if (!file.fits(ranges, parts, 8))
        return "the attribute ranges lie outside the file";
    if (!file.fits(values, variants, row))
        return "the attribute values lie outside the file";
    if (!file.fits(paths, looks * materials, 4))
        return "the material paths lie outside the file";

    // Only the definitions some part owns are ever read; the ranges may
    // overlap, so coverage is counted once per definition.
    uint64_t definition_count = 0;
    for (uint64_t p = 0; p < parts; ++p) {
        const uint32_t first = file.u32(ranges + 8 * p), end = file.u32(ranges + 8 * p + 4);
        if (first > end)
            return "an attribute range ends before it starts";
        definition_count = std::max<uint64_t>(definition_count, end);
    }
    if (!file.fits(definitions, definition_count, 16))
        return "the attribute definitions lie outside the file";
    std::vector<int32_t> coverage(size_t(definition_count) + 1, 0);
    for (uint64_t p = 0; p < parts; ++p) {
        ++coverage[file.u32(ranges + 8 * p)];
        --coverage[file.u32(ranges + 8 * p + 4)];
    }
    int32_t owners = 0;
    for (uint64_t d = 0; d < definition_count; ++d) {
        owners += coverage[size_t(d)];
        if (owners == 0)
            continue;
        const uint64_t at = definitions + 16 * d;
        const uint32_t type = file.u32(at + 8), value = file.u32(at + 12);
        // Without variants there is no row to read a value from.
        if ((type == zmd_attribute_value || type == zmd_attribute_value_alt) && variants && uint64_t(value) + 4 > row)
            return "an attribute value lies outside its row";
        if (type == zmd_attribute_text && !file.text_at(value))
            return "an attribute text lies outside the file";
    }
    for (uint64_t i = 0; i < looks * materials; ++i)
        if (!file.text_at(file.u32(paths + 4 * i)))
            return "a material path lies outside the file";
    return nullptr;
}

namespace {

// The arrays a piece draws from lie in the vertex block (what the shared
// vertex buffer is filled from), its indices in the index block.
const char* check_piece_arrays(const file_view_t& file, const zmg_header_t& header, uint64_t at,
                               bool second_colors, bool tangents, work_budget_t& budget)
{
    const uint64_t index_count = file.u32(at), vertex_count = file.u32(at + 4);
    const uint64_t block = header.vertex_data, block_end = block + header.vertex_data_size;
    auto in_vertex_block = [&](uint64_t offset, uint64_t width) {
        if (!file.fits(offset, vertex_count, width, 4))
            return false;
        return vertex_count == 0 || (offset >= block && offset + vertex_count * width <= block_end);
    };
    if (!in_vertex_block(file.u32(at + 56), 12) || !in_vertex_block(file.u32(at + 60), 12) ||
        !in_vertex_block(file.u32(at + 64), 8) || !in_vertex_block(file.u32(at + 68), 4))
        return "a piece's vertex arrays lie outside the vertex block";
    if ((file.u32(at + 72) != model_no_offset) != second_colors || (file.u32(at + 76) != model_no_offset) != tangents)
        return "the pieces disagree on second colours or tangents";
    if (second_colors && !in_vertex_block(file.u32(at + 72), 4))
        return "a piece's second colours lie outside the vertex block";
    if (tangents && !in_vertex_block(file.u32(at + 76), 16))
        return "a piece's tangents lie outside the vertex block";

    const uint64_t indices = file.u32(at + 80);
    if (!file.fits(indices, index_count, 2, 2) ||
        (index_count && (indices < header.index_data ||
                         indices + 2 * index_count > uint64_t(header.index_data) + header.index_data_size)))
        return "a piece's indices lie outside the index block";
    if (!budget.take(index_count))
        return too_much_work;
    if (index_count && max_u16(file.at(indices), index_count) >= vertex_count)
        return "a piece's index names a vertex it does not have";
    return nullptr;
}

// Each vertex names a weight set; each set holds `influences` bone indices
// and as many weights, so the highest set named gives the tables' length.
const char* check_piece_skin(const file_view_t& file, uint64_t at, uint64_t bone_count, work_budget_t& budget)
{
    const uint64_t vertex_count = file.u32(at + 4), influences = file.u32(at + 8);
    const uint64_t weight_sets = file.u32(at + 84), bone_indices = file.u32(at + 88), weights = file.u32(at + 92);
    if (!file.fits(weight_sets, vertex_count, 2, 2))
        return "a piece's weight sets lie outside the file";
    if (!budget.take(vertex_count))
        return too_much_work;
    const uint64_t set_count = vertex_count ? uint64_t(max_u16(file.at(weight_sets), vertex_count)) + 1 : 0;
    if (!file.fits(bone_indices, set_count, influences) || !file.fits(weights, set_count, influences))
        return "a piece's bone weights lie outside the file";
    if (!budget.take(set_count * influences))
        return too_much_work;
    if (set_count * influences != 0 && max_u8(file.at(bone_indices), set_count * influences) >= bone_count)
        return "a piece names a bone the model does not have";
    return nullptr;
}

}  // namespace

const char* check_model_geom_layout(const uint8_t* bytes, size_t size)
{
    const file_view_t file(bytes, size);
    if (size < zmg_header_size)
        return "the header is cut short";
    zmg_header_t header;
    std::memcpy(&header, bytes, sizeof header);
    if (!file.fits(header.bones, header.bone_count, sizeof(zmg_bone_t), 4))
        return "the bones lie outside the file";
    if (!file.fits(header.parts, header.part_count, sizeof(zmg_part_t), 4))
        return "the parts lie outside the file";
    if (!file.fits(header.locators, header.locator_count, sizeof(zmg_locator_t), 4))
        return "the locators lie outside the file";
    if (!file.fits(header.pieces, header.piece_count, sizeof(zmg_piece_t), 4))
        return "the pieces lie outside the file";
    if (!file.fits(header.vertex_data, uint64_t(header.vertex_data_size) + header.vertex_extra, 1, 4))
        return "the vertex block lies outside the file";
    if (!file.fits(header.index_data, header.index_data_size, 1, 2))
        return "the index block lies outside the file";

    for (uint64_t b = 0; b < header.bone_count; ++b) {
        const uint8_t parent = file.u8(header.bones + b * sizeof(zmg_bone_t) + 196);
        if (parent != zmg_root_parent && parent >= b)
            return "a bone comes before its parent";
    }
    for (uint64_t p = 0; p < header.part_count; ++p) {
        const uint64_t at = header.parts + p * sizeof(zmg_part_t);
        if (uint64_t(file.u32(at + 8)) + file.u32(at + 12) > header.piece_count ||
            uint64_t(file.u32(at + 16)) + file.u32(at + 20) > header.locator_count)
            return "a part names pieces or locators the model does not have";
    }
    for (uint64_t l = 0; l < header.locator_count; ++l) {
        const uint32_t hookup = file.u32(header.locators + l * sizeof(zmg_locator_t) + 40);
        if (hookup != model_no_offset && !file.text_at(uint64_t(header.strings) + hookup))
            return "a locator's hookup name lies outside the string pool";
    }
    work_budget_t budget(size);
    const bool second_colors = header.piece_count && file.u32(header.pieces + 72) != model_no_offset;
    const bool tangents = header.piece_count && file.u32(header.pieces + 76) != model_no_offset;
    for (uint64_t p = 0; p < header.piece_count; ++p) {
        const uint64_t at = header.pieces + p * sizeof(zmg_piece_t);
        if (const char* fault = check_piece_arrays(file, header, at, second_colors, tangents, budget))
            return fault;
        if (header.bone_count)
            if (const char* fault = check_piece_skin(file, at, header.bone_count, budget))
                return fault;
    }
    return nullptr;
}

const char* check_model_anim_layout(const uint8_t* bytes, size_t size)
{
    const file_view_t file(bytes, size);
    if (size < zma_header_size)
        return "the header is cut short";
    const uint64_t frames = file.u16(12), flags = file.u16(14), channels = file.u32(16);
    if (!file.fits(file.u32(24), frames, 4, 4))
        return "the frame durations lie outside the file";
    if (!file.fits(file.u32(28), channels, 1))
        return "the channel bones lie outside the file";
    if (!file.fits(file.u32(32), frames * channels, sizeof(zma_key_t), 4))
        return "the keys lie outside the file";
    if ((flags & zma_root_translations) && !file.fits(file.u32(36), frames + 1, 12, 4))
        return "the root translations lie outside the file";
    if ((flags & zma_root_rotations) && !file.fits(file.u32(40), frames + 1, 16, 4))
        return "the root rotations lie outside the file";
    return nullptr;
}

namespace {

class coll_checker_t {
public:
    coll_checker_t(const uint8_t* bytes, size_t size) : file_(bytes, size), budget_(size) {}

    const char* run()
    {
        if (file_.size() < zmc_header_size)
            return "the header is cut short";
        const uint64_t looks = file_.u32(4), variants = file_.u32(8);
        material_count_ = file_.u32(12);
        meshes_ = file_.u32(32);
        const uint64_t variant_table = file_.u32(36);
        if (!file_.fits(file_.u32(20), looks, 8))
            return "the look names lie outside the file";
        if (!file_.fits(file_.u32(24), variants, 8))
            return "the variant names lie outside the file";
        if (!file_.fits(file_.u32(28), looks * material_count_, 4, 4))
            return "the physics materials lie outside the file";
        if (!file_.fits(variant_table, variants, 4))
            return "the variant table lies outside the file";
        checked_items_.assign(size_t(file_.size() / 4) + 1, false);
        for (uint64_t v = 0; v < variants; ++v)
            if (const char* fault = check_stream(file_.u32(variant_table + 4 * v)))
                return fault;
        return nullptr;
    }

private:
    // Walks one stream to its end. Item positions are 4-aligned, and every
    // position a good stream passes is marked: a stream that reaches one
    // already checked ends there, so all the streams together cost one pass.
    const char* check_stream(uint64_t at)
    {
        std::vector<uint64_t> walked;
        for (;;) {
            if (at % 4 || !file_.fits(at, 1, 4))
                return "a collision stream runs outside the file";
            if (checked_items_[size_t(at / 4)])
                break;
            walked.push_back(at);
            const uint32_t kind = file_.u32(at);
            if (kind == zmc_end)
                break;
            if (!file_.fits(at, 1, 8))
                return "a collision stream runs outside the file";
            const uint32_t item_size = file_.u32(at + 4);
            if (item_size < zmc_item_min_size(kind) || item_size % 4)
                return "a collision item is too short for its kind";
            if (!file_.fits(at, 1, item_size))
                return "a collision stream runs outside the file";
            if (kind >= zmc_box && kind <= zmc_mesh && file_.u32(at + 8) >= material_count_)
                return "a collision item names a material the file does not have";
            if (kind == zmc_mesh)
                if (const char* fault = check_mesh(file_.u32(at + 16)))
                    return fault;
            at += item_size;
        }
        for (uint64_t position : walked)
            checked_items_[size_t(position / 4)] = true;
        return nullptr;
    }

    const char* check_mesh(uint64_t index)
    {
        if (!file_.fits(meshes_, index + 1, sizeof(zmc_mesh_t), 4))
            return "a collision item names a mesh the file does not have";
        if (index < checked_meshes_.size() && checked_meshes_[size_t(index)])
            return nullptr;
        const uint64_t at = meshes_ + index * sizeof(zmc_mesh_t);
        const uint64_t index_count = file_.u32(at), vertex_count = file_.u32(at + 4);
        const uint64_t vertices = file_.u32(at + 8), indices = file_.u32(at + 12);
        if (!file_.fits(vertices, vertex_count, 12, 4) || !file_.fits(indices, index_count, 2, 2))
            return "a collision mesh lies outside the file";
        if (!budget_.take(index_count))
            return too_much_work;
        if (index_count && max_u16(file_.at(indices), index_count) >= vertex_count)
            return "a collision mesh's index names a vertex it does not have";
        if (index >= checked_meshes_.size())
            checked_meshes_.resize(size_t(index) + 1, false);
        checked_meshes_[size_t(index)] = true;
        return nullptr;
    }

    file_view_t file_;
    work_budget_t budget_;
    uint64_t material_count_ = 0;
    uint64_t meshes_ = 0;
    std::vector<bool> checked_items_;
    std::vector<bool> checked_meshes_;
};

}  // namespace

const char* check_model_coll_layout(const uint8_t* bytes, size_t size) { return coll_checker_t(bytes, size).run(); }

const char* check_model_desc_fits_geom(const uint8_t* desc, const uint8_t* geom)
{
    zmd_header_t descriptor;
    zmg_header_t geometry;
    std::memcpy(&descriptor, desc, sizeof descriptor);
    std::memcpy(&geometry, geom, sizeof geometry);
    if (descriptor.part_count != geometry.part_count)
        return "the descriptor and the geometry differ in their part count";
    for (uint64_t p = 0; p < geometry.piece_count; ++p) {
        uint32_t material;
        std::memcpy(&material, geom + geometry.pieces + p * sizeof(zmg_piece_t) + 12, sizeof material);
        if (material >= descriptor.material_count)
            return "a piece names a material the descriptor does not have";
    }
    return nullptr;
}

}  // namespace zarel
