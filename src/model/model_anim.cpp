/*
 * Serves the tables of an animation file straight from its bytes. load passes check_animation
 * along with the file, and the getters rest on the layout it has checked. Each getter asks header
 * for the resident bytes anew and answers null, zero or an empty token when there are none; the
 * table pointers are byte offsets added to the header's address.
 */
#include "model/model_anim.h"

#include <cstring>

#include "model/model_file_check.h"
#include "model/model_resource.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_anim_u, "model_anim")

namespace {

bool check_animation(const char* name, const uint8_t* bytes, size_t size)
{
    if (size < 4) {
        log_error("[model] Model animation '%s' is malformed: the header is cut short.", name);
        return false;
    }
    uint32_t version;
    std::memcpy(&version, bytes, sizeof version);
    // The version is compared before the layout, so a file of another version is reported as such
    // and not as malformed.
    if (version != zma_version) {
        log_error("[model] Model animation '%s' has incorrect file version %u - expected version %u", name, version,
                  zma_version);
        return false;
    }
    if (const char* fault = check_model_anim_layout(bytes, size)) {
        log_error("[model] Model animation '%s' is malformed: %s.", name, fault);
        return false;
    }
    return true;
}

}  // namespace

void model_anim_u::bind_item(c_item_t* bound)
{
    // The base class binds the item before the model resource is attached; unbind_item undoes the
    // two in reverse order.
    resource_unit_u::bind_item(bound);
    model_resource_attach();
}

void model_anim_u::unbind_item(c_item_t* bound)
{
    model_resource_detach();
    resource_unit_u::unbind_item(bound);
}

bool model_anim_u::load() { return load_model_file(this, check_animation); }

unit_base_t* model_anim_u::obtain_resource(const char* name) { return load_model_anim(name); }

// The pointer leads into the resident bytes, not to a copy, and so do the tables derived from it.
// Null means that nothing is resident.
const zma_header_t* model_anim_u::header() { return reinterpret_cast<const zma_header_t*>(model_resident_bytes(this)); }

const float* model_anim_u::get_frame_durations()
{
    const zma_header_t* h = header();
    // Offsets count bytes from the start of the file, hence the step through a byte pointer before
    // the cast to the table's type.
    return h ? reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(h) + h->durations) : nullptr;
}

const float* model_anim_u::get_root_translations()
{
    const zma_header_t* h = header();
    // The flag decides whether the table exists; without it the offset is not used.
    if (!h || !(h->flags & zma_root_translations))
        return nullptr;
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(h) + h->root_translations);
}

const float* model_anim_u::get_root_rotations()
{
    const zma_header_t* h = header();
    if (!h || !(h->flags & zma_root_rotations))
        return nullptr;
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(h) + h->root_rotations);
}

const uint8_t* model_anim_u::get_channel_bones()
{
    const zma_header_t* h = header();
    return h ? reinterpret_cast<const uint8_t*>(h) + h->channel_bones : nullptr;
}

const zma_key_t* model_anim_u::get_keys()
{
    const zma_header_t* h = header();
    return h ? reinterpret_cast<const zma_key_t*>(reinterpret_cast<const uint8_t*>(h) + h->keys) : nullptr;
}

uint32_t model_anim_u::get_channel_count()
{
    const zma_header_t* h = header();
    return h ? h->channel_count : 0;
}

uint32_t model_anim_u::get_frame_count()
{
    const zma_header_t* h = header();
    return h ? h->frame_count : 0;
}

float model_anim_u::get_length()
{
    const zma_header_t* h = header();
    return h ? h->length : 0.0f;
}

uint32_t model_anim_u::get_flags()
{
    const zma_header_t* h = header();
    return h ? h->flags : 0;
}

token_t model_anim_u::get_token()
{
    const zma_header_t* h = header();
    return h ? token_t{model_token_bits(h->token)} : token_t{};
}

model_anim_u* load_model_anim(const char* name)
{
    return static_cast<model_anim_u*>(get_model_resource(name, &model_anim_u::descriptor));
}

}  // namespace zarel
