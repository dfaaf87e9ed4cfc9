/*
 * Drives the map editor's pointer handling against a real editor controller and checks the nodes,
 * items, selection and undo marks that result. Most pointer tests place the cursor and hovered
 * node by hand and then send a press and a release, which the editor reads according to its mode
 * and creation kind. A second fixture builds on the first and puts a HUD window over the same
 * editor, so that list choices, button clicks and pointer messages reach the editor through the
 * HUD's handler. The active camera is shared state that many cases depend on, because presses do
 * nothing unless the top camera is current. The remaining cases check background grids, marker
 * colours, status text and pointer scaling by their numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/core_editor_draw.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "platform/scripted_dialog_backend.h"
#include "support/shipped_dialog_templates.h"
#include "gamesup/segment/segment.h"
#include "input/input_events.h"
#include "system/log.h"
#include "render/debug_lines.h"
#include "support/open_draw_context.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ui/list.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "ui/ui_event.h"

namespace zarel {
namespace {


// A sound item that keeps the turns asked of it.
class turn_spy_item_u : public sound_item_u {
    ZL_UNIT_CLASS_CUSTOM(turn_spy_item_u, sound_item_u)
    void destroy_attributes() override { sound_item_u::destroy_attributes(); }
    // A caller that asks for a copy gets null, so the spy suits only paths that use the appended
    // unit itself.
    unit_base_t* clone() const override { return nullptr; }
    void rotate(const vec3_t& angles, node_item_u* node) override
    {
        // The base rotate is not called, so the item records the angles and stays unturned; a test
        // reads the request and not its effect.
        turns.push_back(angles);
        (void)node;
    }
    std::vector<vec3_t> turns;
};
ZL_UNIT_ATTRIBUTES(turn_spy_item_u, "test::turn_spy_item")

// An editor that counts the map commands the HUD gives it.
class map_command_spy_u : public core_editor_u {
    ZL_UNIT_CLASS_CUSTOM(map_command_spy_u, core_editor_u)
    void destroy_attributes() override { core_editor_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    void new_map() override { ++commands; }
    void open_map(const char*) override { ++commands; }
    // The count is at least 1 after the increment, so this reports success and counts the save in
    // one expression.
    bool save_map(const char*, bool, bool) override { return ++commands > 0; }
    int commands = 0;
};
ZL_UNIT_ATTRIBUTES(map_command_spy_u, "test::map_command_spy")

void push(array_dyn_t<string_dyn_t>& array, const char* text)
{
    // The array grows by one and the new last slot is filled, so entries keep the order of the
    // calls. A failed ASSERT here returns from this helper only; the calling test goes on.
    const uint32_t n = array.count();
    ASSERT_TRUE(array.set_count(n + 1));
    array[n].assign_cstr(text);
}
void push(array_dyn_t<float>& array, float value)
{
    const uint32_t n = array.count();
    ASSERT_TRUE(array.set_count(n + 1));
    array[n] = value;
}

// The editor of an editor controller, with its top camera current and the
// pointer's clicks scripted by setting the cursor and the hovered node as
// a pointer move would.
class core_editor_pointer_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    // The base set-up comes first because it makes the controller that the editor is taken from.
    // The top camera is then created, owned by the editor and made active, in that order, since
    // the controller is handed the editor's own pointer. The closing assertion stops a test whose
    // clicks would otherwise be silently ignored.
    void SetUp() override
    {
        controller_fixture::SetUp();
        for (const unit_descriptor_t* d : {&core_road_item_u::descriptor, &node_item_u::descriptor,
                                           &sound_item_u::descriptor, &top_camera_u::descriptor,
                                           &stamp_item_u::descriptor})
            register_unit_type(bank_, d);
        editor_ = controller_->get_editor();
        ASSERT_NE(editor_, nullptr);
        editor_->map_ctrl.assign(controller_.get());
        editor_->top_camera.move_assign(create_default_unit<top_camera_u>());
        controller_->set_active_camera(editor_->top_camera.get());
        ASSERT_TRUE(editor_->in_top_camera());
    }

    node_item_u* node(float x, float z = 0.0f)
    {
        // Positions are stored in fixed point with the height in the middle, here 0, so x and z
        // span the ground plane.
        const int32_t at[3] = {metres_to_fixed(x), 0, metres_to_fixed(z)};
        node_item_u* n = controller_->append_node(at);
        n->direction = {1.0f, 0.0f, 0.0f};
        return n;
    }
    // A left click at a point (metres), over the node there when one is.
    void click_at(float x, float z = 0.0f, node_item_u* over = nullptr, uint32_t modifiers = 0, uint32_t button = 1)
    {
        // Cursor and hover are set before the press because the handlers read them from the
        // editor; the button calls carry no position. The hover is assigned even when null, so a
        // node hovered in an earlier click can't leak into this one.
        editor_->cursor_position[0] = metres_to_fixed(x);
        editor_->cursor_position[1] = 0;
        editor_->cursor_position[2] = metres_to_fixed(z);
        editor_->hover_node.assign(over);
        editor_->on_button_down(button, modifiers);
        editor_->on_button_up(button);
    }

    core_editor_u* editor_ = nullptr;
};

TEST_F(core_editor_pointer_test, road_chain_continues_from_each_end)
{
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    // The first click makes a node and arms the chain without making an item; the second makes the
    // road and leaves its end node as the chain's node. That is why the state is 1 after both
    // clicks.
    click_at(0.0f);
    ASSERT_EQ(editor_->chain_state, 1u);
    node_item_u* a = editor_->chain_node.get();
    ASSERT_NE(a, nullptr);
    click_at(20.0f);
    ASSERT_EQ(controller_->items.count(), 1u);
    node_item_u* b = editor_->chain_node.get();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The road holds the forward slot of the node it starts from and the backward slot of the node
    // it ends at. Other tests here tell a road's two ends apart by these slots.
    EXPECT_EQ(a->forward_item.get(), controller_->items.at(0));
    EXPECT_EQ(b->backward_item.get(), controller_->items.at(0));
    EXPECT_EQ(editor_->chain_state, 1u);
    EXPECT_TRUE(editor_->modified);

    // The same spot again: the end is the chain's node, refused, and the
    // chain ends with nothing made.
    click_at(20.0f, 0.0f, b);
    EXPECT_EQ(controller_->items.count(), 1u);
    EXPECT_EQ(editor_->chain_state, 0u);
    EXPECT_EQ(editor_->chain_node.get(), nullptr);
}

TEST_F(core_editor_pointer_test, mode_change_drops_a_dangling_chain_node)
{
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    click_at(5.0f);
    ASSERT_EQ(editor_->chain_state, 1u);
    // The count is taken while the first node of the chain has no road yet. Leaving the mode must
    // remove exactly that node, or stray clicks would leave empty nodes in the map.
    const uint32_t nodes = controller_->nodes.count();
    editor_->set_mode(EM_move_item);
    EXPECT_EQ(controller_->nodes.count(), nodes - 1);
    EXPECT_EQ(editor_->chain_node.get(), nullptr);
    EXPECT_EQ(editor_->chain_state, 0u);
}

TEST_F(core_editor_pointer_test, one_node_items_get_a_fresh_node)
{
    // A node already stands at the clicked spot, but nothing is hovered, so the click must not
    // reuse it. The appended node goes last, which makes the old count its index.
    node_item_u* there = node(3.0f);
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_sound;
    const uint32_t nodes = controller_->nodes.count();
    click_at(3.0f);
    ASSERT_EQ(controller_->nodes.count(), nodes + 1);
    EXPECT_EQ(there->forward_item.get(), nullptr);
    const node_item_u* fresh = controller_->nodes.at(nodes);
    EXPECT_EQ(fresh->position[0], metres_to_fixed(3.0f));
    EXPECT_NE(fresh->forward_item.get(), nullptr);
}

TEST_F(core_editor_pointer_test, delete_only_from_the_start_node)
{
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    click_at(0.0f);
    click_at(20.0f);
    editor_->set_mode(EM_delete);
    ASSERT_EQ(controller_->items.count(), 1u);
    node_item_u* start = nullptr;
    node_item_u* end = nullptr;
    // The ends are found by their links and not by their index, so the test doesn't rely on the
    // order in which the chain made its nodes.
    for (uint32_t i = 0; i < controller_->nodes.count(); ++i) {
        node_item_u* n = controller_->nodes.at(i);
        if (n->forward_item)
            start = n;
        else if (n->backward_item)
            end = n;
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    // The end node holds the road only in its backward slot, so a delete click there leaves the
    // road alone. The click on the start node below removes it.
    click_at(20.0f, 0.0f, end);
    EXPECT_EQ(controller_->items.count(), 1u);
    // The start node must carry flag 0x1 before the click that is expected to delete, so that a
    // failure there can't be put down to an unflagged node.
    ASSERT_NE(start->flags & 0x1u, 0u);
    click_at(0.0f, 0.0f, start);
    EXPECT_EQ(controller_->items.count(), 0u);
}

TEST_F(core_editor_pointer_test, rectangle_only_on_empty_ground)
{
    node_item_u* n = node(1.0f);
    editor_->mode = EM_move_item;
    editor_->hover_node.assign(n);
    // With a node under the pointer the press selects it and starts no rectangle; the cases below
    // clear the hover to get the other behaviour.
    editor_->on_button_down(1, 0);
    EXPECT_FALSE(editor_->rect_active);
    EXPECT_TRUE(editor_->is_selected(n));
    editor_->on_button_up(1);

    // Without a modifier the press drops the old selection. Both 0x04 and 0x10 keep it, and 0x04
    // also makes the rectangle a deselecting one.
    const struct {
        uint32_t modifiers;
        bool keeps_selection;
        uint32_t deselect;
    } cases[] = {{0, false, 0}, {0x04, true, 1}, {0x10, true, 0}};
    for (const auto& c : cases) {
        // The node is selected anew for each case, because the plain press of the first case has
        // cleared the selection.
        editor_->select_node(n);
        editor_->hover_node.reset();
        editor_->on_button_down(1, c.modifiers);
        EXPECT_TRUE(editor_->rect_active) << c.modifiers;
        EXPECT_EQ(editor_->is_selected(n), c.keeps_selection) << c.modifiers;
        EXPECT_EQ(editor_->rect_deselect, c.deselect) << c.modifiers;
        editor_->on_button_up(1);
        EXPECT_FALSE(editor_->rect_active);
    }
    // New Item never starts one.
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    editor_->on_button_down(1, 0);
    EXPECT_FALSE(editor_->rect_active);
}

TEST_F(core_editor_pointer_test, place_start_on_release_and_a_drag_marks_undo_once)
{
    editor_->mode = EM_place_start;
    // The start placement is kept in metres as floats, while the cursor is in fixed point, so the
    // click also covers the conversion back.
    click_at(7.0f, -2.0f);
    EXPECT_FLOAT_EQ(controller_->start_placement.position.x, 7.0f);
    EXPECT_FLOAT_EQ(controller_->start_placement.position.z, -2.0f);
    EXPECT_TRUE(editor_->undo_pending);

    node_item_u* n = node(0.0f);
    editor_->mode = EM_move_item;
    // The cursor is put at the node before the press, so that the later move to 2 m is the whole
    // drag: the node goes from 0 to 2 m.
    editor_->cursor_position[0] = 0;
    editor_->hover_node.assign(n);
    editor_->on_button_down(1, 0);
    editor_->cursor_position[0] = metres_to_fixed(2.0f);
    editor_->drag_selection(false);
    // Placing the start left the undo mark set, so finding it clear here means the press or the
    // drag has used it up.
    EXPECT_FALSE(editor_->undo_pending);
    EXPECT_EQ(n->position[0], metres_to_fixed(2.0f));
}

TEST_F(core_editor_pointer_test, rotate_drag_turns_by_the_pointer_height)
{
    register_unit_type(bank_, &turn_spy_item_u::descriptor);
    node_item_u* n = node(0.0f);
    owner_ptr_ret_t<turn_spy_item_u> made = create_default_unit<turn_spy_item_u>();
    turn_spy_item_u* spy = controller_->append_item(made);
    ASSERT_NE(spy, nullptr);
    n->forward_item.assign(spy);
    // A pointer move of 0.25 up the view gives a turn of 90, a rate of 360 per unit. The first two
    // modes cross over: the x mode fills the y angle and the y mode fills the x angle, while the z
    // mode fills z.
    const struct {
        uint32_t mode;
        vec3_t expected;
    } cases[] = {{EM_rotate_x, {0.0f, 90.0f, 0.0f}}, {EM_rotate_y, {90.0f, 0.0f, 0.0f}},
                 {EM_rotate_z, {0.0f, 0.0f, 90.0f}}};
    for (const auto& c : cases) {
        // The spy is shared by the cases, so its record is emptied first; otherwise the check for
        // exactly one turn would fail from the second case on.
        spy->turns.clear();
        editor_->mode = c.mode;
        // The pointer goes back to zero before the press, since the case before left it at 0.25
        // and the turn comes from the distance moved. The hover is assigned after this move so
        // that the move can't replace it.
        editor_->on_pointer_move(0.0f, 0.0f);
        editor_->hover_node.assign(n);
        editor_->on_button_down(1, 0);
        EXPECT_TRUE(editor_->is_selected(n));
        editor_->on_pointer_move(0.0f, 0.25f);
        ASSERT_EQ(spy->turns.size(), 1u) << c.mode;
        EXPECT_FLOAT_EQ(spy->turns[0].x, c.expected.x) << c.mode;
        EXPECT_FLOAT_EQ(spy->turns[0].y, c.expected.y) << c.mode;
        EXPECT_FLOAT_EQ(spy->turns[0].z, c.expected.z) << c.mode;
        editor_->on_button_up(1);
    }
}

TEST_F(core_editor_pointer_test, sign_add_puts_a_sign_midway_on_roads_with_a_surface)
{
    register_unit_type(bank_, &sign_item_u::descriptor);
    editor_->default_sign.move_assign(create_default_unit<sign_item_u>());
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    click_at(0.0f);
    click_at(20.0f);
    ASSERT_EQ(controller_->items.count(), 1u);
    auto* road = static_cast<core_road_item_u*>(controller_->items.at(0));
    // The road's first node is its start, and the sign clicks are made over that node.
    node_item_u* start = road->get_node(0);
    ASSERT_NE(start, nullptr);
    editor_->set_mode(EM_sign_add);
    // Flag 0x10000 on the road refuses the sign. The signs pile up on one road, so the refusing
    // case must come first: the count stays 0 and then becomes 1.
    const struct {
        uint32_t flags;
        uint32_t signs;
    } cases[] = {{0x10000, 0}, {0, 1}};
    for (const auto& c : cases) {
        road->item_flags = c.flags;
        click_at(0.0f, 0.0f, start);
        ASSERT_EQ(road->signs.count(), c.signs) << c.flags;
    }
    EXPECT_FLOAT_EQ(road->signs.at(0)->position_coefficient, 0.5f);
    EXPECT_TRUE(editor_->modified);

    // The properties of a sign under the pointer open the sign dialog.
    scripted_dialog_backend_t backend;
    // The previous backend is kept and put back below, because the scripted one lives on this
    // function's stack. The dialog is closed before the swap, while the backend that it was opened
    // with is still in place.
    dialog_backend_t* previous = set_dialog_backend(&backend);
    test::register_shipped_dialog_templates({104});
    editor_->set_mode(EM_item_properties);
    // The sign and the road that owns it are set together. With the sign hovered, the click opens
    // dialog 104 even though the road's start node is hovered too.
    editor_->hover_sign.assign(road->signs.at(0));
    editor_->hover_sign_owner.assign(road);
    click_at(0.0f, 0.0f, start);
    ASSERT_NE(editor_->dialog(), nullptr);
    EXPECT_EQ(editor_->dialog()->resource_id(), 104);
    editor_->close_dialog();
    set_dialog_backend(previous);
    clear_editor_dialog_templates();
}

TEST_F(core_editor_pointer_test, node_markers_and_rubber_band)
{
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    click_at(0.0f);
    click_at(20.0f);
    ASSERT_EQ(controller_->items.count(), 1u);
    kdop_item_u* road = controller_->items.at(0);
    node_item_u* start = road->get_node(0);
    ASSERT_NE(start, nullptr);
    test::open_draw_context_t view;
    // Drawing empties the queue of lines, so that the counts below hold only what the call under
    // test adds. It is repeated after each check for the same reason.
    lines_draw();

    // A cross 38/256 m over each node, 25/256 m out, and its direction 3 m
    // long: three lines a node, in the top camera below zoom 0.1 only.
    const struct {
        float zoom;
        bool top;
        uint32_t vertices;
    } cases[] = {{0.05f, true, 12}, {0.1f, true, 0}, {0.5f, true, 0}, {0.05f, false, 0}};
    for (const auto& c : cases) {
        editor_->top_camera->zoom = c.zoom;
        controller_->set_active_camera(c.top ? editor_->top_camera.get() : nullptr);
        editor_->draw_item_nodes(view, road);
        EXPECT_EQ(lines_vertex_count(), c.vertices) << c.zoom << " " << c.top;
        lines_draw();
    }
    // The last case left no active camera, so the top camera must be made current again before the
    // markers can be checked in detail.
    controller_->set_active_camera(editor_->top_camera.get());
    editor_->top_camera->zoom = 0.05f;
    editor_->hover_node.assign(start);
    editor_->draw_item_nodes(view, road);
    ASSERT_EQ(lines_vertex_count(), 12u);
    // The first line is one diagonal of the cross: it runs from 25/256 m below the node's x and z
    // to 25/256 m above them, at a constant height.
    const gfx_line_vertex_t a = lines_vertex(0), b = lines_vertex(1);
    const vec3_t at = start->position_metres();
    EXPECT_FLOAT_EQ(a.x, at.x - 25.0f / 256.0f);
    EXPECT_FLOAT_EQ(a.y, at.y + 38.0f / 256.0f);
    EXPECT_FLOAT_EQ(a.z, at.z - 25.0f / 256.0f);
    EXPECT_FLOAT_EQ(b.x, at.x + 25.0f / 256.0f);
    EXPECT_FLOAT_EQ(b.z, at.z + 25.0f / 256.0f);
    EXPECT_EQ(a.color, 0xFF6464FFu);
    // Six vertices belong to the hovered start node, so vertex 6 is the first of the road's other
    // node, which takes the colour its flags give.
    EXPECT_EQ(lines_vertex(6).color, editor_node_colour(false, road->get_node(1)->flags));
    lines_draw();
    editor_->hover_node.reset();

    // The chain goes on from the road's end: the band runs from the cursor
    // to it, 550/256 m up, and the background alone hides it.
    ASSERT_EQ(editor_->chain_state, 1u);
    // At this zoom the node markers are off, so the two vertices counted below can only be the
    // band's.
    editor_->top_camera->zoom = 0.5f;
    editor_->cursor_position[0] = metres_to_fixed(30.0f);
    for (const uint32_t background : {0u, 2u}) {
        editor_->background_mode = background;
        editor_->draw(view);
        if (background == 2) {
            EXPECT_EQ(lines_vertex_count(), 0u);
        } else {
            ASSERT_EQ(lines_vertex_count(), 2u);
            const gfx_line_vertex_t from = lines_vertex(0), to = lines_vertex(1);
            EXPECT_EQ(from.color, editor_band_colour);
            EXPECT_FLOAT_EQ(from.y, 550.0f / 256.0f);
            EXPECT_FLOAT_EQ(to.y, 550.0f / 256.0f);
            // The cursor is at 30 m and the chain's node at 20 m, so the band spans 10 m. The
            // absolute value keeps the check independent of which end comes first.
            EXPECT_FLOAT_EQ(std::fabs(from.x - to.x), 10.0f);
        }
        lines_draw();
    }
    editor_->background_mode = 0;
}

TEST_F(core_editor_pointer_test, buttons_do_nothing_outside_the_top_camera)
{
    // The mode and kind are set as for a normal road click, so the inactive camera alone accounts
    // for no node being made.
    controller_->set_active_camera(nullptr);
    editor_->mode = EM_new_item;
    editor_->creation_kind = KIT_road;
    click_at(0.0f);
    EXPECT_EQ(editor_->chain_state, 0u);
    EXPECT_EQ(controller_->nodes.count(), 0u);
}

TEST_F(core_editor_pointer_test, height_at_takes_the_first_nearest_node_of_segment_items)
{
    // With no items in the map the height falls back to 0.
    EXPECT_EQ(editor_->height_at(0.0f, 0.0f), 0.0f);
    // Two roads with segments and one without: only the nodes of the first
    // two count, the nearest in the ground plane, the first segment's of a
    // tie between them.
    const auto at = [&](float x, float y, float z) {
        const int32_t p[3] = {metres_to_fixed(x), metres_to_fixed(y), metres_to_fixed(z)};
        return controller_->append_node(p);
    };
    // The heights tell the nodes apart: 3, 5, 7 and 9 for those on roads with segments. Both nodes
    // of the road without one share 11, a value that must never come back.
    node_item_u* a = at(-10.0f, 3.0f, 0.0f);
    node_item_u* b = at(10.0f, 5.0f, 0.0f);
    node_item_u* c = at(10.0f, 7.0f, 20.0f);
    node_item_u* d = at(0.0f, 9.0f, 50.0f);
    node_item_u* e = at(1.0f, 11.0f, 1.0f);
    node_item_u* f = at(2.0f, 11.0f, 1.0f);
    std::vector<segment_t*> segments;
    for (auto [from, to, segmented] : {std::tuple{a, b, true}, std::tuple{c, d, true}, std::tuple{e, f, false}}) {
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* road = controller_->append_item(made);
        road->set_node(0, from);
        road->set_node(1, to);
        if (segmented) {
            // The segment points to the road as its owner, and this link is what ties a road's
            // nodes to the height search.
            segment_t* segment = controller_->alloc_segment();
            ASSERT_NE(segment, nullptr);
            segment->owner.assign(road);
        }
    }
    // At (10, 10) the nodes b and c are both 10 m away, and b wins because its segment came first,
    // giving 5. At (1, 1) node e lies exactly there but has no segment; b at a squared distance of
    // 82 beats a at 122, giving 5 again.
    const struct {
        float x, z, height;
    } cases[] = {{-9.0f, 0.0f, 3.0f}, {9.0f, 1.0f, 5.0f}, {10.0f, 10.0f, 5.0f}, {0.0f, 45.0f, 9.0f}, {1.0f, 1.0f, 5.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(editor_->height_at(c.x, c.z), c.height) << c.x << " " << c.z;
    controller_->free_all_segments();
}

TEST_F(core_editor_pointer_test, ghost_only_for_kinds_with_a_default_item)
{
    editor_->default_road.move_assign(create_default_unit<core_road_item_u>());
    editor_->mode = EM_new_item;
    // Only the default road is made here. A road shows its ghost before the chain starts, and not
    // once the first node is down and the chain state is 1.
    const struct {
        uint32_t kind;
        uint32_t chain;
        bool ghost;
    } cases[] = {{KIT_road, 0, true}, {KIT_road, 1, false}, {KIT_cut_plane, 0, false}, {KIT_parking, 0, false},
                 {21, 0, false}};
    for (const auto& c : cases) {
        editor_->creation_kind = c.kind;
        editor_->chain_state = c.chain;
        EXPECT_EQ(editor_->ghost_item() != nullptr, c.ghost) << c.kind;
    }
}

TEST_F(core_editor_pointer_test, kind_list_skips_classes_that_are_no_map_items)
{
    array_dyn_t<string_dyn_t> names;
    for (const char* name : {"core_road_item", "node_item", "no_such_class", "sound_item"})
        push(names, name);
    // Rows keep the order of the names. One refused name belongs to a registered class and the
    // other to none, and both are reported in the same words and skipped without stopping the
    // list.
    const std::vector<editor_kind_row_t> rows = editor_kind_rows(names);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, uint32_t(KIT_road));
    EXPECT_EQ(rows[1].kind, uint32_t(KIT_sound));
    EXPECT_TRUE(log_.has("[Editor] 'node_item' is no kind of map item; it is left out of the kind list.", LOG_ERROR));
    EXPECT_TRUE(
        log_.has("[Editor] 'no_such_class' is no kind of map item; it is left out of the kind list.", LOG_ERROR));
}

TEST_F(core_editor_pointer_test, background_from_the_map_entry_or_the_default_grid)
{
    struct {
        array_dyn_t<string_dyn_t> bcg_map_name, bcg_material;
        array_dyn_t<float> bcg_size_x, bcg_size_y, bcg_offset_x, bcg_offset_y;
    } arrays;
    auto* data = &arrays;
    push(data->bcg_map_name, "/map/a.mbd");
    push(data->bcg_map_name, "/map/b.mbd");
    for (const char* m : {"/material/a.mat", "/material/b.mat"})
        push(data->bcg_material, m);
    for (float v : {1600.0f, 160.0f})
        push(data->bcg_size_x, v);
    for (float v : {3200.0f, 320.0f})
        push(data->bcg_size_y, v);
    for (float v : {100.0f, 0.0f})
        push(data->bcg_offset_x, v);
    // Shorter than the names: entry b is missing here.
    push(data->bcg_offset_y, -50.0f);

    // The grid has 16 cells a side and is centred on the offset. Map a is 1600 by 3200, so its
    // cells are 100 by 200 and its corner is at 100 - 800 = -700 and -50 - 1600 = -1650. The
    // default is 60000 a side about the origin, with cells of 3750. An entry that lacks a value is
    // an error, while a name that differs in case is simply not found.
    const struct {
        const char* map;
        const char* material;
        float x0, z0, cell_x, cell_z;
        bool error;
    } cases[] = {
        {"/map/a.mbd", "/material/a.mat", -700.0f, -1650.0f, 100.0f, 200.0f, false},
        {"/map/b.mbd", "/system/notfound/notfound.mat", -30000.0f, -30000.0f, 3750.0f, 3750.0f, true},
        {"/map/A.mbd", "/system/notfound/notfound.mat", -30000.0f, -30000.0f, 3750.0f, 3750.0f, false},
        {"", "/system/notfound/notfound.mat", -30000.0f, -30000.0f, 3750.0f, 3750.0f, false},
    };
    for (const auto& c : cases) {
        // The log is emptied per case, because the error from the incomplete entry would otherwise
        // still be found in the cases after it.
        log_.messages.clear();
        const editor_background_entries_t entries{arrays.bcg_map_name, arrays.bcg_material, arrays.bcg_size_x,
                                                  arrays.bcg_size_y,   arrays.bcg_offset_x, arrays.bcg_offset_y};
        const editor_background_t b = make_editor_background(&entries, c.map);
        EXPECT_EQ(b.material, c.material) << c.map;
        // There are 17 by 17 vertices, which makes 289, and 16 by 16 cells of six indices, which
        // makes 1536.
        ASSERT_EQ(b.vertices.size(), 289u);
        ASSERT_EQ(b.indices.size(), 1536u);
        EXPECT_FLOAT_EQ(b.vertices[0].position[0], c.x0) << c.map;
        EXPECT_FLOAT_EQ(b.vertices[0].position[1], -15.0f) << c.map;
        EXPECT_FLOAT_EQ(b.vertices[0].position[2], c.z0) << c.map;
        const pt_vertex_t& last = b.vertices[288];
        EXPECT_FLOAT_EQ(last.position[0], c.x0 + 16.0f * c.cell_x) << c.map;
        EXPECT_FLOAT_EQ(last.position[2], c.z0 + 16.0f * c.cell_z) << c.map;
        EXPECT_FLOAT_EQ(last.s, 1.0f);
        EXPECT_FLOAT_EQ(last.t, 1.0f);
        EXPECT_EQ(log_.has_prefix("[Editor] The background of"), c.error) << c.map;
    }
    // Null editor data must give the default grid and not fail. The cast names the pointer type,
    // since a bare nullptr would not say which kind of source is meant.
    const editor_background_t b = make_editor_background(static_cast<const editor_data_u*>(nullptr), "");
    // Rows are 17 vertices long, so 17 lies one row on from vertex 0 and 18 is its neighbour. The
    // two triangles share the diagonal from 0 to 18. The last cell starts at 15 * 17 + 15 = 270
    // and so ends at 288.
    const uint16_t first_cell[6] = {0, 18, 17, 0, 1, 18};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b.indices[i], first_cell[i]);
    EXPECT_EQ(b.indices[1535], 288);
}

TEST_F(core_editor_pointer_test, node_colours_and_stamps_of_terrain_strips)
{
    // Hovering overrides the flags; otherwise flag 0x1 decides between the two other colours.
    EXPECT_EQ(editor_node_colour(true, 1), 0xFF6464FFu);
    EXPECT_EQ(editor_node_colour(false, 1), 0xFFF05050u);
    EXPECT_EQ(editor_node_colour(false, 0), 0xFFE010E0u);

    owner_ptr_t<core_road_item_u> road;
    road.move_assign(create_default_unit<core_road_item_u>());
    owner_ptr_t<stamp_item_u> stamp;
    stamp.move_assign(create_default_unit<stamp_item_u>());
    // Neither condition hides a stamp alone: column -2 is drawn on a road without flag 0x10000,
    // and columns 0 and 3 are drawn on a road with it. Only the two together leave it out.
    const struct {
        uint32_t road_flags;
        int16_t column;
        bool drawn;
    } cases[] = {{0, -2, true}, {0x10000, -2, false}, {0x10000, 0, true}, {0x10000, 3, true}};
    for (const auto& c : cases) {
        road->item_flags = c.road_flags;
        stamp->column = c.column;
        EXPECT_EQ(editor_stamp_drawn(*road.get(), *stamp.get()), c.drawn) << c.road_flags << " " << c.column;
    }
}


// The HUD over a window of its own: the three lists, the view area and a
// map button, as its script has them.
class editor_hud_test : public core_editor_pointer_test {
protected:
    // The UI types are registered before any window or list is created from them. Equal reference
    // and screen sizes keep pointer pixels unscaled, so the tests can use plain coordinates in
    // 1024 by 768.
    void SetUp() override
    {
        core_editor_pointer_test::SetUp();
        register_ui_unit_types(1);
        frame_clock_init();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        made.get()->coords_r = 1024;
        made.get()->coords_t = 768;
        for (const uint32_t id : {110u, 120u, 140u}) {
            owner_ptr_ret_t<ui::list_u> list = create_default_unit<ui::list_u>();
            list.get()->id = id;
            made.get()->append_child(std::move(list));
        }
        owner_ptr_ret_t<ui::view_u> area = create_default_unit<ui::view_u>();
        // The raw pointer is taken before the move hands the view to the window, which owns it
        // from then on. The button and the handler below are kept in the same way.
        area_ = area.get();
        area_->id = 6666;
        made.get()->append_child(std::move(area));
        owner_ptr_ret_t<ui::view_u> button = create_default_unit<ui::view_u>();
        button_ = button.get();
        button_->id = 80;
        made.get()->append_child(std::move(button));
        owner_ptr_ret_t<editor_hud_hdl_u> handler = create_default_unit<editor_hud_hdl_u>();
        hud_ = handler.get();
        hud_->editor_link.assign(editor_);
        made.get()->window_handler.move_assign(std::move(handler));
        editor_->hud_window.move_assign(std::move(made));
        // This runs last, when the lists, the view area and the handler with its link to the
        // editor are all in place, so that the handler can find them.
        editor_->hud_window->init_after_load();
    }
    void TearDown() override
    {
        // The window goes first, while the editor that its handler points to and the registered UI
        // types still exist. The rest undoes the set-up in reverse, and the base fixture is torn
        // down last.
        editor_->hud_window.reset();
        if (vprocess* init = find_process("init"))
            kill_process(init);
        frame_clock_release();
        register_ui_unit_types(2);
        core_editor_pointer_test::TearDown();
    }
    ui::list_u* list(uint32_t id) const
    {
        return static_cast<ui::list_u*>(editor_->hud_window->find_view_by_id(id, false));
    }
    uint32_t selected_value(uint32_t id) const
    {
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_VALUE;
        // With no row to read, the result is 0xFFFFFFFF, which can't be mistaken for the row
        // values used in these tests.
        return list(id)->get_item(list(id)->selected_row, item) ? item.row.value : 0xFFFFFFFFu;
    }
    void choose(uint32_t id, uint32_t value)
    {
        const ui::list_message_t message{"", "", value, 0};
        // The handler returns false even when it acts on the choice, so callers must look at the
        // editor to see the effect.
        EXPECT_FALSE(hud_->on_event(list(id), ui::UI_MSG_LIST_CHOSEN, &message));
    }

    // These three point into the window and own nothing; they dangle once the tear-down has reset
    // it.
    editor_hud_hdl_u* hud_ = nullptr;
    ui::view_u* area_ = nullptr;
    ui::view_u* button_ = nullptr;
};

TEST_F(editor_hud_test, lists_choose_modes_and_grid_steps)
{
    EXPECT_TRUE(hud_->has_view_area);
    ASSERT_EQ(list(110)->row_count(), 14);
    ASSERT_EQ(list(140)->row_count(), 11);
    ui::list_item_t row;
    row.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE;
    // A row's index isn't its value: row 6 carries the value 9, and it is the value that chooses
    // the mode.
    ASSERT_TRUE(list(110)->get_item(6, row));
    EXPECT_EQ(row.row.text, "Height");
    EXPECT_EQ(row.row.value, 9u);

    // Values in the grid list are hundredths, so 200 gives a step of 2.0. The mode column counts
    // only for list 110 and the grid column only for list 140.
    const struct {
        uint32_t list, value;
        uint32_t mode;
        float grid;
    } cases[] = {{110, 9, EM_height, 0.0f}, {110, 6, EM_place_start, 0.0f}, {140, 200, 0, 2.0f}};
    for (const auto& c : cases) {
        choose(c.list, c.value);
        if (c.list == 110)
            EXPECT_EQ(editor_->mode, c.mode);
        else
            EXPECT_FLOAT_EQ(editor_->nudge_step(), c.grid);
    }
    EXPECT_EQ(selected_value(140), 200u);

    // The grid steps stop at both ends.
    editor_->set_nudge_step(500.0f);
    hud_->step_grid_row(true);
    EXPECT_FLOAT_EQ(editor_->nudge_step(), 500.0f);
    hud_->step_grid_row(false);
    EXPECT_FLOAT_EQ(editor_->nudge_step(), 200.0f);
    editor_->set_nudge_step(0.01f);
    EXPECT_EQ(selected_value(140), 1u);
    hud_->step_grid_row(false);
    EXPECT_FLOAT_EQ(editor_->nudge_step(), 0.01f);
    hud_->step_grid_row(true);
    EXPECT_FLOAT_EQ(editor_->nudge_step(), 0.1f);
}

TEST_F(editor_hud_test, view_area_holds_the_capture_from_press_to_release)
{
    ui::window_u* window = editor_->hud_window.get();
    const ui::ui_pointer_message_t press{1u << pointer_button_middle, 0, 512.0f, 384.0f};
    hud_->on_event(area_, ui::UI_MSG_POINTER_DOWN, &press);
    EXPECT_EQ(window->capture_top(), area_);
    EXPECT_TRUE(editor_->panning);
    for (float x : {520.0f, 600.0f, 700.0f}) {
        const ui::ui_pointer_message_t move{0, 0, x, 384.0f};
        hud_->on_event(area_, ui::UI_MSG_POINTER_MOVED, &move);
        // Further presses arrive while the button is held. They must not stack up captures,
        // because the single release below has to leave none.
        hud_->on_event(area_, ui::UI_MSG_POINTER_DOWN, &press);
    }
    hud_->on_event(area_, ui::UI_MSG_POINTER_UP, &press);
    EXPECT_EQ(window->capture_top(), nullptr);
    EXPECT_FALSE(hud_->pointer_captured);
    EXPECT_FALSE(editor_->panning);
    // The last move to x = 700 decides this: 188 pixels from the middle, times 2 / 1024, is about
    // 0.367. The later press and release carry x = 512 and must not move the pointer back.
    EXPECT_FLOAT_EQ(editor_->pointer_position[0], (700.0f - 512.0f) * 2.0f / 1024.0f);
}

TEST_F(editor_hud_test, map_buttons_act_only_in_the_top_camera)
{
    register_unit_type(bank_, &map_command_spy_u::descriptor);
    register_unit_type(bank_, &free_camera_u::descriptor);
    owner_ptr_t<map_command_spy_u> spy;
    spy.move_assign(create_default_unit<map_command_spy_u>());
    // The spy stands in for the editor, so it needs its own link to the map and its own top camera
    // for the check of the active camera.
    spy->map_ctrl.assign(controller_.get());
    spy->top_camera.move_assign(create_default_unit<top_camera_u>());
    owner_ptr_t<free_camera_u> free;
    free.move_assign(create_default_unit<free_camera_u>());
    hud_->editor_link.assign(spy.get());
    for (const bool top : {true, false}) {
        // The cast brings both branches to the common camera type, which the conditional needs.
        controller_->set_active_camera(top ? static_cast<core_camera_u*>(spy->top_camera.get()) : free.get());
        spy->commands = 0;
        for (const uint32_t id : {10u, 20u, 30u, 35u}) {
            // One view plays all four buttons by changing its id, so four clicks must give exactly
            // four commands in the top camera and none in the free one.
            button_->id = id;
            EXPECT_FALSE(hud_->on_event(button_, ui::UI_MSG_CLICKED, nullptr));
        }
        EXPECT_EQ(spy->commands, top ? 4 : 0) << top;
    }
    // The spy and the free camera are locals that die at the end of this test, before the
    // tear-down. The handler's link and the active camera are therefore put back to objects that
    // outlive them.
    hud_->editor_link.assign(editor_);
    controller_->set_active_camera(editor_->top_camera.get());
}

TEST(editor_hud, status_text_loses_every_kind_of_quote)
{
    // The literals are split after the hex escapes because a following c or d would be read as
    // another hex digit. Spaces between removed quotes stay, and a null text gives an empty one.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Road \"B12\" saved", "Road B12 saved"},
        {"it's `here`", "its here"},
        {"\x91" "curly" "\x92 \x93" "double" "\x94 acute" "\xB4", "curly double acute"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strip_status_quotes(c.in), c.out) << c.in;
    EXPECT_EQ(strip_status_quotes(nullptr), "");
}

TEST(editor_hud, pointer_to_view_maps_the_middle_to_zero)
{
    // Each axis is the pixel times 2 over the size, less 1: 768 of 1024 gives 0.5 and 192 of 768
    // gives -0.5. The vertical axis isn't flipped.
    const struct {
        float px, py, x, y;
    } cases[] = {{512, 384, 0, 0}, {0, 0, -1, -1}, {1024, 768, 1, 1}, {768, 192, 0.5f, -0.5f}};
    for (const auto& c : cases) {
        // The outputs start at 9, outside the expected range, so a value left unwritten shows up
        // as a failure.
        float x = 9, y = 9;
        pointer_to_view(c.px, c.py, 1024, 768, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
}

TEST(editor_hud, help_closes_only_on_escape_or_its_button)
{
    editor_help_hdl_u help;
    ui::view_u button;
    // Key code 1 closes the help when pressed but not when released, and key 28 doesn't close it
    // at all. For clicks the view's id decides, with 100 as the closing button.
    const struct {
        int32_t code;
        uint16_t key;
        uint32_t view;
        bool closes;
    } cases[] = {
        {ui::UI_MSG_KEY_DOWN, 1, 0, true},
        {ui::UI_MSG_KEY_DOWN, 28, 0, false},
        {ui::UI_MSG_KEY_UP, 1, 0, false},
        {ui::UI_MSG_CLICKED, 0, 100, true},
        {ui::UI_MSG_CLICKED, 0, 101, false},
    };
    for (const auto& c : cases) {
        button.id = c.view;
        const ui::ui_key_message_t key{c.key, 0};
        EXPECT_EQ(help.on_event(&button, c.code, &key), c.closes) << c.code << " " << c.key << " " << c.view;
    }
}

}  // namespace
}  // namespace zarel
