/*
 * Drives the editor's road and sign dialogs control by control and checks that the edited road,
 * sign or default item and the displayed values agree. A shared fixture builds a small set of
 * definitions in memory and puts a scripted back end in place of the real one, so clicks, typed
 * text and message box answers come from the test. A typical test makes and selects a road, opens
 * a dialog, works its controls by number and then reads both the item's fields and the control
 * states. Edits reach the item at once; OK keeps them and Cancel takes them back. The last two
 * tests repeat short runs on a GTK back end and are skipped when none can be made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/road_item_dialog.h"
#include "gamesup/management/editor/dialog/sign_dialog.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "platform/gtk_dialog_backend.h"
#include "platform/scripted_dialog_backend.h"
#include "render/resource_unit_tie.h"
#include "support/gtk_test_display.h"
#include "support/shipped_dialog_templates.h"
#include "support/temp_folder.h"
#include "support/valid_token.h"
#include "system/log.h"

namespace zarel {
namespace {

// Grows the list by one and hands the new unit to the last slot. The list owns the unit; the
// returned pointer is only for filling it in, and is taken before adopt() passes the ownership on.
template <typename T>
T* append_owned(owner_array_t<T>& list)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    T* unit = made.get();
    const uint32_t n = list.count();
    EXPECT_TRUE(list.set_count(n + 1));
    list[n].adopt(made);
    return unit;
}

using test::token;

// The editor over a map of the test's own, its definitions made in memory,
// the dialogs on the shipped templates and the scripted back end.
class road_sign_dialogs_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    // The order matters: ties before the definitions that hold them, and the back end and
    // templates before a dialog is opened. The definition names are used later by index, so
    // reordering them changes what the tests pick.
    void SetUp() override
    {
        controller_fixture::SetUp();
        // The definitions hold resource ties.
        install_render_resource_ties();
        // The back end is global state, so the one in place before is kept for TearDown to put
        // back.
        previous_ = set_dialog_backend(&backend_);
        test::register_shipped_dialog_templates({100, 104, 115, 116});
        // A fatal failure inside a called function only returns from that function, so failures
        // recorded so far have to be checked here to stop the set-up.
        ASSERT_FALSE(HasFailure());
        editor_ = controller_->get_editor();
        ASSERT_NE(editor_, nullptr);
        if (!editor_->map_ctrl)
            editor_->map_ctrl.assign(controller_.get());

        owner_ptr_ret_t<core_resource_server_u> server = create_default_unit<core_resource_server_u>();
        controller_->resource_server.adopt(server);
        core_resource_server_u* s = controller_->resource_server.get();
        owner_ptr_ret_t<road_def_u> road = create_default_unit<road_def_u>();
        s->road.adopt(road);
        for (const char* name : {"two lanes", "four lanes"})
            append_owned(s->road.get()->road_look)->name.assign_cstr(name);
        // Three models are made, but the combos list two, "city board" and "stop". Each entry
        // carries the model's index here as its data, so city board is data 2 wherever it stands
        // in the list.
        for (const char* name : {"stop", "", "city board"})
            append_owned(s->sign_models)->sign_name.assign_cstr(name);
        for (const char* name : {"forest", "field"})
            append_owned(s->vegetation_sets)->name.assign_cstr(name);
        owner_ptr_ret_t<overlay_def_u> overlay = create_default_unit<overlay_def_u>();
        s->overlay.adopt(overlay);
        // City and road names keep the order written, and the combos' data are these indexes:
        // southend is 1, lakeside 2, route2 1.
        for (const char* name : {"northend", "southend", "lakeside"})
            s->overlay.get()->city_names.append_copy(s->overlay.get()->city_names.count() - 1, token(name));
        for (const char* name : {"route1", "route2"})
            s->overlay.get()->road_names.append_copy(s->overlay.get()->road_names.count() - 1, token(name));
    }
    // Runs against the order of SetUp. The dialog closes while its controller and back end still
    // exist, and the ties go only after the controller's tear-down. The previous back end returns
    // before backend_, a member of the fixture, is destroyed.
    void TearDown() override
    {
        editor_->close_dialog();
        controller_fixture::TearDown();
        uninstall_render_resource_ties();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
    }

    // Nodes stand on the x axis and point along it, so two of them at different x make a straight
    // road.
    node_item_u* node(float x)
    {
        const int32_t at[3] = {metres_to_fixed(x), 0, 0};
        node_item_u* n = controller_->append_node(at);
        n->direction = {1.0f, 0.0f, 0.0f};
        return n;
    }
    // A selected road of 10 m from x.
    core_road_item_u* road(float x, uint32_t flags = 0)
    {
        // create_item returns the index of the new item in the controller's list, or a negative
        // number if it made none.
        node_item_u* a = node(x);
        const int32_t at = editor_->create_item(a, node(x + 10.0f), KIT_road);
        EXPECT_GE(at, 0);
        auto* r = static_cast<core_road_item_u*>(controller_->items.at(uint32_t(at)));
        // Replaces the low 31 bits and leaves the top bit as create_item set it. With flags 0 the
        // road is therefore neither city nor terrain-only.
        r->item_flags = (r->item_flags & ~0x7FFFFFFFu) | flags;
        // Selecting adds to the selection. Two calls of road() leave both roads selected, and the
        // dialog then edits both; a test that wants one road again has to clear the selection
        // first.
        editor_->select_node(a);
        return r;
    }
    // Opens the dialog on the selected roads, or refills it if it is already open. Returns 0 if
    // there is no dialog afterwards.
    dialog_handle_t open_roads()
    {
        open_road_dialog(*editor_, false);
        EXPECT_NE(editor_->dialog(), nullptr);
        return editor_->dialog() ? editor_->dialog()->window() : 0;
    }
    // The coefficient places the sign along the road, 0.5 being its middle. The sign gets the
    // first model, "stop".
    sign_item_u* add_sign(core_road_item_u* r, float coefficient)
    {
        sign_item_u* sign = append_owned(r->signs);
        sign->position_coefficient = coefficient;
        sign->definition.assign(server()->sign_models.at(0));
        return sign;
    }
    core_resource_server_u* server() { return controller_->resource_server.get(); }

    // The readers ask for the current dialog's window on each call, so after one dialog has
    // replaced another they read the new one. They need an open dialog that has the control.
    std::string text(int control) const { return backend_.control(window_(), control)->text; }
    dialog_check_t check(int control) const { return backend_.control(window_(), control)->check; }
    bool enabled(int control) const { return backend_.control(window_(), control)->enabled; }
    // Gives -2 when nothing is selected, because -1 is itself the data of the empty "no choice"
    // entries.
    int selected_data(int control) const
    {
        const auto* c = backend_.control(window_(), control);
        return c->selection < 0 ? -2 : int(c->entries[size_t(c->selection)].data);
    }
    // Picks by the entry's data instead of its row, since rows depend on how the list is sorted
    // and on a leading "-------". Returns false if no entry carries the data.
    bool pick_data(int control, int64_t data)
    {
        const auto* c = backend_.control(window_(), control);
        for (size_t i = 0; i < c->entries.size(); ++i)
            if (c->entries[i].data == data)
                return backend_.pick(window_(), control, int(i));
        return false;
    }
    std::vector<std::string> entries(int control) const
    {
        std::vector<std::string> out;
        for (const auto& e : backend_.control(window_(), control)->entries)
            out.push_back(e.text);
        return out;
    }
    // 0 stands for no open dialog.
    dialog_handle_t window_() const { return editor_->dialog() ? editor_->dialog()->window() : 0; }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    core_editor_u* editor_ = nullptr;
};

// The shipped templates hold every control the dialogs address, of the
// kind they address it as.
TEST_F(road_sign_dialogs_test, templates_hold_the_dialogs_controls)
{
    using kind = dialog_control_kind_t;
    // Both ends are included: range(1020, 1029) gives ten ids.
    auto range = [](int first, int last) {
        std::vector<int> out;
        for (int id = first; id <= last; ++id)
            out.push_back(id);
        return out;
    };
    // Taken from the dialog's own table, so a flag control added there is checked against the
    // template without a change here.
    std::vector<int> road_flags;
    for (const road_flag_control_t& c : road_flag_controls())
        road_flags.push_back(c.control);
    const struct {
        int dialog;
        kind k;
        std::vector<int> ids;
    } cases[] = {
        {100, kind::edit, range(1000, 1011)},
        {100, kind::combo, range(1020, 1040)},
        {100, kind::radio, {1102, 1103, 1104}},
        {100, kind::button, {1, 2, 890, 891, 1050, 1051}},
        {100, kind::label, {900, 901, 902, 903}},
        {104, kind::list, {1070}},
        {104, kind::combo, range(1020, 1029)},
        {104, kind::edit, range(1000, 1005)},
        {104, kind::check, {1130}},
        {104, kind::button, {1, 1050, 1051, 1052, 1053, 1054}},
        {104, kind::label, {900, 901, 902}},
        {115, kind::combo, {1020, 1021, 1024, 1025, 1032, 1033, 1034}},
        {115, kind::radio, {1102, 1103, 1104}},
        {116, kind::combo, {1020}},
        {116, kind::edit, {1000, 1001, 1002}},
    };
    for (const auto& c : cases)
        for (int id : c.ids) {
            // The null check has to be fatal, as the next line reads through the pointer.
            const dialog_control_t* control = editor_dialog_template(c.dialog)->find(id);
            ASSERT_NE(control, nullptr) << c.dialog << " " << id;
            EXPECT_EQ(control->kind, c.k) << c.dialog << " " << id;
        }
    for (int id : road_flags) {
        const dialog_control_t* control = editor_dialog_template(100)->find(id);
        ASSERT_NE(control, nullptr) << id;
        // Flag controls below 1130 are radios, the rest check boxes. The boxes need the third
        // state to show a flag that only some of the selected roads have.
        EXPECT_EQ(control->kind, id < 1130 ? kind::radio : kind::check) << id;
        EXPECT_EQ(control->has(dialog_flag_three_state), id >= 1130) << id;
    }
}

// Every flag control, driven from the table the dialog uses: on a city
// road, a click sets the control's bits (a box's bit, a radio's value) and
// nothing else, and the dialog opened again after OK shows them.
TEST_F(road_sign_dialogs_test, every_flag_control_writes_its_bits)
{
    core_road_item_u* r = road(0.0f);
    for (const road_flag_control_t& c : road_flag_controls()) {
        // The radio's value differs from what the road holds.
        const uint32_t start = ROAD_city | (c.radio ? (c.value == 0 ? c.mask & (~c.mask + 1) : 0) : 0);
        // A click on a radio whose value is already set would prove nothing. Radios with a value
        // other than 0 start from cleared bits; for value 0, mask & (~mask + 1) picks the mask's
        // lowest bit, so a mask of 0xC0 starts at 0x40.
        r->item_flags = (r->item_flags & ~0x7FFFFFFFu) | start;
        const dialog_handle_t w = open_roads();
        ASSERT_TRUE(enabled(c.control)) << c.control;
        ASSERT_TRUE(backend_.click(w, c.control)) << c.control;
        // A radio writes its value into the masked bits, while a box sets the whole mask. That
        // holds for an inverted box too: with its bit clear it starts out checked, and the click
        // unchecks it.
        const uint32_t expected = c.radio ? c.value : c.mask;
        EXPECT_EQ(r->item_flags & c.mask, expected) << c.control;
        // The bits outside the mask must come through unchanged, ROAD_city among them where the
        // mask does not cover it.
        EXPECT_EQ(r->item_flags & ~c.mask & 0x7FFFFFFFu, start & ~c.mask) << c.control;
        // Control 1 is OK and 2 is Cancel in the road dialog.
        ASSERT_TRUE(backend_.click(w, 1));
        open_roads();
        // An inverted box shows the opposite of its bit, so with the bit set it reads unchecked.
        const bool on = c.radio || !c.inverted;
        EXPECT_EQ(check(c.control), on ? dialog_check_t::checked : dialog_check_t::unchecked) << c.control;
        // Closing without OK undoes only what was done since this opening, so the bits committed
        // before must still be there.
        editor_->close_dialog();
        EXPECT_EQ(r->item_flags & c.mask, expected) << c.control;
    }
}

// Both roads are selected, so each control stands for two values: a box that differs turns
// indeterminate and a number that differs leaves its field empty, while equal values show
// normally.
TEST_F(road_sign_dialogs_test, differing_values_show_indeterminate_and_empty)
{
    core_road_item_u* a = road(0.0f, ROAD_cracks);
    core_road_item_u* b = road(20.0f);
    a->left.railing_offset = 150;
    b->left.railing_offset = 250;
    const dialog_handle_t w = open_roads();
    EXPECT_EQ(check(1140), dialog_check_t::indeterminate);
    EXPECT_EQ(text(1006), "");
    EXPECT_EQ(text(1007), "0.00000");
    EXPECT_FALSE(enabled(890));  // Set as Defaults takes one road

    // A click on an indeterminate box goes to unchecked, and both roads lose the flag, including
    // the one that had it.
    ASSERT_TRUE(backend_.click(w, 1140));
    EXPECT_EQ(check(1140), dialog_check_t::unchecked);
    EXPECT_EQ(a->item_flags & ROAD_cracks, 0u);
    EXPECT_EQ(b->item_flags & ROAD_cracks, 0u);

    // Offsets are stored in hundredths, so 1.25 becomes 125. One entry overwrites both differing
    // values.
    ASSERT_TRUE(backend_.type(w, 1006, "1.25"));
    EXPECT_EQ(a->left.railing_offset, 125);
    EXPECT_EQ(b->left.railing_offset, 125);
}

// Covers the way from stored number to text and back: -50 is shown as -0.50000, and typed values
// are scaled by 100, limited to the field's range or refused.
TEST_F(road_sign_dialogs_test, typed_numbers)
{
    core_road_item_u* r = road(0.0f);
    r->right.road_height_offset = -50;
    r->right.model_offset = 1234;
    const dialog_handle_t w = open_roads();
    EXPECT_EQ(text(1005), "-0.50000");
    EXPECT_EQ(text(1009), "12.34000");
    EXPECT_EQ(text(1000), "8");
    // The rows run in order on one road, and some rely on the row before. Typing 400 gives 40000,
    // which stops at 32767; the refused inputs "inf", "nan", "" and "2x" must then leave just that
    // 32767. The road height offset is a 32-bit field and stops at 2147483647 instead.
    const struct {
        int control;
        const char* typed;
        int32_t stored;
    } cases[] = {
        {1011, "0.05", 100},  // below 10 cm: 1 m
        {1010, "-3", 100},
        {1000, "80", 64},     // quads 0-64, written back into the box
        {1002, "-3", 0},
        {1004, "-0.5", -50},
        {1006, "400", 32767},  // kept in 16 bits, no wrap
        {1006, "1e12", 32767},
        {1007, "-1e12", -32768},
        {1006, "inf", 32767},  // no number: unchanged
        {1006, "nan", 32767},
        {1006, "", 32767},
        {1006, "2x", 32767},
        {1005, "1e12", 2147483647},
        {1008, "-1.5", -150},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(backend_.type(w, c.control, c.typed)) << c.typed;
        int32_t stored = 0;
        // Finds the field behind each control. The model distances run against the other pairs:
        // 1010 is the right side and 1011 the left, whereas 1004, 1006 and 1008 are left and 1005
        // and 1007 right.
        switch (c.control) {
        case 1011: stored = r->left.model_distance; break;
        case 1010: stored = r->right.model_distance; break;
        case 1000: stored = r->left.quad_count; break;
        case 1002: stored = r->right.quad_count; break;
        case 1004: stored = r->left.road_height_offset; break;
        case 1005: stored = r->right.road_height_offset; break;
        case 1006: stored = r->left.railing_offset; break;
        case 1007: stored = r->right.railing_offset; break;
        case 1008: stored = r->left.model_offset; break;
        }
        EXPECT_EQ(stored, c.stored) << c.control << " " << c.typed;
    }
    // The boxes show the limited values, not the typed 80 and -3.
    EXPECT_EQ(text(1000), "64");
    EXPECT_EQ(text(1002), "0");
}

// Checks that flag combinations with every bit of a group set still land on one radio, and that
// the road type decides labels and which controls can be used.
TEST_F(road_sign_dialogs_test, radios_and_road_types)
{
    road(0.0f, 0x300 | ROAD_city | 0x3 | 0xC0);
    open_roads();
    EXPECT_EQ(check(1112), dialog_check_t::checked);  // 0x300: 0 m
    EXPECT_EQ(check(1091), dialog_check_t::checked);  // both noise bits read as 50 %
    EXPECT_EQ(check(1100), dialog_check_t::checked);  // both transition bits read as 8
    EXPECT_EQ(check(1103), dialog_check_t::checked);
    editor_->close_dialog();

    // Without this the city road would stay selected and the dialog would open on two roads of
    // different type.
    editor_->clear_selection();
    road(40.0f, ROAD_terrain_only);
    open_roads();
    EXPECT_EQ(check(1104), dialog_check_t::checked);
    // On a terrain-only road the same controls carry other captions, because they now choose a
    // quad size.
    EXPECT_EQ(text(900), "Quad size");
    EXPECT_EQ(text(1108), "12 m");
    EXPECT_EQ(text(1109), "4 m");
    EXPECT_EQ(text(1110), "16 m");
    // The first list is what a terrain-only road cannot use, the second what it still can.
    for (int control : {1105, 1106, 1107, 1112, 1111, 1033, 1034, 1020, 1050})
        EXPECT_FALSE(enabled(control)) << control;
    for (int control : {1108, 1109, 1110, 1025, 1029})
        EXPECT_TRUE(enabled(control)) << control;
}

// Two openings on one road: the first changes type and quad count and is cancelled, the second
// picks vegetation and is confirmed.
TEST_F(road_sign_dialogs_test, cancel_restores_and_ok_clears_a_repeated_vegetation_row)
{
    core_road_item_u* r = road(0.0f);
    const dialog_handle_t w = open_roads();
    // The road type radio swaps type bits on the road at once and also updates captions and
    // enabled states, all before OK.
    ASSERT_TRUE(backend_.click(w, 1104));
    EXPECT_EQ(r->item_flags & (ROAD_terrain_only | ROAD_city), uint32_t(ROAD_terrain_only));
    EXPECT_EQ(text(1108), "12 m");
    EXPECT_FALSE(enabled(1004));
    ASSERT_TRUE(backend_.type(w, 1002, "20"));
    EXPECT_EQ(r->right.quad_count, 20);
    // Cancel brings back everything changed since opening: the road is neither terrain-only nor
    // city again, and the right quad count goes from 20 back to 8.
    ASSERT_TRUE(backend_.click(w, 2));
    EXPECT_EQ(editor_->dialog(), nullptr);
    EXPECT_EQ(r->item_flags & (ROAD_terrain_only | ROAD_city), 0u);
    EXPECT_EQ(r->right.quad_count, 8);

    const dialog_handle_t again = open_roads();
    vegetation_data_u* forest = server()->vegetation_sets.at(0);
    ASSERT_TRUE(pick_data(1030, 0));
    ASSERT_TRUE(pick_data(1036, 0));
    ASSERT_TRUE(pick_data(1031, 0));
    ASSERT_TRUE(pick_data(1037, 1));
    // The repeated forest is allowed while the dialog is open; only OK below empties the second
    // left row because it equals the first. The right side's second row holds field and is kept.
    EXPECT_EQ(r->left.vegetation[1].get(), forest);
    ASSERT_TRUE(backend_.click(again, 1));
    EXPECT_EQ(editor_->dialog(), nullptr);
    EXPECT_EQ(r->left.vegetation[0].get(), forest);
    EXPECT_EQ(r->left.vegetation[1].get(), nullptr);
    EXPECT_EQ(r->right.vegetation[1].get(), server()->vegetation_sets.at(1));
}

// The open dialog filled again for a new selection: what the old one left
// uncommitted is undone, and Cancel returns every road to the refill.
TEST_F(road_sign_dialogs_test, opening_again_refills_for_the_selection)
{
    core_road_item_u* a = road(0.0f);
    const dialog_handle_t w = open_roads();
    // Kept to show that the second opening reuses this dialog object and its window.
    const editor_dialog_t* dialog = editor_->dialog();
    EXPECT_TRUE(enabled(890));
    ASSERT_TRUE(backend_.click(w, 1140));
    EXPECT_NE(a->item_flags & ROAD_cracks, 0u);

    // Joins the first road in the selection, but the open dialog does not take it in until it is
    // opened again.
    core_road_item_u* b = road(20.0f, ROAD_no_traffic);
    EXPECT_EQ(open_roads(), w);
    EXPECT_EQ(editor_->dialog(), dialog);
    // The click on 1140 was never confirmed, so the refill has taken it back.
    EXPECT_EQ(a->item_flags & ROAD_cracks, 0u);
    EXPECT_FALSE(enabled(890));
    EXPECT_EQ(check(1134), dialog_check_t::indeterminate);

    // Again over the same roads, with a change the refill keeps.
    a->left.quad_count = 12;
    // The refill takes a new snapshot for Cancel. The quad count of 12, set past the dialog, is
    // part of it and so outlives the Cancel below.
    open_roads();
    ASSERT_TRUE(backend_.click(w, 1134));
    EXPECT_EQ(a->item_flags & ROAD_no_traffic, 0u);
    EXPECT_EQ(b->item_flags & ROAD_no_traffic, 0u);
    // Each road returns to its own value: the click had cleared the flag on both, but only the
    // second had it at the refill.
    ASSERT_TRUE(backend_.click(w, 2));
    EXPECT_EQ(a->item_flags & ROAD_no_traffic, 0u);
    EXPECT_NE(b->item_flags & ROAD_no_traffic, 0u);
    EXPECT_EQ(a->left.quad_count, 12);
}

// "Edit Signs" hands over to the sign dialog: the road dialog goes as by
// Cancel, and nothing of it is used afterwards.
TEST_F(road_sign_dialogs_test, edit_signs_replaces_the_dialog)
{
    // The unconfirmed flag at 1140 is there to show that changing to the sign dialog discards
    // pending road edits.
    core_road_item_u* r = road(0.0f);
    add_sign(r, 0.25f);
    const dialog_handle_t w = open_roads();
    ASSERT_TRUE(backend_.click(w, 1140));
    EXPECT_NE(r->item_flags & ROAD_cracks, 0u);
    ASSERT_TRUE(backend_.click(w, 1050));
    ASSERT_NE(editor_->dialog(), nullptr);
    EXPECT_EQ(editor_->dialog()->resource_id(), sign_dialog_t::resource);
    EXPECT_EQ(r->item_flags & ROAD_cracks, 0u);
    auto* signs = static_cast<sign_dialog_t*>(editor_->dialog());
    // Opened from the road dialog, the sign dialog starts on the first sign, and its 0.25 shows in
    // control 1002.
    EXPECT_EQ(signs->selected_sign, 0);
    EXPECT_EQ(text(1002), "0.25000");

    // Stamps go only on Yes.
    editor_->close_dialog();
    ASSERT_TRUE(append_owned(r->stamps));
    const dialog_handle_t roads = open_roads();
    // No answer is queued for this click, so the box does not return Yes and the stamp stays. The
    // answer has to be queued before the click that raises the box. Both clicks ask, hence two
    // recorded boxes.
    ASSERT_TRUE(backend_.click(roads, 1051));
    EXPECT_EQ(r->stamps.count(), 1u);
    backend_.queue_box_answer(dialog_answer_t::yes);
    ASSERT_TRUE(backend_.click(roads, 1051));
    EXPECT_EQ(r->stamps.count(), 0u);
    ASSERT_EQ(backend_.boxes.size(), 2u);
    EXPECT_EQ(backend_.boxes[0].caption, "Warning");
    EXPECT_EQ(backend_.boxes[0].text, "Do you really want to delete all stamps?");
}

// The same three fields serve signs on roads and on prefabs. Only the labels differ, since a
// prefab's sign is placed by coordinates and a road's sign by its place along the road.
TEST_F(road_sign_dialogs_test, sign_labels_by_owner)
{
    core_road_item_u* r = road(0.0f);
    add_sign(r, 0.5f);
    open_sign_dialog(*editor_, *r, 0);
    EXPECT_EQ(text(900), "Side Offset");
    EXPECT_EQ(text(901), "Position coef");
    EXPECT_EQ(text(902), "Height");

    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    core_prefab_item_u* prefab = controller_->append_item(made);
    append_owned(prefab->signs);
    // Opened over the road's sign dialog without closing it first, so the labels have to change
    // with the new owner.
    open_sign_dialog(*editor_, *prefab, 0);
    EXPECT_TRUE(static_cast<sign_dialog_t*>(editor_->dialog())->is_prefab);
    EXPECT_EQ(text(900), "Pos X");
    EXPECT_EQ(text(901), "Pos Y");
    EXPECT_EQ(text(902), "Pos Z");

    // A terrain-only road has no signs to edit.
    core_road_item_u* terrain = road(40.0f, ROAD_terrain_only);
    // The road does get a sign, so it is the road's type and not an empty sign list that keeps the
    // dialog shut.
    add_sign(terrain, 0.5f);
    // The earlier dialog has to go first, or the null check below would find that one.
    editor_->close_dialog();
    open_sign_dialog(*editor_, *terrain, 0);
    EXPECT_EQ(editor_->dialog(), nullptr);
}

// One run through the sign dialog whose steps build on each other: the defaults set up first feed
// Use Defaults and Add later, and the model and boards picked on the first sign are what Use
// Defaults must keep or replace.
TEST_F(road_sign_dialogs_test, sign_buttons_and_lists)
{
    core_road_item_u* r = road(0.0f);
    sign_item_u* first = add_sign(r, 0.1f);
    add_sign(r, 0.2f);
    sign_item_u* defaults = nullptr;
    {
        open_sign_default_dialog(*editor_);
        defaults = editor_->default_sign.get();
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(defaults->definition.get(), server()->sign_models.at(0));
        // Sorted by name, not in the order of sign_models. This list has no "-------" entry,
        // unlike the one in the sign dialog below.
        EXPECT_EQ(entries(1020), (std::vector<std::string>{"city board", "stop"}));
        // In the defaults dialog 1001 is the position coefficient; in the sign dialog that is
        // 1002, and 1001 is the height.
        ASSERT_TRUE(backend_.type(window_(), 1001, "0.9"));
        EXPECT_FLOAT_EQ(defaults->position_coefficient, 0.9f);
        // Written straight to the default sign. The height and the 0.9 typed above serve to tell
        // what each button copies: Use Defaults takes neither, Add takes the height only.
        defaults->boards[1].road_name = token("route2");
        defaults->boards[0].first_text = token("lakeside");
        defaults->height = 3.0f;
    }
    open_sign_dialog(*editor_, *r, 0);
    const dialog_handle_t w = window_();
    auto* dialog = static_cast<sign_dialog_t*>(editor_->dialog());
    EXPECT_EQ(dialog->selected_sign, 0);
    EXPECT_EQ(entries(1020), (std::vector<std::string>{"-------", "city board", "stop"}));

    // The model list's "-------" keeps the sign's model.
    ASSERT_TRUE(pick_data(1020, -1));
    EXPECT_EQ(first->definition.get(), server()->sign_models.at(0));
    // Data 2 is the index in sign_models, although city board stands in row 1 of the list.
    ASSERT_TRUE(pick_data(1020, 2));
    EXPECT_EQ(first->definition.get(), server()->sign_models.at(2));

    // A board line chosen, then cleared by the empty entry.
    ASSERT_TRUE(pick_data(1025, 1));
    EXPECT_EQ(first->boards[1].second_text, token("southend"));
    ASSERT_TRUE(pick_data(1029, 0));
    EXPECT_EQ(first->boards[2].road_name, token("route1"));
    ASSERT_TRUE(pick_data(1025, -1));
    EXPECT_EQ(first->boards[1].second_text, token_t{});

    // Use Defaults: the board texts only.
    ASSERT_TRUE(backend_.click(w, 1054));
    EXPECT_EQ(first->boards[1].road_name, token("route2"));
    EXPECT_EQ(first->boards[0].first_text, token("lakeside"));
    // The default sign has no name here, so the route1 picked above is cleared: the boards are
    // replaced as a whole, not merged.
    EXPECT_EQ(first->boards[2].road_name, token_t{});
    EXPECT_FLOAT_EQ(first->position_coefficient, 0.1f);
    EXPECT_EQ(first->definition.get(), server()->sign_models.at(2));
    // The combos must follow the copied texts. They report the name's index, or -1 for the empty
    // entry where the board line is blank.
    EXPECT_EQ(selected_data(1021), 2);  // lakeside shown
    EXPECT_EQ(selected_data(1026), 1);  // route2
    EXPECT_EQ(selected_data(1029), -1);

    // Add: a copy of the default sign at the road's middle, selected.
    ASSERT_TRUE(backend_.click(w, 1050));
    EXPECT_EQ(entries(1070), (std::vector<std::string>{"Sign #00", "Sign #01", "Sign #02"}));
    EXPECT_EQ(dialog->selected_sign, 2);
    // The middle of the road wins over the default sign's 0.9, while the height of 3 does come
    // from the default.
    EXPECT_EQ(text(1002), "0.50000");
    EXPECT_EQ(text(1001), "3.00000");
    ASSERT_EQ(r->signs.count(), 3u);
    EXPECT_FLOAT_EQ(r->signs.at(2)->position_coefficient, 0.5f);

    // Remove: nothing selected afterwards, and then nothing more to remove.
    ASSERT_TRUE(backend_.click(w, 1051));
    // Remove takes the selected sign, here the one just added, so the two original signs remain.
    EXPECT_EQ(r->signs.count(), 2u);
    EXPECT_EQ(dialog->selected_sign, -1);
    EXPECT_FALSE(enabled(1000));
    // With no sign selected the button still accepts the click but must leave the list alone.
    ASSERT_TRUE(backend_.click(w, 1051));
    EXPECT_EQ(r->signs.count(), 2u);
    // 1052 removes all signs at once and needs no selection.
    ASSERT_TRUE(backend_.click(w, 1052));
    EXPECT_EQ(r->signs.count(), 0u);
    EXPECT_TRUE(entries(1070).empty());
}

// The linkage check removes a short road without asking the dialogs: the
// sign dialog opened on one of its signs closes at its next event.
TEST_F(road_sign_dialogs_test, sign_dialog_of_a_removed_road_closes)
{
    core_road_item_u* r = road(0.0f);
    add_sign(r, 0.5f);
    open_sign_dialog(*editor_, *r, 0);
    const dialog_handle_t w = window_();
    ASSERT_NE(w, 0u);
    // Deleting only marks the road for destruction; the deferred run then destroys it while the
    // dialog is still open on its sign.
    editor_->delete_item(r);
    run_deferred_unit_destruction();
    // The event still reaches the dialog, which has to notice the missing item before it writes
    // the typed value, and closes instead.
    EXPECT_TRUE(backend_.type(w, 1000, "2"));
    EXPECT_EQ(editor_->dialog(), nullptr);
    EXPECT_TRUE(log_.has("[Editor] The item of the sign dialog is gone; the dialog closes.", LOG_WARNING));
}

// Follows default values in both directions: set in the defaults dialog, loaded into a road with
// 891, changed there and stored back with 890.
TEST_F(road_sign_dialogs_test, default_dialogs)
{
    owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
    editor_->default_road.adopt(made);
    auto* defaults = static_cast<core_road_item_u*>(editor_->default_road.get());
    // New Item mode with the road kind opens the road's defaults, although
    // the default road stands in no map and so has no controller.
    editor_->set_creation_kind(KIT_road);
    // Entering the mode is what opens the dialog, so the creation kind has to be set before.
    editor_->set_mode(EM_new_item);
    ASSERT_NE(editor_->dialog(), nullptr);
    EXPECT_EQ(editor_->dialog()->resource_id(), road_default_dialog_t::resource);
    // 1102 is the type with neither the terrain-only nor the city bit, which is how the new
    // default road starts.
    EXPECT_EQ(check(1102), dialog_check_t::checked);
    ASSERT_TRUE(backend_.click(window_(), 1104));
    EXPECT_EQ(defaults->item_flags & (ROAD_terrain_only | ROAD_city), uint32_t(ROAD_terrain_only));
    ASSERT_TRUE(pick_data(1020, 1));
    EXPECT_EQ(defaults->look.get(), server()->road.get()->road_look.at(1));
    // The entry with data -1 stands for no sidewalk and is stored as a value of its own.
    ASSERT_TRUE(pick_data(1033, -1));
    EXPECT_EQ(defaults->left.sidewalk, road_side_t::no_sidewalk);

    // The properties dialog takes the defaults and gives its one road's.
    editor_->close_dialog();
    defaults->item_flags |= ROAD_cracks;
    // Starts as a city road so that loading the defaults has a type bit to clear as well as bits
    // to set.
    core_road_item_u* r = road(0.0f, ROAD_city);
    const dialog_handle_t w = open_roads();
    ASSERT_TRUE(backend_.click(w, 891));
    EXPECT_EQ(r->item_flags & (ROAD_terrain_only | ROAD_city | ROAD_cracks), uint32_t(ROAD_terrain_only | ROAD_cracks));
    EXPECT_EQ(r->look.get(), server()->road.get()->road_look.at(1));
    // Loading defaults must refresh the controls too, not only the road.
    EXPECT_EQ(check(1140), dialog_check_t::checked);
    EXPECT_EQ(check(1104), dialog_check_t::checked);
    // 1102 clears both type bits on the road, and 890 then copies that to the defaults, which were
    // terrain-only until now.
    ASSERT_TRUE(backend_.click(w, 1102));
    ASSERT_TRUE(backend_.click(w, 890));
    EXPECT_EQ(defaults->item_flags & (ROAD_terrain_only | ROAD_city), 0u);

    // Without sign models the default sign keeps none.
    editor_->close_dialog();
    server()->sign_models.clear();
    open_sign_default_dialog(*editor_);
    EXPECT_TRUE(log_.has("No valid sign definition!", LOG_ERROR));
    EXPECT_TRUE(entries(1020).empty());
}

// The desktop's back end on the shipped template: a box clicked and OK
// change the road.
TEST_F(road_sign_dialogs_test, gtk_road_dialog_click_and_ok)
{
    std::unique_ptr<dialog_backend_t> gtk = test::make_test_gtk_backend();
    if (!gtk)
        GTEST_SKIP() << test::no_test_display;
    core_road_item_u* r = road(0.0f, ROAD_city);
    // The window is made by whichever back end is set at opening, so the change has to come first.
    set_dialog_backend(gtk.get());
    open_road_dialog(*editor_, false);
    ASSERT_NE(editor_->dialog(), nullptr);
    const dialog_handle_t w = editor_->dialog()->window();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(gtk_dialog_shown(*gtk, w));
    EXPECT_EQ(gtk->check_state(w, 1140), dialog_check_t::unchecked);
    EXPECT_TRUE(gtk_dialog_click(*gtk, w, 1140));
    EXPECT_TRUE(gtk_dialog_click(*gtk, w, 1));
    // Lets GTK handle its pending events, so the effect of OK is complete before the checks.
    gtk->pump();
    EXPECT_EQ(editor_->dialog(), nullptr);
    EXPECT_NE(r->item_flags & ROAD_cracks, 0u);
    // The dialog is closed and the scripted back end set again before gtk, a local, is destroyed;
    // TearDown then works with backend_ as in the other tests.
    editor_->close_dialog();
    set_dialog_backend(&backend_);
}

// Add through real GTK widgets: the list grows to two entries and the coefficient field moves from
// the first sign's 0.25 to the new sign's 0.5, which shows that the new sign is selected.
TEST_F(road_sign_dialogs_test, gtk_sign_dialog_add)
{
    std::unique_ptr<dialog_backend_t> gtk = test::make_test_gtk_backend();
    if (!gtk)
        GTEST_SKIP() << test::no_test_display;
    core_road_item_u* r = road(0.0f);
    add_sign(r, 0.25f);
    set_dialog_backend(gtk.get());
    open_sign_dialog(*editor_, *r, 0);
    ASSERT_NE(editor_->dialog(), nullptr);
    const dialog_handle_t w = editor_->dialog()->window();
    ASSERT_NE(w, 0u);
    std::string shown;
    EXPECT_TRUE(gtk->get_text(w, 1002, shown));
    EXPECT_EQ(shown, "0.25000");
    EXPECT_TRUE(gtk_dialog_click(*gtk, w, 1050));
    gtk->pump();
    EXPECT_EQ(r->signs.count(), 2u);
    EXPECT_EQ(gtk->entry_count(w, 1070), 2);
    EXPECT_TRUE(gtk->get_text(w, 1002, shown));
    EXPECT_EQ(shown, "0.50000");
    EXPECT_TRUE(gtk_dialog_click(*gtk, w, 1));
    gtk->pump();
    EXPECT_EQ(editor_->dialog(), nullptr);
    set_dialog_backend(&backend_);
}

}  // namespace
}  // namespace zarel
