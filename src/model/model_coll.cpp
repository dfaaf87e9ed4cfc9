/*
 * Answers queries on a collision file and turns one of its variants into shapes. A look picks a
 * row of the material table and a variant picks a stream of items; find_look and find_variant turn
 * names into the indices that the other methods take. load passes check_collision along with the
 * file, and the readers rely on the layout it has checked. They work on the file's bytes in place
 * and give an empty answer when there are none.
 */
#include "model/model_coll.h"

#include <cstring>

#include "model/model_file_check.h"
#include "model/model_resource.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_coll_u, "model_coll")

namespace {

bool check_collision(const char* name, const uint8_t* bytes, size_t size)
{
    if (size < 4) {
        log_error("[model] Model collision '%s' is malformed: the header is cut short.", name);
        return false;
    }
    // memcpy reads the version without needing an aligned pointer. The layout check runs only once
    // the version is known to match.
    uint32_t version;
    std::memcpy(&version, bytes, sizeof version);
    if (version != zmc_version) {
        log_error("[model] Model collision '%s' has incorrect file version %u - expected version %u", name, version,
                  zmc_version);
        return false;
    }
    if (const char* fault = check_model_coll_layout(bytes, size)) {
        log_error("[model] Model collision '%s' is malformed: %s.", name, fault);
        return false;
    }
    return true;
}

const zmc_header_t& header_of(const uint8_t* bytes) { return *reinterpret_cast<const zmc_header_t*>(bytes); }

// Copies the value out, so the offset need not be aligned. It is 64-bit, which lets callers
// multiply an index by the entry size without wrapping.
uint32_t u32_at(const uint8_t* bytes, uint64_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// Gives a reference into the file's bytes, valid only while they stay in place.
template <typename T>
const T& field(const zmc_item_t* item, uint32_t offset)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(item) + offset);
}

// An index out of range is fatal in get_material and get_variant_items, whereas build_shapes logs
// it and returns false.
void bad_index() { ZL_FATAL("Index outside array boundaries."); }

}  // namespace

void model_coll_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    model_resource_attach();
}

void model_coll_u::unbind_item(c_item_t* bound)
{
    model_resource_detach();
    resource_unit_u::unbind_item(bound);
}

bool model_coll_u::load() { return load_model_file(this, check_collision); }

unit_base_t* model_coll_u::obtain_resource(const char* name) { return load_model_coll(name); }

int32_t model_coll_u::find_name(token_t name, bool look)
{
    const model_read_hold_t hold(item);
    const uint8_t* data = hold.bytes();
    // Without bytes the answer is -1 with nothing logged here; an unknown name gives the same -1
    // after an error.
    if (!data)
        return -1;
    const zmc_header_t& header = header_of(data);
    const uint32_t table = look ? header.look_names : header.variant_names;
    const uint32_t count = look ? header.look_count : header.variant_count;
    for (uint32_t i = 0; i < count; ++i) {
        // Names are stored as 8-byte token values, so entry 3 lies 24 bytes into the table. The
        // position found is itself the look or variant index.
        uint64_t value;
        std::memcpy(&value, data + table + 8 * uint64_t(i), sizeof value);
        if (value == name.value)
            return int32_t(i);
    }
    char text[token_t::text_capacity];
    token_t::to_string(name, text);
    log_error("[model] Unknown %s named '%s' in model '%s'.", look ? "look" : "variant", text,
              item->name().c_str());
    return -1;
}

int32_t model_coll_u::find_look(token_t name) { return find_name(name, true); }

int32_t model_coll_u::find_variant(token_t name) { return find_name(name, false); }

uint32_t model_coll_u::get_look_count()
{
    const model_read_hold_t hold(item);
    return hold.bytes() ? header_of(hold.bytes()).look_count : 0;
}

uint32_t model_coll_u::get_variant_count()
{
    const model_read_hold_t hold(item);
    return hold.bytes() ? header_of(hold.bytes()).variant_count : 0;
}

uint32_t model_coll_u::get_material_count()
{
    const model_read_hold_t hold(item);
    return hold.bytes() ? header_of(hold.bytes()).material_count : 0;
}

uint32_t model_coll_u::get_material(uint32_t look, uint32_t material)
{
    const model_read_hold_t hold(item);
    const uint8_t* data = hold.bytes();
    if (!data)
        return 0;
    const zmc_header_t& header = header_of(data);
    if (look >= header.look_count || material >= header.material_count)
        bad_index();
    // The table holds one row of materials per look. With 5 materials, look 2 and material 3 give
    // entry 2 * 5 + 3 = 13, which lies 52 bytes into the table.
    return u32_at(data, header.materials + 4 * (uint64_t(look) * header.material_count + material));
}

const zmc_item_t* model_coll_u::get_variant_items(uint32_t variant)
{
    const uint8_t* data = model_resident_bytes(this);
    if (!data)
        return nullptr;
    const zmc_header_t& header = header_of(data);
    if (variant >= header.variant_count)
        bad_index();
    // The variant table holds offsets from the start of the file. The result points at the
    // variant's first item within the resident bytes; the stream has no count and ends at an item
    // of kind zmc_end.
    return reinterpret_cast<const zmc_item_t*>(data + u32_at(data, header.variants + 4 * uint64_t(variant)));
}

// The stream was walked to its end when the file was checked: every item
// fits, its size steps forward, a mesh item's mesh and indices are sound.
bool model_coll_u::build_shapes(collision_shape_builder_t& builder, int32_t look, int32_t variant)
{
    // The hold lasts for the whole walk, because the builder is given references and pointers into
    // these bytes.
    const model_read_hold_t hold(item);
    const uint8_t* data = hold.bytes();
    if (!data)
        return false;
    const zmc_header_t& header = header_of(data);
    // The signs are tested before the casts, so the -1 that find_look and find_variant give for an
    // unknown name is refused here.
    if (look < 0 || variant < 0 || uint32_t(look) >= header.look_count || uint32_t(variant) >= header.variant_count) {
        log_error("[model] Model collision '%s' has no look %d or variant %d to build.", item->name().c_str(), look,
                  variant);
        return false;
    }
    // Start of the look's row: for look 2 of 5 materials it is 40 bytes into the table, and an
    // item with material 3 reads 12 bytes further on, the same entry get_material finds.
    const uint8_t* materials = data + header.materials + 4 * uint64_t(uint32_t(look)) * header.material_count;
    bool result = true;
    const auto* at = data + u32_at(data, header.variants + 4 * uint64_t(uint32_t(variant)));
    for (;;) {
        const auto* entry = reinterpret_cast<const zmc_item_t*>(at);
        if (entry->kind == zmc_end)
            break;
        // Only shape items look up a material; an item of another kind keeps 0 and its material
        // field is not used as an index.
        uint32_t material = 0;
        if (entry->kind >= zmc_box && entry->kind <= zmc_mesh)
            material = u32_at(materials, 4 * uint64_t(entry->material));
        const void* tag = entry->tag;
        switch (entry->kind) {
        case zmc_box:
            // The results are gathered with &=, so a shape that fails makes the answer false but
            // the remaining items are still built.
            result &= builder.box(tag, material, entry->value, field<vec3_t>(entry, zmc_item_position),
                                  field<quat_t>(entry, zmc_item_orientation), field<vec3_t>(entry, zmc_item_extent));
            break;
        case zmc_sphere:
            result &= builder.sphere(tag, material, entry->value, field<vec3_t>(entry, zmc_item_position),
                                     field<float>(entry, zmc_item_radius));
            break;
        case zmc_capsule:
            result &= builder.capsule(tag, material, entry->value, field<vec3_t>(entry, zmc_item_position),
                                      field<quat_t>(entry, zmc_item_orientation), field<float>(entry, zmc_item_extent),
                                      field<float>(entry, zmc_item_extent + 4));
            break;
        case zmc_plane:
            result &= builder.plane(tag, material, entry->value, &field<float>(entry, zmc_item_position));
            break;
        case zmc_mesh: {
            // For a mesh item tag[0] is the index of its mesh record, so no tag is passed on. The
            // record's vertex and index offsets count from the start of the file, not from the
            // record.
            const auto* mesh =
                reinterpret_cast<const zmc_mesh_t*>(data + header.meshes + sizeof(zmc_mesh_t) * uint64_t(entry->tag[0]));
            result &= builder.triangle_mesh(material, entry->value, mesh->vertex_count, mesh->index_count,
                                            reinterpret_cast<const float*>(data + mesh->vertices),
                                            reinterpret_cast<const uint16_t*>(data + mesh->indices));
            break;
        }
        default:
            break;
        }
        // Items differ in size, so each one's own size leads to the next. Kinds without a case
        // above are stepped over in the same way.
        at += entry->size;
    }
    return result;
}

model_coll_u* load_model_coll(const char* name)
{
    // The descriptor passed along names the class asked for, and the cast relies on it.
    return static_cast<model_coll_u*>(get_model_resource(name, &model_coll_u::descriptor));
}

}  // namespace zarel
