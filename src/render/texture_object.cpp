/*
 * Turns .tobj files and in-memory records into texture object items whose data block is a
 * texobj_data_t. Loading parses the file into a temporary, gets each named image from the memory
 * manager and then fills the block; reload and replace_images exchange the contents of a block
 * that already exists. Every image stored in a block carries its own reference, and the functions
 * that gather images hold a second set while they work, which they drop at the end. Sizes and
 * format are worked out from the first image when asked for, so code that changes the images must
 * also zero those cached fields.
 */
#include "render/texture_object.h"

#include <memory>
#include <new>
#include <string>

#include "render/render_library_guard.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(r_texobj_u, "r_texobj")

namespace {

// A parsed file before its images are had.
struct texobj_file_t {
    // Kept apart from any item, so a parse that fails halfway leaves the item's block alone.
    tobj_header_t header;
    std::string names[texobj_image_slots];
    // After a successful parse this is 1 or 6; names from this index on are empty.
    uint32_t name_count = 0;
};

// A name record: its length word, then the text. A length beyond the file's
// end fails before any room is taken for it, so a damaged length cannot ask
// for gigabytes.
bool read_name(file_t* file, uint64_t file_size, uint64_t& position, std::string& out)
{
    // The caller keeps position at or below file_size, so the unsigned subtractions here cannot
    // wrap.
    uint8_t length_bytes[8];
    if (file_size - position < sizeof length_bytes || !file->read(length_bytes, sizeof length_bytes))
        return false;
    position += sizeof length_bytes;
    // All eight bytes count: a length whose high half is set is no short
    // name, and cutting it to its low half would read the wrong bytes.
    uint64_t length = 0;
    // The lowest byte comes first in the file, so the loop starts at the highest: the bytes 05 00
    // 00 00 00 00 00 00 give 5.
    for (int i = 7; i >= 0; --i)
        length = length << 8 | length_bytes[i];
    if (length > file_size - position)
        return false;
    out.resize(length);
    // A length of 0 is accepted and gives an empty name.
    if (length && !file->read(out.data(), length))
        return false;
    position += length;
    return true;
}

bool parse_texobj_file(const char* path, texobj_file_t& out)
{
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("[tobj] Can not open '%s'", path);
        return false;
    }
    // Besides the limit, the size is the bound read_name checks each length against.
    const uint64_t size = file->get_size();
    if (size > 0xFFFFFFFFu) {
        log_error("[tobj] The .tobj file '%s' is bigger than we can handle: size %llu.", path,
                  (unsigned long long)size);
        return false;
    }
    // A file of just the 40 header bytes fails too, since each accepted map type needs at least
    // one name.
    if (size <= tobj_header_size) {
        log_error("[tobj] The .tobj file '%s' is malformed.", path);
        return false;
    }
    uint8_t header[tobj_header_size];
    if (!file->read(header, sizeof header)) {
        log_error("[tobj] Can not read '%s'", path);
        return false;
    }
    out.header = tobj_header_from_bytes(header);
    if (out.header.version != tobj_version) {
        log_error("[tobj] The file '%s' has incorrect version - found %x, expected %x.", path, out.header.version,
                  tobj_version);
        return false;
    }
    uint64_t position = tobj_header_size;
    // A file can give a one-dimensional, two-dimensional or cube map; the rectangle and 3D types
    // end in the default case and fail.
    switch (out.header.map_type) {
    case tobj_map_1d:
    case tobj_map_2d:
        if (!read_name(file.get(), size, position, out.names[0])) {
            log_error("[tobj] Failed reading map name from file '%s'.", path);
            return false;
        }
        out.name_count = 1;
        return true;
    case tobj_map_cube:
        for (uint32_t i = 0; i < texobj_image_slots; ++i) {
            if (!read_name(file.get(), size, position, out.names[i])) {
                log_error("[tobj] Failed reading cubemap name from file '%s'.", path);
                return false;
            }
        }
        out.name_count = texobj_image_slots;
        return true;
    default:
        log_error("[tobj] Unexpected texture map type %d in file '%s'.", int(out.header.map_type), path);
        return false;
    }
}

// The image item of a name, loaded and counted once, or null. Only image
// classes are taken: every slot is read as an image record, and a name that
// leads to another texture object (itself, say) would load in a circle.
c_item_t* get_image(memory_manager_t* manager, const std::string& name, const char* owner)
{
    resource_request_t request;
    request.mode = 5;
    request.name = name.c_str();
    c_item_t* image = manager->get_resource(request);
    if (!image)
        return nullptr;
    // The check comes before ensure_resident, so an item of the wrong class is turned away before
    // this function asks for its data.
    if (!image->unit || !descriptor_is_kind_of(image->unit->get_descriptor(), &loader_texture_u::descriptor)) {
        log_error("[tobj] '%s' named in '%s' is not an image file.", name.c_str(), owner);
        // Each failure past get_resource gives back the reference the request took; on success it
        // passes to the caller.
        image->release_reference();
        return nullptr;
    }
    if (!image->ensure_resident()) {
        image->release_reference();
        return nullptr;
    }
    return image;
}

void release_images(c_item_t* const (&images)[texobj_image_slots])
{
    // An image that stands in several slots holds one reference per slot, so it is released once
    // for each.
    for (c_item_t* image : images)
        if (image)
            image->release_reference();
}

// Takes the new images' references before dropping the old ones, so an image
// kept across the copy never reaches zero in between.
void copy_images(texobj_data_t& data, c_item_t* const (&images)[texobj_image_slots])
{
    // The old pointers are set aside because their slots are overwritten in the loop, before any
    // of them may be released.
    c_item_t* old[texobj_image_slots];
    for (uint32_t i = 0; i < texobj_image_slots; ++i) {
        old[i] = data.images[i];
        if (images[i])
            images[i]->add_reference();
        data.images[i] = images[i];
    }
    release_images(old);
}

bool load_from_file(c_item_t* item, const char* path)
{
    texobj_file_t parsed;
    if (!parse_texobj_file(path, parsed))
        return false;
    const std::string owner = item->name().c_str();
    c_item_t* images[texobj_image_slots] = {};
    // An image that cannot be had leaves its slot null and the load still succeeds, so a missing
    // image does not lead to the not-found texture; a bad .tobj file or a failed allocation does.
    for (uint32_t i = 0; i < parsed.name_count; ++i)
        images[i] = get_image(item->manager, parsed.names[i], owner.c_str());
    void* block = item->alloc_data(uint32_t(sizeof(texobj_data_t)));
    if (!block) {
        log_error("[tobj] Unable to allocate tobj structure.");
        release_images(images);
        return false;
    }
    // The constructor sets the image slots to null. copy_images releases whatever it finds there,
    // so it must not run on raw memory.
    auto* data = new (block) texobj_data_t;
    data->header = parsed.header;
    copy_images(*data, images);
    item->unlock_data();
    // Drops the references from get_image; the ones copy_images added stay with the block.
    release_images(images);
    return true;
}

// The first image's record, locked; null (and nothing locked) when the image
// has no data.
const image_record_t* lock_first_image(texobj_data_t* data)
{
    // On a non-null result the caller must unlock images[0] when it is done with the record.
    c_item_t* image = data->images[0];
    if (!image)
        return nullptr;
    auto* record = static_cast<const image_record_t*>(image->lock_data());
    // A block too short for a record is unlocked here, since the caller takes null to mean that
    // nothing is locked.
    if (record && image->data_size < sizeof(image_record_t)) {
        image->unlock_data();
        return nullptr;
    }
    return record;
}

}  // namespace

void r_texobj_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    // Must be matched by the release in unbind_item, or the guard's count of dependants goes
    // wrong.
    vprocess::add_dependant_chain(render_library_guard());
    bound->hw_kind = item_hw_texture_object;
}

void r_texobj_u::unbind_item(c_item_t*)
{
    vprocess::release_dependant_chain(render_library_guard());
    item = nullptr;
}

// The item keeps its own name when it falls back, so every later request for
// the missing texture finds the not-found data without another attempt.
bool r_texobj_u::load()
{
    if (!item || !item->manager)
        return false;
    const std::string path = item->name().c_str();
    // A failed first attempt has already given back its images, so the second starts afresh. The
    // result is false when the not-found file cannot be loaded either.
    if (load_from_file(item, path.c_str()))
        return true;
    return load_from_file(item, texobj_notfound_path);
}

void r_texobj_u::unload()
{
    // Without a whole record there are no image references to give back, and just the base class
    // unload runs.
    if (item && item->data && item->data_size >= sizeof(texobj_data_t)) {
        auto* data = static_cast<texobj_data_t*>(item->data);
        c_item_t* images[texobj_image_slots];
        for (uint32_t i = 0; i < texobj_image_slots; ++i) {
            // The slots are emptied before the release, so the block never points at an image
            // whose reference is already gone.
            images[i] = data->images[i];
            data->images[i] = nullptr;
        }
        release_images(images);
    }
    resource_unit_u::unload();
}

// Reads everything new before touching the old: up to the lock on the data, a failure leaves this
// item's record and hardware copy as they were. Unlike load, it does not fall back to the
// not-found file.
int32_t r_texobj_u::reload()
{
    if (!item || !item->manager)
        return reload_failed;
    const bool has_hw = item->has_flag(item_hw_valid | item_hw_written);
    // With no data in memory there is nothing to refill; dropping the hardware copy is enough, as
    // the file is read at the next load.
    if (!item->has_flag(item_memory_valid)) {
        if (has_hw)
            hw_free();
        return reload_done;
    }
    const std::string path = item->name().c_str();
    texobj_file_t parsed;
    if (!parse_texobj_file(path.c_str(), parsed))
        return reload_failed;
    c_item_t* images[texobj_image_slots] = {};
    for (uint32_t i = 0; i < parsed.name_count; ++i) {
        // An image the manager already knows is reloaded first, as get_image alone would hand back
        // its present data. An unknown one is loaded by get_image.
        if (c_item_t* existing = item->manager->find_item(parsed.names[i].c_str())) {
            const int32_t code = existing->reload();
            if (code != reload_done) {
                // Gives back the images gathered in earlier rounds; slots not yet reached are null
                // and are skipped.
                release_images(images);
                return code;
            }
        }
        images[i] = get_image(item->manager, parsed.names[i], path.c_str());
    }
    auto* data = static_cast<texobj_data_t*>(item->lock_data());
    if (!data) {
        release_images(images);
        return reload_failed;
    }
    if (has_hw)
        hw_free();
    data->header = parsed.header;
    // get_size computes only while width is 0, so without this reset it would go on reporting the
    // old image's size.
    data->width = data->height = data->depth = 0;
    data->format = 0;
    copy_images(*data, images);
    item->unlock_data();
    release_images(images);
    return reload_done;
}

bool r_texobj_u::replace_images(c_item_t* target, c_item_t* source)
{
    // An item cannot be its own source: that is refused before any lock is taken.
    if (!target || !source || target == source)
        return false;
    // Locking loads an item whose data is not in memory yet. Only a texture
    // object's block is read as one.
    const auto lock = [](c_item_t* item) -> texobj_data_t* {
        // The unit's class is checked before locking, so another kind of item is not loaded just
        // to be refused.
        const resource_unit_u* unit = item->get_unit();
        if (!unit || !unit_is_kind_of(unit, &r_texobj_u::descriptor))
            return nullptr;
        void* data = item->lock_data();
        if (data && item->data_size >= sizeof(texobj_data_t))
            return static_cast<texobj_data_t*>(data);
        // A block too small is unlocked here, so a null result means no lock is held.
        if (data)
            item->unlock_data();
        return nullptr;
    };
    texobj_data_t* from = lock(source);
    if (!from)
        return false;
    // Held here while the source is unlocked: a later lock may move it.
    c_item_t* images[texobj_image_slots] = {};
    // These extra references keep the images alive even if the source drops its own once it is
    // unlocked.
    for (uint32_t i = 0; i < texobj_image_slots; ++i)
        if ((images[i] = from->images[i]))
            images[i]->add_reference();
    source->unlock_data();
    texobj_data_t* data = lock(target);
    if (!data) {
        release_images(images);
        return false;
    }
    // Done after both locks have succeeded, so a false return leaves the target's hardware copy in
    // place.
    if (target->has_flag(item_hw_valid | item_hw_written) && target->get_unit())
        target->get_unit()->hw_free();
    // The cached values describe the old images; zero makes get_size and get_format ask the new
    // first image.
    data->width = data->height = data->depth = 0;
    data->format = 0;
    copy_images(*data, images);
    target->unlock_data();
    release_images(images);
    return true;
}

// The caller holds the texture object's data locked: locking an image may
// load it, and a load may move unlocked blocks.
uint32_t r_texobj_u::get_size(texobj_data_t* data, uint32_t* height, uint32_t* depth)
{
    // Width 0 means not yet known. A render target has its sizes stored and no image, so it skips
    // this block.
    if (data->width == 0 && data->images[0]) {
        c_item_t* image = data->images[0];
        if (const image_record_t* record = lock_first_image(data)) {
            switch (data->header.map_type) {
            // The height is set to 1 whatever the image says: a record of 256 x 4 gives 256, 1, 1.
            case tobj_map_1d:
                data->width = record->width;
                data->height = 1;
                data->depth = 1;
                break;
            case tobj_map_2d:
            case tobj_map_cube:
                data->width = record->width;
                data->height = record->height;
                data->depth = 1;
                break;
            case tobj_map_3d:
                data->width = record->width;
                data->height = record->height;
                data->depth = record->depth;
                break;
            // For other map types the width stays 0, so the image is locked again at the next
            // call.
            default:
                break;
            }
            image->unlock_data();
        } else {
            log_error("[tobj] NULL texture data (%s)", image->name().c_str());
        }
    }
    if (height)
        *height = data->height;
    if (depth)
        *depth = data->depth;
    return data->width;
}

// Asks the cached value, then the first image, then the header, which serves objects without an
// image. The header's value is not cached, so an image that becomes readable later still counts.
int32_t r_texobj_u::get_format(texobj_data_t* data)
{
    if (data->format != 0)
        return data->format;
    if (const image_record_t* record = lock_first_image(data)) {
        data->format = record->format;
        data->images[0]->unlock_data();
        if (data->format != 0)
            return data->format;
    }
    return data->header.format;
}

// The caller owns one reference to the result and keeps its own references to the images in the
// record, since copy_images adds separate ones for the item.
c_item_t* texobj_create(const char* name, const texobj_data_t& record)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return nullptr;
    const bool named = name && *name;
    resource_request_t request;
    request.mode = named ? 5 : 4;
    request.name = named ? name : "";
    request.expected_class = &r_texobj_u::descriptor;
    request.flags = item_lru_disallowed | item_immediate_destroy;
    c_item_t* item = manager->get_resource(request);
    if (!item)
        return nullptr;
    // A name already taken by another kind of resource cannot hold this data.
    if (!item->unit || !descriptor_is_kind_of(item->unit->get_descriptor(), &r_texobj_u::descriptor)) {
        log_error("[tobj] '%s' is no texture object.", name);
        item->release_reference();
        return nullptr;
    }
    texobj_data_t* data = nullptr;
    // An item that already holds a whole record is overwritten in place, and copy_images releases
    // its former images. A new block is constructed first so that its slots are null.
    if (item->data && item->data_size >= sizeof(texobj_data_t)) {
        data = static_cast<texobj_data_t*>(item->lock_data());
    } else if (void* block = item->alloc_data(uint32_t(sizeof(texobj_data_t)))) {
        data = new (block) texobj_data_t;
    }
    if (!data) {
        item->release_reference();
        return nullptr;
    }
    data->header = record.header;
    data->width = record.width;
    data->height = record.height;
    data->depth = record.depth;
    data->format = record.format;
    copy_images(*data, record.images);
    item->unlock_data();
    return item;
}

namespace {

// Leaves the image slots null, so get_size and get_format answer from the values stored here.
texobj_data_t target_record(int8_t map_type, uint32_t width, uint32_t height, int32_t format, uint8_t usage)
{
    texobj_data_t record;
    record.header.map_type = map_type;
    // The header keeps just the low 8 bits; the full value goes into record.format, which
    // get_format reads first.
    record.header.format = uint8_t(format);
    record.header.usage = usage;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.format = format;
    return record;
}

// Leaves address_w at its default, repeat; the cube target sets it for itself.
void linear_clamped(tobj_header_t& header)
{
    header.min_filter = tobj_filter_linear;
    header.mag_filter = tobj_filter_linear;
    header.mip_filter = tobj_filter_none;
    header.address_u = tobj_address_clamp_to_edge;
    header.address_v = tobj_address_clamp_to_edge;
}

}  // namespace

c_item_t* texobj_create_cube_target(const char* name, uint32_t edge_size)
{
    texobj_data_t record = target_record(tobj_map_cube, edge_size, edge_size, hbmp_rgb8,
                                         tobj_usage_sampled | tobj_usage_color_target);
    linear_clamped(record.header);
    record.header.address_w = tobj_address_clamp_to_edge;
    record.header.no_anisotropy = 1;
    return texobj_create(name, record);
}

c_item_t* texobj_create_named_target(const char* name, uint32_t width, uint32_t height)
{
    texobj_data_t record =
        target_record(tobj_map_2d, width, height, hbmp_rgb8, tobj_usage_sampled | tobj_usage_color_target);
    linear_clamped(record.header);
    return texobj_create(name, record);
}

c_item_t* texobj_create_target(uint32_t width, uint32_t height, int32_t format, uint8_t usage)
{
    // With the header's defaults the filters are nearest and the addresses repeat, unlike the two
    // targets above.
    return texobj_create("", target_record(tobj_map_2d, width, height, format, usage));
}

}  // namespace zarel
