/*
 * Places city, no-weather, shadow and label items on nodes and checks their defaults, bounds,
 * registration with the controller, editor lines, rotation, copying and map records. The fixture
 * reads a city and shadow templates from text, then item_at gives the controller an item on a node
 * of its own. Records go the other way through read, which loads bytes into a new item that the
 * controller does not hold. The log and the line buffer are shared by all steps, so the fixture
 * empties both before a test body runs, and a test that counts vertices must flush the earlier
 * ones first.
 */
#include "gamesup/management/item/area_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../map_test_support.h"
#include "gamesup/hookup/area_markers.h"
#include "gamesup/world/place_defs.h"
#include "render/debug_lines.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// The header every record here starts with after the kind code: the box
// (-1, -2, -3)..(4, 5, 6), flags 0x21, stored view class 2.
test::record_bytes_t header_bytes()
{
    return test::item_header_bytes(0x21, 2);
}

// A city and two shadow map templates read from text, so they carry their
// names.
class area_items : public test::map_fixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the loop below already registers types in its bank.
        // The types in turn must be registered before the texts are read, since those texts
        // declare city and shadow_map units.
        map_fixture::SetUp();
        for (const unit_descriptor_t* d :
             {&city_data_u::descriptor, &shadow_map_u::descriptor, &city_item_u::descriptor,
              &no_weather_item_u::descriptor, &shadow_map_item_u::descriptor, &map_overlay_item_u::descriptor})
            register_unit_type(bank, d);
        // The sample city and shadow map template of our data, and a
        // template of the tests' own.
        const std::string sample =
            test::read_text_file(std::string(MODEL_DESCRIPTIONS_DIR) + "/../base/def/world/city.kul");
        // A fatal failure here returns from SetUp and skips the test body, but TearDown still runs
        // and has to cope with a half-made fixture.
        ASSERT_FALSE(sample.empty());
        // The tunnel template is 40 by 20 in full size, so the tests below expect half sizes of 20
        // along x and 10 along z. Its values 0.25 and 0.5 are exact in binary and can be compared
        // with EXPECT_EQ.
        const std::string own = "KulNunit {\n"
                                "shadow_map : shadow_map.tunnel {\n size_x: 40\n size_y: 20\n"
                                " inside_day_value: 0.25\n inside_night_value: 0.5\n}\n}\n";
        for (const std::string* text : {&sample, &own}) {
            files_.push_back(std::make_unique<mem_file_t>(text->data(), uint32_t(text->size())));
            contexts_.push_back(std::make_unique<unit_load_context_t>(files_.back().get(), system, "areas.kul"));
            ASSERT_TRUE(read_unit_file(*contexts_.back()));
        }
        // Drawing empties the line buffer, so vertex counts in a test start from zero. Clearing
        // the log likewise drops whatever the reading wrote, which lets tests assert an empty log.
        lines_draw();
        log.messages.clear();
    }
    void TearDown() override
    {
        // The city may be missing when SetUp stopped early. Otherwise it lists the items loaded
        // for it, and lets go of them before the base fixture is torn down.
        if (city_data_u* found = city())
            found->release_references();
        // Each context was given a plain pointer to its file, so the contexts go before the files.
        contexts_.clear();
        files_.clear();
        lines_draw();
        map_fixture::TearDown();
    }

    // Gives null both when no unit has the name and when the unit found is not a city.
    city_data_u* city() const { return dynamic_cast<city_data_u*>(find_unit_by_name("city.brnik")); }

    // Each call makes a node of its own, even for a point used before, so items in one test never
    // share one. The controller takes the item over and the caller gets only a plain pointer. The
    // default direction along -z is the unturned one: width then lies along x and height along z.
    template <typename T>
    T* item_at(const vec3_t& point, const vec3_t& direction = {0, 0, -1})
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* item = controller->append_item(made);
        node_item_u* node = add_node(point);
        node->direction = direction;
        item->attach_nodes(node, nullptr);
        return item;
    }

    // The record read back into a new item of the class.
    template <typename T>
    bool read(const test::record_bytes_t& record, owner_ptr_t<T>& into)
    {
        // A fresh default item replaces what the pointer held, so values from an earlier read
        // cannot make a later check pass.
        into = owner_ptr_t<T>(create_default_unit<T>());
        auto in = record.file();
        // Node indices in the record are resolved against the controller's nodes, so a test must
        // add its nodes before it reads.
        map_read_context_t context = read_context();
        return into->load(in.get(), context);
    }

    // The unique pointers keep each file at a fixed address while the vector grows, which the
    // plain pointers in contexts_ depend on.
    std::vector<std::unique_ptr<mem_file_t>> files_;
    std::vector<std::unique_ptr<unit_load_context_t>> contexts_;
};

// Compares five axes, the three of the box and two further ones. The expected extents of those two
// come from of_box, so callers give only the corners.
void expect_box(const kdop_bounds_t& bounds, const vec3_t& lo, const vec3_t& hi)
{
    const kdop_bounds_t expected = kdop_bounds_t::of_box(lo, hi);
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_NEAR(bounds.minima[axis], expected.minima[axis], 1e-3f) << axis;
        EXPECT_NEAR(bounds.maxima[axis], expected.maxima[axis], 1e-3f) << axis;
    }
}

TEST_F(area_items, each_kind_answers_its_code_name_tree_and_view_class)
{
    const struct {
        kdop_item_u* item;
        kdop_item_type_t kind;
        const char* name;
        uint32_t view_class;
    } cases[] = {
        {item_at<city_item_u>({0, 0, 0}), KIT_city, "City", 2},
        {item_at<no_weather_item_u>({0, 0, 0}), KIT_no_weather, "No weather area", 1},
        {item_at<shadow_map_item_u>({0, 0, 0}), KIT_shadow_map, "Shadow area", 1},
        {item_at<map_overlay_item_u>({0, 0, 0}), KIT_map_overlay, "Map Overlay", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item->get_type(), c.kind);
        EXPECT_STREQ(c.item->get_type_name(), c.name);
        EXPECT_EQ(c.item->get_tree_index(), 1u);
        EXPECT_EQ(c.item->get_view_class(), c.view_class);
        EXPECT_EQ(c.item->get_node_count(), 1u);
        node_item_u* node = c.item->get_node(0);
        ASSERT_NE(node, nullptr);
        // An area has a single node, and get_node gives it for any index asked here, not null for
        // one past the count.
        EXPECT_EQ(c.item->get_node(5), node);
        // Attaching works both ways: it sets the lowest flag of the node and makes the node's
        // forward_item point back to the item.
        EXPECT_EQ(node->flags & 1u, 1u);
        EXPECT_EQ(node->forward_item.get(), c.item);
    }
    EXPECT_EQ(cases[0].item->get_descriptor(), &city_item_u::descriptor);
    EXPECT_EQ(static_cast<city_item_u*>(cases[0].item)->width, 100.0f);
    EXPECT_EQ(static_cast<no_weather_item_u*>(cases[1].item)->height, 100.0f);
}

TEST_F(area_items, bounds_of_a_city_an_area_a_shadow_and_a_label)
{
    city_item_u* town = item_at<city_item_u>({0, 10, 0});
    town->width = 200;
    town->height = 50;
    town->update_bounds(true);
    // The city's width and height are full sizes: 200 and 50 give 100 and 25 either side of the
    // node. Vertically the box reaches 100 both ways, here -90 to 110 around the node's height of
    // 10.
    expect_box(town->bounds, {-100, -90, -25}, {100, 110, 25});

    no_weather_item_u* dry = item_at<no_weather_item_u>({0, 0, 0});
    dry->update_bounds(true);
    // Here width and height are half sizes, unlike those of the city: the default 100 reaches 100
    // either side of the node.
    expect_box(dry->bounds, {-100, -100, -100}, {100, 100, 100});

    // Turned a quarter: the width lies along z, the height along x.
    no_weather_item_u* turned = item_at<no_weather_item_u>({0, 0, 0}, {1, 0, 0});
    turned->width = 10;
    turned->height = 30;
    turned->update_bounds(true);
    expect_box(turned->bounds, {-30, -100, -10}, {30, 100, 10});

    shadow_map_item_u* shade = item_at<shadow_map_item_u>({5, 0, 0});
    shade->shadow_map = token_t{test::token_value("tunnel")};
    shade->update_bounds(true);
    // The tunnel's 40 by 20 around x = 5 gives -15 to 25 along x and -10 to 10 along z. The empty
    // log shows that the template was found, as the fallback bounds come with an error line.
    expect_box(shade->bounds, {-15, -100, -10}, {25, 100, 10});
    EXPECT_TRUE(log.messages.empty());

    map_overlay_item_u* label = item_at<map_overlay_item_u>({1, 2, 3});
    label->update_bounds(true);
    // The label has no size of its own and reaches 15 either side of its centre on each of the
    // five axes, so its extents on the last two are not those of a 30 m box.
    const float centre[5] = {1, 2, 3, 2, -1};
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_FLOAT_EQ(label->bounds.minima[axis], centre[axis] - 15.0f) << axis;
        EXPECT_FLOAT_EQ(label->bounds.maxima[axis], centre[axis] + 15.0f) << axis;
    }
}

// The no-weather area registers once while in the view; a point 1 m above
// its node is outside it, 1 m below inside; leaving the view unregisters it.
TEST_F(area_items, the_no_weather_area_registers_while_in_the_view)
{
    no_weather_item_u* dry = item_at<no_weather_item_u>({0, 0, 0});
    dry->prepare(false);
    // The first call has set IRF_registered, so this one must not add a second entry, whichever
    // argument it gets.
    dry->prepare(true);
    EXPECT_EQ(controller->no_weather_areas.count(), 1u);
    EXPECT_NE(dry->runtime_flags & IRF_registered, 0u);
    EXPECT_FALSE(controller->is_in_no_weather_area({0, 1, 0}));
    EXPECT_TRUE(controller->is_in_no_weather_area({0, -1, 0}));
    // The default half size of 100 takes in 99 along x and z but not 101.
    EXPECT_TRUE(controller->is_in_no_weather_area({99, -1, -99}));
    EXPECT_FALSE(controller->is_in_no_weather_area({101, -1, 0}));
    dry->leave_view();
    EXPECT_EQ(controller->no_weather_areas.count(), 0u);
    EXPECT_EQ(dry->runtime_flags & IRF_registered, 0u);
    // Leaving cleared the flag, so the same item can register again when it comes back into view.
    dry->prepare(false);
    EXPECT_EQ(controller->no_weather_areas.count(), 1u);
}

// The shadow area registers with its template's half sizes and values; a
// missing template logs, keeps 10 m x 10 m bounds and registers nothing.
TEST_F(area_items, the_shadow_area_registers_with_its_template_or_not_at_all)
{
    shadow_map_item_u* shade = item_at<shadow_map_item_u>({0, 0, 0});
    shade->shadow_map = token_t{test::token_value("tunnel")};
    shade->prepare(false);
    ASSERT_EQ(controller->shadow_areas.count(), 1u);
    // The reference points into the controller's list, so the checks on it must come before
    // leave_view takes the entry out.
    const shadow_area_t& area = controller->shadow_areas.first()->element;
    EXPECT_EQ(area.half_size_x, 20.0f);
    EXPECT_EQ(area.half_size_z, 10.0f);
    EXPECT_EQ(area.inside_day, 0.25f);
    EXPECT_EQ(area.inside_night, 0.5f);
    // One metre below the node lies inside the area, so the answer is the template's inside day
    // value.
    EXPECT_EQ(controller->shadow_value_at({0, -1, 0}), 0.25f);
    shade->leave_view();
    EXPECT_EQ(controller->shadow_areas.count(), 0u);

    // The sample world's template.
    shadow_map_item_u* town = item_at<shadow_map_item_u>({0, 0, 0});
    town->shadow_map = token_t{test::token_value("town")};
    // The tunnel area has left the list by now, so first() below can only be this one.
    town->prepare(false);
    ASSERT_EQ(controller->shadow_areas.count(), 1u);
    EXPECT_EQ(controller->shadow_areas.first()->element.inside_day, 0.4f);
    town->leave_view();

    shadow_map_item_u* lost = item_at<shadow_map_item_u>({0, 0, 0});
    lost->shadow_map = token_t{test::token_value("nowhere")};
    lost->prepare(false);
    EXPECT_EQ(controller->shadow_areas.count(), 0u);
    EXPECT_EQ(lost->runtime_flags & IRF_registered, 0u);
    EXPECT_TRUE(log.has("Failed to get shadow map template unit", LOG_ERROR));
    lost->update_bounds(true);
    // The fallback reaches 10 either side of the node along x and z.
    expect_box(lost->bounds, {-10, -100, -10}, {10, 100, 10});
}

TEST_F(area_items, editor_outlines_are_the_area_rectangles)
{
    city_item_u* town = item_at<city_item_u>({0, 10, 0});
    town->width = 200;
    town->height = 50;
    town->draw_editor(nullptr);
    // Four edges with two vertices each make 8. Only absolute values are compared, so the corners
    // may come in any order: half of 200 along x, half of 50 along z, at the node's height.
    ASSERT_EQ(lines_vertex_count(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        const gfx_line_vertex_t v = lines_vertex(i);
        EXPECT_EQ(std::fabs(v.x), 100.0f);
        EXPECT_EQ(v.y, 10.0f);
        EXPECT_EQ(std::fabs(v.z), 25.0f);
        EXPECT_EQ(v.color, 0xFF2020FFu);
    }
    // Flushed so that the next count of 8 covers the no-weather outline alone.
    lines_draw();

    // The no-weather outline is the marker's rectangle of the same area.
    no_weather_item_u* dry = item_at<no_weather_item_u>({0, 0, 0}, {1, 0, 0});
    dry->width = 10;
    dry->height = 30;
    dry->draw_editor(nullptr);
    ASSERT_EQ(lines_vertex_count(), 8u);
    placement_t placement;
    placement.orientation = quat_from_direction({1, 0, 0});
    vec3_t marker[4];
    // area_outline takes full sizes, so the item's half sizes 10 and 30 are passed doubled as 20
    // and 60.
    area_outline(placement, 20, 60, marker);
    for (const vec3_t& corner : marker) {
        // The two outlines may start at different corners, so each marker corner only has to match
        // some drawn vertex, within a centimetre along x and z.
        bool drawn = false;
        for (uint32_t i = 0; i < 8; ++i) {
            const gfx_line_vertex_t v = lines_vertex(i);
            drawn = drawn || (std::fabs(v.x - corner.x) < 1e-2f && std::fabs(v.z - corner.z) < 1e-2f);
        }
        EXPECT_TRUE(drawn) << corner.x << " " << corner.z;
    }
    lines_draw();

    // A label draws no outline, so the buffer stays empty after the flush above.
    item_at<map_overlay_item_u>({0, 0, 0})->draw_editor(nullptr);
    EXPECT_EQ(lines_vertex_count(), 0u);
}

// Only the heading turns; the other two angles are not used.
TEST_F(area_items, rotating_an_area_turns_its_node_about_the_vertical)
{
    no_weather_item_u* dry = item_at<no_weather_item_u>({0, 0, 0});
    dry->rotate({90, 45, 30}, nullptr);
    const vec3_t turned = dry->node->direction;
    // The expected direction leaves out the 45 and 30 given to rotate. A quarter turn from -z ends
    // on the x axis, and the last check accepts either sign.
    const vec3_t expected = euler_degrees_to_direction({90, 0, 0});
    EXPECT_NEAR(turned.x, expected.x, 1e-5f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.z, expected.z, 1e-5f);
    EXPECT_NEAR(std::fabs(turned.x), 1.0f, 1e-5f);

    city_item_u* town = item_at<city_item_u>({0, 0, 0});
    town->rotate({90, 0, 0}, nullptr);
    // A city ignores rotation altogether: its node keeps exactly the direction item_at gave it.
    EXPECT_EQ(town->node->direction, (vec3_t{0, 0, -1}));
}

TEST_F(area_items, copies_take_their_own_kind_only)
{
    city_item_u* source = item_at<city_item_u>({0, 0, 0});
    source->city.assign(city());
    source->width = 20;
    source->height = 30;
    source->item_flags = city_item_u::hidden_on_ui_map;
    city_item_u* copy = item_at<city_item_u>({1, 0, 0});
    copy->copy_properties(source);
    EXPECT_EQ(copy->city.get(), city());
    EXPECT_EQ(copy->width, 20.0f);
    EXPECT_EQ(copy->height, 30.0f);
    EXPECT_EQ(copy->item_flags, 1u);

    no_weather_item_u* dry = item_at<no_weather_item_u>({0, 0, 0});
    // A source of another kind changes nothing, not even width, height and flags, which both
    // classes have.
    dry->copy_properties(source);
    EXPECT_EQ(dry->width, 100.0f);
    EXPECT_EQ(dry->item_flags, 0u);
    shadow_map_item_u* shade = item_at<shadow_map_item_u>({0, 0, 0});
    shade->shadow_map = token_t{test::token_value("tunnel")};
    shade->item_flags = 4;
    shadow_map_item_u* other_shade = item_at<shadow_map_item_u>({0, 0, 0});
    other_shade->copy_properties(dry);
    // Tokens start at zero, so zero here means that the copy from a no-weather item was refused.
    // The copy from a shadow item that follows does go through.
    EXPECT_EQ(other_shade->shadow_map.value, 0u);
    other_shade->copy_properties(shade);
    EXPECT_EQ(other_shade->shadow_map.value, test::token_value("tunnel"));
    EXPECT_EQ(other_shade->item_flags, 4u);
    map_overlay_item_u* label = item_at<map_overlay_item_u>({0, 0, 0});
    label->copy_properties(shade);
    EXPECT_EQ(label->label.value, 0u);
}

// Each record reads back what was saved; the city found counts the item
// among its city items.
TEST_F(area_items, records_read_back_what_was_saved)
{
    // This spare node takes index 0, so the four items get indices 1 to 4 and a node index wrongly
    // left at zero would show.
    add_node({0, 0, 0});
    city_item_u* town = item_at<city_item_u>({1, 2, 3});
    town->city.assign(city());
    town->width = 200;
    town->height = 50;
    no_weather_item_u* dry = item_at<no_weather_item_u>({4, 5, 6});
    dry->width = 12;
    dry->height = 34;
    shadow_map_item_u* shade = item_at<shadow_map_item_u>({7, 8, 9});
    shade->shadow_map = token_t{test::token_value("tunnel")};
    map_overlay_item_u* label = item_at<map_overlay_item_u>({7, 8, 9});
    label->label = token_t{test::token_value("e55")};
    for (kdop_item_u* item : {static_cast<kdop_item_u*>(town), static_cast<kdop_item_u*>(dry),
                              static_cast<kdop_item_u*>(shade), static_cast<kdop_item_u*>(label)}) {
        // The box, flags and view class are set by hand to match header_bytes. Calling
        // update_bounds after this would replace the box and break the byte comparison.
        item->bounds = test::box_bounds({-1, -2, -3}, {4, 5, 6});
        item->item_flags = 0x21;
        item->set_stored_view_class(2);
    }

    const map_write_context_t writing(*controller);
    struct record_t {
        kdop_item_u* item;
        test::record_bytes_t bytes;
    };
    // After the header each kind writes its own fields and then its node index. The city is stored
    // by its bare name, without the "city." that the unit lookup uses.
    record_t records[] = {
        {town, header_bytes().u64(test::token_value("brnik")).f32(200).f32(50).u32(1)},
        {dry, header_bytes().f32(12).f32(34).u32(2)},
        {shade, header_bytes().u64(test::token_value("tunnel")).u32(3)},
        {label, header_bytes().u64(test::token_value("e55")).u32(4)},
    };
    for (record_t& r : records) {
        mem_file_t file;
        ASSERT_TRUE(r.item->save(&file, writing));
        test::record_bytes_t expected;
        // Saving writes the kind code first, while the records above start after it because load
        // expects it to be consumed already.
        expected.u32(r.item->get_type());
        expected.bytes.insert(expected.bytes.end(), r.bytes.bytes.begin(), r.bytes.bytes.end());
        EXPECT_EQ(test::file_bytes(file), expected.bytes) << r.item->get_type_name();
    }

    owner_ptr_t<city_item_u> read_town;
    ASSERT_TRUE(read(records[0].bytes, read_town));
    EXPECT_EQ(read_town->city.get(), city());
    EXPECT_EQ(read_town->width, 200.0f);
    EXPECT_EQ(read_town->height, 50.0f);
    EXPECT_EQ(read_town->node.get(), controller->nodes.at(1));
    EXPECT_EQ(read_town->item_flags, 0x21u);
    // Only the loaded item is counted. The first one got its city by a plain assign, which adds no
    // reference.
    ASSERT_EQ(city()->references.count(), 1u);
    EXPECT_EQ(city()->references.at(0), read_town.get());

    owner_ptr_t<no_weather_item_u> read_dry;
    ASSERT_TRUE(read(records[1].bytes, read_dry));
    EXPECT_EQ(read_dry->width, 12.0f);
    EXPECT_EQ(read_dry->height, 34.0f);
    EXPECT_EQ(read_dry->node.get(), controller->nodes.at(2));
    owner_ptr_t<shadow_map_item_u> read_shade;
    ASSERT_TRUE(read(records[2].bytes, read_shade));
    EXPECT_EQ(read_shade->shadow_map.value, test::token_value("tunnel"));
    owner_ptr_t<map_overlay_item_u> read_label;
    ASSERT_TRUE(read(records[3].bytes, read_label));
    EXPECT_EQ(read_label->label.value, test::token_value("e55"));
    EXPECT_EQ(read_label->node.get(), controller->nodes.at(4));
    EXPECT_TRUE(log.messages.empty());
}

// A negative node index is no node; one outside the file's nodes fails the
// load; an unknown city is logged and left out; a record cut short fails.
TEST_F(area_items, node_indices_and_city_names_from_the_file_are_checked)
{
    // With one node the only valid index is 0, so index 1 below is the first one out of range.
    add_node({0, 0, 0});
    owner_ptr_t<no_weather_item_u> dry;
    ASSERT_TRUE(read(header_bytes().f32(1).f32(1).u32(0xFFFFFFFF), dry));
    EXPECT_EQ(dry->node.get(), nullptr);
    EXPECT_FALSE(read(header_bytes().f32(1).f32(1).u32(1), dry));
    EXPECT_TRUE(log.has_prefix("[map] Node index 1 outside the map's 1 nodes."));

    owner_ptr_t<city_item_u> town;
    // An unknown city does not fail the load: the item comes back without a city, and the real
    // city gains no reference.
    ASSERT_TRUE(read(header_bytes().u64(test::token_value("atlantis")).f32(1).f32(1).u32(0), town));
    EXPECT_EQ(town->city.get(), nullptr);
    EXPECT_TRUE(log.has("Unable to find unit: city.atlantis", LOG_ERROR));
    EXPECT_EQ(city()->references.count(), 0u);

    // A label record ends with an 8 byte token and a 4 byte node index. Dropping 2 bytes cuts into
    // the index, so the failure comes at the very last field.
    test::record_bytes_t cut = header_bytes().u64(0).u32(0);
    cut.bytes.resize(cut.bytes.size() - 2);
    owner_ptr_t<map_overlay_item_u> label;
    EXPECT_FALSE(read(cut, label));
}

}  // namespace
}  // namespace zarel
