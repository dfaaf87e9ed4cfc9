// The property dialogs of the game's own items on the scripted back end,
// with the shipped templates.
#include "gamesup/management/editor/dialog/game_item_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../unit_file_fixture.h"
#include "game/management/base_ctrl.h"
#include "game/world/job_data.h"
#include "game/world/resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/model_defs.h"
#include "platform/scripted_dialog_backend.h"
#include "render/resource_unit_tie.h"
#include "support/shipped_dialog_templates.h"
#include "ui/localizer.h"

namespace zarel {

// The smallest controller that can hold a map: it adds nothing to its base, which supplies the
// item list, the node list and the resource server the dialogs work on.
class dialog_items_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS(dialog_items_ctrl_u, base_ctrl_u)
};

ZL_UNIT_ATTRIBUTES(dialog_items_ctrl_u, "dialog_items_ctrl")

namespace {

// Translates the two keys the mission point test uses. The unit file writes them between @@ marks,
// but they arrive here bare: "@@city_velden@@" is asked for as "city_velden". Any other key gives
// an empty string, not null.
const char* translate(const char* key)
{
    if (std::strcmp(key, "city_velden") == 0)
        return "Velden";
    if (std::strcmp(key, "depot_sawmill") == 0)
        return "Sawmill";
    return "";
}

const unit_descriptor_t* const classes[] = {
    &dialog_items_ctrl_u::descriptor,   &resource_server_u::descriptor,  &services_item_u::descriptor,
    &mission_point_item_u::descriptor,  &parking_item_u::descriptor,     &animated_model_item_u::descriptor,
    &animated_model_data_u::descriptor, &mission_point_data_u::descriptor, &kdop_link_u::descriptor,
    &node_item_u::descriptor};

// Holds a controller with a resource server and puts the scripted back end in place of the current
// one. A test appends items, queues steps that act on the window, then calls run_modal, which
// plays them.
class game_item_dialogs : public test::unit_file_fixture {
protected:
    game_item_dialogs() : unit_file_fixture(std::span<const unit_descriptor_t* const>(classes)) {}

    void SetUp() override
    {
        unit_file_fixture::SetUp();
        install_render_resource_ties();
        previous_ = set_dialog_backend(&backend_);
        test::register_shipped_dialog_templates({109, 118, 120, 130});
        owner_ptr_ret_t<dialog_items_ctrl_u> made = create_default_unit<dialog_items_ctrl_u>();
        controller_.adopt(made);
        owner_ptr_ret_t<resource_server_u> server = create_default_unit<resource_server_u>();
        // The raw pointer is read before the controller takes the server over. From then on
        // server_ only borrows it and is valid until controller_ is reset.
        server_ = server.get();
        controller_->resource_server.adopt(server);
        create_localizer();
        old_translation_ = set_translation_callback(translate);
    }
    // Undoes SetUp roughly in reverse. The controller is released first and the deferred
    // destruction run afterwards, while the render ties and the base fixture are still in place
    // for the units that go then.
    void TearDown() override
    {
        set_translation_callback(old_translation_);
        destroy_localizer();
        controller_.reset();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
        run_deferred_unit_destruction();
        uninstall_render_resource_ties();
        unit_file_fixture::TearDown();
    }
    template <typename T>
    T* append()
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        // The controller takes ownership; the pointer handed back is borrowed and must not be
        // deleted by the test.
        return controller_->append_item(made);
    }
    node_item_u* node(float x)
    {
        // Positions are fixed point with 256 units to the metre, so 5 m is stored as 1280.
        const int32_t at[3] = {metres_to_fixed(x), 0, 0};
        return controller_->append_node(at);
    }
    // A node list of the given length, 5 m apart from x = 0.
    void give_nodes(link_array_t<node_item_u>& nodes, kdop_item_u& owner, uint32_t count)
    {
        // A failed ASSERT in a helper leaves only the helper, so the calling test would go on with
        // a list that was not filled.
        ASSERT_TRUE(nodes.set_count(count));
        for (uint32_t i = 0; i < count; ++i) {
            node_item_u* n = node(5.0f * float(i));
            // Each node points at its item, as the nodes a dialog appends must do too; the append
            // test compares them with the first node.
            n->forward_item.assign(&owner);
            nodes[i].assign(n);
        }
    }
    // The run's steps: each acts on the modal window.
    void steps(std::vector<scripted_dialog_backend_t::modal_step_t> list)
    {
        for (auto& step : list)
            backend_.queue_modal_step(std::move(step));
    }
    // Gives the text of the selected entry. No selection (-1) gives an empty string, and so does a
    // selected entry with an empty name; a test that must tell them apart reads the index itself.
    std::string selected_text(dialog_handle_t w, int control)
    {
        const int at = backend_.selection(w, control);
        std::string text;
        if (at >= 0)
            backend_.entry_text(w, control, at, text);
        return text;
    }

    // The global back end pointer refers to this member, so TearDown has to put previous_ back
    // before the fixture is destroyed.
    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    owner_ptr_t<dialog_items_ctrl_u> controller_;
    resource_server_u* server_ = nullptr;
    translation_callback_t old_translation_ = nullptr;
};

// Finds an entry by its text, since the position in a list need not match the order of the
// definitions. The first match wins; -1 means there is none.
int entry_of(scripted_dialog_backend_t& b, dialog_handle_t w, int control, const std::string& text)
{
    for (int i = 0; i < b.entry_count(w, control); ++i) {
        std::string here;
        if (b.entry_text(w, control, i, here) && here == text)
            return i;
    }
    return -1;
}

// Each type byte 0-3 opens selected; OK with "Truck Dealer" stores 2 below
// the untouched upper bits; a byte outside the four shows no choice, and OK
// then keeps it.
TEST_F(game_item_dialogs, services_type_is_preselected_and_stored_in_the_low_byte)
{
    services_item_u* item = append<services_item_u>();
    const char* const names[] = {"Gas station", "Service station", "Truck Dealer", "Custom check"};
    for (uint32_t type = 0; type < 4; ++type) {
        item->item_flags = 0xABCDEF00u | type;
        std::string shown;
        // The step runs inside run_modal and captures by reference, so the locals it fills must
        // outlive that call. It clicks nothing, and the run then ends with 0, as after Cancel.
        steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) { shown = selected_text(w, 1020); }});
        misc_item_dialog_t dialog(item);
        EXPECT_EQ(dialog.run_modal(), 0);
        EXPECT_EQ(shown, names[type]);
    }

    item->item_flags = 0xABCDEF01u;
    steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        b.pick(w, 1020, entry_of(b, w, 1020, "Truck Dealer"));
        // Control 1 is OK and makes run_modal return 1; control 2, used further down, is Cancel
        // and gives 0.
        b.click(w, 1);
    }});
    misc_item_dialog_t dealer(item);
    EXPECT_EQ(dealer.run_modal(), 1);
    EXPECT_EQ(item->item_flags, 0xABCDEF02u);

    item->item_flags = 0x12345607u;
    // Starts at 0, a valid entry, so the expected -1 can only come from the step having run.
    int selection = 0;
    steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        selection = b.selection(w, 1020);
        b.click(w, 1);
    }});
    misc_item_dialog_t unknown(item);
    EXPECT_EQ(unknown.run_modal(), 1);
    EXPECT_EQ(selection, -1);
    EXPECT_EQ(item->item_flags, 0x12345607u);
}

// Appends go 10 m along x from the node before, each a node of the map with
// the item in front; removal stops at two nodes and takes the node off the
// map. Both take effect without OK.
TEST_F(game_item_dialogs, parking_and_animated_model_nodes_are_appended_and_removed_at_once)
{
    parking_item_u* parking = append<parking_item_u>();
    give_nodes(parking->nodes, *parking, 2);
    animated_model_item_u* animated = append<animated_model_item_u>();
    give_nodes(animated->nodes, *animated, 2);

    // Runs the same dialog object twice, first to append and then to remove, so it also shows that
    // a dialog can be opened again after its first run.
    auto check = [&](editor_dialog_t& dialog, link_array_t<node_item_u>& nodes, const char* what) {
        SCOPED_TRACE(what);
        // Counted after both items got their nodes, so the map holds 4 here; it rises to 6 with
        // the appends and must return to 4.
        const uint32_t map_nodes = controller_->nodes.count();
        steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) {
            b.click(w, 1051);  // two nodes: nothing
            b.click(w, 1050);
            b.click(w, 1050);
        }});
        EXPECT_EQ(dialog.run_modal(), 0);
        ASSERT_EQ(nodes.count(), 4u);
        EXPECT_EQ(controller_->nodes.count(), map_nodes + 2);
        // The given nodes lie at x = 0 and 1280, so the appended ones come to 1280 + 2560 = 3840
        // and 3840 + 2560 = 6400.
        for (uint32_t i = 2; i < 4; ++i) {
            const node_item_u* added = nodes.at(i);
            const node_item_u* before = nodes.at(i - 1);
            EXPECT_EQ(added->position[0], before->position[0] + 2560) << i;
            EXPECT_EQ(added->position[1], before->position[1]) << i;
            EXPECT_EQ(added->position[2], before->position[2]) << i;
            EXPECT_EQ(added->forward_item.get(), nodes.at(0)->forward_item.get()) << i;
        }
        // Three clicks on four nodes: 4 -> 3 -> 2, and the third is refused.
        steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) {
            b.click(w, 1051);
            b.click(w, 1051);
            b.click(w, 1051);
        }});
        EXPECT_EQ(dialog.run_modal(), 0);
        EXPECT_EQ(nodes.count(), 2u);
        EXPECT_EQ(controller_->nodes.count(), map_nodes);
    };
    parking_dialog_t parking_dialog(parking);
    check(parking_dialog, parking->nodes, "parking");
    animated_model_dialog_t animated_dialog(animated);
    check(animated_dialog, animated->nodes, "animated model");
    // Each removed node must have been found in the controller's list; a miss would have logged
    // this error.
    EXPECT_FALSE(log_.has("Cannot find given node to remove !", LOG_ERROR));
}

// The list holds every definition in order, an empty name as an empty
// entry; a choice changes the item at once and Cancel keeps it.
TEST_F(game_item_dialogs, animated_model_choice_takes_effect_at_once_and_cancel_keeps_it)
{
    put_units("/def/animated_model/test.kul",
              "animated_model_data : anim_model.mill {\n name: \"mill\"\n}\n"
              "animated_model_data : anim_model.blank {\n name: \"\"\n}\n"
              "animated_model_data : anim_model.gate {\n name: \"gate\"\n}\n");
    ASSERT_TRUE(load_filtered_unit_array("/def/animated_model/test.kul", server_->animated_models));
    ASSERT_EQ(server_->animated_models.count(), 3u);
    animated_model_item_u* item = append<animated_model_item_u>();
    give_nodes(item->nodes, *item, 2);
    item->definition.assign(server_->animated_models.at(0));
    // Set beforehand so that the reset is visible: choosing another model clears it, even though
    // the dialog is cancelled.
    item->played = true;

    std::vector<std::string> texts;
    std::string shown;
    steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        for (int i = 0; i < b.entry_count(w, 1020); ++i) {
            std::string text;
            b.entry_text(w, 1020, i, text);
            texts.push_back(text);
        }
        shown = selected_text(w, 1020);
        b.pick(w, 1020, entry_of(b, w, 1020, "gate"));
        b.click(w, 2);
    }});
    animated_model_dialog_t dialog(item);
    EXPECT_EQ(dialog.run_modal(), 0);
    // The entries are sorted by text, not kept in file order (mill, blank, gate). "gate" is
    // therefore entry 1 but definition 2, and a choice must not use the entry's index as the
    // definition's index.
    EXPECT_EQ(texts, (std::vector<std::string>{"", "gate", "mill"}));
    EXPECT_EQ(shown, "mill");
    EXPECT_EQ(item->definition.get(), server_->animated_models.at(2));
    EXPECT_FALSE(item->played);
}

// Entries read "location - unit   (city, depot)" with the keys translated;
// the item's point is selected; OK stores the chosen point's name, OK
// without a choice changes nothing.
TEST_F(game_item_dialogs, mission_point_entries_show_translated_names_and_store_on_ok)
{
    // The first point has its city and depot as translation keys, the second as plain text, which
    // the entry shows unchanged.
    put_units(resource_server_u::mission_point_path,
              "mission_point_data : depot_a {\n location: \"default\"\n city_name: \"@@city_velden@@\"\n"
              " depot_name: \"@@depot_sawmill@@\"\n}\n"
              "mission_point_data : depot_b {\n location: \"north\"\n city_name: \"Morast\"\n"
              " depot_name: \"Yard\"\n}\n");
    ASSERT_TRUE(load_filtered_unit_array(resource_server_u::mission_point_path, server_->mission_points));
    ASSERT_EQ(server_->mission_points.count(), 2u);
    EXPECT_EQ(mission_point_entry_text(*server_->mission_points.at(0)), "default - depot_a   (Velden, Sawmill)");

    mission_point_item_u* item = append<mission_point_item_u>();
    // The item refers to its point by name token alone; this match is what preselects the second
    // entry.
    item->set_name(server_->mission_points.at(1)->get_name_token());
    std::string shown;
    steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        shown = selected_text(w, 1020);
        b.pick(w, 1020, entry_of(b, w, 1020, "default - depot_a   (Velden, Sawmill)"));
        b.click(w, 1);
    }});
    mission_point_dialog_t dialog(item);
    EXPECT_EQ(dialog.run_modal(), 1);
    EXPECT_EQ(shown, "north - depot_b   (Morast, Yard)");
    EXPECT_EQ(item->name, server_->mission_points.at(0)->get_name_token());

    // An item without a name matches no point, so nothing is selected. OK still returns 1, but the
    // name stays the empty token instead of falling to the first entry.
    mission_point_item_u* unnamed = append<mission_point_item_u>();
    steps({[&](scripted_dialog_backend_t& b, dialog_handle_t w) { b.click(w, 1); }});
    mission_point_dialog_t none(unnamed);
    EXPECT_EQ(none.run_modal(), 1);
    EXPECT_EQ(unnamed->name, token_t{});
}

}  // namespace
}  // namespace zarel
