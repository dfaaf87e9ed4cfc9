/*
 * Keeps the current render context and routes drawing, resource loading and texture lookups
 * through it and the resource access object. A draw asks get_pipeline_setup for a prototype's
 * items; a setup not found is built from the effect's matching passes and registered with the
 * prototype, then draw_item_range submits its items. The context also recycles setups, limits the
 * frame rate and clips screen copies. Context and resource access must both be set before a setup
 * can be built.
 */
#include "render/render_context.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "render/render_proto.h"
#include "render/render_resource_access.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/resource_item.h"
#include "system/timer.h"
#include "zlcore/units/resource_unit.h"

namespace zarel {

namespace {
// A plain pointer that owns nothing: whoever destroys the context must clear or replace it first,
// as the hooks and draw functions use it whenever it is not null.
r_context_t* current = nullptr;
render_resource_access_t* resource_access = nullptr;
constinit limiter_clock_t default_clock;

struct engine_texture_t {
    const char* sampler;
    const char* path;
};

// The fallback for samplers the material does not supply; names are compared exactly, including
// the part before the dot.
constexpr engine_texture_t engine_textures[] = {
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
}  // namespace

r_context_t* current_render_context() { return current; }

// The resource units reach the hardware through the current context: the
// hooks are in place from the first context on and ask whichever is current.
void set_current_render_context(r_context_t* context)
{
    current = context;
    resource_hardware_hooks_t& hooks = resource_hardware_hooks();
    // The lambda captures nothing and reads the pointer at call time, so a later switch of context
    // takes effect at once. False tells the caller that no context was there to do the work.
    hooks.load = [](c_item_t* item) {
        if (!current)
            return false;
        current->hw_load(item);
        return true;
    };
    hooks.free = [](c_item_t* item) {
        if (!current)
            return false;
        current->hw_free(item);
        return true;
    };
}

render_resource_access_t* render_resource_access() { return resource_access; }
void set_render_resource_access(render_resource_access_t* access) { resource_access = access; }

uint64_t limiter_clock_t::now_us() { return get_time_us(); }
void limiter_clock_t::sleep_1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

r_context_t::r_context_t()
{
    // Starts as an inverted rectangle, so until a size is set a copy clipped against it has left
    // >= right and stops.
    screen.left = INT32_MAX;
    screen.bottom = INT32_MAX;
    screen.right = INT32_MIN;
    screen.top = INT32_MIN;
}

r_context_t::~r_context_t() = default;

void r_context_t::set_screen_size(uint32_t width, uint32_t height)
{
    screen.left = 0;
    screen.right = int32_t(width);
    screen.top = int32_t(height);
    screen.bottom = 0;
}

void r_context_t::update_screen_size()
{
    oswindow_t* window = render_window();
    set_screen_size(window ? window->client_width : 0, window ? window->client_height : 0);
}

// Copies only the part of the texture-sized rectangle that lies on the screen. A texture 256 wide
// at x 1800 on a screen 1920 wide gives right = min(2056, 1920), so 120 columns are copied; one
// wholly outside copies nothing.
void r_context_t::copy_screen_to_texture(c_item_t* texture, uint32_t target_kind, const int32_t position[2])
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!texture || !resource_access || !resource_access->texture_size(texture, width, height))
        return;
    // 64-bit sums: a position near the integer limits must not wrap into the screen.
    int64_t left = std::max<int64_t>(position[0], screen.left);
    int64_t right = std::min<int64_t>(int64_t(position[0]) + width, screen.right);
    int64_t bottom = std::max<int64_t>(position[1], screen.bottom);
    int64_t top = std::min<int64_t>(int64_t(position[1]) + height, screen.top);
    if (left >= right || bottom >= top)
        return;
    r_rect_t rect{int32_t(left), int32_t(right), int32_t(top), int32_t(bottom)};
    const int32_t offset[2] = {0, 0};
    copy_rect_to_texture(texture, target_kind, offset, rect);
}

void r_context_t::present()
{
    if (vsync_mode == 1)
        run_frame_limiter();
}

// The surplus of a frame counts against the next one, so the average frame
// time meets the cap even though each wait ends a little late.
uint32_t r_context_t::run_frame_limiter()
{
    // A cap of 0 would divide by zero: no limit then.
    if (frame_rate_cap == 0)
        return 0;
    limiter_clock_t& clock = clock_ ? *clock_ : default_clock;
    // Microseconds per frame, rounded down: a cap of 60 gives 16666.
    const uint64_t budget = 1000000u / frame_rate_cap;
    uint32_t sleeps = 0;
    for (;;) {
        uint64_t now = clock.now_us();
        // The first reading has nothing to be measured from, and a clock that stands still or
        // steps back adds nothing; without the comparison the unsigned difference would wrap to a
        // huge time.
        if (has_reading_ && now > last_reading_us_)
            accumulator_us_ += now - last_reading_us_;
        last_reading_us_ = now;
        has_reading_ = true;
        if (accumulator_us_ > budget)
            break;
        // Sleeps only while more than 4 ms remain, since a sleep can last longer than asked; the
        // rest is spent polling the clock. With a budget of 16666 the sleeping stops once 12666
        // has accumulated.
        if (budget - accumulator_us_ > 4000) {
            clock.sleep_1ms();
            ++sleeps;
        }
    }
    // Keeps only the part beyond whole budgets: 17000 against 16666 carries 334 over. After a long
    // stall of 50000 just 2 remains, so missed frames are not made up by a burst of short ones.
    accumulator_us_ %= budget;
    return sleeps;
}

// Hands out a cleared setup from the free list, first adding a chunk twice the size of the last
// when the list is empty. The setups stay at their addresses when setup_chunks_ grows, because
// only the chunk pointers move. Null when the chunk cannot be allocated.
pipeline_setup_t* r_context_t::take_pipeline_setup()
{
    if (!free_setups_) {
        std::unique_ptr<pipeline_setup_t[]> chunk(new (std::nothrow) pipeline_setup_t[next_chunk_size_]);
        if (!chunk)
            return nullptr;
        for (uint32_t i = 0; i < next_chunk_size_; ++i) {
            chunk[i].next_free = free_setups_;
            free_setups_ = &chunk[i];
        }
        setup_chunks_.push_back(std::move(chunk));
        next_chunk_size_ *= 2;
    }
    pipeline_setup_t* setup = free_setups_;
    free_setups_ = setup->next_free;
    setup->next_free = nullptr;
    setup->items.clear();
    return setup;
}

// Does not call free_render_item on the listed items, so a caller must do that before the list is
// cleared here. Giving the same setup back twice would put it on the free list twice and let two
// users share it.
void r_context_t::give_back_pipeline_setup(pipeline_setup_t* setup)
{
    setup->items.clear();
    setup->next_free = free_setups_;
    free_setups_ = setup;
}

// A missing variable counts as 1, the mode in which present runs the frame limiter; values other
// than 1 and 2 become 0.
uint32_t vsync_mode_from_cvar()
{
    cvar_t* variable = find_cvar("r_vsync");
    if (!variable)
        return 1;
    int32_t value = cvar_get_int(variable);
    return value == 1 || value == 2 ? uint32_t(value) : 0;
}

void compute_gamma_ramp(float gamma, uint16_t ramp[256])
{
    // A gamma of 0 or below, or one that is no finite number, has no curve:
    // 1 / 0 would turn the screen black and a negative gamma white. Such a
    // value (a hand-edited config, say) corrects nothing instead.
    if (!(gamma > 0.0f) || !std::isfinite(gamma))
        gamma = 1.0f;
    // The ends stay fixed at 0 and 65535 for every gamma and only the middle bends: with gamma 2,
    // entry 64 is the root of 64/255 times 65535, cut to 32831.
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(i / 255.0, 1.0 / gamma) * 65535.0;
        ramp[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
    }
}

pipeline_setup_t* create_pipeline_setup(r_context_t* context, r_proto_t* proto, effect_u* effect, token_t pass)
{
    render_resource_access_t* access = resource_access;
    if (!context || !access || !effect)
        return nullptr;
    uint32_t passes = access->pass_count(effect);
    // Counted first so that an effect without this pass takes no setup from the pool, and so the
    // list can be reserved once.
    uint32_t matching = 0;
    for (uint32_t i = 0; i < passes; ++i)
        if (access->pass_semantics(access->pass(effect, i)) == pass)
            ++matching;
    if (matching == 0)
        return nullptr;
    pipeline_setup_t* setup = context->take_pipeline_setup();
    if (!setup)
        return nullptr;
    setup->items.reserve(matching);
    for (uint32_t i = 0; i < passes; ++i) {
        effect_pass_u* effect_pass = access->pass(effect, i);
        if (access->pass_semantics(effect_pass) != pass)
            continue;
        render_item_t* item = context->alloc_render_item();
        if (!item)
            continue;
        access->add_pass_reference(effect_pass);
        item->pass = effect_pass;
        item->proto = proto;
        // A pass that fails is logged and left out while the others go on. The setup is registered
        // even if no item succeeded, so callers must accept an empty one.
        if (!context->setup_render_item(item)) {
            char pass_text[token_t::text_capacity];
            token_t::to_string(pass, pass_text);
            log_error("[gfx] Failed to create pipeline setup for (%s - %s)",
                      proto->material ? proto->material->name().c_str() : "", pass_text);
            context->free_render_item(item);
        } else {
            setup->items.push_back(item);
        }
    }
    proto_add_setup(proto, pass, effect, setup);
    return setup;
}

effect_u* proto_effect(const r_proto_t* proto)
{
    if (!resource_access || !proto->material)
        return nullptr;
    return resource_access->material_effect(proto->material);
}

pipeline_setup_t* get_pipeline_setup(r_proto_t* proto, token_t pass)
{
    return get_pipeline_setup(proto, proto_effect(proto), pass);
}

// Setups are looked up by prototype, effect and pass together, so one prototype can hold setups
// for several effects. A new one is made with the current context; without a context the answer is
// null.
pipeline_setup_t* get_pipeline_setup(r_proto_t* proto, effect_u* effect, token_t pass)
{
    if (!effect)
        return nullptr;
    if (pipeline_setup_t* setup = proto_find_setup(proto, effect, pass))
        return setup;
    return create_pipeline_setup(current, proto, effect, pass);
}

void draw_item_range(uint32_t count, uint32_t first, const std::vector<render_item_t*>& items)
{
    r_context_t* context = current;
    if (!context)
        return;
    // The end is cut to the list: count 4 from first 3 in a list of five draws items 3 and 4, and
    // a first past the end draws nothing.
    size_t end = std::min<size_t>(size_t(first) + count, items.size());
    for (size_t i = first; i < end; ++i)
        context->draw_render_item(*items[i]);
}

void framebuffer_set_binding(c_item_t* texture, r_framebuffer_t* framebuffer)
{
    framebuffer->set(framebuffer->bindings[0], texture, r_target_2d);
}

void framebuffer_set_cube_bindings(c_item_t* texture, r_framebuffer_t* framebuffer)
{
    for (uint32_t i = 0; i < 6; ++i)
        framebuffer->set(framebuffer->bindings[i], texture, r_target_cube_first + i);
}

// The depth texture copies the size of the colour texture in binding 0, so that must be bound
// beforehand; otherwise the framebuffer is left as it was.
void framebuffer_add_depth(r_framebuffer_t* framebuffer)
{
    uint32_t width = 0;
    uint32_t height = 0;
    c_item_t* colour = framebuffer->bindings[0].texture;
    if (!resource_access || !colour || !resource_access->texture_size(colour, width, height))
        return;
    c_item_t* depth = resource_access->create_depth_texture(width, height);
    if (!depth)
        return;
    framebuffer->set(framebuffer->depth, depth, r_target_2d);
    // set took a reference of its own.
    depth->release_reference();
}

// The first texture found decides, in the order colour, depth, second. With none bound, or no
// resource access, width and height are not written, so callers must initialise them.
void framebuffer_get_size(const r_framebuffer_t* framebuffer, uint32_t& width, uint32_t& height)
{
    if (!resource_access)
        return;
    for (const c_item_t* texture :
         {framebuffer->bindings[0].texture, framebuffer->depth.texture, framebuffer->second.texture}) {
        if (texture) {
            resource_access->texture_size(texture, width, height);
            return;
        }
    }
}

// The material's own texture wins over the engine table, so a material can replace an engine
// texture by supplying the same sampler. A null material goes straight to the table; an unknown
// name gives null.
c_item_t* find_sampler_texture(c_item_t* material, const char* sampler)
{
    if (!resource_access || !sampler)
        return nullptr;
    if (material)
        if (c_item_t* texture = resource_access->material_texture(material, sampler))
            return texture;
    for (const engine_texture_t& entry : engine_textures)
        if (std::strcmp(entry.sampler, sampler) == 0)
            return resource_access->load_texture(entry.path);
    return nullptr;
}

}  // namespace zarel
