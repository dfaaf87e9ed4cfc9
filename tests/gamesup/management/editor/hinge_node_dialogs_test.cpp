// The hinge and node dialogs on the scripted back end, with the shipped
// templates: two hinge models whose looks share a name, and a map node.
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_hinge_item.h"
#include "gamesup/management/item/node_item.h"
#include "platform/scripted_dialog_backend.h"
#include "../item/roadside_fixture.h"
#include "support/shipped_dialog_templates.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Drives the hinge and node dialogs without a screen. A test queues a lambda as a modal step,
// run_modal plays it against the open window, and the test then checks the strings the lambda
// captured and what was written to the item or node. The step has to be queued before run_modal,
// since that call returns when the dialog has ended. The fixture supplies the scripted back end,
// the dialog templates and two hinge models, gate at index 0 and bar at index 1, which the tests
// address by those indices. Coordinates are stored as integers of 1/256 m but typed and shown in
// metres.
token_t tok(const char* text)
{
    token_t out;
    EXPECT_TRUE(token_t::from_string(text, out)) << text;
    return out;
}

class hinge_node_dialogs : public test::roadside_fixture {
protected:
    // The base comes first because it makes the controller whose resource server receives the
    // hinge models. The model files are put in place before the units that name them are loaded,
    // and the log is cleared last so that a test sees messages from its own dialogs, not from
    // loading.
    void SetUp() override
    {
        roadside_fixture::SetUp();
        previous_ = set_dialog_backend(&backend_);
        test::register_shipped_dialog_templates({102, 125});
        put_roadside_model("gate", {"default", "red", "blue"}, {"default"}, 1, {});
        put_roadside_model("bar", {"green", "blue"}, {"default"}, 1, {});
        load_units("/def/world/hinge.kul",
                   "hinge_model : hinge.gate {\n name: \"gate\"\n model_desc: \"/model/gate.zmd\"\n}\n"
                   "hinge_model : hinge.bar {\n name: \"bar\"\n model_desc: \"/model/bar.zmd\"\n}\n",
                   controller->resource_server->hinge_models);
        log.messages.clear();
    }
    // Undoes SetUp in reverse. The previous back end has to be put back here, because backend_ is
    // a member of the fixture and the global pointer would otherwise outlive it.
    void TearDown() override
    {
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
        roadside_fixture::TearDown();
    }
    node_item_u* node_at(int32_t x, int32_t y, int32_t z)
    {
        const int32_t at[3] = {x, y, z};
        return controller->append_node(at);
    }
    // Makes a hinge of the gate model on a node of its own. The node's x of 3160 is 3160 / 256 =
    // 12.34375 m, which five decimals show exactly, so the text in the box can stand for the
    // stored number without rounding.
    core_hinge_item_u* hinge(token_t look)
    {
        owner_ptr_ret_t<core_hinge_item_u> made = create_default_unit<core_hinge_item_u>();
        core_hinge_item_u* item = controller->append_item(made);
        item->definition.assign(controller->resource_server->hinge_models.at(0));
        item->look = look;
        item->attach_nodes(node_at(3160, -256, 512), nullptr);
        return item;
    }
    void step(scripted_dialog_backend_t::modal_step_t action) { backend_.queue_modal_step(std::move(action)); }
    std::string text(dialog_handle_t w, int control)
    {
        std::string out;
        backend_.get_text(w, control, out);
        return out;
    }
    // Gives the text of the selected entry, or an empty string when nothing is selected, so a
    // missing selection shows up as a failed comparison.
    std::string selected(dialog_handle_t w, int control)
    {
        std::string out;
        const int at = backend_.selection(w, control);
        if (at >= 0)
            backend_.entry_text(w, control, at, out);
        return out;
    }
    // Looks an entry up by its exact text, so the tests do not depend on the order of a list.
    // Gives -1 when no entry matches.
    int entry(dialog_handle_t w, int control, const std::string& wanted)
    {
        for (int i = 0; i < backend_.entry_count(w, control); ++i) {
            std::string here;
            if (backend_.entry_text(w, control, i, here) && here == wanted)
                return i;
        }
        return -1;
    }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
};

TEST(descriptor_list_text, strips_the_folder_only_when_the_path_has_it)
{
    // A path that is nothing but the folder stays whole instead of becoming an empty entry, and a
    // path under another folder keeps its full text.
    const struct {
        const char* path;
        const char* prefix;
        const char* shown;
    } cases[] = {{"/prefab/cross3.ppd", "/prefab/", "cross3.ppd"}, {"/model/gate.zmd", "/model/", "gate.zmd"},
                 {"/a.ppd", "/prefab/", "/a.ppd"},                 {"", "/prefab/", ""},
                 {"/prefab/", "/prefab/", "/prefab/"},             {"/other/x.zmd", "/model/", "/other/x.zmd"}};
    for (const auto& c : cases)
        EXPECT_EQ(descriptor_list_text(c.path, c.prefix), c.shown) << c.path;
}

// The fill shows the position in metres, the limits, the models without
// their folder and the current look; OK with the text unchanged keeps the
// exact coordinate; a new model keeps a look of the same name.
TEST_F(hinge_node_dialogs, hinge_shows_and_writes_back_its_values)
{
    core_hinge_item_u* item = hinge(tok("blue"));
    item->angle_a = -30.0f;
    item->angle_b = 120.0f;
    item->set_stored_view_class(2);
    std::string x, min, model, look, view, new_look;
    // The look is read again straight after the model is picked, while the dialog is still open.
    // "blue" is the third look of gate but the second of bar, so keeping the old list position
    // would give a wrong look; the match has to go by name. "junk" in 1006 must leave angle_a at
    // -30 while "90" in 1007 reaches angle_b.
    step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        x = text(w, 1000);
        min = text(w, 1006);
        model = selected(w, 1020);
        look = selected(w, 1021);
        view = selected(w, 1022);
        b.pick(w, 1020, entry(w, 1020, "bar.zmd"));
        new_look = selected(w, 1021);
        b.type(w, 1007, "90");
        b.type(w, 1006, "junk");
        b.click(w, 1);
    });
    hinge_dialog_t dialog(item);
    EXPECT_EQ(dialog.run_modal(), 1);
    EXPECT_EQ(x, "12.34375");
    EXPECT_EQ(min, "-30.00000");
    EXPECT_EQ(model, "gate.zmd");
    EXPECT_EQ(look, "blue");
    EXPECT_EQ(view, "Middle");
    EXPECT_EQ(new_look, "blue");
    // 12.34375 * 256 gives 3160 back, so an OK without typing in the position boxes does not move
    // the node.
    EXPECT_EQ(item->node->position[0], 3160);
    EXPECT_EQ(item->node->position[1], -256);
    EXPECT_EQ(item->definition.get(), controller->resource_server->hinge_models.at(1));
    EXPECT_EQ(item->look, tok("blue"));
    EXPECT_EQ(item->angle_a, -30.0f);
    EXPECT_EQ(item->angle_b, 90.0f);
    EXPECT_EQ(item->stored_view_class(), 2u);

    // A look the new model lacks gives its first one.
    item->look = tok("red");
    // The model is now bar, so the step goes to gate and back to make the choice of look happen
    // again. Bar has just "green" and "blue"; the stored "red" cannot be matched there, and
    // "green" is its first.
    step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        b.pick(w, 1020, entry(w, 1020, "gate.zmd"));
        b.pick(w, 1020, entry(w, 1020, "bar.zmd"));
        new_look = selected(w, 1021);
        b.click(w, 1);
    });
    hinge_dialog_t again(item);
    EXPECT_EQ(again.run_modal(), 1);
    EXPECT_EQ(new_look, "green");
    EXPECT_EQ(item->look, tok("green"));
}

// Position boxes: a number moves the coordinate (truncated to 1/256 m);
// junk, "inf", "nan", an empty box and a value beyond the int32 range keep
// it.
TEST_F(hinge_node_dialogs, node_position_boxes_keep_the_coordinate_for_what_is_no_position)
{
    // "1.5" gives 1.5 * 256 = 384. "-2.001" gives -512.256, cut towards zero to -512 where
    // rounding down would give -513. -8388608 * 256 is exactly INT32_MIN and is accepted, while
    // +8388608 * 256 is 2^31, one more than an int32 holds, and is refused.
    const struct {
        const char* typed;
        int32_t stored;
    } cases[] = {{"1.5", 384},       {"-2.001", -512}, {"junk", 3160}, {"inf", 3160},
                 {"nan", 3160},      {"", 3160},       {"1e12", 3160}, {"-8388608.0", INT32_MIN},
                 {"8388608.0", 3160}, {"12.34375", 3160}};
    for (const auto& c : cases) {
        // Each case gets a fresh node at 3160, so a value left by an earlier case cannot pass for
        // one that was kept.
        node_item_u* n = node_at(3160, 0, 0);
        step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
            b.type(w, 1000, c.typed);
            b.click(w, 1);
        });
        node_dialog_t dialog(n, controller);
        EXPECT_EQ(dialog.run_modal(), 1) << c.typed;
        EXPECT_EQ(n->position[0], c.stored) << c.typed;
    }
}

// Direction and angles follow each other; the index boxes show the items
// and "None"; group 900 names the node; OK stores a unit direction and a
// zero one keeps the old with a warning.
TEST_F(hinge_node_dialogs, node_direction_and_angles_follow_each_other)
{
    core_hinge_item_u* item = hinge(token_t{});
    node_item_u* n = item->node.get();
    n->flags = 0x21;
    n->direction = {1.0f, 0.0f, 0.0f};
    std::string group, forward, forward_index, backward, heading, pitch, dx, dz;
    // The boxes are typed one at a time, so the direction passes through (0, 0, 0) before z
    // becomes -1; the angles are read after the last of the three. Typing heading 90 then has to
    // rewrite the direction boxes, and the final (0, 0, -3) is what OK must shorten to unit
    // length.
    step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        group = text(w, 900);
        forward = text(w, 1006);
        forward_index = text(w, 1007);
        backward = text(w, 1008);
        b.type(w, 1003, "0");
        b.type(w, 1004, "0");
        b.type(w, 1005, "-1");
        heading = text(w, 1010);
        pitch = text(w, 1011);
        b.type(w, 1010, "90");
        dx = text(w, 1003);
        dz = text(w, 1005);
        b.type(w, 1003, "0");
        b.type(w, 1004, "0");
        b.type(w, 1005, "-3");
        b.click(w, 1);
    });
    node_dialog_t dialog(n, controller);
    EXPECT_EQ(dialog.run_modal(), 1);
    EXPECT_EQ(group, "Node index : " + std::to_string(controller->get_node_index(n)) + ", node flags 0x21");
    EXPECT_EQ(forward, "Hinge");
    EXPECT_EQ(forward_index, std::to_string(controller->get_item_index(item)));
    EXPECT_EQ(backward, "None");
    EXPECT_EQ(heading, "0.00000");
    EXPECT_EQ(pitch, "0.00000");
    // The expected text comes from the same conversion and a five-decimal format, because the
    // boxes are compared as strings and a last digit or the sign of a zero would otherwise matter.
    const vec3_t turned = euler_degrees_to_direction({90.0f, 0.0f, 0.0f});
    char expected[32];
    std::snprintf(expected, sizeof expected, "%#.5f", turned.x);
    EXPECT_EQ(dx, expected);
    std::snprintf(expected, sizeof expected, "%#.5f", turned.z);
    EXPECT_EQ(dz, expected);
    EXPECT_FLOAT_EQ(n->direction.z, -1.0f);
    EXPECT_FLOAT_EQ(n->direction.x, 0.0f);

    // The boxes open on (0, 0, -1) from the first dialog, so setting z to 0 is enough to leave a
    // direction with no length.
    step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        b.type(w, 1005, "0");
        b.click(w, 1);
    });
    node_dialog_t zero(n, controller);
    EXPECT_EQ(zero.run_modal(), 1);
    EXPECT_FLOAT_EQ(n->direction.z, -1.0f);
    EXPECT_TRUE(log.has_prefix("[Editor] A node direction of no length"));
}

}  // namespace
}  // namespace zarel
