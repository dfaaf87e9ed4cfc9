// Render states and samplers on Direct3D 9: the render-state setup made of a
// pass's render state, the sampler setup that puts the material's textures
// on the samplers the pixel shader declares, and the stencil operations of
// the render device.
#include <bit>
#include <cmath>

#include "dx9/dx9_setups.h"
#include "render/effect.h"
#include "render/render_device.h"
#include "render/render_state_file.h"
#include "render/shader_object_unit.h"
#include "render/texture_locks.h"
#include "render/texture_object.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

// Blend factors 11 and 13 (the constant alpha and its inverse) have no
// Direct3D 9 value; effects on this back end do not use them.
constexpr uint32_t no_blend_factor = 0x7FFFFFFF;

// The position is the blend code of the render state, so the order must stay: code 3 gives source
// alpha, code 7 its inverse.
constexpr uint32_t blend_factors[] = {
    d3d9::blend_zero,          d3d9::blend_one,           d3d9::blend_src_color,
    d3d9::blend_src_alpha,     d3d9::blend_dest_color,    d3d9::blend_dest_alpha,
    d3d9::blend_inv_src_color, d3d9::blend_inv_src_alpha, d3d9::blend_inv_dest_color,
    d3d9::blend_inv_dest_alpha, d3d9::blend_blend_factor, no_blend_factor,
    d3d9::blend_inv_blend_factor, no_blend_factor,
};

// Codes 0 to 7 in the engine's order, which is not Direct3D's: 0 is always and 7 is never. Depth,
// alpha and stencil tests share this table.
constexpr uint32_t compare_functions[] = {d3d9::cmp_always,        d3d9::cmp_less,    d3d9::cmp_less_equal,
                                          d3d9::cmp_equal,         d3d9::cmp_not_equal, d3d9::cmp_greater_equal,
                                          d3d9::cmp_greater,       d3d9::cmp_never};

// Codes 3 and 5 wrap around at the ends of the range, while 4 and 6 stop there.
constexpr uint32_t stencil_operations[] = {d3d9::stencil_zero,     d3d9::stencil_keep,     d3d9::stencil_replace,
                                           d3d9::stencil_incr,     d3d9::stencil_incr_sat, d3d9::stencil_decr,
                                           d3d9::stencil_decr_sat, d3d9::stencil_invert};

constexpr uint32_t texture_filters[] = {d3d9::filter_point, d3d9::filter_linear, d3d9::filter_none};

// Several codes share a mode: 1 and 2 both clamp, 5 and 6 both mirror once.
constexpr uint32_t texture_addresses[] = {d3d9::address_wrap,   d3d9::address_clamp,       d3d9::address_clamp,
                                          d3d9::address_border, d3d9::address_mirror,      d3d9::address_mirror_once,
                                          d3d9::address_mirror_once};

// A number read from a file outside its table takes the table's first entry
// (blend factors: the value without an equivalent).
template <size_t N>
uint32_t look_up(const uint32_t (&table)[N], int64_t index, uint32_t fallback)
{
    // The sign is tested first, so the cast sees no negative number. With a table of 8, indices 0
    // to 7 are read, while -1 and 8 give the fallback, which each caller picks for itself.
    return index >= 0 && uint64_t(index) < N ? table[index] : fallback;
}

uint32_t compare(int64_t index) { return look_up(compare_functions, index, d3d9::cmp_always); }

// Code 3 (anisotropic) counts as linear.
uint32_t filter(uint8_t code)
{
    // The default code is turned into 1, linear, before the lookup; codes past the table also end
    // up linear.
    return look_up(texture_filters, code == tobj_filter_default ? 1 : code, d3d9::filter_linear);
}

uint32_t address(uint8_t code) { return look_up(texture_addresses, code, d3d9::address_wrap); }

// Reference x 255, truncated toward zero, within 0 to 255.
uint32_t alpha_reference(float reference)
{
    const float scaled = reference * 255.0f;
    // Written as a negation so that a NaN reference gives 0 too and never reaches the conversion.
    // A reference of 0.5 gives 127.5, hence 127.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

// Returns a copy of the state, so the caller needs no hold on the item. A pass without a state
// item, with a unit of another kind, or whose item cannot be made resident gets a
// default-constructed state.
r_state_t pass_state(effect_pass_u& pass)
{
    if (c_item_t* state_item = pass.state.get()) {
        resource_unit_u* unit = state_item->get_unit();
        if (unit && descriptor_is_kind_of(unit->get_descriptor(), &r_state_u::descriptor) &&
            state_item->ensure_resident())
            return static_cast<r_state_u*>(unit)->state;
    }
    return r_state_t();
}

bool is_cull_mode(const state_entry_t& entry)
{
    // Culling that is off has no opposite, so it is left out and bind sends it unchanged.
    return entry.state == d3d9::render_state_cull_mode && entry.value != d3d9::cull_none;
}

}  // namespace

// ---- render-state setup

bool state_setup_t::init(context_t& context, item_record_t& item)
{
    // This runs once per pass, as shared_setup caches the result, so nothing that differs between
    // items may go into the entries. The device keeps a state until it is set again, which is why
    // disabled features are written as off instead of being left out.
    const r_state_t state = pass_state(*item.pass);
    const auto add = [&](uint32_t render_state, uint32_t value) { entries.push_back({render_state, value}); };
    const bool* write = state.color_write;
    // One bit per channel, from bit 0 for the first to bit 3 for the fourth: the first and fourth
    // alone give 1 + 8 = 9, all four give 15.
    add(d3d9::render_state_color_write_enable,
        write[0] && write[1] && write[2] && write[3]
            ? 15u
            : uint32_t(write[0]) | uint32_t(write[1]) << 1 | uint32_t(write[2]) << 2 | uint32_t(write[3]) << 3);
    if (state.blend_enabled) {
        add(d3d9::render_state_src_blend, look_up(blend_factors, state.blend_source, no_blend_factor));
        add(d3d9::render_state_dest_blend, look_up(blend_factors, state.blend_destination, no_blend_factor));
        add(d3d9::render_state_alpha_blend_enable, 1);
    } else {
        add(d3d9::render_state_alpha_blend_enable, 0);
    }
    if (state.alpha_test_enabled) {
        add(d3d9::render_state_alpha_test_enable, 1);
        add(d3d9::render_state_alpha_func, compare(state.alpha_function));
        add(d3d9::render_state_alpha_ref, alpha_reference(state.alpha_reference));
    } else {
        add(d3d9::render_state_alpha_test_enable, 0);
    }
    // The depth-bias state takes the bits of a float: the bias is the integer 5
    // as those bits, the slope the bits of -1.
    if (state.depth_test_enabled) {
        add(d3d9::render_state_z_enable, 1);
        add(d3d9::render_state_z_write_enable, state.depth_write ? 1 : 0);
        add(d3d9::render_state_z_func, compare(state.depth_function));
        add(d3d9::render_state_depth_bias, state.depth_offset ? 5u : 0u);
        add(d3d9::render_state_slope_scale_depth_bias, state.depth_offset ? std::bit_cast<uint32_t>(-1.0f) : 0u);
    } else {
        add(d3d9::render_state_z_write_enable, 0);
        add(d3d9::render_state_z_enable, 0);
        // Cleared here as well, or the offset of an earlier pass would stay on the device.
        add(d3d9::render_state_depth_bias, 0);
        add(d3d9::render_state_slope_scale_depth_bias, 0);
    }
    // The unswapped mode is stored; bind exchanges the two directions when the context asks for
    // it.
    if (state.cull_enabled)
        add(d3d9::render_state_cull_mode, state.cull_face == 1 ? d3d9::cull_counter_clockwise : d3d9::cull_clockwise);
    else
        add(d3d9::render_state_cull_mode, d3d9::cull_none);
    // Direct3D 9 has no render state for alpha to coverage. Drivers take a four-character code
    // through a state meant for something else, and which one depends on the driver. With neither
    // kind of support no entry is added.
    if (context.alpha_to_coverage) {
        add(d3d9::render_state_adaptive_tess_y, state.alpha_to_coverage ? uint32_t(d3d9::format_atoc) : 0u);
    } else if (context.vendor_ati) {
        add(d3d9::render_state_point_size,
            state.alpha_to_coverage ? d3d9::make_fourcc('A', '2', 'M', '1') : d3d9::make_fourcc('A', '2', 'M', '0'));
    }
    return true;
}

// A refused state is reported and the others still go; the bind then fails.
bool state_setup_t::bind(context_t& context, item_record_t&)
{
    d3d9::device_t& device = *context.device();
    // Asked at each bind, since the same cached setup serves both directions. The exchange is made
    // on a local copy, so the entries stay as init built them and a later bind starts from the
    // unswapped mode.
    const bool swap = context.cull_swapped();
    bool all = true;
    for (const state_entry_t& entry : entries) {
        uint32_t value = entry.value;
        if (swap && is_cull_mode(entry))
            value = value == d3d9::cull_clockwise ? d3d9::cull_counter_clockwise : d3d9::cull_clockwise;
        const d3d9::result_t result = device.set_render_state(entry.state, value);
        if (!d3d9::succeeded(result)) {
            context_t::report_formatted(result, "SetRenderState() failed, command %u, value %u.", entry.state, value);
            all = false;
        }
    }
    // On false, bind_render_item returns before it records this setup as bound.
    return all;
}

// ---- sampler setup

bool sampler_setup_t::init(context_t& context, item_record_t& item)
{
    c_item_t* shader = item.pass->fragment_program.get();
    shader_file_lock_t file(shader);
    // A shader without a readable file leaves the setup empty and is no error here;
    // shader_setup_t::bind is what refuses a pixel shader that is not hardware valid.
    if (!file.valid())
        return true;
    // The textures come from the item's material, so this setup belongs to one item and is not
    // shared through a cache per pass.
    c_item_t* material = item.proto->material;
    for (uint32_t s = 0; s < file.view().symbol_count(); ++s) {
        const shader_symbol_t symbol = file.view().symbol(s);
        if (symbol.kind != shader_symbol_sampler)
            continue;
        c_item_t* texture = find_sampler_texture(material, symbol.name);
        if (!texture) {
            log_error("[dx9] Sampler binding (%s) not found (%s - %s)", symbol.name, shader->name().c_str(),
                      material ? material->name().c_str() : "");
            return false;
        }
        tobj_header_t header;
        {
            // The lock lasts only for this block: the header is copied out, and the entries below
            // are built from the copy.
            texture_lock_t data(texture);
            if (data.get())
                header = data.get()->header;
        }
        // One symbol may name several samplers: values 2 and 3 give two bindings of the same
        // texture, each with its own sampler states.
        for (uint32_t v = 0; v < symbol.value_count(); ++v) {
            const uint32_t sampler = symbol.values[v];
            // A sampler the device does not have would bind nothing.
            if (sampler >= d3d9::max_samplers)
                continue;
            texture_binding_t& binding = bindings.emplace_back();
            binding.texture.assign(texture);
            binding.sampler = sampler;
            const auto add = [&](uint32_t state, uint32_t value) { entries.push_back({sampler, state, value}); };
            // Only volume and cube textures are addressed by a third coordinate.
            if (header.map_type == tobj_map_3d || header.map_type == tobj_map_cube)
                add(d3d9::sampler_address_w, address(header.address_w));
            if (header.map_type >= tobj_map_1d && header.map_type <= tobj_map_cube) {
                add(d3d9::sampler_address_v, address(header.address_v));
                add(d3d9::sampler_address_u, address(header.address_u));
            }
            add(d3d9::sampler_mip_filter, filter(header.mip_filter));
            add(d3d9::sampler_mag_filter, filter(header.mag_filter));
            if (!context.anisotropy) {
                add(d3d9::sampler_min_filter, filter(header.min_filter));
            } else if (header.no_anisotropy) {
                // Set back to 1 explicitly, as the sampler may still hold the higher value of
                // another texture.
                add(d3d9::sampler_max_anisotropy, 1);
                add(d3d9::sampler_min_filter, filter(header.min_filter));
            } else {
                const float f = get_anisotropy_factor();
                const auto m = float(context.max_anisotropy);
                // Runs in a straight line from 1 at factor 0 to the device's maximum at factor 1:
                // a factor of 0.5 with a maximum of 16 gives 0.5 + 8 = 8.5, sent as 8. The factor
                // is read when the setup is built, so a later change does not reach existing
                // entries.
                float a = (1.0f - f) + f * m;
                // The negated test also turns a NaN into 1.
                if (!(a >= 1.0f))
                    a = 1.0f;
                if (a > m)
                    a = m;
                add(d3d9::sampler_max_anisotropy, uint32_t(a));
                add(d3d9::sampler_min_filter, d3d9::filter_anisotropic);
            }
        }
        // Drops the reference that came with the lookup, once for each symbol however many
        // samplers it named.
        texture->release_reference();
    }
    return true;
}

// bind_render_item asks this even when the setup is already bound; without it, changed pixels
// would not be uploaded while the same item is drawn again and again.
bool sampler_setup_t::needs_upload() const
{
    for (const texture_binding_t& binding : bindings)
        if (binding.texture.get()->has_flag(item_pixels_changed))
            return true;
    return false;
}

// A texture whose handle is a surface (a render target that is never
// sampled) has nothing a sampler can read.
bool sampler_setup_t::bind(context_t& context, item_record_t&)
{
    d3d9::device_t& device = *context.device();
    uint32_t mask = 0;
    for (const texture_binding_t& binding : bindings) {
        // A render target's published name samples the target's texture.
        c_item_t* texture = binding.texture.get()->resolve_alias();
        // The load comes first because the record and the handle are read after it. Its success is
        // judged by the flag, tested again below.
        if (!texture->has_flag(item_hw_valid))
            context.hw_load(texture);
        const hw_texture_t* made = context.texture_record(texture);
        if (!texture->has_flag(item_hw_valid) || !made || made->kind == hw_texture_t::surface) {
            log_error("Fixme: Texture hw handle invalid.");
            return false;
        }
        // Waiting pixels go up before the texture is set, so the draw that follows samples the new
        // ones.
        if (texture->has_flag(item_pixels_changed))
            context.upload_texture(texture);
        const d3d9::result_t result =
            device.set_texture(binding.sampler, static_cast<d3d9::base_texture_t*>(texture->hw_handle));
        if (!d3d9::succeeded(result)) {
            context_t::report("Failed to set texture!", result);
            return false;
        }
        // Samplers 0 and 2 give the mask 101 in binary. The shift relies on init having dropped
        // sampler numbers the device does not have.
        mask |= 1u << binding.sampler;
    }
    // Samplers the last bind filled and this one does not are emptied. With an old mask of 111 and
    // a new one of 101, 010 is left and sampler 1 gets null; each turn handles the lowest set bit
    // and clears it.
    for (uint32_t left = context.sampler_mask & ~mask; left; left &= left - 1)
        device.set_texture(uint32_t(std::countr_zero(left)), nullptr);
    context.sampler_mask = mask;
    for (const sampler_entry_t& entry : entries) {
        const d3d9::result_t result = device.set_sampler_state(entry.sampler, entry.state, entry.value);
        // Unlike the render states, the first refused sampler state ends the bind.
        if (!d3d9::succeeded(result)) {
            context_t::report("Failed to set sampler state!", result);
            return false;
        }
    }
    return true;
}

// ---- stencil operations

void context_t::enable_stencil(bool enable)
{
    // The stencil states go straight to the device. The render-state setups contain none of them,
    // so binding an item does not change what is set here.
    if (device_)
        device_->set_render_state(d3d9::render_state_stencil_enable, enable ? 1 : 0);
}

void context_t::set_stencil_write_mask(uint32_t mask)
{
    if (device_)
        device_->set_render_state(d3d9::render_state_stencil_write_mask, mask);
}

void context_t::set_stencil_func(uint32_t function, uint32_t reference, uint32_t mask)
{
    if (!device_)
        return;
    // The function uses the same codes as the depth test, and an unknown one always passes.
    // Reference and mask go through unchanged.
    device_->set_render_state(d3d9::render_state_stencil_func, compare(function));
    device_->set_render_state(d3d9::render_state_stencil_ref, reference);
    device_->set_render_state(d3d9::render_state_stencil_mask, mask);
}

void context_t::set_stencil_ops(uint32_t fail, uint32_t depth_fail, uint32_t pass)
{
    if (!device_)
        return;
    // The three codes cover a failed stencil test, a passed stencil test with a failed depth test,
    // and both passed. An unknown code keeps the stored value; the table's first entry would erase
    // it.
    device_->set_render_state(d3d9::render_state_stencil_fail, look_up(stencil_operations, fail, d3d9::stencil_keep));
    device_->set_render_state(d3d9::render_state_stencil_z_fail,
                              look_up(stencil_operations, depth_fail, d3d9::stencil_keep));
    device_->set_render_state(d3d9::render_state_stencil_pass, look_up(stencil_operations, pass, d3d9::stencil_keep));
}

}  // namespace zarel::dx9
