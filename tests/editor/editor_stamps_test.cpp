// The stamp brush's cells, the stamps a click places, the replacement of
// materials and the selection-wide settings, and the Find, Select Stamp and
// Replace dialogs on the scripted back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/tool_dialogs.h"
#include "gamesup/management/editor/stamp_cells.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/place_defs.h"
#include "platform/scripted_dialog_backend.h"
#include "support/shipped_dialog_templates.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

// A line counts when it has exactly three fields once empty ones are skipped: a name, x and z. Two
// or four fields drop the line. A number must be finite, readable and within 8388607 either way,
// so 1e12 and 8388607.9 fail while 8388607 passes. A bad line drops itself alone: in the long row,
// E survives between rejected neighbours.
TEST(editor_pois, lines_fields_and_numbers)
{
    const struct {
        const char* text;
        // The name, then x and z; the height is not in the text and comes out as 0.
        std::vector<std::pair<std::string, std::pair<float, float>>> points;
    } cases[] = {
        {"A;1200.5;-340", {{"A", {1200.5f, -340.0f}}}},
        {"A;;1200.5;;-340\r\n", {{"A", {1200.5f, -340.0f}}}},
        {";;B;1;2;\n\n\rC;3;4", {{"B", {1.0f, 2.0f}}, {"C", {3.0f, 4.0f}}}},
        {"A;5", {}},
        {"A;1;2;3", {}},
        {"A;nan;5\nB;inf;5\nC;1e12;5\nD;5;x\nE;8388607;-8388607\nF;8388607.9;0", {{"E", {8388607.0f, -8388607.0f}}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const std::vector<poi_t> pois = read_pois(c.text);
        ASSERT_EQ(pois.size(), c.points.size()) << c.text;
        for (size_t i = 0; i < pois.size(); ++i) {
            EXPECT_EQ(pois[i].name, c.points[i].first) << c.text;
            EXPECT_EQ(pois[i].position.x, c.points[i].second.first) << c.text;
            EXPECT_EQ(pois[i].position.y, 0.0f) << c.text;
            EXPECT_EQ(pois[i].position.z, c.points[i].second.second) << c.text;
        }
    }
}

// A grid of unit cells: the right side at x > 0, the left side at x < 0,
// rows along z.
stamp_grid_t grid(uint32_t rows, uint32_t right, uint32_t left, bool terrain_only = false)
{
    // Vertices go in two blocks, first the right side, then the left, each with rows + 1 lines of
    // quads + 1 points. The centre line at x 0 is stored once per side. grid(3, 2, 2) gives 4 * 3
    // = 12 points a side, 24 in all.
    stamp_grid_t g;
    g.rows = rows;
    g.right_quads = right;
    g.left_quads = left;
    g.terrain_only = terrain_only;
    // A side with no quads gets no points at all, not even its centre line. In grid(2, 0, 3) the
    // left block therefore begins at index 0.
    for (uint32_t m = 0; m <= rows && right; ++m)
        for (uint32_t o = 0; o <= right; ++o)
            g.vertices.push_back({float(o), 0.0f, float(m)});
    // The left side is laid even for a terrain-only grid, so a lookup that ignored the flag would
    // find a cell there and fail the test.
    for (uint32_t m = 0; m <= rows && left; ++m)
        for (uint32_t o = 0; o <= left; ++o)
            g.vertices.push_back({-float(o), 0.0f, float(m)});
    return g;
}

TEST(editor_stamp_cells, the_cell_under_the_pointer)
{
    // Rows count from 0, columns from 1 outward on the right and from -1 outward on the left;
    // there is no column 0. So x 1.5 lies in column 2 and x -2.5 in column -3.
    const struct {
        const char* name;
        stamp_grid_t grid;
        float x, z;
        bool found;
        int32_t row, column;
    } cases[] = {
        {"right side", grid(3, 2, 2), 1.5f, 2.5f, true, 2, 2},
        {"left side, negative columns", grid(3, 2, 2), -0.5f, 0.5f, true, 0, -1},
        {"terrain-only: no left side", grid(3, 2, 2, true), -0.5f, 0.5f, false, 0, 0},
        {"right quad count 0: the left side starts at 0", grid(2, 0, 3), -2.5f, 1.5f, true, 1, -3},
        {"outside", grid(3, 2, 2), 5.0f, 0.5f, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that a miss writes 0 to both, rather than leaving them as they
        // were.
        int32_t row = 7, column = 7;
        std::vector<vec3_t> corners;
        EXPECT_EQ(find_stamp_cell_in_grid(c.grid, c.x, c.z, row, column, corners), c.found) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
    }
}

TEST(editor_stamp_cells, point_in_quad_edges)
{
    // The test is made in the x, z plane; the heights play no part.
    const vec3_t square[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    // All four corners lie on one line. A point on that line still counts as outside, since a quad
    // without area has no inside.
    const vec3_t flat[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const struct {
        const vec3_t* quad;
        float x, z;
        bool inside;
    } cases[] = {
        {square, 0.5f, 0.5f, true},
        // At a vertex's height both edges meeting there count.
        {square, 0.5f, 1.0f, true},
        {square, 1.5f, 0.5f, false},
        {square, -0.5f, 0.5f, false},
        // Only horizontal edges: none counts.
        {flat, 1.5f, 0.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(point_in_quad(c.quad, c.x, c.z), c.inside) << c.x << " " << c.z;
}

TEST(editor_stamp_cells, a_wide_stamp_at_row_0_outlines_rows_inside_only)
{
    std::vector<vec3_t> outline;
    // The stamp spans three rows centred on row 0, so -1, 0 and 1. Row -1 is off the grid, which
    // leaves two cells of four corners: the first starts at z 0, the second at z 1.
    build_stamp_outline(outline, grid(4, 3, 3), 0, 2, 3, 1, {1, 1, 1});
    ASSERT_EQ(outline.size(), 8u);
    EXPECT_EQ(outline[0].z, 0.0f);
    EXPECT_EQ(outline[4].z, 1.0f);
    // Mask zeros are left out; on the left side the corners lie at x < 0.
    build_stamp_outline(outline, grid(4, 3, 3), 2, -1, 1, 3, {1, 0, 1});
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_EQ(outline[0].x, -1.0f);
}

// The shipped templates of the tool dialogs read, and hold every control
// their dialogs reach.
TEST(editor_tool_dialog_templates, hold_the_controls_their_dialogs_use)
{
    const struct {
        int id;
        std::vector<int> controls;
    } cases[] = {
        {108, {1, 2, 1000, 1001, 1002, 1003, 1004, 1020, 1021}},
        {107, {1, 900, 1070, 1071}},
        {122, {2, 900, 911, 1020, 1031, 1050, 1051, 1052, 1053, 1054, 1090, 1091, 1098, 1099}},
        {121, {900}},
    };
    for (const auto& c : cases) {
        const std::string path = test::shipped_dialog_template_path(c.id);
        dialog_template_t dialog;
        std::string error;
        // Stops the test here, as looking for controls makes no sense in a template that was not
        // read.
        ASSERT_TRUE(read_dialog_template(test::read_text_file(path), dialog, error)) << path << ": " << error;
        EXPECT_EQ(dialog.id, c.id);
        // Each listed control has to be present; a template may hold others besides.
        for (int control : c.controls)
            EXPECT_TRUE(std::any_of(dialog.controls.begin(), dialog.controls.end(),
                                    [&](const dialog_control_t& d) { return d.id == control; }))
                << c.id << " " << control;
    }
}

class editor_stamps_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        // The back end is set for the whole program, so the one in use before is kept to be put
        // back.
        previous_ = set_dialog_backend(&backend_);
        editor_ = controller_->get_editor();
        ASSERT_NE(editor_, nullptr);
        // The controller may already have tied the editor to itself and made a resource server;
        // just what is missing is added.
        if (!editor_->map_ctrl)
            editor_->map_ctrl.assign(controller_.get());
        if (!controller_->resource_server)
            controller_->resource_server.move_assign(create_default_unit<core_resource_server_u>());
    }
    void TearDown() override
    {
        // The base goes first, while the scripted back end is still in place for whatever its
        // teardown closes.
        controller_fixture::TearDown();
        clear_editor_dialog_templates();
        // backend_ is a member and dies with the fixture, so the program must not be left pointing
        // at it.
        set_dialog_backend(previous_);
    }
    node_item_u* node(float x)
    {
        const int32_t at[3] = {metres_to_fixed(x), 0, 0};
        node_item_u* n = controller_->append_node(at);
        n->direction = {1.0f, 0.0f, 0.0f};
        return n;
    }
    // Gives null when the item could not be made. No segment is added, so a test that needs
    // terrain lays its own.
    core_road_item_u* road(node_item_u* a, node_item_u* b)
    {
        const int32_t at = editor_->create_item(a, b, KIT_road);
        return at < 0 ? nullptr : static_cast<core_road_item_u*>(controller_->items.at(uint32_t(at)));
    }
    // Appends a template to the resource server's list. The server owns it, and the pointer
    // returned is borrowed. The cells should number columns times rows, with one bit for each
    // quarter of a cell: 15 is a whole cell.
    stamp_data_u* add_stamp_template(const char* name, uint32_t columns, uint32_t rows,
                                     const std::vector<uint32_t>& cells)
    {
        owner_ptr_ret_t<stamp_data_u> made = create_default_unit<stamp_data_u>();
        // Taken before adopt hands the object over to the list.
        stamp_data_u* stamp = made.get();
        stamp->stamp_name = string_dyn_t(string(name));
        stamp->size_a = columns;
        stamp->size_b = rows;
        stamp->values.set_count(uint32_t(cells.size()));
        for (uint32_t i = 0; i < cells.size(); ++i)
            stamp->values[i] = cells[i];
        auto& list = controller_->resource_server->stamps;
        const uint32_t n = list.count();
        // The new slot has the old count as its index, so templates keep the order in which they
        // were added.
        list.set_count(n + 1);
        list[n].adopt(made);
        return stamp;
    }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    core_editor_u* editor_ = nullptr;
};

TEST_F(editor_stamps_test, clicks_on_a_cell)
{
    core_road_item_u* r = road(node(0.0f), node(20.0f));
    ASSERT_NE(r, nullptr);
    // The road and cell are set by hand, in place of what the brush would find under the pointer.
    editor_->current_road.assign(r);
    editor_->stamp_row = 2;
    editor_->stamp_column = -1;
    // No template: the brush places nothing.
    editor_->place_stamp(false);
    EXPECT_EQ(r->stamps.count(), 0u);
    add_stamp_template("dots", 1, 1, {15});
    editor_->stamp_material = 4;
    // The clicks build on each other, all on the same cell. A plain click can just add, while with
    // Ctrl it toggles: the third click takes away the stamp of the first, and the fourth puts one
    // back for the checks below.
    const struct {
        const char* name;
        bool remove;
        uint32_t stamps;
    } clicks[] = {
        {"plain on an empty cell adds", false, 1},
        {"plain on a stamped cell changes nothing", false, 1},
        {"Ctrl on a stamped cell removes", true, 0},
        {"Ctrl on an empty cell adds", true, 1},
    };
    for (const auto& c : clicks) {
        editor_->place_stamp(c.remove);
        EXPECT_EQ(r->stamps.count(), c.stamps) << c.name;
    }
    EXPECT_EQ(r->stamps.at(0)->row, 2);
    EXPECT_EQ(r->stamps.at(0)->column, -1);
    EXPECT_EQ(r->stamps.at(0)->material, 4);
    // An index past the templates finds none.
    editor_->stamp_index = 5;
    EXPECT_EQ(editor_->brush_stamp(), nullptr);
}

TEST_F(editor_stamps_test, materials_are_collected_and_replaced_in_order)
{
    node_item_u* a = node(0.0f);
    node_item_u* b = node(20.0f);
    node_item_u* c = node(40.0f);
    core_road_item_u* first = road(a, b);
    core_road_item_u* second = road(b, c);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both roads get the same values, so a replacement that reached the road outside the selection
    // would show.
    for (core_road_item_u* r : {first, second}) {
        r->right.terrain_shader = 5;
        r->left.terrain_shader = 7;
        r->center_material = 5;
        r->road_material = 5;
    }
    // The end node of the first road: only the second road goes forward from it.
    editor_->select_node(b);
    std::vector<int32_t> found;
    editor_->collect_selection_materials(found);
    // The centre's 5 is already in the list and is not added twice. The road material is also 5
    // but is listed apart, marked with FF in the top byte.
    EXPECT_EQ(found, (std::vector<int32_t>{5, 7, int32_t(0xFF000005u)}));
    EXPECT_EQ(editor_->material_items(), std::vector<kdop_item_u*>{second});

    // Cleared first, so that the flag can come from the next call alone.
    editor_->modified = false;
    // The pairs are applied one after the other, each to the result of the last: the right side
    // goes 5 to 7 and then 7 to 9, and the left goes 7 to 9. Done in one pass, the right side
    // would have ended at 7.
    editor_->replace_selection_materials({5, 7}, {7, 9});
    EXPECT_EQ(second->right.terrain_shader, 9);
    EXPECT_EQ(second->left.terrain_shader, 9);
    EXPECT_EQ(second->center_material, 9);
    // The road material entry is marked: a terrain 5 leaves it alone.
    EXPECT_EQ(second->road_material, 5);
    EXPECT_EQ(first->right.terrain_shader, 5);
    EXPECT_TRUE(editor_->modified);

    editor_->modified = false;
    // Like the materials, the view class goes to the road leading forward from the selected node,
    // and the first road keeps its 0.
    editor_->set_selection_view_class(3);
    EXPECT_EQ(second->stored_view_class(), 3u);
    EXPECT_EQ(first->stored_view_class(), 0u);
    EXPECT_TRUE(editor_->modified);
}

// A segment of the road's terrain laid out as the builder lays it: the
// right side's rows (x > 0), then the left side's (x < 0), rows along z
// from 100 m, relative to an origin at x 50.
void lay_terrain(segment_t& segment, core_road_item_u& road, uint32_t rows)
{
    segment.owner.assign(&road);
    segment.origin_metres = {50.0f, 0.0f, 100.0f};
    // The terrain is the segment's single piece, so its index is 0.
    segment.first_terrain_piece = 0;
    segment.pieces.set_count(1);
    auto& vertices = segment.pieces[0].vertices;
    const uint32_t right = road.right.quad_count;
    // Here a terrain-only road gets no left side, whatever its left quad count says.
    const uint32_t left = road.item_flags & ROAD_terrain_only ? 0 : road.left.quad_count;
    std::vector<vec3_t> at;
    for (uint32_t m = 0; m <= rows && right; ++m)
        for (uint32_t o = 0; o <= right; ++o)
            at.push_back({float(o), 0.0f, float(m)});
    for (uint32_t m = 0; m <= rows && left; ++m)
        for (uint32_t o = 0; o <= left; ++o)
            at.push_back({-float(o), 0.0f, float(m)});
    // The count must be set before the positions are written into the slots.
    vertices.set_count(uint32_t(at.size()));
    for (uint32_t i = 0; i < at.size(); ++i)
        vertices[i].position = at[i];
}

TEST_F(editor_stamps_test, the_brush_finds_cells_on_segments_and_only_the_selected_roads)
{
    node_item_u* a = node(0.0f);
    core_road_item_u* r = road(a, node(20.0f));
    core_road_item_u* other = road(node(40.0f), node(60.0f));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(other, nullptr);
    // The quad counts must be set before lay_terrain, which sizes the two sides by them.
    r->right.quad_count = 2;
    r->left.quad_count = 3;
    segment_t segment;
    lay_terrain(segment, *r, 4);
    // Relative to the origin at 50, 100 the cursor is at x -1.5, z 2.5, which is row 2 and column
    // -2.
    editor_->cursor_position[0] = metres_to_fixed(48.5f);
    editor_->cursor_position[2] = metres_to_fixed(102.5f);
    int32_t row = 0, column = 0;
    // No stamp template: no cell.
    EXPECT_FALSE(editor_->find_stamp_cell_in_segment(&segment, row, column));
    add_stamp_template("dots", 1, 1, {15});
    EXPECT_TRUE(editor_->find_stamp_cell_in_segment(&segment, row, column));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, -2);
    ASSERT_EQ(editor_->outline_points.size(), 4u);
    // The cell's inner edge is at -1 from the origin, and the outline is in world metres: 50 - 1 =
    // 49.
    EXPECT_EQ(editor_->outline_points[0].x, 49.0f);

    // A selected road elsewhere: the brush ignores the road under it.
    r->segment = &segment;
    editor_->select_node(other->get_node(0));
    editor_->find_stamp_cell();
    EXPECT_FALSE(editor_->brush_active);
    // Without this the other road would stay selected along with the next one.
    editor_->clear_selection();
    editor_->select_node(a);
    editor_->find_stamp_cell();
    EXPECT_TRUE(editor_->brush_active);
    EXPECT_EQ(editor_->current_road.get(), r);
    // The segment is a local, so the road must let go of it before it is destroyed at the end of
    // the test.
    r->segment = nullptr;
}

// Makes a template with just the controls a test needs. Positions and texts are left at their
// defaults.
dialog_template_t template_with(int32_t id, const std::vector<std::pair<dialog_control_kind_t, int>>& controls)
{
    dialog_template_t d;
    d.id = id;
    for (const auto& [kind, number] : controls) {
        dialog_control_t c;
        c.kind = kind;
        c.id = number;
        // Pairs the radio buttons by whole-number division: 1090 and 1091 fall in group 1, 1098
        // and 1099 in group 5.
        if (kind == dialog_control_kind_t::radio)
            c.radio_group = (number - 1090) / 2 + 1;
        // The preview is drawn by the dialog itself. Its size of 40 x 30 is what the drawing
        // numbers in the preview test are worked out from.
        if (number == 900 && id == select_stamp_dialog_t::resource) {
            c.flags = dialog_flag_owner_draw;
            c.width = 40;
            c.height = 30;
        }
        d.controls.push_back(c);
    }
    return d;
}

TEST_F(editor_stamps_test, find_takes_the_first_rule_and_only_sound_numbers)
{
    using k = dialog_control_kind_t;
    register_editor_dialog_template(template_with(
        find_dialog_t::resource, {{k::edit, 1000}, {k::edit, 1001}, {k::combo, 1020}, {k::combo, 1021},
                                  {k::edit, 1002}, {k::edit, 1003}, {k::edit, 1004}, {k::button, 1}, {k::button, 2}}));
    owner_ptr_ret_t<city_data_u> city = create_default_unit<city_data_u>();
    city.get()->city_name = string_dyn_t(string("Oslo"));
    auto& cities = controller_->resource_server->cities;
    cities.set_count(1);
    cities[0].adopt(city);
    // Item comes before node, node before city and city before position. An item of -1 is no valid
    // number, so that row falls through to the node. When neither a rule nor a sound x is left,
    // nothing is jumped to.
    const struct {
        const char* item;
        const char* node;
        bool city;
        const char* x;
        const char* jump;
    } cases[] = {
        {"12", "3", true, "1", "[Editor] Find: item 12."},
        {"-1", "3", true, "1", "[Editor] Find: node 3."},
        {"", "", true, "1", "[Editor] Find: city 0."},
        {"", "", false, "1e12", nullptr},
        {"", "", false, "nan", nullptr},
        {"", "", false, "100.5", "[Editor] Find: position 100.50 0.00 -2.00."},
    };
    for (const auto& c : cases) {
        // Cleared per row, or a jump logged by an earlier row would pass for this one's.
        log_.messages.clear();
        find_dialog_t dialog(editor_);
        // The step has to be queued before run_modal, which carries it out while the dialog is
        // open.
        backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
            b.type(w, 1000, c.item);
            b.type(w, 1001, c.node);
            b.type(w, 1002, c.x);
            b.type(w, 1004, "-2");
            // There is one city but two entries, so the list holds one entry besides the cities.
            EXPECT_EQ(b.control(w, 1020)->entries.size(), 2u);
            if (c.city)
                b.pick(w, 1020, b.find_prefix(w, 1020, "Oslo"));
            // The POI list holds only the start position; none is picked.
            EXPECT_EQ(b.control(w, 1021)->entries.size(), 1u);
            b.click(w, 1);
        });
        // OK closes the dialog with 1 even when no jump follows.
        EXPECT_EQ(dialog.run_modal(), 1) << c.item;
        const bool jumped = log_.has_prefix("[Editor] Find:");
        if (c.jump)
            EXPECT_TRUE(log_.has(c.jump, LOG_INFO)) << c.item << " " << c.x;
        else
            EXPECT_FALSE(jumped) << c.x;
    }
}

TEST_F(editor_stamps_test, replace_dialog_rows_flags_and_distance)
{
    using k = dialog_control_kind_t;
    std::vector<std::pair<k, int>> controls;
    for (int i = 0; i < 12; ++i) {
        controls.push_back({k::label, 900 + i});
        controls.push_back({k::combo, 1020 + i});
    }
    for (int b = 1050; b <= 1054; ++b)
        controls.push_back({k::button, b});
    for (int r = 1090; r <= 1099; ++r)
        controls.push_back({k::radio, r});
    controls.push_back({k::button, 2});
    register_editor_dialog_template(template_with(replace_dialog_t::resource, controls));

    // Nine roads of two distinct terrain materials each: eighteen values
    // (with the marked road materials more), twelve rows.
    std::vector<core_road_item_u*> roads;
    node_item_u* at = node(0.0f);
    for (int i = 0; i < 9; ++i) {
        node_item_u* next = node(20.0f * float(i + 1));
        core_road_item_u* r = road(at, next);
        ASSERT_NE(r, nullptr);
        // The right sides take 10, 12 up to 26 and the left sides 11, 13 up to 27, so no terrain
        // value occurs twice.
        r->right.terrain_shader = uint16_t(10 + 2 * i);
        r->left.terrain_shader = uint16_t(11 + 2 * i);
        // Each call adds to the selection, so in the end the start nodes of all nine roads are in
        // it.
        editor_->select_node(at);
        roads.push_back(r);
        at = next;
    }
    {
        replace_dialog_t dialog(editor_);
        backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
            // The list of materials is not cut to the twelve rows the dialog can show.
            EXPECT_GT(dialog.found_materials.size(), 18u);
            // Show in ui map "0": the hidden bit is set.
            b.click(w, 1090);
            b.click(w, 1050);
        });
        EXPECT_EQ(dialog.run_modal(), 1);
    }
    for (core_road_item_u* r : roads)
        EXPECT_TRUE(r->item_flags & ROAD_hidden_on_map);
    {
        // A fresh dialog with no radio button picked: this run tests button 1054, which gives the
        // roads view class 3.
        replace_dialog_t dialog(editor_);
        backend_.queue_modal_step([](scripted_dialog_backend_t& b, dialog_handle_t w) { b.click(w, 1054); });
        // The first dialog may have set the flag, so it is cleared before the run it is checked
        // for.
        editor_->modified = false;
        EXPECT_EQ(dialog.run_modal(), 1);
    }
    for (core_road_item_u* r : roads)
        EXPECT_EQ(r->stored_view_class(), 3u);
    EXPECT_TRUE(editor_->modified);
}

TEST_F(editor_stamps_test, select_stamp_preview_and_no_template)
{
    // No template: a warning, and no dialog opens.
    stamp_choice_t choice;
    EXPECT_EQ(run_tool_dialog(&choice, 2), 0);
    ASSERT_FALSE(backend_.boxes.empty());
    EXPECT_EQ(backend_.boxes.back().text, "No stamp template!");

    using k = dialog_control_kind_t;
    register_editor_dialog_template(
        template_with(select_stamp_dialog_t::resource,
                      {{k::list, 1070}, {k::list, 1071}, {k::label, 900}, {k::button, 1}}));
    add_stamp_template("whole", 1, 1, {15});
    // The first cell has two opposite quarters, bits 1 and 8, and the second is empty.
    add_stamp_template("half", 2, 1, {1 | 8, 0});
    select_stamp_dialog_t dialog(&choice, controller_->resource_server.get());
    backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        // The first template is chosen as soon as the dialog opens, before anything is picked.
        EXPECT_EQ(choice.stamp.get(), controller_->resource_server->stamps.at(0));
        b.redraw(w, 900);
        // 40 x 30: white inside a 1-pixel edge, one cell of 24 pixels, all
        // four quarters in dark grey, then the grid.
        const std::vector<std::string> whole = {
            "fill 1,1 38x28 16777215", "fill 19,14 12x12 9868950", "fill 7,14 12x12 9868950",
            "fill 19,2 12x12 9868950", "fill 7,2 12x12 9868950",   "polyline 7,2 7,26 0",
            "polyline 31,2 31,26 0",   "polyline 7,2 31,2 0",      "polyline 7,26 31,26 0"};
        // The numbers fit a cell of 28 - 4 = 24 pixels, the height being the tighter side, placed
        // at (38 - 24) / 2 = 7 across and (28 - 24) / 2 = 2 down. Each quarter is 12 pixels, and
        // the grid lines end at 7 + 24 = 31 and 2 + 24 = 26.
        EXPECT_EQ(b.control(w, 900)->drawing, whole);
        int pick = b.find_prefix(w, 1070, "half");
        ASSERT_GE(pick, 0);
        b.pick(w, 1070, pick);
        // The choice follows the pick at once, without waiting for OK.
        EXPECT_EQ(choice.stamp.get(), controller_->resource_server->stamps.at(1));
        // Two cells of 17 pixels, the first with two quarters in light grey.
        const std::vector<std::string> half = {
            "fill 1,1 38x28 16777215", "fill 10,13 9x9 13158600", "fill 2,5 8x8 13158600",
            "polyline 2,5 2,22 0",     "polyline 19,5 19,22 0",   "polyline 36,5 36,22 0",
            "polyline 2,5 36,5 0",     "polyline 2,22 36,22 0"};
        // Here the width is tighter: (38 - 4) / 2 = 17 pixels a cell. An odd 17 splits into 8 and
        // 9, so the quarters meet at 2 + 8 = 10 across and 5 + 8 = 13 down. The empty second cell
        // gets no fill but keeps its grid lines, up to x 36.
        EXPECT_EQ(b.control(w, 900)->drawing, half);
        b.click(w, 1);
    });
    dialog.run_modal();
}

// The brush's stamp and material are chosen through Select Stamp: OK takes
// the picked template's place in the list and the material's data, Cancel
// keeps both.
TEST_F(editor_stamps_test, choose_stamp_takes_the_dialogs_choice_on_ok)
{
    editor_->choose_stamp();
    ASSERT_FALSE(backend_.boxes.empty());
    EXPECT_EQ(backend_.boxes.back().text, "No stamp template!");

    using k = dialog_control_kind_t;
    register_editor_dialog_template(
        template_with(select_stamp_dialog_t::resource,
                      {{k::list, 1070}, {k::list, 1071}, {k::label, 900}, {k::button, 1}, {k::button, 2}}));
    add_stamp_template("whole", 1, 1, {15});
    add_stamp_template("half", 2, 1, {9, 0});
    editor_->stamp_material = 0;
    // Cancel has to come first: it must leave the index at 0, which could not be told once OK has
    // moved it to 1.
    for (bool ok : {false, true}) {
        // Takes ok by value, as the step is run later, from inside choose_stamp.
        backend_.queue_modal_step([ok](scripted_dialog_backend_t& b, dialog_handle_t w) {
            b.pick(w, 1070, b.find_prefix(w, 1070, "half"));
            b.click(w, ok ? 1 : 2);
        });
        editor_->choose_stamp();
        EXPECT_EQ(editor_->stamp_index, ok ? 1u : 0u) << ok;
    }

    // Shift on a stamped cell: the stamp takes the choice, and so does the
    // brush.
    core_road_item_u* r = road(node(0.0f), node(20.0f));
    ASSERT_NE(r, nullptr);
    editor_->current_road.assign(r);
    editor_->stamp_row = 1;
    editor_->stamp_column = 3;
    // Back to the first template, so that the stamp placed next differs from the one picked
    // afterwards.
    editor_->stamp_index = 0;
    editor_->place_stamp(false);
    ASSERT_EQ(r->stamps.count(), 1u);
    backend_.queue_modal_step([](scripted_dialog_backend_t& b, dialog_handle_t w) {
        b.pick(w, 1070, b.find_prefix(w, 1070, "half"));
        b.click(w, 1);
    });
    // Works on the stamp at the same row and column that place_stamp has just filled. No new stamp
    // is needed: the existing one is pointed at the picked template.
    editor_->edit_stamp();
    EXPECT_EQ(r->stamps.at(0)->stamp.get(), controller_->resource_server->stamps.at(1));
    EXPECT_EQ(editor_->stamp_index, 1u);
}

}  // namespace
}  // namespace zarel
