// The editor dialogs' combo fills from the world definitions, on the
// resource set make_dialog_templates writes: terrain materials (entry 0 the
// default the list's loading puts first, one of them the "notfound.mat"
// fallback by name), 2 profiles (one without a name) and 2 vegetation
// entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "platform/scripted_dialog_backend.h"
#include "world_fixture.h"

namespace zarel {
namespace {

class editor_dialog_fills : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        previous_ = set_dialog_backend(&backend_);
        dialog_template_t dialog;
        dialog.id = 100;
        for (int id : {1020, 1021}) {
            dialog_control_t combo;
            combo.kind = dialog_control_kind_t::combo;
            combo.id = id;
            combo.flags = dialog_flag_sorted;
            dialog.controls.push_back(combo);
        }
        register_editor_dialog_template(dialog);
        // The resource set our data tool writes into the scene's root.
        const std::string command =
            std::string(MAKE_DIALOG_TEMPLATES_EXE) + " --fill-resources " + scene_.folder.path();
        ASSERT_EQ(std::system(command.c_str()), 0);
        server_.move_assign(create_default_unit<core_resource_server_u>());
        server_->terrain_materials.move_assign(
            load_unit_tree<terrain_materials_u>("/def/world/terrain_material.kul"));
        load_filtered_unit_array("/def/world/terrain_profile.kul", server_->terrain_profiles);
        load_filtered_unit_array("/def/world/vegetation.kul", server_->vegetation_sets);
        dialog_ = std::make_unique<editor_dialog_t>(100);
        ASSERT_TRUE(dialog_->create_modeless(true));
    }
    void TearDown() override
    {
        dialog_.reset();
        server_.reset();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
    }
    std::vector<std::pair<std::string, int64_t>> entries(int control) const
    {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const auto& e : backend_.control(dialog_->window(), control)->entries)
            out.emplace_back(e.text, e.data);
        return out;
    }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    owner_ptr_t<core_resource_server_u> server_;
    std::unique_ptr<editor_dialog_t> dialog_;
};

// Each fill empties the combos first and gives every combo the same list.
TEST_F(editor_dialog_fills, list_the_definitions_with_their_data)
{
    using entries_t = std::vector<std::pair<std::string, int64_t>>;
    const int combos[] = {1020, 1021};
    const struct {
        const char* name;
        void (editor_dialog_t::*fill)(const core_resource_server_u&, const int*, int);
        entries_t expected;
    } cases[] = {
        {"materials skip the default and the fallback", &editor_dialog_t::fill_terrain_material_combos,
         {{"body.mat", 3}, {"cube.mat", 0}, {"skin.mat", 1}}},
        {"profiles with a name", &editor_dialog_t::fill_terrain_profile_combos, {{"Hill", 0}}},
        {"vegetation and none", &editor_dialog_t::fill_vegetation_combos,
         {{" None", -1}, {"Bushes", 1}, {"Trees", 0}}},
    };
    for (const auto& c : cases) {
        (dialog_.get()->*c.fill)(*server_.get(), combos, 2);
        (dialog_.get()->*c.fill)(*server_.get(), combos, 2);
        EXPECT_EQ(entries(1020), c.expected) << c.name;
        EXPECT_EQ(entries(1021), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zarel
