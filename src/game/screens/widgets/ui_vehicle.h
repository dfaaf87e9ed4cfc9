// A job's truck, its trailer or road train and the cargo, shown in 3D in a
// menu view: the view builds its own vehicles from the job's definitions in a
// physics scene of its own, places them in a fixed arrangement, lights them
// with its own light, frames them with its own camera and draws them during
// the window's geometry pass. The preview is still and reacts to no input.
//
// The vehicles never enter the active controller's physics scene: the pause
// menu fills the preview during a drive, whose world must not meet them.
#pragma once

#include <memory>
#include <span>

#include "game/screens/widgets/ui_pip.h"
#include "zlcore/math/vec.h"

namespace zarel {

class core_camera_u;
class game_physics_vehicle_u;
class game_trailer_actor_u;
class job_data_u;
class physics_scene_t;
class pp_truck_light_u;
class vehicle_u;

// Heading, pitch and roll of the camera by the number of trailers.
vec3_t preview_camera_angles(uint32_t trailer_count);
// Midway between the smallest and greatest x and z of the points, at the
// preview's height; the origin at that height without points.
vec3_t preview_look_at(std::span<const vec3_t> points);

class ui_vehicle_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(ui_vehicle_u, ui::view_u)
    static constexpr float look_at_height = 2.2f;
    static constexpr float camera_fov = 45.0f;
    static constexpr float camera_near = 0.1f;
    static constexpr float camera_far = 600.0f;

    ui_vehicle_u();
    ~ui_vehicle_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void markup_pass() override {}
    void geometry_pass(render_pipeline_t* pipeline) override;
    void update() override {}

    // Clears the preview, then builds it from the job; none leaves it
    // empty. A truck or cargo definition that cannot be found is logged by
    // its name and leaves the preview empty.
    void set_job(const job_data_u* job);
    // The vehicles, the light and the preview's physics scene go; the
    // camera stays where it was placed.
    void clear();
    // The preview into the frame's device, clipped to the game viewport.
    void draw_preview(const pip_frame_t& frame);
    physics_scene_t* scene() const { return scene_.get(); }

    owner_ptr_t<vehicle_u> truck;
    owner_ptr_t<game_physics_vehicle_u> truck_physics;
    owner_ptr_t<pp_truck_light_u> light;
    owner_array_t<vehicle_u> trailers;
    // A single trailer's actor, or a road train's.
    owner_ptr_t<game_trailer_actor_u> trailer_actor;
    owner_ptr_t<core_camera_u> camera;
    vec3_t camera_angles{0.0f, 0.0f, 0.0f};
    vec3_t look_at{0.0f, 0.0f, 0.0f};
    vec3_t camera_offset{0.0f, 0.0f, 0.0f};

private:
    bool build(const job_data_u& job);
    void place_camera();
    void set_camera_projection();

    std::unique_ptr<physics_scene_t> scene_;
};

}  // namespace zarel
