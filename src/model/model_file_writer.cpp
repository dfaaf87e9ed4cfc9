/*
 * Turns in-memory model sources into the four file images of model_file_layout.h, each built from
 * front to back in a caller's byte vector. A writer function first checks array sizes, then emits
 * the counts, zero-fills the rest of the header, and appends the tables. As each table is reached
 * its offset is patched into the header by literal byte position, so those numbers must follow the
 * layout structs. Strings and per-piece arrays come later still, and their slots are remembered
 * until then. On failure the result is false with a text in error; a failure after the byte writer
 * exists, such as a bad name, leaves a partial image in the output.
 */
#include "model/model_file_writer.h"

#include <cstring>

#include "model/model_file_layout.h"
#include "zlcore/units/token.h"

namespace zarel {

namespace {

// Appends little-endian fields, one at a time, and patches offsets in place
// once the table they point to is placed.
class byte_writer_t {
public:
    // Holds a reference, not a copy, and drops whatever the vector held. Code below may therefore
    // also insert into the same vector directly, and at() still counts those bytes.
    explicit byte_writer_t(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }

    // The current size doubles as the file offset of the next byte written, which is what all
    // patched offsets are taken from.
    uint32_t at() const { return uint32_t(out_.size()); }
    void u8(uint8_t value) { out_.push_back(value); }
    void u16(uint16_t value)
    {
        u8(uint8_t(value));
        u8(uint8_t(value >> 8));
    }
    void u32(uint32_t value)
    {
        // Shifting the bytes out lowest first gives little-endian output whatever the host's byte
        // order.
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(value >> (8 * i)));
    }
    void f32(float value)
    {
        // memcpy takes the float's bit pattern without breaking aliasing rules; a cast to u32
        // would convert the number instead.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    void f32s(const float* values, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            f32(values[i]);
    }
    void zeros(size_t count) { out_.insert(out_.end(), count, 0); }
    void text(const std::string& value)
    {
        out_.insert(out_.end(), value.begin(), value.end());
        u8(0);
    }
    void align(uint32_t multiple)
    {
        // Pads with zeros relative to the start of the file, so memory alignment also depends on
        // where the file is loaded. At size 61 a multiple of 4 adds three bytes and gives 64; a
        // size already on the multiple adds none. The multiple must not be zero.
        while (out_.size() % multiple)
            u8(0);
    }
    // Overwrites four bytes that must already exist, without moving the end. That is why each
    // header is zero-filled to its full size before the first place().
    void patch_u32(uint32_t position, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out_[position + i] = uint8_t(value >> (8 * i));
    }
    // Places the table here (aligned) and points the header field at it.
    void place(uint32_t field, uint32_t multiple = 4)
    {
        // Aligning has to come before taking the offset, or the header would point at the padding.
        align(multiple);
        patch_u32(field, at());
    }

private:
    std::vector<uint8_t>& out_;
};

bool token_of(const std::string& name, uint64_t& out, std::string& error)
{
    token_t token;
    if (!token_t::from_string(name.c_str(), token)) {
        error = "'" + name + "' is no name of at most 12 characters from 0-9, a-z and _";
        return false;
    }
    out = token.value;
    return true;
}

// An empty name is accepted and stored as token 0; any other name that does not convert fails
// before a byte of it is written. The low half goes first, matching model_token_bits.
bool write_token(byte_writer_t& w, const std::string& name, std::string& error)
{
    uint64_t value = 0;
    if (!name.empty() && !token_of(name, value, error))
        return false;
    w.u32(uint32_t(value));
    w.u32(uint32_t(value >> 32));
    return true;
}

bool write_names(byte_writer_t& w, const std::vector<std::string>& names, std::string& error)
{
    for (const std::string& name : names)
        if (!write_token(w, name, error))
            return false;
    return true;
}

// A texts table written after the rest: each entry patches its slot.
struct pending_text_t {
    // File position of the u32 that receives the text's offset, taken just before a placeholder is
    // written there.
    uint32_t slot;
    std::string text;
    // Stored relative to this base (0 for file offsets).
    uint32_t base = 0;
};

// Appends each text with its terminating zero and no padding, so the next table must align itself.
// Equal texts are stored once per entry, not shared.
void write_texts(byte_writer_t& w, const std::vector<pending_text_t>& texts)
{
    for (const pending_text_t& pending : texts) {
        w.patch_u32(pending.slot, w.at() - pending.base);
        w.text(pending.text);
    }
}

}  // namespace

// Checks the source's shape before the output is touched, then writes the tables in the order look
// names, variant names, ranges, definitions, values, material paths and finally texts. Only the
// offsets tie the tables together, so this order need not match the header's.
bool write_model_desc(const model_desc_source_t& source, std::vector<uint8_t>& out, std::string& error)
{
    const uint32_t looks = uint32_t(source.looks.size()), variants = uint32_t(source.variants.size());
    const uint32_t parts = uint32_t(source.parts.size()), materials = source.material_count;
    if (source.material_paths.size() != looks) {
        error = "the material paths need one row per look";
        return false;
    }
    for (const auto& row : source.material_paths)
        if (row.size() != materials) {
            error = "every look needs one material path per material";
            return false;
        }
    // Each per-variant attribute takes the next 4 bytes of the row.
    uint32_t row_size = 0;
    for (const auto& part : source.parts)
        for (const auto& attribute : part)
            if (attribute.type == zmd_attribute_value || attribute.type == zmd_attribute_value_alt) {
                // The values loop further down indexes this array by variant without a check of
                // its own, so the sizes must agree here.
                if (attribute.values.size() != variants) {
                    error = "attribute '" + attribute.name + "' needs one value per variant";
                    return false;
                }
                row_size += 4;
            }

    byte_writer_t w(out);
    w.u32(zmd_version);
    w.u32(materials);
    w.u32(looks);
    w.u32(0);
    w.u32(variants);
    w.u32(parts);
    w.u32(0);
    w.u32(row_size);
    w.zeros(zmd_header_size - w.at());

    w.place(36);
    if (!write_names(w, source.looks, error))
        return false;
    w.place(40);
    if (!write_names(w, source.variants, error))
        return false;
    w.place(44);
    // Ranges are running totals over all parts. Parts with 2, 0 and 3 attributes give {0, 2}, {2,
    // 2} and {2, 5}, so an empty part has first equal to end.
    uint32_t first = 0;
    for (const auto& part : source.parts) {
        w.u32(first);
        first += uint32_t(part.size());
        w.u32(first);
    }
    std::vector<pending_text_t> texts;
    w.place(52);
    // Counts byte offsets within a variant's row, in the same part and attribute order as the
    // values loop below, and ends equal to row_size. Three value attributes get 0, 4 and 8.
    uint32_t slot = 0;
    for (const auto& part : source.parts)
        for (const auto& attribute : part) {
            if (!write_token(w, attribute.name, error))
                return false;
            w.u32(attribute.type);
            if (attribute.type == zmd_attribute_value || attribute.type == zmd_attribute_value_alt) {
                w.u32(slot);
                slot += 4;
            } else if (attribute.type == zmd_attribute_text) {
                // The slot is where the placeholder on the next line lands, so the two must stay
                // in this order.
                texts.push_back({w.at(), attribute.text});
                w.u32(0);
            } else {
                w.u32(0);
            }
        }
    w.place(48);
    // Writes one whole row per variant, skipping attributes that hold no per-variant value. With a
    // row of 12 bytes, the second value of variant 1 sits 12 + 4 = 16 bytes into the table.
    for (uint32_t v = 0; v < variants; ++v)
        for (const auto& part : source.parts)
            for (const auto& attribute : part)
                if (attribute.type == zmd_attribute_value || attribute.type == zmd_attribute_value_alt)
                    w.u32(attribute.values[v]);
    w.place(56);
    for (const auto& row : source.material_paths)
        for (const std::string& path : row) {
            // Row by row gives the look-major order the layout asks for; these path texts follow
            // the attribute texts already queued.
            texts.push_back({w.at(), path});
            w.u32(0);
        }
    write_texts(w, texts);
    return true;
}

namespace {

// Takes the vertex count from the positions and holds the other arrays to it. Second colours and
// tangents may be empty; the other arrays may not, unless the piece has no vertices.
bool piece_arrays_fit(const model_geom_source_t::piece_t& piece, bool skinned, std::string& error)
{
    // The division rounds down, so multiplying back exposes a partial vertex: 7 floats give n = 2,
    // and 6 differs from 7.
    const size_t n = piece.positions.size() / 3;
    const bool fit = piece.positions.size() == 3 * n && piece.normals.size() == 3 * n &&
                     piece.texcoords.size() == 2 * n && piece.colors.size() == n &&
                     (piece.second_colors.empty() || piece.second_colors.size() == n) &&
                     (piece.tangents.empty() || piece.tangents.size() == 4 * n);
    // Indices are written as u16 and reach at most 65535, hence the limit of 65536 vertices.
    if (!fit || n > 0x10000) {
        error = "a piece's vertex arrays disagree on its vertex count";
        return false;
    }
    if (skinned && piece.weight_sets.size() != n) {
        error = "a skinned piece needs one weight set per vertex";
        return false;
    }
    return true;
}

}  // namespace

// Writes bones, parts, locators and piece records first, then the hookup strings, the vertex block
// and the index block. Piece records start with all ten array offsets absent, and the later passes
// fill in those that exist.
bool write_model_geom(const model_geom_source_t& source, std::vector<uint8_t>& out, std::string& error)
{
    // One decision for the whole model: with any bone present, every piece must bring weight sets
    // and gets the three skinning arrays.
    const bool skinned = !source.bones.empty();
    for (const auto& piece : source.pieces)
        if (!piece_arrays_fit(piece, skinned, error))
            return false;

    byte_writer_t w(out);
    w.u32(zmg_magic);
    w.u32(uint32_t(source.pieces.size()));
    w.u32(uint32_t(source.parts.size()));
    w.u32(uint32_t(source.bones.size()));
    w.u32(uint32_t(source.locators.size()));
    w.f32s(source.centre, 3);
    w.f32(source.radius);
    w.zeros(zmg_header_size - w.at());
    // vertex_extra lies inside the stretch just zero-filled, so it is patched rather than
    // appended.
    w.patch_u32(104, source.vertex_extra);

    w.place(60);
    for (const auto& bone : source.bones) {
        if (!write_token(w, bone.name, error))
            return false;
        w.f32s(bone.rest, 16);
        w.f32s(bone.inverse_bind, 16);
        w.f32s(bone.scale_orientation, 4);
        w.f32s(bone.rotation, 4);
        w.f32s(bone.translation, 3);
        w.f32s(bone.scale, 3);
        w.f32(bone.scale_sign);
        w.u8(bone.parent);
        w.zeros(3);
    }
    w.place(64);
    for (const auto& part : source.parts) {
        if (!write_token(w, part.name, error))
            return false;
        w.u32(part.piece_count);
        w.u32(part.first_piece);
        w.u32(part.locator_count);
        w.u32(part.first_locator);
    }
    std::vector<pending_text_t> hookups;
    w.place(68);
    for (const auto& locator : source.locators) {
        if (!write_token(w, locator.name, error))
            return false;
        w.f32s(locator.position, 3);
        w.f32(0);
        w.f32s(locator.orientation, 4);
        if (!locator.hookup.empty())
            hookups.push_back({w.at(), locator.hookup});
        // As the signed hookup field this reads -1, meaning none; write_texts replaces it for the
        // locators queued above.
        w.u32(model_no_offset);
    }
    // Each piece's array offsets are patched as its arrays are placed.
    std::vector<uint32_t> piece_at;
    w.place(72);
    for (const auto& piece : source.pieces) {
        piece_at.push_back(w.at());
        w.u32(uint32_t(piece.indices.size()));
        w.u32(uint32_t(piece.positions.size() / 3));
        w.u32(skinned ? piece.influences : 0);
        w.u32(piece.material);
        w.f32s(piece.centre, 3);
        w.f32(piece.radius);
        w.zeros(24);
        for (int i = 0; i < 10; ++i)
            w.u32(model_no_offset);
    }
    w.place(76);
    const uint32_t pool = w.at();
    // Hookups are stored relative to the string pool, whose start is known only now, so the base
    // is set after the locators were written.
    for (pending_text_t& hookup : hookups)
        hookup.base = pool;
    write_texts(w, hookups);

    // The vertex block: every per-vertex array of every piece.
    w.place(92, 16);
    const uint32_t vertex_block = w.at();
    for (size_t p = 0; p < source.pieces.size(); ++p) {
        const auto& piece = source.pieces[p];
        const uint32_t at = piece_at[p];
        // Both helpers append an array and store its file offset in the current piece's record, at
        // the given byte position within that record.
        auto floats = [&](uint32_t field, const std::vector<float>& values) {
            w.align(4);
            w.patch_u32(at + field, w.at());
            w.f32s(values.data(), values.size());
        };
        auto words = [&](uint32_t field, const std::vector<uint32_t>& values) {
            w.align(4);
            w.patch_u32(at + field, w.at());
            for (uint32_t value : values)
                w.u32(value);
        };
        floats(56, piece.positions);
        floats(60, piece.normals);
        floats(64, piece.texcoords);
        words(68, piece.colors);
        // An absent optional array keeps model_no_offset in its slot. Calling the helper anyway
        // would store a real offset to no data.
        if (!piece.second_colors.empty())
            words(72, piece.second_colors);
        if (!piece.tangents.empty())
            floats(76, piece.tangents);
        if (skinned) {
            w.align(4);
            w.patch_u32(at + 84, w.at());
            for (uint16_t set : piece.weight_sets)
                w.u16(set);
            w.patch_u32(at + 88, w.at());
            // Each element becomes one byte, appended straight to the vector the writer shares, so
            // the next at() already includes them. Neither byte array needs alignment.
            out.insert(out.end(), piece.bone_indices.begin(), piece.bone_indices.end());
            w.patch_u32(at + 92, w.at());
            out.insert(out.end(), piece.weights.begin(), piece.weights.end());
        }
    }
    w.align(4);
    // The size is measured after the padding but before the extra bytes, which the header counts
    // separately in vertex_extra.
    w.patch_u32(96, w.at() - vertex_block);
    w.zeros(source.vertex_extra);

    w.place(108, 16);
    const uint32_t index_block = w.at();
    for (size_t p = 0; p < source.pieces.size(); ++p) {
        w.patch_u32(piece_at[p] + 80, w.at());
        for (uint16_t index : source.pieces[p].indices)
            w.u16(index);
        // Keeps the next piece's indices on a 4-byte boundary. Three indices take 6 bytes and get
        // 2 of padding, and the block size patched below includes it.
        w.align(4);
    }
    w.patch_u32(112, w.at() - index_block);
    return true;
}

// Writes durations, channel bones and keys, then the root tables that exist. An absent root table
// has its flag clear and its header offset left at zero.
bool write_model_anim(const model_anim_source_t& source, std::vector<uint8_t>& out, std::string& error)
{
    const size_t frames = source.durations.size(), channels = source.channel_bones.size();
    // The header holds the frame count in a u16, hence the upper limit. For 10 frames of 4
    // channels there must be 40 keys.
    if (frames > 0xFFFF || source.keys.size() != frames * channels) {
        error = "an animation needs one key per frame and channel, and at most 65535 frames";
        return false;
    }
    const bool translations = !source.root_translations.empty(), rotations = !source.root_rotations.empty();
    // Entry 0 is part of the source too: 10 frames need 33 translation floats and 44 rotation
    // floats.
    if ((translations && source.root_translations.size() != 3 * (frames + 1)) ||
        (rotations && source.root_rotations.size() != 4 * (frames + 1))) {
        error = "the root tables need one entry per frame and one before them";
        return false;
    }
    byte_writer_t w(out);
    w.u32(zma_version);
    if (!write_token(w, source.name, error))
        return false;
    w.u16(uint16_t(frames));
    w.u16(uint16_t((translations ? zma_root_translations : 0) | (rotations ? zma_root_rotations : 0)));
    w.u32(uint32_t(channels));
    w.f32(source.length);
    w.zeros(zma_header_size - w.at());
    w.place(24);
    w.f32s(source.durations.data(), frames);
    w.place(28);
    // One byte per channel, so the table can end off a 4-byte boundary; placing the keys next
    // restores it.
    out.insert(out.end(), source.channel_bones.begin(), source.channel_bones.end());
    w.place(32);
    for (const auto& key : source.keys) {
        w.f32s(key.scale_orientation, 4);
        w.f32s(key.rotation, 4);
        w.f32s(key.translation, 3);
        w.f32s(key.scale, 3);
    }
    if (translations) {
        w.place(36);
        w.f32s(source.root_translations.data(), source.root_translations.size());
    }
    if (rotations) {
        w.place(40);
        w.f32s(source.root_rotations.data(), source.root_rotations.size());
    }
    return true;
}

// Writes names and materials, then a table of item stream offsets with the streams behind it, and
// last the mesh records followed by their vertices and indices.
bool write_model_coll(const model_coll_source_t& source, std::vector<uint8_t>& out, std::string& error)
{
    const uint32_t looks = uint32_t(source.looks.size()), variants = uint32_t(source.variants.size());
    if (source.materials.size() != looks || source.variant_items.size() != variants) {
        error = "a collision description needs a material row per look and an item list per variant";
        return false;
    }
    for (const auto& row : source.materials)
        if (row.size() != source.material_count) {
            error = "every look needs one physics material per material";
            return false;
        }
    for (const auto& mesh : source.meshes)
        if (mesh.vertices.size() % 3) {
            error = "a collision mesh's vertices are three floats each";
            return false;
        }

    byte_writer_t w(out);
    w.u32(zmc_version);
    w.u32(looks);
    w.u32(variants);
    w.u32(source.material_count);
    w.zeros(zmc_header_size - w.at());
    w.place(20);
    if (!write_names(w, source.looks, error))
        return false;
    w.place(24);
    if (!write_names(w, source.variants, error))
        return false;
    w.place(28);
    for (const auto& row : source.materials)
        for (uint32_t value : row)
            w.u32(value);
    w.place(36);
    const uint32_t variant_table = w.at();
    // Reserves one offset per variant up front, since the streams differ in length and each start
    // is known only when reached.
    w.zeros(4 * variants);
    for (uint32_t v = 0; v < variants; ++v) {
        w.patch_u32(variant_table + 4 * v, w.at());
        for (const auto& item : source.variant_items[v]) {
            // Remembered so that the size field, written as 0 two lines on, can be patched once
            // the kind's own fields are out.
            const uint32_t start = w.at();
            w.u32(item.kind);
            w.u32(0);
            w.u32(item.material);
            w.f32(item.value);
            // Only a mesh item uses the tag, as an index into the mesh table; the rest get 0.
            w.u32(item.kind == zmc_mesh ? item.mesh : 0);
            w.u32(0);
            switch (item.kind) {
            case zmc_box:
                w.f32s(item.position, 3);
                w.f32s(item.orientation, 4);
                w.f32s(item.extent, 3);
                break;
            case zmc_sphere:
                w.f32s(item.position, 3);
                w.f32(item.radius);
                break;
            case zmc_capsule:
                w.f32s(item.position, 3);
                w.f32s(item.orientation, 4);
                w.f32s(item.extent, 2);
                break;
            case zmc_plane:
                w.f32s(item.plane, 4);
                break;
            default:
                break;
            }
            // The size spans the 24 common bytes and the kind's fields. A box adds 12 + 16 + 12
            // for 64 in all, a capsule 12 + 16 + 8 for 60, and a mesh item stays at 24.
            w.patch_u32(start + 4, w.at() - start);
        }
        // Closes every stream, even one without items, so a walk over it finds its end.
        w.u32(zmc_end);
        w.u32(8);
    }
    w.place(32);
    const uint32_t mesh_table = w.at();
    // All mesh records stand together ahead of the data, which lets an item's mesh index address
    // them directly.
    w.zeros(16 * source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m) {
        const auto& mesh = source.meshes[m];
        const uint32_t at = mesh_table + uint32_t(16 * m);
        w.patch_u32(at, uint32_t(mesh.indices.size()));
        w.patch_u32(at + 4, uint32_t(mesh.vertices.size() / 3));
        // The previous mesh may have ended on an odd number of u16 indices, and float vertices
        // need a multiple of 4.
        w.align(4);
        w.patch_u32(at + 8, w.at());
        w.f32s(mesh.vertices.data(), mesh.vertices.size());
        w.patch_u32(at + 12, w.at());
        for (uint16_t index : mesh.indices)
            w.u16(index);
    }
    // Pads after the last mesh's indices, so the file's size is a multiple of 4.
    w.align(4);
    return true;
}

}  // namespace zarel
