// The GL world with the game's effects, made ready for road segments: the
// fixture's unit classes registered (the road and segment classes, and any
// more it names), the segments' model packet maker, a camera packet for the
// pieces and the resource ties; and a segment's visual step run here.
#pragma once

#include <span>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gl_shipped_world.h"
#include "render/parameter_packet.h"
#include "render/resource_unit_tie.h"

namespace zarel::test {

class gl_road_world_test : public gl_shipped_world_test {
public:
    // The classes are registered in this order and let go in it again.
    explicit gl_road_world_test(std::span<const unit_descriptor_t* const> classes) : classes_(classes) {}

    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        for (const unit_descriptor_t* descriptor : classes_)
            module_register_unit_types(registration_step_t{1}, descriptor);
        set_segment_packet_maker(make_segment_model_packet);
        camera_.assign(static_cast<pp_camera_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &pp_camera_u::descriptor)));
    }
    // After the fixture has let go of its roads and segments.
    void TearDown() override
    {
        camera_.reset();
        set_segment_packet_maker(nullptr);
        run_deferred_unit_destruction();
        for (const unit_descriptor_t* descriptor : classes_)
            module_register_unit_types(registration_step_t{2}, descriptor);
        gl_shipped_world_test::TearDown();
    }

protected:
    link_ptr_t<pp_camera_u> camera_;

private:
    std::span<const unit_descriptor_t* const> classes_;
    resource_tie_installer_t ties_;
};

// The segment's visual step for the item, its jobs waited for here, to its
// end; false when a step fails.
inline bool build_visual_here(segment_t& segment, kdop_item_u* item)
{
    while (!(segment.flags & SEGF_visual_done)) {
        segment.wait_for_job();
        if (!segment.build_visual(item))
            return false;
    }
    return true;
}

}  // namespace zarel::test
