// The road map over the sample drive on llvmpipe: a test window holding the
// map as view 610, at zoom level 0, centred on the truck, against its
// reference frame. The frame shows the roads around the depot, the arrow
// and the icons over the drive's own picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/screens/widgets/ui_map.h"
#include "game/weather.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "render/render_device.h"
#include "support/frame_reference.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

using test::drive;
using test::step_until;

// keep_map_frame receives nothing but the image, so the pixels and width reach draw_the_map
// through these two variables.
std::vector<uint8_t> map_frame;
uint32_t map_frame_width = 0;
void keep_map_frame(const capture_image_t& image)
{
    // Three bytes a pixel; the size_t cast comes first so that the whole product is computed in
    // that type.
    map_frame.assign(image.pixels, image.pixels + size_t(image.width) * image.height * 3);
    map_frame_width = image.width;
}

// The map view is 360 by 270 units, set 20 units in from the window's right and top edges; t lies
// above b here.
constexpr const char* map_window_script = R"(KulNunit
{
ui::window : .window {
	coords_l: 0
	coords_r: 1024
	coords_t: 768
	coords_b: 0
	my_children[]: .map
}
ui_map : .map {
	id: 610
	coords_l: 644
	coords_r: 1004
	coords_t: 748
	coords_b: 478
}
}
)";

class ui_map_frame : public testing::Test {
protected:
    void draw_the_map();
    test::game_program_t program_;
};

using ui_map_frame_death = ui_map_frame;

TEST_F(ui_map_frame_death, the_map_over_the_sample_drive_at_zoom_0_matches_its_reference)
{
    test::expect_drive_in_child([this] { draw_the_map(); });
}

void ui_map_frame::draw_the_map()
{
    // Declared before the program starts, so the check at the end also covers errors logged during
    // start-up and loading.
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    // The HUD stays hidden: the frame is the map view's alone.
    game_proc_t* game =
        program_.start({"-preview", "sample", "-env", "g_actor_cam=1", "g_detail_veg=0", "g_hud_visible=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game->time_scale = 8.0f;
    game_ctrl_u& controller = *drive(game);
    ASSERT_TRUE(controller.weather);
    // Seeded before the weather is set, so that random choices made from then on repeat from run
    // to run.
    controller.weather->seed(1);
    weather_set_time(*controller.weather.get(), "sample.clear", 660, 1.0f, 1.0f);
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    ASSERT_TRUE(controller.actor && controller.actor->truck);

    {
        // The inner scope closes the stream, which flushes the script to disk before
        // load_ui_script reads it back.
        std::ofstream script(std::string(game->home_path()) + "/map_view_test.kul");
        script << map_window_script;
    }
    owner_ptr_t<ui::window_u> window;
    window.move_assign(load_ui_script("map_view_test", "test", 0, "/home/map_view_test.kul"));
    ASSERT_TRUE(window);
    // The cast gives null both for a missing view and for one of another type, so the next check
    // covers both.
    auto* map = dynamic_cast<ui_map_u*>(window->find_view_by_id(610, false));
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->road_material);
    ui::show_window(window.get(), 0);
    ASSERT_TRUE(window->visible);
    map->set_zoom_level(0);
    const placement_t truck = controller.actor->truck->get_placement();
    map->update_position(truck.position, truck.orientation);
    // Setting the zoom and then the position must together have led to exactly one collection, and
    // that one must have produced quads.
    EXPECT_EQ(map->collection_count, 1u);
    EXPECT_FALSE(map->segments.empty());

    map_frame.clear();
    ASSERT_TRUE(add_capture_request(keep_map_frame));
    // The condition never holds, so this runs to its limit and gives the capture request its
    // chance to be served. If it was not, the width is still 0 and the next check fails.
    step_until([] { return false; }, 1);
    ASSERT_EQ(map_frame_width, 800u);
    // The callback keeps no height, so it is derived: 1,440,000 bytes / 3 / 800 would give 600
    // rows.
    const uint32_t height = uint32_t(map_frame.size() / 3 / map_frame_width);
    test::expect_frame_matches_reference("ui_map_sample_zoom0", map_frame, map_frame_width, height, {}, "game");
    // The child's failures go to stdout, which the parent does not show.
    for (const auto& [line, level] : log.messages)
        if (level == LOG_ERROR) {
            // A non-fatal failure, so the loop goes on to report every logged error.
            ADD_FAILURE() << line;
            std::fprintf(stderr, "[ui_map frame] error: %s\n", line.c_str());
        }

    // The map pointer refers to a view of this window and must not be used from here on.
    window.reset();
    post_command(command_queue_game, "quit");
    step_until([] { return false; }, 50);
    program_.stop();
    frame_clock_set_fixed_step(0.0);
}

}  // namespace
}  // namespace zarel
