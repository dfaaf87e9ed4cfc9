// The texture questions the pipelines and framebuffers ask; the object that
// implements render_resource_access_t forwards them here.
#include "render/texture_object.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"

namespace zarel {

// Loaded now; a missing file still answers the not-found texture object under
// the asked name.
c_item_t* texture_access_load(const char* path)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager || !path || !*path)
        return nullptr;
    resource_request_t request;
    request.mode = 7;
    request.name = path;
    request.expected_class = &r_texobj_u::descriptor;
    c_item_t* item = manager->get_resource(request);
    if (item && (!item->unit || !descriptor_is_kind_of(item->unit->get_descriptor(), &r_texobj_u::descriptor))) {
        item->release_reference();
        return nullptr;
    }
    return item;
}

bool texture_access_size(const c_item_t* texture, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    if (!texture || !texture->unit || !descriptor_is_kind_of(texture->unit->get_descriptor(), &r_texobj_u::descriptor))
        return false;
    // Locking is no change of the texture's value: the cache it fills is
    // derived from the images.
    auto* item = const_cast<c_item_t*>(texture);
    auto* data = static_cast<texobj_data_t*>(item->lock_data());
    if (!data)
        return false;
    width = r_texobj_u::get_size(data, &height);
    item->unlock_data();
    return width != 0;
}

c_item_t* texture_access_create_depth(uint32_t width, uint32_t height)
{
    return texobj_create_target(width, height, hbmp_depth24_stencil8, tobj_usage_sampled | tobj_usage_depth_target);
}

}  // namespace zarel
