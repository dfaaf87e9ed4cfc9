/*
 * Owns the lifetime of the geometry and target records that the back ends draw from: buffers,
 * prototypes, system-memory meshes and framebuffers. Buffers and framebuffers sit in global lists,
 * so that their device side can be made or freed in one walk when a context comes or goes.
 * Prototypes live in a pooled, mutex-guarded list and hold counted references to buffers, a
 * material and effects, all given back when the last reference to the prototype goes. A
 * buffer_ref_t pairs a buffer with a stream that says how to find its bytes. The null buffer and
 * the pool are set up and torn down by explicit calls.
 */
#include "render/render_proto.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "render/render_context.h"
#include "render/render_resource_access.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "system/memory_manager.h"
#include "system/resource_item.h"

namespace zarel {

namespace {

// Each entry packs the type above the low byte and the byte offset into it. Here the position
// takes bytes 0 to 7, the colour 8 to 11 and the texture coordinate 12 to 19, which gives the
// stride of 20 in p2ct_vertex_layout. Offsets and stride have to change together.
constexpr vertex_attribute_t p2ct_attributes[] = {
    {vertex_float2 * 256 + 0, ".position"},
    {vertex_color * 256 + 8, ".color"},
    {vertex_float2 * 256 + 12, ".tex_coord_0"},
};
constexpr vertex_attribute_t line_attributes[] = {
    {vertex_float3 * 256 + 0, ".position"},
    {vertex_color * 256 + 12, ".color"},
};
constexpr vertex_attribute_t sysmem_attributes[] = {
    {vertex_float3 * 256 + 0, ".position"},
    {vertex_color * 256 + 12, ".color"},
    {vertex_float2 * 256 + 16, ".tex_coord_0"},
};
constexpr vertex_attribute_t pnct_attributes[] = {
    {vertex_float3 * 256 + 0, ".position"},
    {vertex_float3 * 256 + 12, ".normal"},
    {vertex_color * 256 + 24, ".color"},
    {vertex_float2 * 256 + 28, ".tex_coord_0"},
};
constexpr vertex_attribute_t index_attributes[] = {{vertex_index16 * 256, nullptr}};
constexpr vertex_attribute_t index32_attributes[] = {{vertex_index32 * 256, nullptr}};

r_buffer_t* null_buffer = nullptr;
r_buffer_t* buffer_head = nullptr;
r_framebuffer_t* framebuffer_head = nullptr;

// Prototypes are made and dropped constantly (segments, models, UI text):
// they come from chunks of 1024 blocks and never go back to the heap while
// the pool lives.
constexpr uint32_t proto_chunk_blocks = 1024;

// A free block holds the link to the next free one, a used block the prototype itself. Both start
// at the block's address, which lets proto_free turn a prototype pointer back into its block.
union proto_block_t {
    proto_block_t* next_free;
    alignas(r_proto_t) unsigned char storage[sizeof(r_proto_t)];
};

struct proto_pool_t {
    std::vector<std::unique_ptr<proto_block_t[]>> chunks;
    proto_block_t* free = nullptr;

    // Threads a new chunk onto the free list, so its last block is handed out first. When the
    // allocation fails the list is left as it was and false comes back.
    bool grow()
    {
        std::unique_ptr<proto_block_t[]> chunk(new (std::nothrow) proto_block_t[proto_chunk_blocks]);
        if (!chunk)
            return false;
        for (uint32_t i = 0; i < proto_chunk_blocks; ++i) {
            chunk[i].next_free = free;
            free = &chunk[i];
        }
        chunks.push_back(std::move(chunk));
        return true;
    }
};

proto_pool_t* proto_pool = nullptr;
r_proto_t* live_head = nullptr;
uint32_t live_count = 0;
// Segment builds on the worker threads make prototypes (the tree shadows'
// meshes) while the main thread frees others: the pool's free list and the
// live list are shared by both.
std::mutex proto_pool_mutex;

// The node's old links are overwritten, so it must not be in a list already.
template <typename T>
void list_link(T*& head, T* node)
{
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    head = node;
}

template <typename T>
void list_unlink(T*& head, T* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else if (head == node)
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

// The cast holds only if the reference's owner is a sysmem_mesh_t. The pointer comes straight from
// the vector and is good until the vector reallocates.
buffer_range_t sysmem_vertex_range(const buffer_ref_t& reference)
{
    auto* mesh = static_cast<sysmem_mesh_t*>(reference.owner);
    return {mesh->vertices.data(), uint32_t(mesh->vertices.size())};
}

buffer_range_t sysmem_index_range(const buffer_ref_t& reference)
{
    auto* mesh = static_cast<sysmem_mesh_t*>(reference.owner);
    return {mesh->indices.data(), uint32_t(mesh->indices.size())};
}

const stream_descriptor_t sysmem_vertex_stream = {&sysmem_vertex_layout, sysmem_vertex_range};
const stream_descriptor_t sysmem_index_stream = {&index16_layout, sysmem_index_range};

}  // namespace

// Stride in bytes, number of attributes, attributes. For pnct the stride is 12 + 12 + 4 + 8 = 36.
const vertex_layout_t p2ct_vertex_layout = {20, 3, p2ct_attributes};
const vertex_layout_t line_vertex_layout = {16, 2, line_attributes};
const vertex_layout_t sysmem_vertex_layout = {24, 3, sysmem_attributes};
const vertex_layout_t pnct_vertex_layout = {36, 4, pnct_attributes};
const vertex_layout_t index16_layout = {2, 1, index_attributes};
const vertex_layout_t index32_layout = {4, 1, index32_attributes};

// ---- buffers

r_buffer_t* r_null_buffer() { return null_buffer; }

void render_buffers_create()
{
    if (null_buffer)
        return;
    null_buffer = new r_buffer_t;
    null_buffer->flags = r_buffer_vertex | r_buffer_index;
    // This one reference belongs to the module itself, so balanced use by buffer_ref_t never
    // brings the count to zero.
    null_buffer->ref_count = 1;
    list_link(buffer_head, null_buffer);
}

// Deletes the null buffer whatever its count. Every buffer_ref_t still pointing at it has to be
// gone by then, because its destructor lowers that count.
void render_buffers_destroy()
{
    if (!null_buffer)
        return;
    list_unlink(buffer_head, null_buffer);
    delete null_buffer;
    null_buffer = nullptr;
}

r_buffer_t* r_buffer_create(uint32_t size, uint32_t flags)
{
    auto* buffer = new r_buffer_t;
    buffer->size = size;
    buffer->flags = flags;
    if (flags & r_buffer_sysmem) {
        // Zeroed memory; an empty buffer still asks for one byte, since calloc may return null for
        // a size of zero and null data means "no storage" to r_buffer_fill.
        buffer->data = std::calloc(size ? size : 1, 1);
    } else if (r_context_t* context = current_render_context()) {
        // With no context current the buffer stays without device storage until
        // create_device_buffers reaches it.
        context->create_hw_buffer(buffer);
    }
    // The null buffer stays first in the list.
    if (null_buffer && buffer_head == null_buffer) {
        // Links the buffer in second place: with null, A in the list, a new B gives null, B, A.
        buffer->prev = null_buffer;
        buffer->next = null_buffer->next;
        if (buffer->next)
            buffer->next->prev = buffer;
        null_buffer->next = buffer;
    } else {
        list_link(buffer_head, buffer);
    }
    return buffer;
}

void r_buffer_destroy(r_buffer_t* buffer)
{
    if (!buffer)
        return;
    if (buffer->flags & r_buffer_sysmem) {
        std::free(buffer->data);
    } else if (buffer->data) {
        if (r_context_t* context = current_render_context())
            context->free_hw_buffer(buffer);
    }
    buffer->data = nullptr;
    list_unlink(buffer_head, buffer);
    delete buffer;
}

// A device buffer's bytes go to the back end's buffer when it has a way to
// take them; system memory is written here.
void r_buffer_fill(r_buffer_t* buffer, const void* bytes)
{
    // A buffer without storage ignores the fill. In system memory the copy always takes
    // buffer->size bytes, so the source must hold at least that many.
    if (!buffer || !bytes || !buffer->data)
        return;
    if (buffer->flags & r_buffer_sysmem)
        std::memcpy(buffer->data, bytes, buffer->size);
    else
        buffer->hw()->fill(bytes);
}

void r_buffer_refill(r_buffer_t* buffer)
{
    // Cleared before the first call, so that a request left from an earlier refill does not count.
    // The callback sets the flag to be called again; it is not cleared between rounds, so a
    // callback that leaves it set runs until the limit. With a limit of 3 it would run three
    // times, as the third test compares 3 < 3.
    buffer->flags &= ~uint32_t(r_buffer_fill_again);
    if (!buffer->fill)
        return;
    uint32_t calls = 0;
    do {
        buffer->fill(buffer);
    } while ((buffer->flags & r_buffer_fill_again) && ++calls < r_buffer_refill_max_calls);
}

void r_buffer_add_reference(r_buffer_t* buffer)
{
    if (buffer)
        ++buffer->ref_count;
}

void r_buffer_release_reference(r_buffer_t* buffer)
{
    // A count already at zero is left alone, which keeps it from wrapping round to a huge value.
    if (!buffer || buffer->ref_count == 0)
        return;
    if (--buffer->ref_count == 0 && !buffer->permanent())
        r_buffer_destroy(buffer);
}

// The null buffer is counted too while it exists.
uint32_t r_buffer_count()
{
    uint32_t count = 0;
    for (r_buffer_t* buffer = buffer_head; buffer; buffer = buffer->next)
        ++count;
    return count;
}

void create_device_buffers()
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    // A buffer made while this context was already current has its device
    // buffer: making a second one would lose the first.
    for (r_buffer_t* buffer = buffer_head; buffer; buffer = buffer->next)
        if (!(buffer->flags & r_buffer_sysmem) && !buffer->permanent() && !buffer->data)
            context->create_hw_buffer(buffer);
}

// Gives up the device side only; the records stay linked, so create_device_buffers can walk them
// again.
void free_device_buffers()
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    for (r_buffer_t* buffer = buffer_head; buffer; buffer = buffer->next)
        if (!(buffer->flags & r_buffer_sysmem) && !buffer->permanent() && buffer->data)
            context->free_hw_buffer(buffer);
}

// ---- buffer references

buffer_ref_t::buffer_ref_t() : buffer(null_buffer) { r_buffer_add_reference(buffer); }

// A null buffer argument is replaced by the shared null buffer, as in the default constructor.
buffer_ref_t::buffer_ref_t(const stream_descriptor_t* stream_, r_buffer_t* buffer_, void* owner_, void* detail_,
                           int32_t count_)
    : stream(stream_), buffer(buffer_ ? buffer_ : null_buffer), owner(owner_), detail(detail_), count(count_)
{
    r_buffer_add_reference(buffer);
}

buffer_ref_t::buffer_ref_t(const buffer_ref_t& other)
    : stream(other.stream), buffer(other.buffer), reserved(other.reserved), owner(other.owner),
      detail(other.detail), count(other.count)
{
    r_buffer_add_reference(buffer);
}

buffer_ref_t& buffer_ref_t::operator=(const buffer_ref_t& other)
{
    // The new buffer is referenced before the old one is released. On self-assignment with a count
    // of 1 the count goes 1, 2, 1; the other order would reach 0 and destroy the buffer being
    // assigned.
    r_buffer_add_reference(other.buffer);
    r_buffer_release_reference(buffer);
    stream = other.stream;
    buffer = other.buffer;
    reserved = other.reserved;
    owner = other.owner;
    detail = other.detail;
    count = other.count;
    return *this;
}

buffer_ref_t::~buffer_ref_t() { r_buffer_release_reference(buffer); }

buffer_range_t buffer_ref_t::range() const
{
    if (stream && stream->range)
        return stream->range(*this);
    // Without a range function only a count can be given, and no pointer: 600 bytes of 16-bit
    // indices give 300. A missing or zero stride counts as 1, which avoids a division by zero.
    uint32_t stride = stream && stream->layout && stream->layout->stride ? stream->layout->stride : 1;
    return {nullptr, buffer ? buffer->size / stride : 0};
}

// Needed when references are copied to another owner. Range functions such as sysmem_vertex_range
// cast the owner, so it must be of the type the stream expects.
void buffer_refs_set_owner(std::vector<buffer_ref_t>& references, void* owner)
{
    for (buffer_ref_t& reference : references)
        reference.owner = owner;
}

// ---- prototypes

uint32_t r_proto_t::element_count() const
{
    // An override of -1 means the count is worked out. Indices win over vertices, so a quad of 4
    // vertices and 6 indices yields 6; only the first reference of either list is asked.
    if (element_count_override != -1)
        return uint32_t(element_count_override);
    if (!index_refs.empty())
        return index_refs.front().range().count;
    if (!vertex_refs.empty())
        return vertex_refs.front().range().count;
    return 0;
}

void r_proto_t::set_material(c_item_t* item)
{
    // Referencing the new item first keeps it alive when it is the material already set. Null just
    // drops the old one.
    if (item)
        item->add_reference();
    if (material)
        material->release_reference();
    material = item;
}

void proto_pool_create()
{
    std::lock_guard<std::mutex> lock(proto_pool_mutex);
    if (proto_pool)
        return;
    proto_pool = new proto_pool_t;
    if (!proto_pool->grow())
        ZL_FATAL("Failed to allocate memory for allocator_dynamic_t.");
}

// The blocks are freed without running any prototype's destructor, so a prototype pointer must not
// be used after this call.
void proto_pool_destroy()
{
    std::lock_guard<std::mutex> lock(proto_pool_mutex);
    if (!proto_pool)
        return;
    // Prototypes still alive at this point belong to clients that never let
    // go; their blocks go with the pool.
    if (live_count)
        log_warning("[gfx] %u render prototype(s) still alive at shutdown.", live_count);
    live_head = nullptr;
    live_count = 0;
    delete proto_pool;
    proto_pool = nullptr;
}

r_proto_t* proto_alloc()
{
    // proto_pool_create takes the mutex itself, so it has to be called before the lock below;
    // std::mutex cannot be locked twice by one thread.
    if (!proto_pool)
        proto_pool_create();
    std::lock_guard<std::mutex> lock(proto_pool_mutex);
    if (!proto_pool->free && !proto_pool->grow())
        ZL_FATAL("Failed to allocate memory for allocator_dynamic_t.");
    proto_block_t* block = proto_pool->free;
    // The link is read before the prototype is constructed, because construction overwrites the
    // same bytes.
    proto_pool->free = block->next_free;
    auto* proto = new (block->storage) r_proto_t;
    list_link(live_head, proto);
    ++live_count;
    return proto;
}

void proto_free(r_proto_t* proto)
{
    if (!proto)
        return;
    // Set-ups, material and buffer references are given back before the lock is taken: letting go
    // of an effect can free further prototypes, and those calls need the same mutex.
    if (!proto->setups.empty())
        proto_release_setups(proto);
    proto->set_material(nullptr);
    proto->index_refs.clear();
    proto->vertex_refs.clear();
    std::lock_guard<std::mutex> lock(proto_pool_mutex);
    list_unlink(live_head, proto);
    --live_count;
    // The destructor has to finish before next_free is written, since the link lies over the
    // prototype's own members.
    proto->~r_proto_t();
    auto* block = reinterpret_cast<proto_block_t*>(proto);
    block->next_free = proto_pool->free;
    proto_pool->free = block;
}

// Shared model prototypes are referenced by segment builds on the workers
// and by the main thread's draw lists at once.
void proto_add_reference(r_proto_t* proto) { std::atomic_ref<uint32_t>(proto->ref_count).fetch_add(1); }

void proto_release_reference(r_proto_t* proto)
{
    // fetch_sub returns the value before the subtraction, so 1 marks the last reference, and of
    // several threads releasing at once just one sees it and frees the prototype.
    if (std::atomic_ref<uint32_t>(proto->ref_count).fetch_sub(1) == 1)
        proto_free(proto);
}

void proto_release_setups(r_proto_t* proto)
{
    r_context_t* context = current_render_context();
    render_resource_access_t* access = render_resource_access();
    for (rice_t& entry : proto->setups) {
        if (pipeline_setup_t* setup = entry.setup) {
            for (render_item_t* item : setup->items) {
                if (context) {
                    context->release_render_item(item);
                    context->free_render_item(item);
                }
            }
            // Emptied before the set-up goes back, so that the context does not receive one that
            // still lists freed items.
            setup->items.clear();
            if (context)
                context->give_back_pipeline_setup(setup);
        }
        if (entry.effect && access)
            access->release_effect_reference(entry.effect);
    }
    proto->setups.clear();
}

// The entry holds a reference to its effect until proto_release_setups. The pass token is stored
// in halves: 0x1122334455667788 becomes low 0x55667788 and high 0x11223344. Duplicates are not
// looked for; proto_find_setup returns the first match.
void proto_add_setup(r_proto_t* proto, token_t pass, effect_u* effect, pipeline_setup_t* setup)
{
    rice_t entry;
    entry.token_low = uint32_t(pass.value);
    entry.token_high = uint32_t(pass.value >> 32);
    entry.effect = effect;
    entry.setup = setup;
    if (effect)
        if (render_resource_access_t* access = render_resource_access())
            access->add_effect_reference(effect);
    proto->setups.push_back(entry);
}

pipeline_setup_t* proto_find_setup(const r_proto_t* proto, const effect_u* effect, token_t pass)
{
    for (const rice_t& entry : proto->setups)
        if (entry.effect == effect && entry.token() == pass)
            return entry.setup;
    return nullptr;
}

void proto_release_all_setups()
{
    // The list is read under the pool's lock, since a segment worker may be
    // linking a new prototype; the set-ups are given back outside it, where
    // an effect's last reference may free prototypes of its own.
    std::vector<r_proto_t*> with_setups;
    {
        std::lock_guard<std::mutex> lock(proto_pool_mutex);
        for (r_proto_t* proto = live_head; proto; proto = proto->next)
            if (!proto->setups.empty())
                with_setups.push_back(proto);
    }
    // The prototypes stay alive with an empty set-up list, so proto_find_setup returns null for
    // them until new set-ups are added.
    for (r_proto_t* proto : with_setups)
        proto_release_setups(proto);
}

uint32_t proto_live_count()
{
    std::lock_guard<std::mutex> lock(proto_pool_mutex);
    return live_count;
}

// ---- system-memory meshes

sysmem_mesh_t::sysmem_mesh_t() : proto(smart_proto_t::adopt(proto_alloc()))
{
    proto->primitive_type = r_triangle_list;
    // The references carry this mesh as owner, and their ranges read its vectors at the time of
    // the call, so later changes to the vertices or indices show without touching the prototype.
    // It also means the mesh must stay at this address unless buffer_refs_set_owner updates the
    // references.
    proto->vertex_refs.emplace_back(&sysmem_vertex_stream, nullptr, this, nullptr, -1);
    proto->index_refs.emplace_back(&sysmem_index_stream, nullptr, this, nullptr, -1);
}

// Resetting here drops the mesh's hold on the prototype while the vectors its references lead to
// still exist.
sysmem_mesh_t::~sysmem_mesh_t() { proto.reset(); }

void packet_list_set_value(decal_mesh_t& mesh, const uint8_t colour[4])
{
    uint32_t packed;
    // Copies the four bytes in the order given, with no alignment demand on the source: 255, 128,
    // 0, 255 lies in the vertex as those same bytes on any platform.
    std::memcpy(&packed, colour, sizeof packed);
    for (decal_vertex_t& vertex : mesh.vertices)
        vertex.color = packed;
}

// ---- framebuffers

r_framebuffer_t::~r_framebuffer_t()
{
    for (binding_t* slot : {&depth, &second})
        if (slot->texture)
            slot->texture->release_reference();
    for (binding_t& binding : bindings)
        if (binding.texture)
            binding.texture->release_reference();
}

// Puts a texture in a slot, or empties the slot when given null. The slot owns one reference,
// which the destructor or the next set gives back. The flags put on the texture are not taken off
// again here when it leaves the slot.
void r_framebuffer_t::set(binding_t& slot, c_item_t* texture, uint32_t kind)
{
    if (texture) {
        texture->flags |= item_render_target | item_immediate_destroy;
        // Taken before the old reference is released, so setting the same texture again cannot
        // destroy it.
        texture->add_reference();
    }
    if (slot.texture)
        slot.texture->release_reference();
    slot.texture = texture;
    slot.kind = kind;
    // The attachments differ now, so an earlier validation no longer holds.
    flags &= ~flag_validated;
}

r_framebuffer_t* r_framebuffer_create()
{
    auto* framebuffer = new r_framebuffer_t;
    list_link(framebuffer_head, framebuffer);
    return framebuffer;
}

void r_framebuffer_destroy(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return;
    list_unlink(framebuffer_head, framebuffer);
    // The back end is given the record while it is still whole; deleting it afterwards releases
    // the attached textures.
    if (framebuffer->flags & r_framebuffer_t::flag_hw)
        if (r_context_t* context = current_render_context())
            context->free_hw_framebuffer(framebuffer);
    delete framebuffer;
}

r_framebuffer_t* r_framebuffer_first() { return framebuffer_head; }

void create_hw_framebuffers()
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    // Records that already carry flag_hw are passed over, so the call can be repeated without
    // making a second device object for them.
    for (r_framebuffer_t* framebuffer = framebuffer_head; framebuffer; framebuffer = framebuffer->next)
        if (!(framebuffer->flags & r_framebuffer_t::flag_hw))
            context->create_hw_framebuffer(framebuffer);
}

void free_hw_framebuffers()
{
    r_context_t* context = current_render_context();
    if (context)
        for (r_framebuffer_t* framebuffer = framebuffer_head; framebuffer; framebuffer = framebuffer->next)
            if (framebuffer->flags & r_framebuffer_t::flag_hw)
                context->free_hw_framebuffer(framebuffer);
    // Comes after the framebuffers, which refer to textures, and runs even with no context
    // current.
    if (memory_manager_t* manager = current_memory_manager())
        manager->free_all_hw_data(false);
}

}  // namespace zarel
