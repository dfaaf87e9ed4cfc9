/*
 * Turns `.mat` text into a material_t record in an item's data block, and answers lookups on it.
 * load() reads the whole file, constructs the record with its defaults and lets
 * material_parse_text fill it; unload() destroys the record, and the move hooks keep its names
 * good when the block changes place. create_material builds the same record without a file, and
 * load_material asks the current memory manager for one by name. A reference that comes with a
 * requested item is either passed to the caller or released once a tie holds the unit.
 */
#include "render/material.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/render_library_guard.h"
#include "render/render_resource_access.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(material_u, "material")

namespace {

// Opened by load() when the requested file cannot be; a file that opens but does not parse makes
// load() fail without trying this one.
constexpr const char* notfound_material = "/system/notfound/notfound.mat";

// Samplers the back ends bind to the engine's own textures when the material
// has no texture of that name.
const struct {
    const char* sampler;
    const char* texture;
} special_samplers[] = {
    {"texture_attenuation", "/system/special/attenuation.tobj"},
    {"normcube", "/system/special/normcube.tobj"},
    {"exponent_map", "/system/special/exponent.tobj"},
    {"trucklight_mask", "/material/custom/trucklight_mask.tobj"},
    {"trucklight_attn", "/material/custom/trucklight_attn.tobj"},
    {"attributes.attributes_0", "/material/deferred/render_textures/attributes_0.tobj"},
    {"attributes.attributes_1", "/material/deferred/render_textures/attributes_1.tobj"},
    {"attributes.attributes_2", "/material/deferred/render_textures/attributes_2.tobj"},
    {"attributes.attributes_3", "/material/deferred/render_textures/attributes_3.tobj"},
    {"lighting.diffuse_lighting", "/material/deferred/render_textures/diffuse_lighting.tobj"},
    {"lighting.specular_lighting", "/material/deferred/render_textures/specular_lighting.tobj"},
};

// The reference that comes with the item goes to the caller, who has to release it; null without a
// memory manager.
c_item_t* named_item(const char* name, uint32_t mode)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return nullptr;
    resource_request_t request;
    request.mode = mode;
    request.name = name;
    return manager->get_resource(request);
}

}  // namespace

void material_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    bound->content_class = material_content_class;
    // Kept in a member so that unbind_item releases the same process that was added here.
    owner_ = render_library_guard();
    vprocess::add_dependant_chain(owner_);
}

void material_u::unbind_item(c_item_t* bound)
{
    vprocess::release_dependant_chain(owner_);
    owner_ = nullptr;
    resource_unit_u::unbind_item(bound);
    // With the item cleared, material() answers null.
    item = nullptr;
}

material_t* material_u::material() const
{
    if (!item || !item->data || !item->has_flag(item_memory_valid) || item->data_size < sizeof(material_t))
        return nullptr;
    return static_cast<material_t*>(item->data);
}

material_t* material_u::resident_material() const
{
    if (item)
        item->ensure_resident();
    return material();
}

void material_u::unload()
{
    // The destructor has to run while material() can still find the record, so it comes before the
    // base class's unload.
    if (material_t* record = material())
        record->~material_t();
    resource_unit_u::unload();
}

// The texture names point into their own storage: a block moved by the
// pool's compaction must have them pointing into the new place.
void material_u::before_move(void* old_address, void*)
{
    // The names are copied now, because the bytes after_move gets hold name pointers that still
    // lead into the old block.
    const auto* record = static_cast<const material_t*>(old_address);
    for (uint32_t i = 0; i < material_texture_count; ++i)
        moved_names_[i] = record->texture_names[i].c_str();
}

void material_u::after_move(void*, void* new_address)
{
    auto* record = static_cast<material_t*>(new_address);
    for (uint32_t i = 0; i < material_texture_count; ++i) {
        // Constructed over the moved bytes with no destructor call, since the string found there
        // still points into the old block.
        new (&record->texture_names[i]) string_local_t<32>(moved_names_[i].c_str());
        moved_names_[i].clear();
    }
}

bool material_u::load()
{
    if (!item)
        return false;
    const std::string name = item->name().c_str();
    std::unique_ptr<file_t> file = fs_open_read(name.c_str());
    if (!file) {
        log_error("[material] Can not open '%s'", name.c_str());
        // `name` keeps the requested path, so the fallback's messages and relative texture names
        // go by the material asked for.
        file = fs_open_read(notfound_material);
        if (!file) {
            log_error("[material] Can not load even '%s'", notfound_material);
            return false;
        }
    }
    const uint64_t size = file->get_size();
    if (size >= 0xFFFFFFFFu) {
        log_error("[material] Can not open '%s' - file size %llu is too large.", name.c_str(),
                  static_cast<unsigned long long>(size));
        return false;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text) {
        log_error("[material] Can not allocate temporary buffer for '%s'.", name.c_str());
        return false;
    }
    // An empty file skips the read and goes on to the parser, which refuses it because the grammar
    // starts with the `material` keyword.
    if (size && !read_at_position(file.get(), text.get(), size, 0)) {
        log_error("[material] Can not load '%s'.", name.c_str());
        return false;
    }
    text[size] = 0;
    void* block = item->alloc_data(sizeof(material_t));
    if (!block) {
        log_error("[material] Can not allocate memory '%s'.", name.c_str());
        return false;
    }
    auto* record = new (block) material_t;
    if (!material_parse_text(*record, text.get(), size_t(size), name.c_str())) {
        log_error("[material] Error parsing material file '%s'.", name.c_str());
        // The parser may already have put textures and an effect into the record, so it is
        // destroyed first; only then is the pin from alloc_data dropped and the block freed.
        record->~material_t();
        item->unlock_data();
        item->manager->free_item_data(item);
        return false;
    }
    // The block stays pinned through the parse, because `record` is a plain pointer and the parser
    // requests further items while writing through it.
    item->unlock_data();
    return true;
}

bool material_t::get_size(uint32_t& width, uint32_t& height) const
{
    const c_item_t* texture = textures[0].get();
    if (!texture || !texture_access_size(texture, width, height)) {
        log_error("[material] get_size() failed, NULL texture item.");
        return false;
    }
    return true;
}

resource_tie_t<material_u> create_material()
{
    memory_manager_t* manager = current_memory_manager();
    c_item_t* item = nullptr;
    if (manager) {
        resource_request_t request;
        request.mode = 4;
        request.expected_class = &material_u::descriptor;
        request.flags = item_lru_disallowed;
        item = manager->get_resource(request);
    }
    if (!item) {
        log_error("[material] Failed to allocate resource in create_material().");
        return {};
    }
    // The block stays pinned: made in code, it cannot be read again.
    void* block = item->alloc_data(sizeof(material_t));
    if (!block) {
        log_error("[material] Failed to allocate material_t in create_material().");
        item->release_reference();
        return {};
    }
    new (block) material_t;
    // The tie takes hold of the unit before the request's own reference is released, so the item
    // is not left without a holder in between.
    resource_tie_t<material_u> tie(static_cast<material_u*>(item->get_unit()));
    item->release_reference();
    return tie;
}

resource_tie_t<material_u> load_material(const char* name)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager || !name)
        return {};
    resource_request_t request;
    request.mode = 7;
    request.name = name;
    request.expected_class = &material_u::descriptor;
    c_item_t* item = manager->get_resource(request);
    if (!item)
        return {};
    // An item made earlier under another class holds no material record.
    resource_tie_t<material_u> tie;
    if (item->get_unit() && item->get_unit()->get_descriptor() == &material_u::descriptor)
        tie.assign(static_cast<material_u*>(item->get_unit()));
    item->release_reference();
    return tie;
}

c_item_t* material_find_texture(const char* sampler, const material_t* material)
{
    if (!material)
        return nullptr;
    if (!sampler)
        sampler = "";
    // The first slot with the name decides: if it holds no texture the answer is null, and neither
    // later slots nor the special samplers are tried. A slot named `normcube` without a texture
    // thus hides the engine's own.
    for (uint32_t i = 0; i < material_texture_count; ++i)
        if (std::strcmp(material->texture_names[i].c_str(), sampler) == 0) {
            c_item_t* texture = material->textures[i].get();
            if (texture)
                texture->add_reference();
            return texture;
        }
    for (const auto& special : special_samplers)
        if (std::strcmp(special.sampler, sampler) == 0)
            return named_item(special.texture, 5);
    return nullptr;
}

}  // namespace zarel
