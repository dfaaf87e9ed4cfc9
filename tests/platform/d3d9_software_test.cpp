// The software Direct3D 9: what a script makes the machine offer, and the
// rules a device keeps while it holds state, locks buffers, clears, copies
// surfaces and records draws.
#include "d3d9_software_fixture.h"
#include "platform/d3d9_software.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/native_window.h"
#include "platform/shared_library.h"
#include "support/temp_folder.h"

// A namespace of its own keeps the using-directive out of the other files
// compiled in the same batch.
namespace zarel::d3d9_software_tests {
namespace {

using namespace d3d9;

// Adds bound vertex data to the shared fixture. The tests fill in the script first where they need
// a special machine, then open the root object or make a device, and compare what the calls return
// with what state() recorded. Objects a test creates must be released before it ends, since the
// fixture expects the device's last release to give 0.
class d3d9_software_test : public test::d3d9_software_fixture {
protected:
    // A vertex buffer of float3 positions and its declaration, bound.
    vertex_buffer_t* bind_positions(uint32_t vertices)
    {
        vertex_buffer_t* buffer = nullptr;
        // A position is three 4-byte floats, hence 12 bytes a vertex here and as the stride below.
        EXPECT_EQ(device_->create_vertex_buffer(vertices * 12, usage_write_only, 0, pool_managed, &buffer), result_ok);
        vertex_element_t elements[2];
        elements[0].type = decl_type_float3;
        // A declaration is a list closed by an end element, marked by its stream number and the
        // unused type.
        elements[1].stream = end_stream;
        elements[1].type = decl_type_unused;
        vertex_declaration_t* declaration = nullptr;
        EXPECT_EQ(device_->create_vertex_declaration(elements, &declaration), result_ok);
        EXPECT_EQ(device_->set_vertex_declaration(declaration), result_ok);
        EXPECT_EQ(device_->set_stream_source(0, buffer, 0, 12), result_ok);
        // The device keeps what is bound to it, so the helper gives up its own references. The
        // pointer it returns is borrowed: callers may compare it but must not release it.
        declaration->release();
        buffer->release();
        return buffer;
    }
};

TEST_F(d3d9_software_test, the_script_decides_adapters_caps_formats_and_samples)
{
    // Adapter 0 fails when asked for its capabilities and adapter 1 is an old card, so each query
    // below shows that answers are kept per adapter.
    software_adapter_t broken = software_default_adapter();
    broken.caps_fail = true;
    software_adapter_t old = software_default_adapter();
    old.caps.pixel_shader_version = pixel_shader_version(1, 4);
    old.identifier.vendor_id = 0x1002;
    // With the display's own modes turned off, the adapter offers exactly the two modes listed
    // next.
    old.display_modes = false;
    old.modes = {{640, 480, 60, format_x8r8g8b8}, {800, 600, 75, format_x8r8g8b8}};
    old.multisample_mask = 0;
    // Filled in before open(), so the root object is made for a machine with these two adapters.
    software_script().adapters = {broken, old};
    open();
    ASSERT_EQ(direct3d_->get_adapter_count(), 2u);
    caps_t caps;
    // An adapter whose capabilities cannot be read is still counted; only this query fails.
    EXPECT_EQ(direct3d_->get_device_caps(0, device_hal, &caps), error_not_available);
    ASSERT_EQ(direct3d_->get_device_caps(1, device_hal, &caps), result_ok);
    EXPECT_EQ(caps.adapter, 1u);
    // The version word has FFFF in its upper half for a pixel shader, then the major and minor
    // numbers: 1 and 4 give 0104.
    EXPECT_EQ(caps.pixel_shader_version, 0xFFFF0104u);
    adapter_identifier_t identifier;
    ASSERT_EQ(direct3d_->get_adapter_identifier(1, 0, &identifier), result_ok);
    EXPECT_EQ(identifier.vendor_id, 0x1002u);
    // Two adapters have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(direct3d_->get_adapter_identifier(2, 0, &identifier), error_invalid_call);

    EXPECT_EQ(direct3d_->get_adapter_mode_count(1, format_x8r8g8b8), 2u);
    // Modes are counted by exact format; both listed modes are X8R8G8B8, so the format with alpha
    // has none.
    EXPECT_EQ(direct3d_->get_adapter_mode_count(1, format_a8r8g8b8), 0u);
    display_mode_t mode;
    ASSERT_EQ(direct3d_->enum_adapter_modes(1, format_x8r8g8b8, 1, &mode), result_ok);
    EXPECT_EQ(mode.width, 800u);
    EXPECT_EQ(mode.refresh_rate, 75u);
    EXPECT_EQ(direct3d_->enum_adapter_modes(1, format_x8r8g8b8, 2, &mode), error_invalid_call);

    // The table takes a usage it lists, as the resource type it lists.
    EXPECT_EQ(direct3d_->check_device_format(1, device_hal, format_x8r8g8b8, usage_depth_stencil, resource_texture,
                                             format_d24x8),
              result_ok);
    // The same format and resource type as above, refused only because the usage differs.
    EXPECT_EQ(direct3d_->check_device_format(1, device_hal, format_x8r8g8b8, usage_render_target, resource_texture,
                                             format_d24x8),
              error_not_available);
    EXPECT_EQ(direct3d_->check_device_format(1, device_hal, format_x8r8g8b8, 0, resource_surface, format_atoc),
              error_not_available);
    EXPECT_EQ(direct3d_->check_device_multisample_type(0, device_hal, format_x8r8g8b8, false, 4, nullptr), result_ok);
    // Adapter 0 keeps the default sample mask, which takes 4 samples but not 8; adapter 1 has an
    // empty mask and refuses even 2.
    EXPECT_EQ(direct3d_->check_device_multisample_type(0, device_hal, format_x8r8g8b8, false, 8, nullptr),
              error_not_available);
    EXPECT_EQ(direct3d_->check_device_multisample_type(1, device_hal, format_x8r8g8b8, false, 2, nullptr),
              error_not_available);
}

TEST_F(d3d9_software_test, devices_are_made_by_behaviour_and_by_what_the_mode_allows)
{
    software_adapter_t adapter = software_default_adapter();
    adapter.display_modes = false;
    adapter.modes = {{640, 480, 60, format_x8r8g8b8}};
    software_script().adapters = {adapter};
    // The entry is one combination of two flags, not two separate refusals.
    software_script().refused_behaviours = {behaviour_hardware_vertex_processing | behaviour_pure_device};
    open();
    present_parameters_t p = windowed();
    device_t* device = nullptr;
    EXPECT_EQ(direct3d_->create_device(0, device_hal, window_,
                                       behaviour_hardware_vertex_processing | behaviour_pure_device, &p, &device),
              error_not_available);
    EXPECT_EQ(device, nullptr);
    // One way of processing vertices, never two.
    EXPECT_EQ(direct3d_->create_device(0, device_hal, window_,
                                       behaviour_hardware_vertex_processing | behaviour_mixed_vertex_processing, &p,
                                       &device),
              error_invalid_call);

    // Copied while the back buffer size in p is still 0 x 0; p itself is kept for the windowed
    // device at the end.
    present_parameters_t full = p;
    full.windowed = false;
    full.back_buffer_width = 800;
    full.back_buffer_height = 600;
    full.full_screen_refresh_rate = 60;
    device_ex_t* device_ex = nullptr;
    EXPECT_EQ(direct3d_->create_device_ex(0, device_hal, window_, behaviour_mixed_vertex_processing, &full, nullptr,
                                          &device_ex),
              error_invalid_call)
        << "a mode the adapter does not list";
    // The size now matches the adapter's only mode, and the display mode passed along has to
    // describe the same 640 x 480 at 60.
    full.back_buffer_width = 640;
    full.back_buffer_height = 480;
    display_mode_ex_t mode;
    mode.width = 640;
    mode.height = 480;
    mode.refresh_rate = 60;
    mode.format = format_a8r8g8b8;
    ASSERT_EQ(direct3d_->create_device_ex(0, device_hal, window_, behaviour_mixed_vertex_processing, &full, &mode,
                                          &device_ex),
              result_ok);
    // Handed to the fixture so that state() reads this device and TearDown releases it.
    device_ = device_ex;
    EXPECT_TRUE(state().extended);
    EXPECT_EQ(state().behaviour, uint32_t(behaviour_mixed_vertex_processing));
    EXPECT_EQ(state().full_screen_mode.width, 640u);
    // Nothing has set a viewport yet: it starts out covering the whole back buffer.
    EXPECT_EQ(state().viewport.width, 640u);

    // A window's 0 x 0 back buffer is the window's client size, written back.
    device_t* in_window = nullptr;
    ASSERT_EQ(direct3d_->create_device(0, device_hal, window_, behaviour_software_vertex_processing, &p, &in_window),
              result_ok);
    EXPECT_EQ(p.back_buffer_width, 32u);
    EXPECT_EQ(p.back_buffer_height, 16u);
    // The fixture knows only device_, so this second device has to be released here, and nothing
    // else may still refer to it.
    EXPECT_EQ(in_window->release(), 0u);
}

TEST_F(d3d9_software_test, dynamic_buffers_honour_discard_and_no_overwrite_and_static_ones_refuse_both)
{
    make_device(windowed());
    vertex_buffer_t* dynamic = nullptr;
    ASSERT_EQ(device_->create_vertex_buffer(64, usage_dynamic | usage_write_only, 0, pool_default, &dynamic),
              result_ok);
    vertex_buffer_t* refused = nullptr;
    // A dynamic buffer has to live in the default pool; the managed pool is refused.
    EXPECT_EQ(device_->create_vertex_buffer(64, usage_dynamic, 0, pool_managed, &refused), error_invalid_call);
    void* bytes = nullptr;
    // A size of 0 locks the whole buffer, so all 64 bytes may be written.
    ASSERT_EQ(dynamic->lock(0, 0, &bytes, lock_discard), result_ok);
    std::memset(bytes, 7, 64);
    EXPECT_EQ(dynamic->lock(0, 4, &bytes, 0), error_invalid_call) << "locked twice";
    ASSERT_EQ(dynamic->unlock(), result_ok);
    ASSERT_EQ(dynamic->lock(32, 32, &bytes, lock_no_overwrite), result_ok);
    // The pointer stands at offset 32, so index -1 is byte 31, written under the first lock.
    EXPECT_EQ(static_cast<uint8_t*>(bytes)[-1], 7) << "no-overwrite keeps what was written";
    ASSERT_EQ(dynamic->unlock(), result_ok);
    ASSERT_EQ(dynamic->lock(0, 16, &bytes, lock_discard), result_ok);
    EXPECT_NE(static_cast<uint8_t*>(bytes)[0], 7) << "a discard hands out memory the old contents are not in";
    ASSERT_EQ(dynamic->unlock(), result_ok);
    // Bytes 60 to 67 are asked for, but the buffer ends at 63.
    EXPECT_EQ(dynamic->lock(60, 8, &bytes, 0), error_invalid_call) << "past the end";

    index_buffer_t* fixed = nullptr;
    ASSERT_EQ(device_->create_index_buffer(64, usage_write_only, format_index32, pool_managed, &fixed), result_ok);
    EXPECT_EQ(fixed->lock(0, 0, &bytes, lock_discard), error_invalid_call);
    EXPECT_EQ(fixed->lock(0, 0, &bytes, lock_no_overwrite), error_invalid_call);
    buffer_desc_t desc;
    ASSERT_EQ(fixed->get_desc(&desc), result_ok);
    EXPECT_EQ(desc.format, uint32_t(format_index32));

    // Only the granted locks are recorded: whole, 32 to 63, and the last discard. The second lock
    // on a locked buffer, the one past the end and the two on the static buffer leave no entry.
    ASSERT_EQ(state().locks.size(), 3u);
    EXPECT_EQ(state().locks[1].offset, 32u);
    EXPECT_EQ(state().locks[1].flags, uint32_t(lock_no_overwrite));
    // The refused managed buffer was never made, so only the dynamic and the static one count.
    EXPECT_EQ(state().buffers.size(), 2u);
    dynamic->release();
    fixed->release();
}

// The viewport (cut by the scissor while its test is on) is what a clear
// fills; the bytes then reach system memory only through a target that is
// not multisampled.
TEST_F(d3d9_software_test, clears_fill_the_back_buffer_and_copies_move_its_bytes)
{
    present_parameters_t p = windowed();
    // Four samples make the back buffer multisampled, which the refused lock and the refused
    // read-back below depend on.
    p.multisample_type = 4;
    make_device(p);
    // The first clear covers everything; the second, after the viewport shrinks to 2 x 2, repaints
    // only the top left corner.
    ASSERT_EQ(device_->clear(0, nullptr, clear_target | clear_zbuffer, 0xFF102030u, 1.0f, 0), result_ok);
    viewport_t corner;
    corner.width = 2;
    corner.height = 2;
    ASSERT_EQ(device_->set_viewport(corner), result_ok);
    ASSERT_EQ(device_->clear(0, nullptr, clear_target, 0xFFA0B0C0u, 1.0f, 0), result_ok);
    EXPECT_EQ(device_->clear(0, nullptr, clear_stencil, 0, 1.0f, 0), error_invalid_call) << "D24X8 has no stencil";
    viewport_t outside = corner;
    // Column 31 plus a width of 2 reaches 33, one more than the 32 columns of the target.
    outside.x = 31;
    EXPECT_EQ(device_->set_viewport(outside), error_invalid_call);

    surface_t* back = nullptr;
    ASSERT_EQ(device_->get_back_buffer(0, 0, back_buffer_mono, &back), result_ok);
    locked_rect_t locked;
    EXPECT_EQ(back->lock_rect(&locked, nullptr, lock_read_only), error_invalid_call);
    surface_t* resolved = nullptr;
    // A target without multisampling, to serve as the step between the back buffer and system
    // memory.
    ASSERT_EQ(device_->create_render_target(32, 16, format_a8r8g8b8, 0, 0, false, &resolved), result_ok);
    surface_t* readable = nullptr;
    ASSERT_EQ(device_->create_offscreen_plain_surface(32, 16, format_a8r8g8b8, pool_system_memory, &readable),
              result_ok);
    EXPECT_EQ(device_->get_render_target_data(back, readable), error_invalid_call) << "multisampled";
    // This copy resolves the samples to one value a pixel, after which the read-back is allowed.
    ASSERT_EQ(device_->stretch_rect(back, nullptr, resolved, nullptr, filter_none), result_ok);
    ASSERT_EQ(device_->get_render_target_data(resolved, readable), result_ok);
    ASSERT_EQ(readable->lock_rect(&locked, nullptr, lock_read_only), result_ok);
    // Steps by the pitch for rows and by 4 bytes for columns. It reads through the locked pointer,
    // so it may be used only until unlock_rect.
    auto pixel = [&](int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
        return value;
    };
    EXPECT_EQ(locked.pitch, 32 * 4);
    // Pixel (1, 1) is the last one inside the 2 x 2 viewport, and (2, 1) is the first one to its
    // right.
    EXPECT_EQ(pixel(1, 1), 0xFFA0B0C0u);
    EXPECT_EQ(pixel(2, 1), 0xFF102030u);
    EXPECT_EQ(pixel(31, 15), 0xFF102030u);
    readable->unlock_rect();
    readable->release();
    resolved->release();
    back->release();
    // The refused stencil clear is not counted.
    EXPECT_EQ(state().clears, 2u);
}

TEST_F(d3d9_software_test, draws_are_recorded_and_checked_against_streams_and_indices)
{
    make_device(windowed());
    vertex_buffer_t* positions = bind_positions(4);
    EXPECT_EQ(device_->draw_primitive(primitive_triangle_list, 0, 1), error_invalid_call) << "outside a scene";
    ASSERT_EQ(device_->begin_scene(), result_ok);
    EXPECT_EQ(device_->begin_scene(), error_invalid_call);
    // A strip of two triangles uses 2 + 2 = 4 vertices, exactly what the buffer holds; starting at
    // vertex 1 would need vertices 1 to 4.
    ASSERT_EQ(device_->draw_primitive(primitive_triangle_strip, 0, 2), result_ok);
    EXPECT_EQ(device_->draw_primitive(primitive_triangle_strip, 1, 2), error_invalid_call) << "a fifth vertex";

    index_buffer_t* indices = nullptr;
    // 12 bytes hold six 16-bit indices, the two triangles written below.
    ASSERT_EQ(device_->create_index_buffer(12, usage_write_only, format_index16, pool_managed, &indices), result_ok);
    void* bytes = nullptr;
    ASSERT_EQ(indices->lock(0, 0, &bytes, 0), result_ok);
    const uint16_t values[] = {0, 1, 2, 2, 1, 3};
    std::memcpy(bytes, values, sizeof values);
    indices->unlock();
    ASSERT_EQ(device_->set_indices(indices), result_ok);
    // Starts at index 3 and draws one triangle, so it reads the indices 2, 1 and 3, all within the
    // promised vertices 0 to 3.
    ASSERT_EQ(device_->draw_indexed_primitive(primitive_triangle_list, 0, 0, 4, 3, 1), result_ok);
    EXPECT_EQ(device_->draw_indexed_primitive(primitive_triangle_list, 0, 0, 3, 3, 1), error_invalid_call)
        << "index 3 lies outside the promised three vertices";
    // Starting at index 4, one triangle needs the indices at 4, 5 and 6, but the last one is at 5.
    EXPECT_EQ(device_->draw_indexed_primitive(primitive_triangle_list, 0, 0, 4, 4, 1), error_invalid_call)
        << "past the index buffer";
    ASSERT_EQ(device_->end_scene(), result_ok);

    // Refused draws leave no record, so of the five calls only the strip and the indexed list are
    // here.
    ASSERT_EQ(state().draws.size(), 2u);
    const software_draw_t& strip = state().draws[0];
    EXPECT_FALSE(strip.indexed);
    EXPECT_EQ(strip.type, uint32_t(primitive_triangle_strip));
    EXPECT_EQ(strip.primitive_count, 2u);
    EXPECT_EQ(strip.streams[0].buffer, positions);
    EXPECT_EQ(strip.streams[0].stride, 12u);
    const software_draw_t& list = state().draws[1];
    EXPECT_TRUE(list.indexed);
    EXPECT_EQ(list.start, 3u);
    EXPECT_EQ(list.vertex_count, 4u);
    EXPECT_EQ(list.indices, indices);
    indices->release();
}

TEST_F(d3d9_software_test, scripted_failures_and_a_lost_device)
{
    make_device(windowed());
    EXPECT_EQ(device_->test_cooperative_level(), result_ok);
    software_script().fail(call_present, error_driver_internal);
    EXPECT_EQ(device_->present(nullptr, nullptr, nullptr, nullptr), error_driver_internal);
    // Clearing the list of failures brings back the normal answer of the call.
    software_script().failing.clear();
    EXPECT_EQ(device_->present(nullptr, nullptr, nullptr, nullptr), result_ok);
    software_script().device_lost = true;
    EXPECT_EQ(device_->test_cooperative_level(), error_device_lost);
    EXPECT_EQ(device_->present(nullptr, nullptr, nullptr, nullptr), error_device_lost);
    // A device that was lost does not simply recover: once the loss is over it reports that it
    // needs a reset.
    software_script().device_lost = false;
    EXPECT_EQ(device_->test_cooperative_level(), error_device_not_reset);
    // Present was called three times, and only the one that succeeded is counted.
    EXPECT_EQ(state().presents, 1u);

    gamma_ramp_t ramp;
    ramp.red[255] = 65535;
    // The device has the single swap chain 0, so a ramp for chain 1 is refused.
    EXPECT_EQ(device_->set_gamma_ramp(1, 0, ramp), error_invalid_call);
    ASSERT_EQ(device_->set_gamma_ramp(0, 0, ramp), result_ok);
    EXPECT_EQ(state().gamma.red[255], 65535);
}

TEST(d3d9_software_library, the_library_offers_both_entry_points_and_the_script_can_take_them_away)
{
    // There is no fixture here, so the test resets the script itself, before and after.
    software_reset_script();
    ASSERT_TRUE(register_platform_d3d9_library());
    EXPECT_FALSE(register_platform_d3d9_library()) << "once is enough";
    module_handle_t library = platform_load_library("d3d9.dll");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<create9_t>(platform_library_export(library, "Direct3DCreate9"));
    auto create_ex = reinterpret_cast<create9_ex_t>(platform_library_export(library, "Direct3DCreate9Ex"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(create_ex, nullptr);
    // A name the library does not export gives null.
    EXPECT_EQ(platform_library_export(library, "D3DPERF_BeginEvent"), nullptr);
    EXPECT_EQ(create(31), nullptr) << "another SDK version";
    auto* plain = static_cast<direct3d_t*>(create(sdk_version));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->get_adapter_count(), 1u);
    EXPECT_EQ(plain->release(), 0u);
    software_script().create9_ex_available = false;
    // Starts out as a non-null pointer, so finding null afterwards proves that the failing call
    // cleared it.
    void* made = &made;
    EXPECT_EQ(create_ex(sdk_version, &made), error_not_available);
    EXPECT_EQ(made, nullptr);
    software_reset_script();
    // The registration is process-wide; taking it back leaves other tests without this library.
    EXPECT_TRUE(unregister_builtin_library("d3d9.dll"));
}

}  // namespace
}  // namespace zarel::d3d9_software_tests
