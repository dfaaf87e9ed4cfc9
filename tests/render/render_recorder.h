// Test doubles of the render back end: a context that records what the front
// end asks of it (calls, order, arguments) and answers as the test sets it
// up, a driver around it, and effects and materials reduced to what the
// pipelines read. Nothing here draws.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/render_device.h"
#include "render/render_proto.h"
#include "render/render_resource_access.h"
#include "support/null_render_context.h"
#include "system/resource_item.h"

namespace zarel::test {

// Stands in for a pass by having its address cast to effect_pass_u and back. It must outlive the
// effects, render items and prototypes that point at it.
struct fake_pass_t {
    std::string name;
    token_t semantics;
    bool fails_setup = false;
    // Moves with each reference taken or dropped, and nothing is freed at zero, so a test can
    // compare it before and after to find a leak.
    int references = 0;
};

struct fake_effect_t {
    std::vector<fake_pass_t*> passes;
    int references = 0;
};

inline token_t token_of(const char* text)
{
    token_t token;
    token_t::from_string(text, token);
    return token;
}

inline fake_pass_t* as_fake(effect_pass_u* pass) { return reinterpret_cast<fake_pass_t*>(pass); }
inline fake_effect_t* as_fake(effect_u* effect) { return reinterpret_cast<fake_effect_t*>(effect); }

struct fake_resources_t : render_resource_access_t {
    // Keyed by the item's address, so an item must not move while it is registered; a material
    // without an entry has no effect.
    std::map<const c_item_t*, fake_effect_t*> effects;
    std::map<const c_item_t*, std::pair<uint32_t, uint32_t>> sizes;
    std::vector<std::string> loaded_paths;
    c_item_t engine_texture;

    // The texture is a member, not a heap object. This reference belongs to the fake itself, so
    // callers that release what load_texture gave them do not drop the last one.
    fake_resources_t() { engine_texture.add_reference(); }

    effect_u* material_effect(c_item_t* material) override
    {
        auto found = effects.find(material);
        return found == effects.end() ? nullptr : reinterpret_cast<effect_u*>(found->second);
    }
    uint32_t pass_count(const effect_u* effect) override
    {
        return uint32_t(reinterpret_cast<const fake_effect_t*>(effect)->passes.size());
    }
    effect_pass_u* pass(const effect_u* effect, uint32_t index) override
    {
        // The index is not checked and must be below pass_count of the same effect.
        return reinterpret_cast<effect_pass_u*>(reinterpret_cast<const fake_effect_t*>(effect)->passes[index]);
    }
    token_t pass_semantics(const effect_pass_u* pass) override
    {
        return reinterpret_cast<const fake_pass_t*>(pass)->semantics;
    }
    void add_effect_reference(effect_u* effect) override { ++as_fake(effect)->references; }
    void release_effect_reference(effect_u* effect) override { --as_fake(effect)->references; }
    void add_pass_reference(effect_pass_u* pass) override { ++as_fake(pass)->references; }
    void release_pass_reference(effect_pass_u* pass) override { --as_fake(pass)->references; }
    c_item_t* material_texture(c_item_t*, const char*) override { return nullptr; }
    c_item_t* load_texture(const char* path) override
    {
        loaded_paths.push_back(path);
        // One texture answers for every path, with a further reference for each call; loaded_paths
        // is what tells the loads apart.
        engine_texture.add_reference();
        return &engine_texture;
    }
    bool texture_size(const c_item_t* texture, uint32_t& width, uint32_t& height) override
    {
        // A texture without an entry answers false and leaves width and height as they were.
        auto found = sizes.find(texture);
        if (found == sizes.end())
            return false;
        width = found->second.first;
        height = found->second.second;
        return true;
    }
    c_item_t* create_depth_texture(uint32_t, uint32_t) override { return nullptr; }
};

struct recording_context_t : null_render_context_t {
    // Calls in the order they came. Draws go to the list below instead, so the two do not show how
    // draws and other calls interleave.
    std::vector<std::string> calls;
    // Draws as "prototype label/pass name".
    std::vector<std::string> drawn;
    std::map<const r_proto_t*, std::string> labels;
    std::vector<r_display_mode_t> modes;
    std::set<uint32_t> failing_modes;
    bool windowed_ok = true;
    bool api_init_ok = true;
    bool answers_mask = false;
    uint32_t mask = 1;
    // Items handed out and not yet freed; zero again once the front end has returned them all.
    int live_items = 0;
    bool reverse_sorted_ranges = false;

    void record(const std::string& call) { calls.push_back(call); }

    bool api_init() override
    {
        record("api_init");
        return api_init_ok;
    }
    void api_release() override { record("api_release"); }
    uint32_t get_mode_count() override { return uint32_t(modes.size()); }
    bool get_mode(uint32_t index, r_display_mode_t& mode) override
    {
        if (index >= modes.size())
            return false;
        mode = modes[index];
        return true;
    }
    bool mode_init(uint32_t index) override
    {
        // Recorded before it can fail, so a test sees which modes were tried and in what order. A
        // failing mode leaves fullscreen and frame_rate_cap untouched; an index that succeeds must
        // exist in modes.
        record("mode_init " + std::to_string(index));
        if (failing_modes.count(index))
            return false;
        fullscreen = 1;
        frame_rate_cap = modes[index].refresh_rate;
        return true;
    }
    bool mode_init_windowed() override
    {
        record("mode_init_windowed");
        fullscreen = 0;
        return windowed_ok;
    }
    void mode_shutdown() override { record("mode_shutdown"); }
    void create_hw_buffer(r_buffer_t* buffer) override
    {
        record("create_hw_buffer " + std::to_string(buffer->size));
        // The buffer's own address serves as a non-null mark that hardware storage exists; it is
        // not vertex data and must not be written through.
        buffer->data = buffer;
    }
    void free_hw_buffer(r_buffer_t* buffer) override
    {
        record("free_hw_buffer " + std::to_string(buffer->size));
        buffer->data = nullptr;
    }
    void create_hw_framebuffer(r_framebuffer_t* framebuffer) override
    {
        record("create_hw_framebuffer");
        framebuffer->flags |= r_framebuffer_t::flag_hw;
    }
    void free_hw_framebuffer(r_framebuffer_t* framebuffer) override
    {
        record("free_hw_framebuffer");
        framebuffer->flags &= ~r_framebuffer_t::flag_hw;
    }
    bool query_attribute(uint32_t kind, uint32_t& out) override
    {
        // Any other question goes unanswered, and out then keeps the caller's value.
        if (kind != r_attribute_multisample_mask || !answers_mask)
            return false;
        out = mask;
        return true;
    }
    render_item_t* alloc_render_item() override
    {
        ++live_items;
        return new render_item_t;
    }
    void free_render_item(render_item_t* item) override
    {
        EXPECT_GT(live_items, 0);
        --live_items;
        // The front end handed the pass reference to the item; dropping it is ours.
        if (item->pass)
            --as_fake(item->pass)->references;
        delete item;
    }
    bool setup_render_item(render_item_t* item) override
    {
        record("setup_render_item " + as_fake(item->pass)->name);
        return !as_fake(item->pass)->fails_setup;
    }
    void release_render_item(render_item_t* item) override { record("release_render_item " + as_fake(item->pass)->name); }
    void sort_render_items(render_item_t** items, uint32_t first, uint32_t count) override
    {
        record("sort " + std::to_string(first) + " " + std::to_string(count));
        // Without the flag the order stays. With it only the range turns round: first 2 and count
        // 3 on a b c d e gives a b e d c, which shows whether the draws follow the sorted array.
        if (reverse_sorted_ranges)
            std::reverse(items + first, items + first + count);
    }
    void draw_render_item(render_item_t& item) override
    {
        // The label car and a pass named base are noted as car/base; a prototype without a label
        // shows as ?/base.
        auto label = labels.find(item.proto);
        drawn.push_back((label == labels.end() ? std::string("?") : label->second) + "/" +
                        as_fake(item.pass)->name);
    }
    void read_pixels(uint8_t* buffer, const r_rect_t& rect) override
    {
        record("read_pixels");
        // Three bytes a pixel, with top above bottom: a rectangle 4 wide and 2 high fills 24
        // bytes. Each byte holds its own index, starting over at 0 after 255, so shifted or
        // swapped bytes show.
        size_t size = size_t(rect.right - rect.left) * size_t(rect.top - rect.bottom) * 3;
        for (size_t i = 0; i < size; ++i)
            buffer[i] = uint8_t(i);
    }
};

// A driver whose probe succeeds or fails as the test says.
struct recording_driver_t : r_device_t {
    recording_driver_t(const char* name_, bool probe_ok_) : r_device_t(name_), probe_ok(probe_ok_) {}
    // Once the base destructor runs it can no longer reach this override, so the context has to go
    // here.
    ~recording_driver_t() override { shutdown(); }
    const char* display_name() const override { return name; }
    void init() override
    {
        // A repeated init keeps the context and what it has recorded.
        if (probe_ok && !context)
            context = new recording_context_t;
    }
    void shutdown() override
    {
        // The current context is cleared before the delete so that it does not dangle, and only if
        // it is this driver's, so that another driver's context stays current.
        if (context && current_render_context() == context)
            set_current_render_context(nullptr);
        delete context;
        context = nullptr;
    }
    recording_context_t* recorder() const { return static_cast<recording_context_t*>(context); }

    bool probe_ok;
};

// A prototype whose material's effect holds the named passes. The prototype
// goes first when the entry dies: it holds references on the material and
// the effect.
struct test_proto_t {
    c_item_t material;
    fake_effect_t effect;
    smart_proto_t proto;
    ~test_proto_t() { proto.reset(); }
};

inline std::unique_ptr<test_proto_t> make_test_proto(fake_resources_t& resources, recording_context_t& context,
                                                     const std::map<std::string, std::unique_ptr<fake_pass_t>>& passes,
                                                     const std::string& label,
                                                     const std::vector<std::string>& pass_names)
{
    // Allocated on the heap because the maps and the prototype keep addresses of its members,
    // which stay valid when the unique_ptr moves.
    auto entry = std::make_unique<test_proto_t>();
    for (const std::string& name : pass_names)
        entry->effect.passes.push_back(passes.at(name).get());
    // The entry's own reference, so that the prototype's release is not the last one on a member
    // object.
    entry->material.add_reference();
    // Entered before set_material, so that a look-up of the effect during that call finds it.
    resources.effects[&entry->material] = &entry->effect;
    entry->proto = smart_proto_t::adopt(proto_alloc());
    entry->proto->set_material(&entry->material);
    context.labels[entry->proto.get()] = label;
    return entry;
}

}  // namespace zarel::test
