/*
 * Draws a second look at the world into a widget's rectangle while the window's geometry pass is
 * under way. current_pip_frame gathers the device, the controller and the viewports; draw_mirror
 * links one of the player's mirror cameras and hands over to draw_picture, which sets up the
 * device and calls the draw_world function. That function fills the layers of a local pip_view_t,
 * and they are drawn once it returns. The device is shared with the UI, so its window projection
 * is saved first and put back at the end together with the UI's viewport.
 */
#include "game/screens/widgets/ui_pip.h"

#include <cmath>

#include "game/actors/game_actor.h"
#include "game/game_process.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_packets.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/camera/mirror_camera.h"
#include "render/render_context.h"
#include "render/render_view.h"
#include "ui/window_manager.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_pip_base_u, "ui_pip_base")
ZL_UNIT_ATTRIBUTES(ui_pip_u, "ui_pip", ZL_ATTR(left_mirror))

namespace {

// The constructor below gives each layer its four passes up front, so having passes proves
// nothing; only an item in one of them makes a layer worth drawing.
bool holds_items(const render_batch_t& batch)
{
    for (const render_batch_t::pass_entry_t& pass : batch.passes())
        if (!pass.items.empty())
            return true;
    return false;
}

// The picture's layers drawn over what the screen already shows: the pass
// cleared depth and stencil, never the colour around or under the picture.
class pip_view_t final : public render_view_t {
public:
    explicit pip_view_t(r_context_t& device) : device_(device)
    {
        for (render_batch_t& batch : layers_) {
            batch.clear();
            for (uint32_t pass = 0; pass < 4; ++pass)
                batch.add_pass(pipeline_pass_token(pass), pass < 3);
        }
    }
    ~pip_view_t() override { clear(); }

    // Any other number, negative ones included, falls back to layer 0, which keeps current_ a
    // usable index into layers_.
    void select_layer(int32_t layer) override { current_ = layer == 1 || layer == 2 ? uint32_t(layer) : 0u; }
    void add(r_proto_t* proto) override { layers_[current_].add(proto); }
    void flush() override { layers_[current_].split(); }
    // Layers 1, 0 and 2, the depth cleared between two that drew.
    void draw() override
    {
        device_.set_view(view);
        bool drawn = false;
        for (uint32_t layer : {1u, 0u, 2u}) {
            if (!holds_items(layers_[layer]))
                continue;
            apply_layer_projection(device_, layer);
            // The first layer drawn relies on the clear draw_picture has already made. With layer
            // 1 empty and 0 and 2 filled, there is a single clear here, before layer 2.
            if (drawn)
                device_.clear(false, true, true);
            layers_[layer].draw();
            drawn = true;
        }
    }
    void reset() override
    {
        for (render_batch_t& batch : layers_)
            batch.reset();
        current_ = 0;
    }
    void clear() override
    {
        for (render_batch_t& batch : layers_)
            batch.clear();
    }

private:
    r_context_t& device_;
    render_batch_t layers_[render_view_layer_count];
    uint32_t current_ = 0;
};

// A null controller, one of another type and a missing or dead actor all end as null, so callers
// need only one test.
physics_vehicle_actor_u* player_actor(core_ctrl_u* controller)
{
    auto* drive = dynamic_cast<game_ctrl_u*>(controller);
    return drive && drive->actor && drive->actor->is_live() ? drive->actor.get() : nullptr;
}

// The view record over the rectangle: the whole depth range, no scissor.
r_view_t view_record(const rect_t& pixels, bool mirrored)
{
    r_view_t record = make_view(pixels);
    record.min_depth = 0.0f;
    record.max_depth = 1.0f;
    record.mirrored = mirrored ? 1 : 0;
    return record;
}

}  // namespace

pip_frame_t current_pip_frame()
{
    pip_frame_t frame;
    core_game_proc_t* process = core_game_process();
    frame.device = current_render_context();
    const ui::ui_globals_t& globals = ui::ui_globals();
    frame.ui_width = float(globals.viewport_width);
    frame.ui_height = float(globals.viewport_height);
    // The whole UI area stands in when there is no window manager to give a pointer area.
    frame.ui_viewport = {0.0f, frame.ui_width, frame.ui_height, 0.0f};
    if (const ui::window_manager_t* manager = ui::get_window_manager())
        frame.ui_viewport = manager->pointer_area();
    if (process) {
        frame.controller = process->active_controller.get();
        frame.viewport_bottom = process->viewport.bottom;
        frame.game_viewport = {process->viewport.left, process->viewport.right, process->viewport.top,
                               process->viewport.bottom};
        frame.frame_time = float(process->frame_time) * process->time_scale;
    }
    return frame;
}

// Each class destroys its own attribute table and then calls its base, so the derived attributes
// go first.
void ui_pip_base_u::destroy_attributes()
{
    camera.reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* ui_pip_base_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_pip_base_u::geometry_pass(render_pipeline_t*) { draw_picture(current_pip_frame()); }

void ui_pip_base_u::draw_picture(const pip_frame_t& frame)
{
    const global_packets_t* globals = global_packets();
    core_camera_u* eye = camera.get();
    // Every refusal comes before the first change to the device, so a picture that isn't drawn
    // leaves the UI's state untouched.
    if (!globals || !globals->main_camera || !globals->main_camera->is_live() || !is_visible() || !eye ||
        !eye->is_live() || !draw_world || !frame.controller || !frame.device)
        return;
    const ui::ui_rect_t on_screen = to_pixel_rect(coords(), frame.ui_width, frame.ui_height);
    rect_t pixels = on_screen.to_rect();
    // Only the position changes: a rectangle from 100 to 300 with a viewport bottom of 20 becomes
    // 120 to 320, still 200 high.
    pixels.offset(0.0f, frame.viewport_bottom);
    const float width = pixels.right - pixels.left;
    const float height = pixels.top - pixels.bottom;
    // A flat or inverted rectangle has no aspect to draw with.
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width / height))
        return;
    const float aspect = width / height;
    r_context_t& device = *frame.device;

    pip_view_t view(device);
    view.set_view_record(view_record(pixels, mirrored));
    view.set_depth_range(near_plane, far_plane);
    view.set_fov(fov, aspect);
    const mat4_t projection = make_perspective_projection_fov(near_plane, far_plane, fov, aspect);
    const mat4_t window_matrix = device.get_projection();
    device.set_view(view.view);
    device.set_projection(projection);
    device.clear(false, true, true);

    // A negative, infinite or NaN frame time becomes 0, so the camera is still updated but no time
    // passes for it.
    const float dt = std::isfinite(frame.frame_time) && frame.frame_time > 0.0f ? frame.frame_time : 0.0f;
    // The update precedes fill_view, so the picture is taken from this frame's camera state.
    eye->update(dt);
    eye->set_viewport(uint32_t(width), uint32_t(height));

    frustum_draw_context_t context;
    // The pipeline refers to the view and the context to the pipeline; as locals declared before
    // draw_world is called, they outlive its use of them.
    render_view_pipeline_t pipeline(view);
    context.pipeline = &pipeline;
    camera_view_t seen;
    eye->fill_view(seen);
    fill_frustum_view(context, seen, far_plane);
    draw_world(*frame.controller, view, context);
    // What draw_world added to the layers reaches the device only in draw, which must therefore
    // come before the window's projection is restored.
    view.flush();
    view.draw();
    view.reset();

    r_view_t ui_view = make_view(frame.ui_viewport);
    device.set_view(ui_view);
    device.set_projection(window_matrix);
}

ui_pip_u::ui_pip_u()
{
    near_plane = 0.1f;
    far_plane = 300.0f;
    fov = 55.0f;
    mirrored = true;
    // The base leaves this pointer null and then draws nothing; setting it here is what makes the
    // mirror widget show a picture.
    draw_world = &draw_mirror_world;
}

void ui_pip_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    ui_pip_base_u::destroy_attributes();
}

unit_base_t* ui_pip_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_pip_u::geometry_pass(render_pipeline_t*) { draw_mirror(current_pip_frame()); }

void ui_pip_u::draw_mirror(const pip_frame_t& frame)
{
    if (!is_visible())
        return;
    physics_vehicle_actor_u* actor = player_actor(frame.controller);
    if (!actor)
        return;
    // The link is renewed on each draw, so a change of left_mirror or of the truck takes effect at
    // once. A missing mirror empties the link, and draw_picture then stops instead of showing the
    // former camera.
    mirror_camera_u* chosen = actor->mirrors[left_mirror ? 0 : 1].get();
    if (chosen && chosen->is_live())
        camera.assign(chosen);
    else
        camera.reset();
    draw_picture(frame);
}

void draw_mirror_world(core_ctrl_u& controller, render_view_t& view, r_draw_context_t& context)
{
    controller.draw_mirror_scene(view, context);
    if (physics_vehicle_actor_u* actor = player_actor(&controller))
        actor->draw_in_mirror(context);
    // Anything still queued in the pipeline has to reach the view before draw_picture splits and
    // draws the layers.
    if (context.pipeline)
        context.pipeline->flush();
}

}  // namespace zarel
