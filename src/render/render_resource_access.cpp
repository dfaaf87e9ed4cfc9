/*
 * Answers questions about effects, passes, materials and textures by forwarding each one to the
 * object that knows. Material questions go through material_of first, which may load the item;
 * effect and pass calls read the unit or change its reference count; texture calls go on to the
 * texture_access functions. The object has no fields, so nothing is carried from one call to the
 * next.
 */
#include "render/render_resource_access.h"

#include "render/effect.h"
#include "render/material.h"

namespace zarel {

namespace {

class resource_access_t final : public render_resource_access_t {
public:
    effect_u* material_effect(c_item_t* material) override
    {
        const material_t* record = material_of(material);
        return record ? record->effect.get() : nullptr;
    }
    uint32_t pass_count(const effect_u* effect) override { return effect ? effect->passes.count() : 0; }
    effect_pass_u* pass(const effect_u* effect, uint32_t index) override
    {
        // Valid indices run from 0 to count - 1: with two passes, index 2 answers null instead of
        // reaching at().
        return effect && index < effect->passes.count() ? effect->passes.at(index) : nullptr;
    }
    token_t pass_semantics(const effect_pass_u* pass) override { return pass ? pass->semantics : token_t{}; }
    void add_effect_reference(effect_u* effect) override
    {
        if (effect)
            effect->add_reference();
    }
    void release_effect_reference(effect_u* effect) override
    {
        if (effect)
            effect->release_reference();
    }
    void add_pass_reference(effect_pass_u* pass) override
    {
        if (pass)
            pass->add_reference();
    }
    void release_pass_reference(effect_pass_u* pass) override
    {
        if (pass)
            pass->release_reference();
    }
    c_item_t* material_texture(c_item_t* material, const char* sampler) override
    {
        const material_t* record = material_of(material);
        return record ? material_find_texture(sampler, record) : nullptr;
    }
    c_item_t* load_texture(const char* path) override { return texture_access_load(path); }
    bool texture_size(const c_item_t* texture, uint32_t& width, uint32_t& height) override
    {
        return texture_access_size(texture, width, height);
    }
    c_item_t* create_depth_texture(uint32_t width, uint32_t height) override
    {
        return texture_access_create_depth(width, height);
    }

private:
    // A material that is not resident is loaded on the way; one whose block
    // is not a material record answers nothing.
    static const material_t* material_of(c_item_t* material)
    {
        // The order matters: the item must be resident before its size and class are looked at,
        // and only a block of at least sizeof(material_t) bytes with the material class may be
        // cast below. Any failed test makes material_effect and material_texture answer null.
        if (!material || !material->ensure_resident() || material->data_size < sizeof(material_t) ||
            material->content_class != material_content_class)
            return nullptr;
        return static_cast<const material_t*>(material->data);
    }
};

}  // namespace

std::unique_ptr<render_resource_access_t> make_render_resource_access()
{
    return std::make_unique<resource_access_t>();
}

}  // namespace zarel
