#include "render/image_units.h"

#include <memory>

#include "render/image_files.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(dds_u, "dds")
ZL_UNIT_ATTRIBUTES(png_u, "png")
ZL_UNIT_ATTRIBUTES(targa_u, "targa")

image_loaders_t::image_loaders_t(memory_manager_t* manager)
    : extension_loader_set_t(manager,
                             {{".dds", &dds_u::descriptor}, {".png", &png_u::descriptor}, {".tga", &targa_u::descriptor}})
{
}

namespace {

// Hands out the item's own data block, pinned until the loader finishes.
class item_sink_t final : public image_sink_t {
public:
    explicit item_sink_t(c_item_t* item) : item_(item) {}
    uint8_t* alloc(uint32_t size) override
    {
        if (!item_->manager || !item_->manager->pool_can_hold(size)) {
            log_error("[mem] The image '%s' needs %u bytes, more than the memory pool holds.",
                      item_->name().c_str(), size);
            return nullptr;
        }
        return static_cast<uint8_t*>(item_->alloc_data(size));
    }

private:
    c_item_t* item_;
};

// Decoding into a block that already exists, for a reload of a locked item:
// the new image must take exactly the old block's size.
class in_place_sink_t final : public image_sink_t {
public:
    explicit in_place_sink_t(c_item_t* item) : item_(item) {}
    uint8_t* alloc(uint32_t size) override
    {
        if (size != item_->data_size)
            return nullptr;
        return static_cast<uint8_t*>(item_->lock_data());
    }

private:
    c_item_t* item_;
};

class file_source_t final : public image_source_t {
public:
    explicit file_source_t(file_t* file) : file_(file) {}
    bool read(void* destination, size_t count) override { return file_->read(destination, count); }

private:
    file_t* file_;
};

// Drops a block a failed decode left pinned.
void discard_data(c_item_t* item)
{
    if (!item->data)
        return;
    if (item->fix_count > 0)
        --item->fix_count;
    item->manager->free_item_data(item);
}

// The whole file, for the decoders that work from memory. The temporary block
// comes from the manager, as the image's own will.
struct whole_file_t {
    memory_manager_t* manager = nullptr;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ~whole_file_t()
    {
        if (bytes)
            manager->free_mem(bytes);
    }
};

// Steps shared by load and reload: the file read whole, or a logged failure.
bool read_targa_file(c_item_t* item, whole_file_t& out)
{
    const char* name = item->name().c_str();
    std::unique_ptr<file_t> file = fs_open_read(name);
    if (!file) {
        log_error("[tga] Can not load '%s'", name);
        return false;
    }
    const uint64_t size = file->get_size();
    if (size >= 0xFFFFFFFFu) {
        log_error("[tga] The Targa image '%s' is bigger than we can handle: size %llu.", name,
                  (unsigned long long)size);
        return false;
    }
    out.manager = item->manager;
    if (!item->manager->pool_can_hold(size) ||
        !(out.bytes = static_cast<uint8_t*>(item->manager->alloc_mem(size ? size : 1, nullptr))) ||
        (size && !read_at_position(file.get(), out.bytes, size, 0))) {
        log_error("[tga] Failed to read in the image '%s'.", name);
        return false;
    }
    out.size = size;
    return true;
}

}  // namespace

// The header is read alone so that the pixel data can go straight into the
// item's block: compressed textures cost one read and no conversion.
bool dds_u::load()
{
    if (!item)
        return false;
    const char* name = item->name().c_str();
    std::unique_ptr<file_t> file = fs_open_read(name);
    uint8_t header_bytes[dds_header_size];
    if (!file || file->get_size() < dds_header_size || !read_at_position(file.get(), header_bytes, dds_header_size, 0)) {
        log_error("[dds] Can not load '%s'", name);
        return make_fallback_image();
    }
    const uint64_t data_size = file->get_size() - dds_header_size;
    dds_header_t header;
    const uint32_t levels = dds_accept_header(header_bytes, data_size, name, header);
    if (levels == 0)
        return make_fallback_image();
    item_sink_t sink(item);
    auto* block = sink.alloc(uint32_t(data_size + sizeof(image_record_t)));
    if (!block)
        return make_fallback_image();
    auto* record = reinterpret_cast<image_record_t*>(block);
    record->width = uint16_t(header.width);
    record->height = uint16_t(header.height);
    record->depth = 1;
    record->mip_count = uint16_t(levels);
    record->format = header.format;
    record->pixels = block + sizeof(image_record_t);
    if (data_size && !read_at_position(file.get(), record->pixels, data_size, dds_header_size)) {
        log_error("[dds] Can not load '%s'", name);
        discard_data(item);
        return make_fallback_image();
    }
    dds_fill_unused_alpha(header, *record);
    item->unlock_data();
    return true;
}

bool png_u::load()
{
    if (!item)
        return false;
    const char* name = item->name().c_str();
    std::unique_ptr<file_t> file = fs_open_read(name);
    if (!file) {
        log_error("[png] Can not load '%s'", name);
        return make_fallback_image();
    }
    file_source_t source(file.get());
    item_sink_t sink(item);
    if (!png_decode(source, name, sink)) {
        discard_data(item);
        return make_fallback_image();
    }
    item->unlock_data();
    return true;
}

bool targa_u::load()
{
    if (!item)
        return false;
    whole_file_t bytes;
    if (!read_targa_file(item, bytes))
        return make_fallback_image();
    item_sink_t sink(item);
    if (!tga_decode(bytes.bytes, bytes.size, item->name().c_str(), sink)) {
        discard_data(item);
        return make_fallback_image();
    }
    item->unlock_data();
    return true;
}

// A locked image is decoded again into its own block, so that the pointers
// its users hold stay good; an unlocked one is simply loaded anew.
int32_t targa_u::reload()
{
    if (!item || !item->has_flag(item_memory_valid))
        return reload_done;
    if (item->fix_count == 0 && item->lock_count == 0) {
        item->manager->free_item_data(item);
        load();
        return reload_done;
    }
    whole_file_t bytes;
    if (!read_targa_file(item, bytes))
        return reload_failed;
    in_place_sink_t sink(item);
    const int32_t fix_before = item->fix_count;
    const bool decoded = tga_decode(bytes.bytes, bytes.size, item->name().c_str(), sink);
    if (item->fix_count > fix_before)
        item->unlock_data();
    return decoded ? reload_done : reload_failed;
}

}  // namespace zarel
