#include "render/render_target.h"

#include "render/render_context.h"
#include "render/render_proto.h"
#include "render/texture_object.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel {

namespace {

void release(c_item_t*& item)
{
    if (item)
        item->release_reference();
    item = nullptr;
}

// A two-dimensional colour target sampled the way the named texture asks
// (filters, addressing), at the target's own size and format. Drawing fills
// only its first level, so it has no others: a mip chain copied from the
// named texture would leave the smaller levels empty, and the target, drawn
// smaller than its size (a mirror on the screen), would show black.
c_item_t* create_2d_texture(c_item_t* named, uint32_t width, uint32_t height, const render_texture_desc_t& desc)
{
    texobj_data_t record;
    if (named) {
        if (const auto* data = static_cast<const texobj_data_t*>(named->lock_data())) {
            record.header = data->header;
            named->unlock_data();
        }
    }
    record.header.map_type = tobj_map_2d;
    record.header.mip_filter = tobj_filter_none;
    record.header.format = uint8_t(desc.format);
    record.header.usage = desc.usage;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.format = desc.format;
    return texobj_create("", record);
}

}  // namespace

render_target_t::~render_target_t() { destroy(); }

bool render_target_t::create(const char* texture_name, uint32_t width, uint32_t height,
                             const render_texture_desc_t& desc, bool cube, float owner_value_float)
{
    destroy();
    owner_value = 0;
    owner_float = owner_value_float;
    const bool named = texture_name && *texture_name;
    if (named) {
        named_texture = texture_access_load(texture_name);
        if (!named_texture) {
            log_error("[gfx] Render target texture '%s' could not be loaded.", texture_name);
            return false;
        }
    }
    render_texture = cube ? texobj_create_cube_target(named ? texture_name : "", width)
                          : create_2d_texture(named_texture, width, height, desc);
    if (!render_texture) {
        log_error("[gfx] Failed to create a %ux%u render texture for '%s'.", width, height,
                  named ? texture_name : "anonymous");
        destroy();
        return false;
    }
    framebuffer = r_framebuffer_create();
    if (cube) {
        framebuffer_set_cube_bindings(render_texture, framebuffer);
    } else {
        // The name shows the target's picture from its first drawing on: a
        // new render texture holds nothing defined (a reflection nobody drew
        // yet would show black), so until then the static texture stays.
        publishes = named_texture != nullptr;
        framebuffer_set_binding(render_texture, framebuffer);
    }
    framebuffer_add_depth(framebuffer);
    if (r_context_t* context = current_render_context())
        context->validate_framebuffer(framebuffer);
    return true;
}

bool render_target_t::create(const render_target_spec_t& spec)
{
    return create(spec.static_texture, spec.width, spec.height, render_texture_desc_t{}, spec.cube, 0.0f);
}

r_framebuffer_t* render_target_t::get_framebuffer()
{
    if (framebuffer && publishes && !detached_texture) {
        render_texture->add_reference();
        detached_texture = render_texture;
        if (named_texture->has_flag(item_alias) && named_texture->alias_target == render_texture)
            named_texture->set_alias(nullptr);
    }
    return framebuffer;
}

void render_target_t::update()
{
    if (!detached_texture)
        return;
    if (detached_texture == render_texture && named_texture && !named_texture->has_flag(item_alias))
        named_texture->set_alias(render_texture);
    release(detached_texture);
}

void render_target_t::destroy()
{
    r_framebuffer_destroy(framebuffer);
    framebuffer = nullptr;
    if (named_texture && render_texture && named_texture != render_texture &&
        named_texture->has_flag(item_alias) && named_texture->alias_target == render_texture)
        named_texture->set_alias(nullptr);
    release(detached_texture);
    release(named_texture);
    release(render_texture);
    publishes = false;
}

void render_target_t::move(render_target_t& target, render_target_t& source)
{
    if (&target == &source)
        return;
    target.destroy();
    move_construct(target, source);
}

void render_target_t::move_construct(render_target_t& target, render_target_t& source)
{
    if (&target == &source)
        return;
    target.framebuffer = source.framebuffer;
    target.detached_texture = source.detached_texture;
    target.named_texture = source.named_texture;
    target.render_texture = source.render_texture;
    target.owner_value = source.owner_value;
    target.owner_float = source.owner_float;
    target.publishes = source.publishes;
    source.publishes = false;
    source.framebuffer = nullptr;
    source.detached_texture = nullptr;
    source.named_texture = nullptr;
    source.render_texture = nullptr;
}

}  // namespace zarel
