/*
 * Gives read access to a geometry file that stays in memory as loaded: the accessors return
 * pointers into the file's bytes instead of building objects from them. Loading runs
 * check_geometry, and the lookups afterwards follow the file's offsets on the strength of that
 * check. A call goes from bytes() to the header, from there to a table record, and for vertex and
 * index data through piece_array to the block the record points at. Missing bytes give a null,
 * zero or -1 answer, while an index past a table is a fatal error.
 */
#include "model/model_geom.h"

#include <cstddef>
#include <cstring>

#include "model/model_file_check.h"
#include "model/model_resource.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_geom_u, "model_geom")

namespace {

// The order matters: the size test makes the magic readable, and the magic is settled before the
// layout check interprets the rest. Each failure logs its own reason and rejects the file.
bool check_geometry(const char* name, const uint8_t* bytes, size_t size)
{
    if (size < zmg_header_size) {
        log_error("[model] Model geometry '%s' is malformed.", name);
        return false;
    }
    uint32_t magic;
    std::memcpy(&magic, bytes, sizeof magic);
    if (magic != zmg_magic) {
        log_error("[model] Model geometry '%s' has incorrect file magic/version %x - expected magic/version %x", name,
                  magic, zmg_magic);
        return false;
    }
    if (const char* fault = check_model_geom_layout(bytes, size)) {
        log_error("[model] Model geometry '%s' is malformed: %s.", name, fault);
        return false;
    }
    return true;
}

// Table offsets count bytes from the start of the file. The index is widened to size_t before the
// multiplication, so that the product is not computed in 32 bits.
template <typename T>
const T* record_at(const uint8_t* bytes, uint32_t table, uint32_t index)
{
    return reinterpret_cast<const T*>(bytes + table + size_t(index) * sizeof(T));
}

// table_record has no fallback after this call, so it depends on the fatal error not returning.
void geom_bad_index() { ZL_FATAL("Index outside array boundaries."); }

using table_field_t = uint32_t zmg_header_t::*;

// A record of one of the header's tables; an index past the table is a
// broken contract. Null without bytes.
template <typename T>
const T* table_record(const uint8_t* data, table_field_t table, table_field_t count, uint32_t index)
{
    // Missing bytes are an expected state and give null; only with a header at hand can the index
    // be judged.
    if (!data)
        return nullptr;
    const auto* header = reinterpret_cast<const zmg_header_t*>(data);
    // The index is unsigned, so a -1 from one of the find methods passed on unchecked arrives as
    // 4294967295 and is caught here too.
    if (index >= header->*count)
        geom_bad_index();
    return record_at<T>(data, header->*table, index);
}

// A null header counts as an empty table, so a loop over the count simply does nothing.
uint32_t count_of(const zmg_header_t* header, table_field_t count) { return header ? header->*count : 0; }

// The first record of the table with that name, or -1.
template <typename T>
int32_t find_record(const uint8_t* data, table_field_t table, table_field_t count, token_t name)
{
    // The answer is the same -1 as for a name that is not in the table; a caller that must tell
    // the two apart has to test the header itself.
    if (!data)
        return -1;
    const auto* header = reinterpret_cast<const zmg_header_t*>(data);
    for (uint32_t i = 0; i < header->*count; ++i)
        if (model_token_bits(record_at<T>(data, header->*table, i)->name) == name.value)
            return int32_t(i);
    return -1;
}

}  // namespace

void model_geom_u::bind_item(c_item_t* bound)
{
    // The base class binds first and the model resource attaches afterwards; unbind_item undoes
    // the two steps in the opposite order.
    resource_unit_u::bind_item(bound);
    model_resource_attach();
}

void model_geom_u::unbind_item(c_item_t* bound)
{
    model_resource_detach();
    resource_unit_u::unbind_item(bound);
}

// check_geometry goes along as the acceptance test for the file. A new table or offset that an
// accessor follows needs its check there, because the accessors do not repeat it.
bool model_geom_u::load() { return load_model_file(this, check_geometry); }

unit_base_t* model_geom_u::obtain_resource(const char* name) { return load_model_geom(name); }

const uint8_t* model_geom_u::bytes() const { return model_resident_bytes(this); }

const zmg_header_t* model_geom_u::get_header() const
{
    return reinterpret_cast<const zmg_header_t*>(bytes());
}

uint32_t model_geom_u::get_piece_count() const { return count_of(get_header(), &zmg_header_t::piece_count); }

uint32_t model_geom_u::get_part_count() const { return count_of(get_header(), &zmg_header_t::part_count); }

uint32_t model_geom_u::get_bone_count() const { return count_of(get_header(), &zmg_header_t::bone_count); }

uint32_t model_geom_u::get_locator_count() const { return count_of(get_header(), &zmg_header_t::locator_count); }

// Any negative piece selects the whole model's sphere, while a piece at or past the piece count is
// fatal. On false, out is left untouched.
bool model_geom_u::get_bounding_sphere(int32_t piece, float out[4]) const
{
    const zmg_header_t* header = get_header();
    if (!header)
        return false;
    const float* sphere = header->centre;
    if (piece >= 0)
        sphere = get_piece(uint32_t(piece))->centre;
    // Copies four floats from the start of centre, so both the header and the piece record must
    // keep the radius directly behind it.
    std::memcpy(out, sphere, 4 * sizeof(float));
    return true;
}

int32_t model_geom_u::find_locator(token_t name) const
{
    return find_record<zmg_locator_t>(bytes(), &zmg_header_t::locators, &zmg_header_t::locator_count, name);
}

const zmg_locator_t* model_geom_u::get_locator(uint32_t locator) const
{
    return table_record<zmg_locator_t>(bytes(), &zmg_header_t::locators, &zmg_header_t::locator_count, locator);
}

std::string model_geom_u::get_locator_hookup(uint32_t locator) const
{
    const zmg_locator_t* record = get_locator(locator);
    // -1 marks a locator without hookup and must be tested before the value is used as an unsigned
    // offset.
    if (!record || record->hookup == -1)
        return std::string();
    const uint8_t* data = bytes();
    // The hookup counts from the string table, not from the file start: with strings at 512 and a
    // hookup of 12, the text begins at byte 524. The returned string is a copy and does not depend
    // on the bytes staying resident.
    return reinterpret_cast<const char*>(data + reinterpret_cast<const zmg_header_t*>(data)->strings +
                                         uint32_t(record->hookup));
}

bool model_geom_u::get_locator_transform(uint32_t locator, float out[8]) const
{
    const zmg_locator_t* record = get_locator(locator);
    if (!record)
        return false;
    // One copy spans three position floats, the float after them and four orientation floats, so
    // the orientation lands in out[4] to out[7]. The locator record must keep these fields
    // adjacent.
    std::memcpy(out, record->position, 8 * sizeof(float));
    return true;
}

// The outputs describe a run of the locator table: count 3 and first 5 mean locators 5, 6 and 7.
// They are written only on success. Mind the order, count before first.
bool model_geom_u::get_part_locators(uint32_t part, uint32_t& count, uint32_t& first) const
{
    const zmg_part_t* record = get_part(part);
    if (!record)
        return false;
    count = record->locator_count;
    first = record->first_locator;
    return true;
}

const zmg_part_t* model_geom_u::get_part(uint32_t part) const
{
    return table_record<zmg_part_t>(bytes(), &zmg_header_t::parts, &zmg_header_t::part_count, part);
}

bool model_geom_u::get_part_pieces(uint32_t part, uint32_t& count, uint32_t& first) const
{
    const zmg_part_t* record = get_part(part);
    if (!record)
        return false;
    count = record->piece_count;
    first = record->first_piece;
    return true;
}

int32_t model_geom_u::find_part(token_t name) const
{
    return find_record<zmg_part_t>(bytes(), &zmg_header_t::parts, &zmg_header_t::part_count, name);
}

int32_t model_geom_u::find_part_by_name(const char* name) const
{
    token_t token;
    // A text that cannot be made a token cannot name a part, so it gets the same answer as an
    // unknown name.
    if (!token_t::from_string(name, token))
        return -1;
    return find_part(token);
}

int32_t model_geom_u::find_bone(token_t name) const
{
    return find_record<zmg_bone_t>(bytes(), &zmg_header_t::bones, &zmg_header_t::bone_count, name);
}

const zmg_bone_t* model_geom_u::get_bones() const
{
    const uint8_t* data = bytes();
    if (!data)
        return nullptr;
    const auto* header = reinterpret_cast<const zmg_header_t*>(data);
    // Null also stands for a model without bones; otherwise the pointer is the start of an array
    // of get_bone_count() records.
    return header->bone_count ? record_at<zmg_bone_t>(data, header->bones, 0) : nullptr;
}

const zmg_piece_t* model_geom_u::get_piece(uint32_t piece) const
{
    return table_record<zmg_piece_t>(bytes(), &zmg_header_t::pieces, &zmg_header_t::piece_count, piece);
}

// Here offset is the place of a field inside the piece record, and that field in turn holds the
// array's distance from the file start. A field holding 4096 yields bytes() + 4096;
// model_no_offset means that the piece lacks the array.
const uint8_t* model_geom_u::piece_array(uint32_t piece, uint32_t offset) const
{
    const zmg_piece_t* record = get_piece(piece);
    if (!record)
        return nullptr;
    uint32_t at;
    std::memcpy(&at, reinterpret_cast<const uint8_t*>(record) + offset, sizeof at);
    if (at == model_no_offset)
        return nullptr;
    return bytes() + at;
}

const float* model_geom_u::get_piece_positions(uint32_t piece) const
{
    return reinterpret_cast<const float*>(piece_array(piece, offsetof(zmg_piece_t, positions)));
}

const float* model_geom_u::get_piece_normals(uint32_t piece) const
{
    return reinterpret_cast<const float*>(piece_array(piece, offsetof(zmg_piece_t, normals)));
}

const float* model_geom_u::get_piece_texcoords(uint32_t piece) const
{
    return reinterpret_cast<const float*>(piece_array(piece, offsetof(zmg_piece_t, texcoords)));
}

const uint32_t* model_geom_u::get_piece_colors(uint32_t piece) const
{
    return reinterpret_cast<const uint32_t*>(piece_array(piece, offsetof(zmg_piece_t, colors)));
}

const uint32_t* model_geom_u::get_piece_second_colors(uint32_t piece) const
{
    return reinterpret_cast<const uint32_t*>(piece_array(piece, offsetof(zmg_piece_t, second_colors)));
}

const float* model_geom_u::get_piece_tangents(uint32_t piece) const
{
    return reinterpret_cast<const float*>(piece_array(piece, offsetof(zmg_piece_t, tangents)));
}

const uint16_t* model_geom_u::get_piece_indices(uint32_t piece) const
{
    return reinterpret_cast<const uint16_t*>(piece_array(piece, offsetof(zmg_piece_t, indices)));
}

// A rigid model's skinning offsets are never checked, so they are never
// followed either.
const uint16_t* model_geom_u::get_piece_weight_sets(uint32_t piece) const
{
    if (!get_bone_count())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(piece_array(piece, offsetof(zmg_piece_t, weight_sets)));
}

const uint8_t* model_geom_u::get_piece_bone_indices(uint32_t piece) const
{
    // The bone count is tested before the piece is looked up, so a rigid model answers null even
    // for a piece index that would otherwise be fatal.
    return get_bone_count() ? piece_array(piece, offsetof(zmg_piece_t, bone_indices)) : nullptr;
}

const uint8_t* model_geom_u::get_piece_weights(uint32_t piece) const
{
    return get_bone_count() ? piece_array(piece, offsetof(zmg_piece_t, weights)) : nullptr;
}

uint32_t model_geom_u::get_piece_material_index(uint32_t piece) const
{
    const zmg_piece_t* record = get_piece(piece);
    // The 0 for missing bytes is also a valid material index, so it does not signal a failure.
    return record ? record->material : 0;
}

model_geom_u* load_model_geom(const char* name)
{
    // The cast is not checked at run time; it relies on the descriptor passed here to select the
    // class.
    return static_cast<model_geom_u*>(get_model_resource(name, &model_geom_u::descriptor));
}

}  // namespace zarel
