// The sample truck with its box trailer coupled and the car 20 m ahead, seen
// through each vehicle camera of the sample camera storage in turn: the
// cameras are loaded from the staged storage and switched to through a
// camera manager, following stand-ins that stand where the sample
// definitions put the truck's cabin, eye and cabin camera offset (the side
// camera reads the models' own locators); the frame is drawn from the
// camera's placement through its projection (the interior camera's without
// the truck's own model). Each frame matches its reference image in
// references/camera_<name>.png (frame_reference.h says how to write them
// again).
#include <string>
#include <vector>

#include "support/frame_reference.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/camera/vehicle_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/camera/vehicle_tv_camera.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "gamesup/vehicle/vehicle_unit_types.h"
#include "gl_shipped_world.h"
#include "model/model_desc.h"
#include "model/model_loaders.h"
#include "model/model_object.h"
#include "model/model_unit_types.h"
#include "render/render_pipeline.h"
#include "render/resource_unit_tie.h"
#include "support/open_draw_context.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {
namespace {

// A vehicle reduced to what the cameras ask of it, with the sample truck's
// numbers: the cabin locator, the "interior" eye and the definition's
// cabin_cam_off.
class posed_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(posed_vehicle_u, vehicle_shared_u)

    placement_t get_placement() const override { return placement; }
    placement_t get_cabin_placement() const override
    {
        placement_t cabin = placement;
        cabin.position = placement.position + vec3_t{0.0f, 2.0f, -2.4f};
        return cabin;
    }
    vec3_t get_interior_offset() const override { return {-0.55f, 0.6f, -0.2f}; }
    vec3_t get_cabin_camera_offset() const override { return {0.0f, 3.8f, -1.5f}; }
    bool is_attached() const override { return attached; }

    placement_t placement;
    bool attached = false;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(posed_vehicle_u, "test_posed_vehicle")

namespace {

class gl_camera_frames_threads : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        register_model_unit_types(1);
        for (const unit_descriptor_t* descriptor : {&core_camera_u::descriptor, &camera_manager_u::descriptor})
            module_register_unit_types(registration_step_t{1}, descriptor);
        register_vehicle_unit_types(1);
        module_register_unit_types(registration_step_t{1}, &posed_vehicle_u::descriptor);
        loaders_ = make_model_loaders(&manager());
        camera_packet_.assign(static_cast<pp_camera_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &pp_camera_u::descriptor)));
    }
    void TearDown() override
    {
        for (model_object_u* object : objects_)
            destroy_unit(object);
        objects_.clear();
        cameras_.clear();
        vehicles_.clear();
        owned_.clear();
        definitions_.clear();
        camera_packet_.reset();
        run_deferred_unit_destruction();
        loaders_.reset();
        module_register_unit_types(registration_step_t{2}, &posed_vehicle_u::descriptor);
        register_vehicle_unit_types(2);
        for (const unit_descriptor_t* descriptor : {&core_camera_u::descriptor, &camera_manager_u::descriptor})
            module_register_unit_types(registration_step_t{2}, descriptor);
        gl_shipped_world_test::TearDown();
    }

    // A model drawn at the placement; null when it does not load.
    model_desc_u* place_model(const char* name, const placement_t& at)
    {
        model_desc_u* desc = load_model_desc(name);
        if (!desc)
            return nullptr;
        model_object_u* object = desc->create_object("default", "default", model_packet_map_t{}, true);
        if (!object)
            return nullptr;
        objects_.push_back(object);
        unit_system_t* units = services_.server->unit_system();
        shared_packet_array_t packets = make_packet_array(4);
        (*packets)[0].assign(camera_packet_.get());
        (*packets)[packet_slot_light].assign(scene_light());
        auto* own = static_cast<rynpp_model_u*>(unit_system_t::create_unit(units, &rynpp_model_u::descriptor));
        object->set_parameter_packets(packets, own);
        model_hookup_u::set_placement(object, at);
        return desc;
    }

    // A stand-in vehicle at the placement whose definition holds the model
    // (for the locators the side camera reads).
    posed_vehicle_u* pose_vehicle(model_desc_u* model, const placement_t& at)
    {
        definitions_.emplace_back().move_assign(create_default_unit<core_vehicle_data_u>());
        definitions_.back()->model.assign(model);
        owned_.emplace_back().move_assign(create_default_unit<core_vehicle_u>());
        owned_.back()->permanent_vehicle_data.assign(definitions_.back().get());
        vehicles_.emplace_back().move_assign(create_default_unit<posed_vehicle_u>());
        posed_vehicle_u* vehicle = vehicles_.back().get();
        vehicle->owned_vehicle.assign(owned_.back().get());
        vehicle->placement = at;
        return vehicle;
    }

    // The frame from the camera's placement through its projection; the
    // first model (the truck's) left out when asked.
    std::vector<uint8_t> draw_through(const core_camera_u& camera, bool without_first)
    {
        pp_camera_u::set_from_placement(camera_packet_.get(), camera.get_placement(), {0, 0, 0});
        context_.set_projection(camera.projection);
        clear_to(0.1f, 0.2f, 0.3f);
        render_pipeline_t pipeline;
        open_draw_context_t view;
        view.pipeline = &pipeline;
        for (size_t i = without_first ? 1 : 0; i < objects_.size(); ++i)
            objects_[i]->draw(view);
        pipeline.draw();
        return pixels();
    }

    owner_array_t<core_camera_u> cameras_;

private:
    resource_tie_installer_t ties_;
    std::unique_ptr<extension_loader_set_t> loaders_;
    link_ptr_t<pp_camera_u> camera_packet_;
    std::vector<model_object_u*> objects_;
    std::vector<owner_ptr_t<core_vehicle_data_u>> definitions_;
    std::vector<owner_ptr_t<core_vehicle_u>> owned_;
    std::vector<owner_ptr_t<posed_vehicle_u>> vehicles_;
};

TEST_F(gl_camera_frames_threads, the_sample_truck_through_each_storage_camera)
{
    recording_handler_t log;
    ASSERT_TRUE(load_filtered_unit_array("/def/camera/camera_storage.kul", cameras_));
    // The truck at the origin heading -z; the box trailer coupled at the
    // truck's hook (z 1.6) by its own (z -5); the car ahead, a little left.
    placement_t truck_at, trailer_at, car_at;
    trailer_at.position = {0.0f, 0.0f, 6.6f};
    car_at.position = {-2.0f, 0.0f, -20.0f};
    model_desc_u* truck_model = place_model("/model/vehicle/truck.zmd", truck_at);
    model_desc_u* trailer_model = place_model("/model/vehicle/trailer.zmd", trailer_at);
    ASSERT_NE(truck_model, nullptr);
    ASSERT_NE(trailer_model, nullptr);
    ASSERT_NE(place_model("/model/vehicle/car.zmd", car_at), nullptr);
    posed_vehicle_u* truck = pose_vehicle(truck_model, truck_at);
    posed_vehicle_u* trailer = pose_vehicle(trailer_model, trailer_at);
    trailer->attached = true;
    trailer->box_min = {-1.25f, 0.7f, -6.0f};
    trailer->box_max = {1.25f, 3.8f, 6.0f};

    // The slots the actor's camera list fills (behind 1, bumper 3, cabin 5,
    // TV 8, side 9, interior 2) and the top camera, which the list leaves
    // out, in slot 7; each switched to with a transition of no delay.
    const struct {
        uint32_t mode;
        const char* name;
    } slots[] = {{1, "behind"}, {2, "interior"}, {3, "bumper"}, {5, "cabin"}, {7, "top"}, {8, "tv"}, {9, "side"}};
    owner_ptr_t<camera_manager_u> manager;
    manager.move_assign(create_default_unit<camera_manager_u>());
    ASSERT_TRUE(manager);
    for (const auto& slot : slots) {
        auto* camera = dynamic_cast<vehicle_camera_u*>(find_unit_by_name(("camera." + std::string(slot.name)).c_str()));
        ASSERT_NE(camera, nullptr) << slot.name;
        camera->set_viewport(width, height);
        manager->set_camera(slot.mode, camera);
    }
    // The TV camera waits beside the road ahead on the right.
    auto* tv = static_cast<vehicle_tv_camera_u*>(manager->cameras[8].get());
    tv->spot = {10.0f, 1.0f, -14.0f};
    tv->spot_chosen = true;
    const uint8_t background[3] = {uint8_t(0.1f * 255 + 0.5f), uint8_t(0.2f * 255 + 0.5f), uint8_t(0.3f * 255 + 0.5f)};
    for (const auto& slot : slots) {
        manager->start_transition(slot.mode, truck, trailer, 0.0f, 0.0f);
        core_camera_u* camera = manager->current_camera();
        ASSERT_EQ(manager->current_mode, slot.mode) << slot.name;
        manager->update(0.0f);
        // From the driver's eye the game draws the cab's interior in place of
        // the truck's own model.
        const std::vector<uint8_t> drawn =
            draw_through(*camera, unit_class_is_kind_of(camera, &vehicle_interior_camera_u::descriptor));
        uint32_t painted = 0;
        for (size_t i = 0; i < drawn.size(); i += 3)
            painted += std::abs(drawn[i] - background[0]) > 2 || std::abs(drawn[i + 1] - background[1]) > 2 ||
                       std::abs(drawn[i + 2] - background[2]) > 2;
        EXPECT_GT(painted, 16u) << slot.name;
        expect_frame_matches_reference(std::string("camera_") + slot.name, drawn, width, height);
    }
    manager->clear();
    manager.reset();
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;
}

}  // namespace
}  // namespace zarel::test
