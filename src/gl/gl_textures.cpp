// Texture objects on OpenGL: the texture (or, for a render target that is
// never sampled, the renderbuffer) behind a texture object item, its
// parameters, the mip levels that reach the driver, replacement of changed
// images, empty storage for render targets, the binding cache of 16 units by
// five target kinds, and copies from the framebuffer.
//
// Item flags: item_hw_valid (0x100) while an OpenGL object exists,
// item_hw_written (0x200) once its storage is specified, item_pixels_changed
// (8) while an image waits to be replaced.
#include <algorithm>
#include <cstring>

#include "gl/gl_context.h"
#include "gl/gl_texture_formats.h"
#include "render/image_files.h"
#include "render/render_device.h"
#include "render/texture_locks.h"
#include "render/texture_object.h"
#include "system/log.h"
#include "system/process.h"
#include "system/resource_item.h"
#include "zlcore/math/image_size.h"

namespace zarel::gl {

namespace {

// Two entries for each mip mode, nearest before linear, indexed by filter_index + 2 * mip_index.
// Linear filtering with nearest mips gives 1 + 2 * 0 = 1; linear without mips gives 1 + 2 * 2 = 5,
// the last entry.
constexpr GLenum min_filters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_LINEAR,   GL_NEAREST,               GL_LINEAR};
constexpr GLenum wrap_names[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};

// The handle holds the OpenGL name itself as an integer, not an address, so it must never be
// dereferenced.
GLuint texture_name(const c_item_t* item) { return GLuint(reinterpret_cast<uintptr_t>(item->hw_handle)); }

// Only a depth target that is not sampled fails this test and gets a renderbuffer; every other
// usage gets a texture.
bool is_texture(const tobj_header_t& header)
{
    return (header.usage & tobj_usage_sampled) || !(header.usage & tobj_usage_depth_target);
}

// Filter codes 3 (anisotropic) count as linear; a code a file made up counts
// as linear too, so that no table is read past its end.
uint32_t filter_index(uint8_t code) { return code == tobj_filter_nearest ? 0 : 1; }
// Codes other than nearest and none count as linear between mips, so the result stays within 0 to
// 2 and min_filters is not read past its end.
uint32_t mip_index(uint8_t code)
{
    switch (code) {
    case tobj_filter_nearest: return 0;
    case tobj_filter_none: return 2;
    default: return 1;
    }
}

// Tells create_texture_hw how many wrap modes to set. An unknown map type is logged and treated as
// having two coordinates.
uint32_t coordinate_count(int8_t map_type)
{
    switch (map_type) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4:
    case 5: return 3;
    default: log_error("[gl] error determining number of texture coordinates"); return 2;
    }
}

// Levels lie one after another from the largest down, so a level starts at the sum of the sizes
// before it; level 0 gives 0.
uint64_t level_offset(const image_record_t& record, uint32_t level)
{
    uint64_t offset = 0;
    for (uint32_t i = 0; i < level; ++i)
        offset += image_mip_size(i, record);
    return offset;
}

// Bytes of a level of that size (storage without data): what the
// compressed calls are told, by the rule the image loaders size levels by.
GLsizei level_bytes(int32_t format, uint32_t width, uint32_t height)
{
    // A negative format would become a huge unsigned code, so it is answered with 0 bytes before
    // the conversion.
    return format < 0 ? 0 : GLsizei(image_level_bytes(uint32_t(format), width, height));
}

}  // namespace

const char* context_t::default_record() { return "default"; }

// Works on whichever unit is active, so a caller that wants a certain unit has to select it first.
// The cache compares items and not OpenGL names, which is why free_texture_hw must clear an item's
// entries before its name is deleted.
void context_t::bind_texture_on_active_unit(c_item_t* item, GLenum target, GLuint name)
{
    const uint32_t kind = texture_target_kind(target);
    // Either index out of range would fall outside the cache array. This also drops a target of 0,
    // which map_type_target gives for an unknown map type, after texture_target_kind has logged
    // it.
    if (kind >= texture_target_kinds || active_texture_unit >= texture_unit_count)
        return;
    texture_binding_t& entry = texture_bindings[active_texture_unit][kind];
    // Set even when the texture is already bound, whereas changed is set only when the entry gets
    // another item.
    entry.touched = 1;
    if (entry.texture != item) {
        entry.changed = 1;
        entry.texture = item;
        gl.glBindTexture(target, name);
    }
}

// Makes the OpenGL object and sets its sampling parameters but gives it no storage; that is left
// to specify_levels or alloc_texture_storage. Callers learn of success from item_hw_valid, which
// stays clear if the item has no data or no renderbuffer can be made.
void context_t::create_texture_hw(c_item_t* item)
{
    texture_lock_t lock(item);
    texobj_data_t* data = lock.get();
    if (!data)
        return;
    const tobj_header_t& header = data->header;
    hw_texture_t record;
    if (is_texture(header)) {
        const GLenum target = map_type_target(header.map_type);
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        item->flags |= item_hw_valid;
        item->hw_handle = reinterpret_cast<void*>(uintptr_t(name));
        // Has to come before the parameter calls below, since they act on the texture bound to the
        // active unit. The first bind is also what gives a freshly generated name its target.
        bind_texture_on_active_unit(item, target, name);
        if (!header.no_anisotropy && caps.anisotropy) {
            const float maximum = limits.max_anisotropy;
            const float c = get_anisotropy_factor();
            // The factor blends between 1 (off) and the driver's maximum: 0.5 with a maximum of 16
            // gives 8 + 0.5 = 8.5. The inner max keeps the upper bound of the clamp from falling
            // below the lower one when the reported maximum is under 1.
            const float value = std::clamp(c * maximum + (1.0f - c), 1.0f, std::max(maximum, 1.0f));
            gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
        }
        const uint8_t modes[3] = {header.address_u, header.address_v, header.address_w};
        const uint32_t coordinates = coordinate_count(header.map_type);
        for (uint32_t i = 0; i < coordinates; ++i) {
            GLint wrap = 0;
            switch (modes[i]) {
            case tobj_address_repeat: wrap = GL_REPEAT; break;
            case tobj_address_clamp: wrap = GL_CLAMP; break;
            // Modes the driver lacks fall back to plain GL_CLAMP, so the axis still does not
            // repeat.
            case tobj_address_clamp_to_edge: wrap = caps.edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP; break;
            case tobj_address_clamp_to_border: wrap = caps.border_clamp ? GL_CLAMP_TO_BORDER : GL_CLAMP; break;
            case tobj_address_mirror: wrap = GL_MIRRORED_REPEAT; break;
            case tobj_address_mirror_once: wrap = GL_MIRROR_CLAMP_ATI; break;
            case tobj_address_mirror_once_edge: wrap = GL_MIRROR_CLAMP_TO_EDGE_ATI; break;
            // The continue skips the call below, so the axis keeps the wrap mode a new texture
            // starts with.
            default: log_error("[gl] wrong texture address !!!"); continue;
            }
            gl.glTexParameteri(target, wrap_names[i], wrap);
        }
        if (header.border)
            gl.glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, header.border_color);
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                           GLint(min_filters[filter_index(header.min_filter) + 2 * mip_index(header.mip_filter)]));
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter_index(header.mag_filter) ? GL_LINEAR : GL_NEAREST);
        upload_format_t upload;
        // A format without an upload form is only logged here: the object already exists and stays
        // valid, and just the depth comparison setup is passed over.
        if (!texture_upload_format(r_texobj_u::get_format(data), upload)) {
            log_error("[gl] Unable to determine source type & format of '%s' in texture_create",
                      item->name().c_str());
        } else if (upload.format == GL_DEPTH_COMPONENT || upload.format == GL_DEPTH_STENCIL_NV) {
            // Sampling a depth texture then yields the result of comparing the r coordinate with
            // the stored depth, passing where r is less or equal, instead of the depth itself.
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    } else {
        // A driver without framebuffer objects has no renderbuffers to make.
        if (!gl.glGenRenderbuffers) {
            // Returns before item_hw_valid is set and before anything enters hw_textures_, so
            // there is nothing to undo.
            log_error("[gl] Unable to create a renderbuffer for '%s'", item->name().c_str());
            return;
        }
        GLuint name = 0;
        gl.glGenRenderbuffers(1, &name);
        item->flags |= item_hw_valid;
        item->hw_handle = reinterpret_cast<void*>(uintptr_t(name));
        record.renderbuffer = true;
    }
    // Each chain added here is released once by free_texture_hw, which reads the process back from
    // the record; the two calls must stay paired.
    record.dependant_of = find_process("__rend_proc");
    vprocess::add_dependant_chain(record.dependant_of);
    // The record is how the other methods tell a renderbuffer from a texture, as the item's handle
    // looks the same for both.
    hw_textures_[item] = record;
}

namespace {

// One level of one face, specified anew or replaced.
struct level_t {
    int8_t map_type;
    // Equals the plain target except for cube maps, where it names one face; only map types 2 and
    // 5 read it.
    GLenum face_target;
    GLint level;
    GLenum internal;
    uint32_t width;
    uint32_t height;
    upload_format_t upload;
    // Null asks OpenGL for storage with undefined contents, which is how alloc_texture_storage
    // uses this record.
    const void* pixels;
    // Read by the compressed calls alone; the uncompressed ones work out the byte count from size,
    // format and type.
    GLsizei size;
};

// Defines a level's size and internal format along with its pixels, so it needs nothing specified
// beforehand. Uploads and empty storage both go through it.
void specify_level(const entry_points_t& gl, const level_t& l)
{
    const auto w = GLsizei(l.width);
    const auto h = GLsizei(l.height);
    const upload_format_t& u = l.upload;
    switch (l.map_type) {
    case 1:
        if (u.compressed)
            gl.glCompressedTexImage1D(GL_TEXTURE_1D, l.level, l.internal, w, 0, l.size, l.pixels);
        else
            gl.glTexImage1D(GL_TEXTURE_1D, l.level, GLint(l.internal), w, 0, u.format, u.type, l.pixels);
        break;
    case 2:
    case 5:
        if (u.compressed)
            gl.glCompressedTexImage2D(l.face_target, l.level, l.internal, w, h, 0, l.size, l.pixels);
        else
            gl.glTexImage2D(l.face_target, l.level, GLint(l.internal), w, h, 0, u.format, u.type, l.pixels);
        break;
    case 3:
        if (u.compressed)
            log_error("[gl] Unsupported compressed format for rectangle texture");
        else
            gl.glTexImage2D(GL_TEXTURE_RECTANGLE, l.level, GLint(l.internal), w, h, 0, u.format, u.type, l.pixels);
        break;
    case 4:
        if (u.compressed)
            gl.glCompressedTexImage3D(GL_TEXTURE_3D, l.level, l.internal, w, h, 1, 0, l.size, l.pixels);
        else
            gl.glTexImage3D(GL_TEXTURE_3D, l.level, GLint(l.internal), w, h, 1, 0, u.format, u.type, l.pixels);
        break;
    default: log_error("[gl] Unknown maptype (mipmap create)"); break;
    }
}

// Overwrites pixels in place where a sub-image call is used, so the level must already exist with
// at least this size. The compressed calls take the internal format where the others take format
// and type.
void replace_level(const entry_points_t& gl, const level_t& l)
{
    const auto w = GLsizei(l.width);
    const auto h = GLsizei(l.height);
    const upload_format_t& u = l.upload;
    switch (l.map_type) {
    case 1:
        if (u.compressed)
            gl.glCompressedTexSubImage1D(GL_TEXTURE_1D, l.level, 0, w, l.internal, l.size, l.pixels);
        else
            gl.glTexSubImage1D(GL_TEXTURE_1D, l.level, 0, w, u.format, u.type, l.pixels);
        break;
    case 2:
    case 5:
        if (u.compressed)
            gl.glCompressedTexSubImage2D(l.face_target, l.level, 0, 0, w, h, l.internal, l.size, l.pixels);
        else
            gl.glTexSubImage2D(l.face_target, l.level, 0, 0, w, h, u.format, u.type, l.pixels);
        break;
    case 3:
        if (u.compressed)
            log_error("[gl] Unsupported compressed format for rectangle texture replace.");
        else
            gl.glTexSubImage2D(GL_TEXTURE_RECTANGLE, l.level, 0, 0, w, h, u.format, u.type, l.pixels);
        break;
    case 4:
        // Uncompressed levels are specified again: the entry points hold no
        // uncompressed sub-image call for three dimensions.
        if (u.compressed)
            gl.glCompressedTexSubImage3D(GL_TEXTURE_3D, l.level, 0, 0, 0, w, h, 1, l.internal, l.size, l.pixels);
        else
            gl.glTexImage3D(GL_TEXTURE_3D, l.level, GLint(l.internal), w, h, 1, 0, u.format, u.type, l.pixels);
        break;
    default: log_error("[gl] Unknown maptype (mipmap replace)"); break;
    }
}

}  // namespace

// Uploads or replaces the levels of every face (for a replacement of a cube
// map, only the faces whose image changed). The texture is bound on the
// active unit first, so the calls reach it whatever was bound before.
void context_t::specify_levels(c_item_t* item, bool replace)
{
    texture_lock_t lock(item);
    texobj_data_t* data = lock.get();
    if (!data)
        return;
    // A renderbuffer has no mip levels or images to fill, so its item leaves here without any
    // OpenGL call.
    auto made = hw_textures_.find(item);
    if (made != hw_textures_.end() && made->second.renderbuffer)
        return;
    const tobj_header_t& header = data->header;
    const GLenum target = map_type_target(header.map_type);
    // With an unknown map type nothing is bound; the level functions log that type, and the chain
    // is not completed at the end.
    if (target)
        bind_texture_on_active_unit(item, target, texture_name(item));
    const uint32_t faces = header.map_type == tobj_map_cube ? 6 : 1;
    // Index of the last level, taken as the smallest over the faces handled, so that the maximum
    // level set later is one each of them was given.
    uint32_t last_level = 0;
    bool any = false;
    // The levels the chain calls for beyond the image's own, made by the
    // driver; compressed levels cannot be made.
    uint32_t chain_levels = 0;
    bool compressed = false;
    for (uint32_t face = 0; face < faces; ++face) {
        c_item_t* image = data->images[face];
        if (!image)
            continue;
        // Faces are filtered by their own image's flag only for cube maps. For other types the
        // caller has already decided that the one image needs replacing.
        if (replace && faces == 6 && !image->has_flag(item_pixels_changed))
            continue;
        image_lock_t pixels(image);
        const image_record_t* record = pixels.record();
        if (!record)
            continue;
        // The format comes from the image and not from the texture object, so it is looked up for
        // each face.
        upload_format_t upload;
        if (!texture_upload_format(record->format, upload)) {
            if (replace)
                log_error("[gl] Unable to determine source type & format");
            else
                log_error("[gl] Unable to determine source type & format of '%s'", item->name().c_str());
            // Ends the loop over the faces but not the method: faces done before this one still
            // have their mip chain completed below.
            break;
        }
        // A driver without texture compression leaves these entry points null, and calling through
        // them would crash.
        if (upload.compressed && (!gl.glCompressedTexImage2D || !gl.glCompressedTexSubImage2D)) {
            log_error("[gl] Unable to determine source type & format of '%s'", item->name().c_str());
            break;
        }
        const GLenum internal = texture_internal_format(record->format);
        // Skipping depends on the image's size, the user's texture detail and the descriptor's
        // bias. A texture with no mip filter passes single_level and receives one level.
        const texture_levels_t levels =
            choose_texture_levels(record->width, record->height, pixels.available(),
                                  header.mip_filter == tobj_filter_none, int32_t(get_texture_detail()),
                                  header.detail_bias, limits.max_texture_size);
        level_t level{};
        level.map_type = header.map_type;
        level.face_target = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        level.internal = internal;
        level.upload = upload;
        // Starts past the skipped levels, so the first pixels sent belong to the source level that
        // becomes the driver's level 0.
        uint64_t offset = level_offset(*record, levels.skip);
        for (uint32_t i = 0; i < levels.count; ++i) {
            // Source and driver levels are numbered apart: with 2 levels skipped, a 256 wide image
            // sends source level 2, 64 wide, as driver level 0.
            const uint32_t source = i + levels.skip;
            level.level = GLint(i);
            // The shift is capped at 31 because shifting a 32-bit value by its full width is
            // undefined. The lower bound of 1 is for images that are not square: at 256 x 64,
            // source level 7 is 2 x 1.
            level.width = std::max(1u, uint32_t(record->width) >> std::min(source, 31u));
            level.height = std::max(1u, uint32_t(record->height) >> std::min(source, 31u));
            level.pixels = record->pixels + offset;
            level.size = GLsizei(image_mip_size(source, *record));
            if (replace)
                replace_level(gl, level);
            else
                specify_level(gl, level);
            offset += image_mip_size(source, *record);
        }
        last_level = any ? std::min(last_level, levels.count - 1) : levels.count - 1;
        chain_levels = any ? std::min(chain_levels, levels.chain) : levels.chain;
        compressed = compressed || upload.compressed;
        any = true;
        // Cleared face by face, so a changed face that could not be read or uploaded keeps its
        // flag.
        if (replace)
            image->flags &= ~uint32_t(item_pixels_changed);
    }
    // Without a specified face last_level means nothing, and without a target there is no texture
    // whose parameters could be set.
    if (!any || !target)
        return;
    // Adding 1 turns the index of the last level into a count of levels.
    complete_mip_chain(target, last_level + 1, chain_levels, compressed, replace, !header.no_anisotropy);
}

// An image that holds fewer levels than its mip filter calls for (every
// PNG) gets the rest from the driver. Without them the texture is
// minified from its top level alone: it shimmers in the distance, and the
// software rasteriser's anisotropic filter then walks a grazing pixel's
// whole footprint on that level, seconds per draw. Where the levels cannot
// be made the texture is not filtered anisotropically.
void context_t::complete_mip_chain(GLenum target, uint32_t given, uint32_t wanted, bool compressed, bool replace,
                                   bool anisotropic)
{
    // Rectangle textures have no mip levels at all, so there is nothing to generate for them.
    const bool can_generate = !compressed && gl.glGenerateMipmap && target != GL_TEXTURE_RECTANGLE;
    if (given < wanted && can_generate) {
        // Set before generating, since it bounds how far the driver goes: with 1 level given and 9
        // wanted it is 8, and levels 1 to 8 are built from level 0. A replacement leaves it alone
        // because the texture keeps the value from its first upload.
        if (!replace)
            gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(wanted - 1));
        // Also needed on replacement, as the smaller levels would otherwise still show the old
        // image.
        gl.glGenerateMipmap(target);
        return;
    }
    // Levels past the last one given would leave a mipmapped texture
    // incomplete, and so sampled as black.
    if (!replace)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(given - 1));
    // A value of 1 turns anisotropic filtering off and overrides what create_texture_hw set.
    if (given < wanted && anisotropic && caps.anisotropy)
        gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
}

// First upload of an item whose OpenGL object exists. It specifies every level anew, so it must
// run before update_texture, whose sub-image calls need existing levels.
void context_t::upload_texture(c_item_t* item)
{
    if (!item)
        return;
    specify_levels(item, false);
    // Written even when a face failed: nothing is retried until the item
    // loads again.
    item->flags |= item_hw_written;
}

void context_t::update_texture(c_item_t* item)
{
    if (!item)
        return;
    specify_levels(item, true);
    // This is the item's own flag; specify_levels clears those of the images. Both have to be set
    // again for a later change to a cube map face to be picked up.
    item->flags &= ~uint32_t(item_pixels_changed);
}

// Gives a render target its storage without reading any image. Textures get a level chain with
// null pixels, renderbuffers a single surface.
void context_t::alloc_texture_storage(c_item_t* item)
{
    texture_lock_t lock(item);
    texobj_data_t* data = lock.get();
    if (!data)
        return;
    uint32_t height = 0;
    uint32_t depth = 0;
    const uint32_t width = r_texobj_u::get_size(data, &height, &depth);
    const int32_t format = r_texobj_u::get_format(data);
    const GLenum internal = texture_internal_format(format);
    const tobj_header_t& header = data->header;
    auto found = hw_textures_.find(item);
    // Decided by what create_texture_hw made and recorded. An item without a record is handled as
    // a texture.
    const bool renderbuffer = found != hw_textures_.end() && found->second.renderbuffer;
    if (!renderbuffer) {
        upload_format_t upload;
        if (!texture_upload_format(format, upload)) {
            log_error("[gl] Unable to determine source type & format of '%s'", item->name().c_str());
            // Leaves item_hw_written clear, so a later call can try again, unlike a failed upload.
            return;
        }
        const GLenum target = map_type_target(header.map_type);
        if (target)
            bind_texture_on_active_unit(item, target, texture_name(item));
        // A target of 512 x 256 with a mip filter gets 9 + 1 = 10 levels, the last one 1 x 1.
        const uint32_t levels = header.mip_filter == tobj_filter_none ? 1 : full_level_count(width, height);
        const uint32_t faces = header.map_type == tobj_map_cube ? 6 : 1;
        for (uint32_t face = 0; face < faces; ++face) {
            // Value initialisation leaves pixels null, which makes specify_level reserve storage
            // only.
            level_t level{};
            level.map_type = header.map_type;
            level.face_target = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
            level.internal = internal;
            level.upload = upload;
            for (uint32_t i = 0; i < levels; ++i) {
                level.level = GLint(i);
                // The shift needs no cap here: a 32-bit size has at most 32 levels, so i does not
                // pass 31.
                level.width = std::max(1u, width >> i);
                level.height = std::max(1u, height >> i);
                level.size = level_bytes(format, level.width, level.height);
                specify_level(gl, level);
            }
        }
        // Limits sampling to the levels just specified. With the default maximum a mipmapped
        // texture would count as incomplete if its chain stopped short.
        if (target)
            gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    } else if (gl.glBindRenderbuffer && gl.glRenderbufferStorage) {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, texture_name(item));
        // Takes only the internal format, as a renderbuffer receives no client pixels and has no
        // further levels.
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(width), GLsizei(height));
    }
    (void)depth;
    item->flags |= item_hw_written;
}

// Textures reach the driver lazily through here. The first bind creates the object and uploads it;
// later binds go through the cache, upload if no storage was specified yet, and replace images
// that changed since.
void context_t::bind_texture_object(uint32_t unit, c_item_t* item)
{
    if (!item) {
        log_error("[gl] texture_object: NULL item");
        return;
    }
    // A name a render target publishes its picture under shows the target's
    // texture: materials naming the static texture sample what was drawn.
    item = item->resolve_alias();
    if (unit >= texture_unit_count)
        return;
    // Still held while create_texture_hw and specify_levels lock the same item again, so the lock
    // has to nest.
    texture_lock_t lock(item);
    texobj_data_t* data = lock.get();
    if (!data) {
        log_error("[gl] texture_object: NULL item data (%s)", item->name().c_str());
        return;
    }
    // Must precede the bind below, which files the texture under active_texture_unit. The call is
    // saved when the unit is already selected.
    if (unit != active_texture_unit && gl.glActiveTexture) {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        active_texture_unit = unit;
    }
    if (item->has_flag(item_hw_valid)) {
        // A renderbuffer cannot be bound to a texture unit, so such an item passes through without
        // a bind.
        if (is_texture(data->header))
            bind_texture_on_active_unit(item, map_type_target(data->header.map_type), texture_name(item));
        // Comes before the check for changed pixels, because replacing needs levels that already
        // exist.
        if (!item->has_flag(item_hw_written))
            upload_texture(item);
        if (item->has_flag(item_pixels_changed))
            update_texture(item);
        return;
    }
    // Creation binds the new texture on the active unit, so no separate bind is needed on this
    // path.
    create_texture_hw(item);
    if (item->has_flag(item_hw_valid))
        upload_texture(item);
    else
        log_error("[gl] texture_object: can't hwload object");
}

// Undoes create_texture_hw. An item without an object passes through too: its flags and handle are
// simply reset, so calling this twice does no harm.
void context_t::free_texture_hw(c_item_t* item)
{
    if (!item)
        return;
    auto found = hw_textures_.find(item);
    if (item->has_flag(item_hw_valid)) {
        const GLuint name = texture_name(item);
        // The context knows what it made: a renderbuffer name may well equal
        // a texture name, so the driver is not asked.
        if (found != hw_textures_.end() && found->second.renderbuffer) {
            if (gl.glDeleteRenderbuffers)
                gl.glDeleteRenderbuffers(1, &name);
        } else {
            // The item may sit on several units, so the whole cache is searched. Deleting a
            // texture makes OpenGL drop its bindings in the current context; an entry left behind
            // would make the next bind of a reloaded item look unnecessary.
            for (auto& unit : texture_bindings)
                for (texture_binding_t& entry : unit)
                    if (entry.texture == item) {
                        entry = texture_binding_t();
                        // Forgotten together with the entry, so that the remembered sampler setup
                        // is not taken as still bound once one of the bindings is gone.
                        bound_sampler = nullptr;
                    }
            gl.glDeleteTextures(1, &name);
        }
    }
    // Clearing both flags sends the next bind_texture_object through creation and upload again.
    item->flags &= ~uint32_t(item_hw_valid | item_hw_written);
    item->hw_handle = nullptr;
    if (found != hw_textures_.end()) {
        vprocess::release_dependant_chain(found->second.dependant_of);
        hw_textures_.erase(found);
    }
}

// Copies a part of the framebuffer into level 0 of a texture, creating the object and its storage
// first if need be. Both rectangles are checked before any OpenGL call is made.
void context_t::copy_rect_to_texture(c_item_t* item, uint32_t target_kind, const int32_t offset[2],
                                     const r_rect_t& rect)
{
    if (!item)
        return;
    // Rows count upwards, so bottom must not exceed top. The edges may touch those of the screen,
    // and an empty rectangle passes.
    if (rect.left < screen.left || rect.right > screen.right || rect.bottom < screen.bottom ||
        rect.top > screen.top || rect.left > rect.right || rect.bottom > rect.top) {
        log_error("[gl] Trying to copy framebuffer image from undefined area!");
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    int8_t map_type = 0;
    {
        texture_lock_t lock(item);
        if (!lock.get())
            return;
        width = r_texobj_u::get_size(lock.get(), &height);
        map_type = lock.get()->header.map_type;
    }
    // Widened to 64 bits before subtracting, so that neither the difference nor the sum with the
    // offset can overflow.
    const int64_t copy_width = int64_t(rect.right) - rect.left;
    const int64_t copy_height = int64_t(rect.top) - rect.bottom;
    // A 256 wide texture with offset 200 and a copy 100 wide is refused, since 300 exceeds 256;
    // negative offsets are refused as well.
    if (offset[0] < 0 || offset[1] < 0 || int64_t(width) < offset[0] + copy_width ||
        int64_t(height) < offset[1] + copy_height) {
        log_error("[gl] Trying to copy framebuffer region of larger size than the texture object can contain!");
        return;
    }
    // The selector can name a single cube face, which the copy call needs, while binding takes the
    // target of the whole map from map_type.
    const GLenum target = selector_target(target_kind);
    if (!target)
        return;
    if (!item->has_flag(item_hw_valid))
        create_texture_hw(item);
    check_gl_errors(__FILE__, __LINE__);
    auto found = hw_textures_.find(item);
    // Tested after the attempt to create, which may have failed or made a renderbuffer; neither
    // leaves a texture to copy into.
    if (!item->has_flag(item_hw_valid) || (found != hw_textures_.end() && found->second.renderbuffer))
        return;
    bind_texture_on_active_unit(item, map_type_target(map_type), texture_name(item));
    // The sub-image copy writes into an existing level and cannot define one, so storage must be
    // specified first.
    if (!item->has_flag(item_hw_written))
        alloc_texture_storage(item);
    // Only level 0 is written; smaller levels keep their contents. The source is given by its
    // lower left corner.
    gl.glCopyTexSubImage2D(target, 0, offset[0], offset[1], rect.left, rect.bottom, GLsizei(copy_width),
                           GLsizei(copy_height));
}

}  // namespace zarel::gl
