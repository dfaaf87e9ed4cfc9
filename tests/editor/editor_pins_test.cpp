// The editor's pins, city labels and the hovered item's status line, on an
// editor controller's editor looking down on a short chain of roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/segment/segment.h"
#include "render/zml_buffer.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

// In these tests a node where a road starts gets the "in" pin, or "in_nt" when that road has flag
// 0x400000. The chain's last node gets "all", and an active node gets "sel" instead.
constexpr const char* sel = "/material/editor/ico_node_sel.mat";
constexpr const char* in = "/material/editor/ico_node_in.mat";
constexpr const char* in_nt = "/material/editor/ico_node_in_nt.mat";
constexpr const char* all = "/material/editor/ico_node_all.mat";
constexpr const char* height_sel = "/material/editor/ico_height_sel.mat";

// One pin: the material of its batch and whether it opened the batch.
struct pin_t {
    std::string material;
    // Set when the buffer item carries a name of its own. Items without one belong to the batch
    // opened before them.
    bool opens = false;
    rect_t rect;
};

// Reads the buffer back into a flat list. A name is stored with the first pin of a batch alone, so
// the walk carries it on to the pins that follow. A missing buffer gives an empty list.
std::vector<pin_t> pins_of(zml_buffer_t* buffer)
{
    std::vector<pin_t> pins;
    if (!buffer)
        return pins;
    std::string current;
    // Reading starts from the buffer's own position, which has to be put back to the first item.
    buffer->rewind();
    while (zml_item_t* item = buffer->next_item()) {
        const bool opens = item->name_length() != 0;
        if (opens)
            current = item->name();
        pins.push_back({current, opens, item->rect()});
    }
    return pins;
}

std::vector<std::string> materials(const std::vector<pin_t>& pins)
{
    std::vector<std::string> out;
    for (const pin_t& p : pins)
        out.push_back(p.material);
    return out;
}

class editor_pins_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        for (const unit_descriptor_t* d : {&core_road_item_u::descriptor, &node_item_u::descriptor,
                                           &sound_item_u::descriptor, &top_camera_u::descriptor,
                                           &free_camera_u::descriptor})
            register_unit_type(bank_, d);
        editor_ = controller_->get_editor();
        ASSERT_NE(editor_, nullptr);
        editor_->map_ctrl.assign(controller_.get());
        editor_->top_camera.move_assign(create_default_unit<top_camera_u>());
        editor_->free_camera.move_assign(create_default_unit<free_camera_u>());
        // Needs both the top camera and the controller's editor, so it comes last.
        look_from_top(0.05f);
    }
    void TearDown() override
    {
        // The segments made by road() and the tests are given back while the controller is still
        // there to take them.
        controller_->free_all_segments();
        controller_fixture::TearDown();
    }
    // Sets up the top camera at a zoom and makes it the active one, which is the camera frame()
    // takes the zoom from.
    void look_from_top(float zoom)
    {
        top_camera_u* top = editor_->top_camera.get();
        top->zoom = zoom;
        top->reset();
        // The same view whatever render context an earlier test left.
        top->set_viewport(800, 600);
        // The qualified name calls edit_camera_u's version directly, without virtual dispatch. It
        // has to follow set_viewport, so that the view is built for 800 x 600.
        top->edit_camera_u::update_view();
        controller_->set_active_camera(top);
    }
    node_item_u* node(float x)
    {
        const int32_t at[3] = {metres_to_fixed(x), 0, 0};
        node_item_u* n = controller_->append_node(at);
        n->direction = {1.0f, 0.0f, 0.0f};
        return n;
    }
    // A road with a segment in the pool, as a built map has.
    core_road_item_u* road(node_item_u* a, node_item_u* b)
    {
        // create_item returns the item's index in the controller's list, or a negative number when
        // it fails.
        const int32_t at = editor_->create_item(a, b, KIT_road);
        if (at < 0)
            return nullptr;
        auto* r = static_cast<core_road_item_u*>(controller_->items.at(uint32_t(at)));
        // A segment is added just where create_item gave none. It must name the road as its owner,
        // because pins are not drawn for a segment without an item.
        if (!r->get_segment())
            if (segment_t* s = controller_->alloc_segment())
                s->owner.assign(r);
        return r;
    }
    // Three nodes 20 m apart joined by two roads.
    void chain()
    {
        a_ = node(0.0f);
        b_ = node(20.0f);
        c_ = node(40.0f);
        // b_ ends the first road and starts the second, which the tests of shared nodes rely on.
        first_ = road(a_, b_);
        second_ = road(b_, c_);
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
    }
    // Builds the pins anew and reads them back. Without an active camera the zoom counts as 0. The
    // cast holds because the tests make just the two edit cameras active.
    std::vector<pin_t> frame()
    {
        const core_camera_u* camera = controller_->get_active_camera();
        const auto* edit = static_cast<const edit_camera_u*>(camera);
        editor_->generate_pins(edit ? edit->get_zoom() : 0.0f);
        return pins_of(editor_->pins_buffer.get());
    }

    core_editor_u* editor_ = nullptr;
    node_item_u *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    core_road_item_u *first_ = nullptr, *second_ = nullptr;
};

TEST_F(editor_pins_test, map_pins_by_camera_and_zoom)
{
    chain();
    editor_->select_node(c_);
    editor_->hover_node.assign(a_);
    // Map pins come in chain order, a_, b_, c_, and the pins of the selection and hover set above
    // follow them.
    const std::vector<std::string> map_pins = {in, in, all};
    const std::vector<std::string> own_pins = {height_sel, sel};
    // The map's pins vanish somewhere above zoom 0.05 and no later than 0.1. The free camera hides
    // them too, so the kind of camera counts as well as the zoom. The zoom in its row is not used.
    struct case_t {
        const char* name;
        bool top;
        float zoom;
        bool map_shown;
    } cases[] = {
        {"top camera near", true, 0.05f, true},
        {"top camera at 0.1", true, 0.1f, false},
        {"top camera far", true, 0.5f, false},
        {"free camera", false, 0.0f, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.top) {
            look_from_top(c.zoom);
        } else {
            free_camera_u* free = editor_->free_camera.get();
            free->set_position({20.0f, 50.0f, 60.0f});
            free->set_viewport(800, 600);
            free->update_view();
            controller_->set_active_camera(editor_->free_camera.get());
        }
        std::vector<std::string> expected = c.map_shown ? map_pins : std::vector<std::string>{};
        expected.insert(expected.end(), own_pins.begin(), own_pins.end());
        EXPECT_EQ(materials(frame()), expected);
    }
}

TEST_F(editor_pins_test, shared_node_batches_and_no_traffic)
{
    chain();
    // The shared node's pin comes from the road that starts there and joins
    // the batch of the first road's start pin.
    std::vector<pin_t> pins = frame();
    // Two roads have four ends, but the shared node gets a single pin, which leaves three. a_ and
    // b_ share a material and so a batch; c_ has another and opens its own.
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_TRUE(pins[0].opens);
    EXPECT_FALSE(pins[1].opens);
    EXPECT_TRUE(pins[2].opens);
    // Pins are 12 pixels square, centred on the projection.
    EXPECT_FLOAT_EQ(pins[0].rect.right - pins[0].rect.left, 12.0f);
    EXPECT_FLOAT_EQ(pins[0].rect.top - pins[0].rect.bottom, 12.0f);

    // Marks the second road alone. The pin of b_ changes and that of a_ does not, which shows that
    // a node's pin follows the road starting there.
    second_->item_flags |= 0x400000u;
    EXPECT_EQ(materials(frame()), (std::vector<std::string>{in, in_nt, all}));
    editor_->active_node.assign(c_);
    EXPECT_EQ(materials(frame()), (std::vector<std::string>{in, in_nt, sel}));
}

TEST_F(editor_pins_test, items_without_geometry_share_one_batch_per_kind)
{
    chain();
    for (float x : {5.0f, 10.0f}) {
        // A sound hangs on one node and has no second.
        const int32_t at = editor_->create_item(node(x), nullptr, KIT_sound);
        ASSERT_GE(at, 0);
        // With no segment to be found through, the item must be put on the visible list to get a
        // pin.
        controller_->add_visible(controller_->items.at(uint32_t(at)));
    }
    const std::vector<pin_t> pins = frame();
    // Three pins for the chain's nodes, then two for the sounds, where the second joins the first
    // one's batch.
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(pins[3].material, "/material/editor/ico_node_item.mat");
    EXPECT_TRUE(pins[3].opens);
    EXPECT_EQ(pins[4].material, "/material/editor/ico_node_item.mat");
    EXPECT_FALSE(pins[4].opens);
    // Item pins obey the same zoom limit as node pins, and with nothing selected the list is
    // empty.
    look_from_top(0.1f);
    EXPECT_TRUE(frame().empty());
}

TEST_F(editor_pins_test, an_open_chain_marks_nodes_near_the_cursor)
{
    chain();
    editor_->chain_state = 1;
    struct case_t {
        float offset;  // metres from b along z
        const char* b_material;
    } cases[] = {{0.0f, sel}, {0.3f, sel}, {0.32f, in}, {1.0f, in}};
    // The cursor sits at b_'s x of 20 m and moves off along z. A node is marked up to 0.3 m away
    // and no longer at 0.32 m.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.offset);
        editor_->cursor_position[0] = metres_to_fixed(20.0f);
        editor_->cursor_position[1] = 0;
        editor_->cursor_position[2] = metres_to_fixed(c.offset);
        const std::vector<pin_t> pins = frame();
        ASSERT_EQ(pins.size(), 3u);
        EXPECT_EQ(pins[1].material, c.b_material);
    }
    // The cursor is put right on b_ again, so that the closed chain is the one thing left that can
    // keep the node from being marked.
    editor_->chain_state = 0;
    editor_->cursor_position[2] = 0;
    EXPECT_EQ(frame()[1].material, in);
}

TEST_F(editor_pins_test, a_full_buffer_warns_once_per_item_and_keeps_what_fits)
{
    chain();
    // Room for one pin opening a batch and one joining it: the second
    // road's end node does not fit.
    editor_->pins_buffer = std::make_unique<zml_buffer_t>(zml_item_head_size * 2 + zml_item_name_size + 2);
    // Must stand before the first frame(), so that the warning it causes is recorded.
    test::recording_handler_t log;
    EXPECT_EQ(frame().size(), 2u);
    EXPECT_EQ(std::count(log.messages.begin(), log.messages.end(),
                         std::pair<std::string, int>("ui_pins buffer overflow", LOG_WARNING)),
              1);
    // The selection's pins find the buffer full without a word.
    log.messages.clear();
    editor_->select_node(a_);
    EXPECT_EQ(frame().size(), 2u);
    EXPECT_EQ(std::count(log.messages.begin(), log.messages.end(),
                         std::pair<std::string, int>("ui_pins buffer overflow", LOG_WARNING)),
              1);
}

TEST_F(editor_pins_test, a_segment_without_an_item_is_told_once_and_skipped)
{
    chain();
    // This segment gets no owner. Three frames must still show the chain's three pins, with one
    // warning between them rather than one per frame.
    segment_t* loose = controller_->alloc_segment();
    ASSERT_NE(loose, nullptr);
    test::recording_handler_t log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame().size(), 3u);
    // Counts over the whole log, which is not cleared in this test, so the second telling brings
    // the count to 2.
    const auto told = [&] {
        return std::count(log.messages.begin(), log.messages.end(),
                          std::pair<std::string, int>("generate_geometry_pins - NULL item", LOG_WARNING));
    };
    EXPECT_EQ(told(), 1);
    // Once it has an item again and then loses it, it is told again.
    loose->owner.assign(first_);
    // This frame is needed: generate_pins has to see the segment with an item before the loss
    // counts as new.
    frame();
    loose->owner.reset();
    frame();
    EXPECT_EQ(told(), 2);
}

TEST_F(editor_pins_test, city_label_is_centred_by_its_characters_and_lifted)
{
    EXPECT_EQ(core_editor_u::city_label_markup(100.0f, 200.0f, "Ten chars!"),
              "<offset hshift=70 vshift=150><color value=FFFFFFFF>Ten chars!<ret>");
    EXPECT_EQ(core_editor_u::city_label_markup(10.5f, 20.0f, ""),
              "<offset hshift=10.5 vshift=-30><color value=FFFFFFFF><ret>");
}

TEST_F(editor_pins_test, background_mode_two_draws_nothing)
{
    chain();
    frame();
    // Mode 2 must be tried first. The pipeline is made by the first real draw, so a null one
    // proves nothing was drawn only as long as no other mode has drawn before.
    editor_->background_mode = 2;
    editor_->draw_pins();
    EXPECT_EQ(editor_->pins_pipeline, nullptr);
    editor_->background_mode = 1;
    editor_->draw_pins();
    EXPECT_NE(editor_->pins_pipeline, nullptr);
}

TEST_F(editor_pins_test, status_line_keeps_the_first_nodes_text_until_the_pointer_leaves)
{
    chain();
    // Different lengths tell the two roads apart in the text.
    first_->length = 20.0f;
    second_->length = 21.5f;
    // The steps run in order on one editor, each starting from what the last one left. b_ keeps
    // a_'s text when reached straight from a_, but shows its own road after a step with no hovered
    // node, which sets the text to a single space.
    struct step_t {
        node_item_u* hover;
        const char* status;
    } steps[] = {
        {a_, "Road:0, len:20.00m, segments:0, stamps:0"},
        // Straight from one node onto the next: the first node's text stays.
        {b_, "Road:0, len:20.00m, segments:0, stamps:0"},
        {nullptr, " "},
        {b_, "Road:1, len:21.50m, segments:0, stamps:0"},
        {nullptr, " "},
        // A node with no item starting there tells nothing.
        {c_, " "},
    };
    editor_->status_text.clear();
    for (const step_t& s : steps) {
        editor_->hover_node.assign(s.hover);
        editor_->update_status();
        EXPECT_EQ(editor_->status_text, s.status);
    }
}

}  // namespace
}  // namespace zarel
