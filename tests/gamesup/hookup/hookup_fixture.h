// What the hookup tests share: the map tests' controller (published to the
// hookups as their owners publish theirs), the hookup classes registered, a frame clock, sprite models made by
// hand (one triangle), and a view at the origin looking down
// -z.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../management/map_test_support.h"
#include "gamesup/hookup/game_time.h"
#include "gamesup/hookup/hookup_controller.h"
#include "gamesup/hookup/hookup_unit_types.h"
#include "model/model_template.h"
#include "render/resource_unit_tie.h"
#include "support/recording_draw_context.h"
#include "support/sprite_piece.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class hookup_fixture : public map_fixture {
public:
    void SetUp() override
    {
        map_fixture::SetUp();
        register_unit_type(bank, &model_template_u::descriptor);
        register_hookup_unit_types(1);
        installer = std::make_unique<resource_tie_installer_t>();
        frame_clock_init();
    }
    void TearDown() override
    {
        set_game_paused(false);
        controller->light_sprites.clear();
        run_deferred_unit_destruction();
        frame_clock_release();
        reset_process_list();
        installer.reset();
        register_hookup_unit_types(2);
        map_fixture::TearDown();
    }

    // A hookup map with the fixture's controller published, as an owner of
    // its map gives it.
    hookup_map_t published() const
    {
        hookup_map_t map;
        publish_hookup_controller(map, controller);
        return map;
    }
    // A new sprite model (one triangle), for a hookup to own.
    owner_ptr_ret_t<model_template_u> new_sprite() const
    {
        owner_ptr_ret_t<model_template_u> made = create_default_unit<model_template_u>();
        set_sprite_piece(*made.get(), positions, texcoords, colours, indices, 3, 3);
        return made;
    }
    // A hookup of the class with a sprite of its own.
    template <typename T>
    owner_ptr_ret_t<T> new_flare() const
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        owner_ptr_ret_t<model_template_u> model = new_sprite();
        made.get()->model.adopt(model);
        return made;
    }

    const float positions[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float texcoords[6] = {0, 0, 1, 0, 0, 1};
    const uint32_t colours[3] = {0x00AABBCC, 0x00AABBCC, 0x00AABBCC};
    const uint16_t indices[3] = {0, 1, 2};
    std::unique_ptr<resource_tie_installer_t> installer;
    recording_draw_context_t view;
};

}  // namespace zarel::test
