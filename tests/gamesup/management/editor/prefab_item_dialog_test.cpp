// The prefab dialogs on the scripted back end with the shipped templates:
// four-node layouts that match, match within exactly 0.01, and miss by
// 0.02, and a three-node layout.
#include "gamesup/management/editor/dialog/prefab_item_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesup/management/editor/core_editor.h"
#include "gamesup/world/prefab_desc_file.h"
#include "platform/scripted_dialog_backend.h"
#include "../item/road_fixture.h"
#include "support/shipped_dialog_templates.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {
namespace {

// Tests the prefab dialogs on small layouts written to disk, loaded as models a, b, c and t and
// looked up by unit name. This function builds one layout: up to four nodes in a cross 10 m from
// the origin, with first_x shifting just the first node along x, so two layouts differ by a known
// distance. The fixture opens a modeless dialog, so a test acts on its controls directly and can
// look at the prefabs after each action, before OK or Cancel. Other tests open the dialogs through
// an editor and its selection, or load the shipped prefab and hinge files.
prefab_file::contents_t layout(uint32_t nodes, float first_x)
{
    prefab_file::contents_t c;
    const float positions[4][3] = {{first_x, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}};
    const float directions[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    c.nodes.resize(nodes);
    for (uint32_t i = 0; i < nodes; ++i)
        for (int k = 0; k < 3; ++k) {
            c.nodes[i].position[k] = positions[i][k];
            c.nodes[i].direction[k] = directions[i][k];
        }
    return c;
}

class prefab_item_dialogs : public test::road_fixture {
protected:
    // The layout files are put in the folder before the units that refer to them are loaded. The
    // two traffic light models and the names of the first two terrain profiles give the combo
    // boxes entries that the tests can pick by text. The count of four is asserted so that a
    // layout that failed to load stops here instead of as a null model later.
    void SetUp() override
    {
        road_fixture::SetUp();
        previous_ = set_dialog_backend(&backend_);
        test::register_shipped_dialog_templates({101, 103});
        const struct {
            const char* file;
            uint32_t nodes;
            float first_x;
        } layouts[] = {{"a", 4, 0.0f}, {"b", 4, 0.01f}, {"c", 4, 0.02f}, {"t", 3, 0.0f}};
        std::string units;
        for (const auto& l : layouts) {
            const std::vector<uint8_t> bytes = prefab_file::write(layout(l.nodes, l.first_x));
            scene_.folder.put(std::string("prefab/") + l.file + ".ppd", std::string(bytes.begin(), bytes.end()));
            units += std::string("prefab_model : prefab.") + l.file + " {\n model_desc: \"/model/post.zmd\"\n" +
                     " prefab_desc: \"/prefab/" + l.file + ".ppd\"\n}\n";
        }
        load_units("/def/world/prefab.kul", units, server().prefab_models);
        ASSERT_EQ(server().prefab_models.count(), 4u);
        load_units("/def/world/tr_lights.kul",
                   "tr_lights_model : tr_lights.one {\n name: \"one\"\n}\n"
                   "tr_lights_model : tr_lights.two {\n name: \"two\"\n}\n",
                   server().tr_lights_models);
        // The list shows named profiles only.
        ASSERT_GE(server().terrain_profiles.count(), 2u);
        server().terrain_profiles.at(0)->name.assign_cstr("hill");
        server().terrain_profiles.at(1)->name.assign_cstr("flat");
        log.messages.clear();
    }
    // The dialog goes first, while the back end that holds its window and the prefabs it edits
    // still exist. The previous back end is restored before the fixture, and backend_ with it, is
    // destroyed.
    void TearDown() override
    {
        dialog_.reset();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
        road_fixture::TearDown();
    }
    // Finds one of the fixture's models from its short name, "a" for the unit "prefab.a". The
    // dynamic_cast turns a unit of another class into null.
    prefab_model_u* model(const char* name) const
    {
        return dynamic_cast<prefab_model_u*>(find_unit_by_name((std::string("prefab.") + name).c_str()));
    }
    // The item count is read after the append, so a prefab added later stands 100 m further along
    // x and does not share a node position with an earlier one.
    core_prefab_item_u* add_prefab(const char* name)
    {
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* prefab = controller->append_item(made);
        prefab->model.assign(model(name));
        prefab->attach_nodes(add_node({100.0f * float(controller->items.count()), 0, 0}), nullptr);
        return prefab;
    }
    // The dialog open on the prefabs.
    dialog_handle_t open(std::initializer_list<core_prefab_item_u*> prefabs)
    {
        dialog_ = std::make_unique<prefab_item_dialog_t>();
        // The hook replaces the dialog's own source of part names with part_names_. It is read
        // when the dialog calls it, so a test has to fill part_names_ before it opens the dialog.
        dialog_->part_names = [this](const core_prefab_item_u&) { return part_names_; };
        for (core_prefab_item_u* prefab : prefabs)
            dialog_->add_edited_item(prefab);
        EXPECT_TRUE(dialog_->create_modeless(true));
        return dialog_->window();
    }
    int entry(dialog_handle_t w, int control, const std::string& wanted)
    {
        for (int i = 0; i < backend_.entry_count(w, control); ++i) {
            std::string here;
            if (backend_.entry_text(w, control, i, here) && here == wanted)
                return i;
        }
        return -1;
    }
    // Gives an empty string when nothing is selected, which is also how a combo box over differing
    // prefabs can be told from one with a choice.
    std::string selected(dialog_handle_t w, int control)
    {
        std::string out;
        const int at = backend_.selection(w, control);
        if (at >= 0)
            backend_.entry_text(w, control, at, out);
        return out;
    }
    bool enabled(dialog_handle_t w, int control) const { return backend_.is_enabled(w, control); }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    std::unique_ptr<prefab_item_dialog_t> dialog_;
    prefab_part_names_t part_names_;
};

TEST_F(prefab_item_dialogs, compatibility_counts_nodes_and_a_distance_of_exactly_a_hundredth)
{
    // The first node's x is 0 in a and 0.01f in b, so their difference is 0.01f itself with no
    // rounding, and the pair tests that the limit is included. The pair is tried both ways round,
    // since the answer must not depend on which model is the original. c misses by distance, t by
    // its number of nodes.
    const struct {
        const char* a;
        const char* b;
        bool compatible;
    } cases[] = {{"a", "a", true}, {"a", "b", true}, {"b", "a", true}, {"a", "c", false}, {"a", "t", false}};
    for (const auto& c : cases)
        EXPECT_EQ(prefab_models_compatible(model(c.a), model(c.b)), c.compatible) << c.a << " " << c.b;
    EXPECT_FALSE(prefab_models_compatible(model("a"), nullptr));
}

// The list shows the descriptors without their folder; an incompatible
// choice is refused with the box and the old model shown again; a choice
// within 0.01 is taken; Cancel puts the old model back.
TEST_F(prefab_item_dialogs, an_incompatible_model_is_refused_and_cancel_restores)
{
    core_prefab_item_u* prefab = add_prefab("a");
    const dialog_handle_t w = open({prefab});
    EXPECT_EQ(selected(w, 1020), "a.ppd");
    // A refused choice has to leave both sides alone: the prefab keeps its model and the list goes
    // back to showing it, or the window and the prefab would disagree.
    backend_.pick(w, 1020, entry(w, 1020, "c.ppd"));
    EXPECT_EQ(prefab->model.get(), model("a"));
    EXPECT_EQ(selected(w, 1020), "a.ppd");
    ASSERT_EQ(backend_.boxes.size(), 1u);
    EXPECT_EQ(backend_.boxes[0].text, "The new prefab is not compatible with the original one !");
    backend_.pick(w, 1020, entry(w, 1020, "t.ppd"));
    EXPECT_EQ(prefab->model.get(), model("a"));
    backend_.pick(w, 1020, entry(w, 1020, "b.ppd"));
    // The choice reaches the prefab at the pick, before any OK. Cancel therefore has to write the
    // old model back; closing the window alone would leave b in place.
    EXPECT_EQ(prefab->model.get(), model("b"));
    backend_.click(w, 2);
    dialog_.reset();
    EXPECT_EQ(prefab->model.get(), model("a"));
}

// Two prefabs: the one-item controls are off. A three-node prefab, alone
// or with a four-node one, has its fourth node's controls off and their
// boxes left empty.
TEST_F(prefab_item_dialogs, controls_follow_the_number_of_prefabs_and_their_shared_nodes)
{
    core_prefab_item_u* four = add_prefab("a");
    core_prefab_item_u* other = add_prefab("b");
    core_prefab_item_u* three = add_prefab("t");
    // node3 is true when every prefab in the case has a fourth node, so one three-node prefab is
    // enough to turn those controls off, whichever place it has in the list. one depends on the
    // number of prefabs alone, which is why the three-node prefab by itself still has the one-item
    // controls.
    const struct {
        std::vector<core_prefab_item_u*> items;
        bool one;
        bool node3;
    } cases[] = {{{four}, true, true}, {{four, other}, false, true}, {{three}, true, false},
                 {{three, four}, false, false}};
    for (const auto& c : cases) {
        dialog_ = std::make_unique<prefab_item_dialog_t>();
        for (core_prefab_item_u* p : c.items)
            dialog_->add_edited_item(p);
        ASSERT_TRUE(dialog_->create_modeless(true));
        const dialog_handle_t w = dialog_->window();
        for (int control : {890, 1020, 1040, 1041, 1070})
            EXPECT_EQ(enabled(w, control), c.one) << control << " of " << c.items.size();
        for (int control : prefab_item_dialog_t::node_controls[3])
            EXPECT_EQ(enabled(w, control), c.node3) << control;
        // 1027 is the fourth node's traffic light and 1026 the third's, which even the three-node
        // layout has.
        EXPECT_EQ(enabled(w, 1027), c.node3);
        EXPECT_TRUE(enabled(w, 1026));
        // 1010 holds the fourth node's quads. It must be empty when the controls are off, since a
        // number there would describe a node that one of the prefabs lacks.
        std::string quads;
        backend_.get_text(w, 1010, quads);
        EXPECT_EQ(quads.empty(), !c.node3);
        dialog_.reset();
    }
}

// Quads clamp to 64 and show it; "Detail Veg." of node 2 unchecked sets
// its bit on every prefab; a traffic light nibble leaves the others; a
// prefab without a profile shows the server's first.
TEST_F(prefab_item_dialogs, node_changes_reach_every_prefab)
{
    core_prefab_item_u* first = add_prefab("a");
    core_prefab_item_u* second = add_prefab("b");
    // Both values carry bits beside the ones the test changes. In terrain_flags the low part, 5,
    // is the number of quads and 0x10000 must survive; in traffic_light_types each node has four
    // bits, lowest first, so nodes 1 and 3 hold 1 and nodes 0 and 2 hold 0.
    for (core_prefab_item_u* p : {first, second}) {
        p->terrain_flags[1] = 0x10005;
        p->traffic_light_types = 0x1010;
    }
    const dialog_handle_t w = open({first, second});
    EXPECT_EQ(backend_.check_state(w, 1138), dialog_check_t::checked);
    // No profile shows the server's first; a choice goes to both.
    ASSERT_GE(server().terrain_profiles.count(), 2u);
    ASSERT_EQ(selected(w, 1021), "hill");
    EXPECT_EQ(selected(w, 1021), server().terrain_profiles.at(0)->name.c_str());
    // 1031 is the profile of node 1 while 1021, read above, is that of node 0. These edits are
    // made with both prefabs open, so one action has to reach the two of them.
    backend_.pick(w, 1031, entry(w, 1031, server().terrain_profiles.at(1)->name.c_str()));
    backend_.type(w, 1006, "100");
    backend_.click(w, 1138);
    backend_.pick(w, 1026, entry(w, 1026, "two"));
    std::string quads;
    backend_.get_text(w, 1006, quads);
    EXPECT_EQ(quads, "64");
    for (core_prefab_item_u* p : {first, second}) {
        // 100 quads are cut to 64, which is 0x40, so 0x10005 becomes 0x10040 with its upper bit
        // untouched.
        EXPECT_EQ(p->terrain_flags[1], 0x10040u);
        // The bit means no detail vegetation, so it runs opposite to the check box: the box was
        // checked while the bit was clear, and the click that unchecks it sets the bit.
        EXPECT_EQ(p->terrain_flags[2] & core_prefab_item_u::no_detail_vegetation_bit,
                  core_prefab_item_u::no_detail_vegetation_bit);
        // "two" is the model at index 1, stored in the third node's four bits: 0x1010 becomes
        // 0x1110 and the other three nodes keep theirs.
        EXPECT_EQ(p->traffic_light_types, 0x1110);
        EXPECT_EQ(p->terrain_profile[1].get(), server().terrain_profiles.at(1));
    }
    backend_.click(w, 1);
    dialog_.reset();
    // OK keeps what was already written, and closing the dialog afterwards does not put the old
    // values back.
    EXPECT_EQ(first->terrain_flags[1], 0x10040u);
}

// Of two selected part names only one has a first vegetation: 1040 shows
// none; a choice for both appends the missing name.
TEST_F(prefab_item_dialogs, named_vegetation_of_several_parts)
{
    core_prefab_item_u* prefab = add_prefab("a");
    token_t bush, tree;
    ASSERT_TRUE(token_t::from_string("veg_bush", bush));
    ASSERT_TRUE(token_t::from_string("veg_tree", tree));
    // The prefab starts with an entry for veg_bush alone. veg_tree is known as a part name but has
    // no vegetation entry, which is the state the later choice has to complete.
    prefab->vegetation.push_back({bush, {}, {}});
    prefab->vegetation[0].first.assign(server().vegetation_sets.at(1));
    part_names_ = {{"veg_bush", 3}, {"veg_tree", 4}};
    const dialog_handle_t w = open({prefab});
    ASSERT_EQ(backend_.entry_count(w, 1070), 2);
    EXPECT_TRUE(backend_.selected_entries(w, 1070).empty());
    backend_.pick(w, 1070, entry(w, 1070, "veg_bush"));
    int64_t data = -1;
    // An entry's data is the index into the server's vegetation sets, here the 1 assigned above,
    // and need not be the entry's place in the list.
    EXPECT_TRUE(dialog_->combo_selected_data(1040, data));
    EXPECT_EQ(data, 1);
    // Picking in 1070 adds to the selection. Bush now has set 1 and tree has none, so there is no
    // common value and 1040 falls back to no selection.
    backend_.pick(w, 1070, entry(w, 1070, "veg_tree"));
    EXPECT_EQ(backend_.selection(w, 1040), -1);
    backend_.pick(w, 1040, 0);
    ASSERT_EQ(prefab->vegetation.size(), 2u);
    EXPECT_EQ(prefab->vegetation[1].name, tree);
    // The set is found through the entry's data rather than assumed to be 0, because entry 0 of
    // the list need not be set 0 of the server.
    int64_t chosen = -1;
    dialog_->combo_selected_data(1040, chosen);
    EXPECT_EQ(prefab->vegetation[0].first.get(), server().vegetation_sets.at(uint32_t(chosen)));
    EXPECT_EQ(prefab->vegetation[1].first.get(), server().vegetation_sets.at(uint32_t(chosen)));
}

// Through the editor: the selected prefabs are edited; Use Defaults gives
// the default's properties only to a prefab whose layout matches; Set as
// Defaults copies the first prefab.
TEST_F(prefab_item_dialogs, defaults_go_only_to_compatible_prefabs)
{
    owner_ptr_t<core_editor_u> editor(create_default_unit<core_editor_u>());
    ASSERT_TRUE(editor);
    editor->map_ctrl.assign(controller);
    // The default will have model a. b is within 0.01 of it and takes the defaults, while c is
    // 0.02 away and has to keep everything it has, not just its model.
    core_prefab_item_u* matching = add_prefab("b");
    core_prefab_item_u* other = add_prefab("c");
    auto* defaults = static_cast<core_prefab_item_u*>(create_unit_in_default_system(&core_prefab_item_u::descriptor));
    ASSERT_NE(defaults, nullptr);
    defaults->model.assign(model("a"));
    defaults->rotation_1 = 45;
    defaults->terrain_flags[0] = 12;
    // The editor's owner pointer takes over the unit here, so the raw pointer must not be deleted
    // by the test.
    editor->default_prefab = owner_ptr_t<kdop_item_u>(defaults);
    editor->select_node(matching->get_node(0));
    editor->select_node(other->get_node(0));

    // The editor owns the dialog and fills it from the selected nodes' prefabs. The raw pointer
    // and the window handle are good until the dialog closes, which the OK below does.
    editor_dialog_t* opened = editor->open_dialog(std::make_unique<prefab_item_dialog_t>());
    auto* dialog = static_cast<prefab_item_dialog_t*>(opened);
    ASSERT_EQ(dialog->prefabs().size(), 2u);
    const dialog_handle_t w = dialog->window();
    backend_.click(w, 891);
    EXPECT_EQ(matching->rotation_1, 45);
    EXPECT_EQ(matching->terrain_flags[0], 12u);
    // The model is among the copied properties: the matching prefab changes from b to a, not just
    // its rotation and quads.
    EXPECT_EQ(matching->model.get(), model("a"));
    EXPECT_EQ(other->rotation_1, 0);
    EXPECT_EQ(other->model.get(), model("c"));
    std::string rotation;
    backend_.get_text(w, 1002, rotation);
    EXPECT_EQ(rotation, "0");  // the two differ now: the box keeps its text
    backend_.click(w, 1);
    EXPECT_EQ(editor->dialog(), nullptr);
    EXPECT_EQ(matching->rotation_1, 45);

    // Set as Defaults works on one prefab, so the selection is cut down to the one that kept model
    // c and rotation 0. The old default had model a and rotation 45, so both checks show that the
    // copy took place.
    editor->clear_selection();
    editor->select_node(other->get_node(0));
    editor->open_dialog(std::make_unique<prefab_item_dialog_t>());
    backend_.click(editor->dialog()->window(), 890);
    // Read from the editor again instead of through the earlier pointer, so the check holds
    // whether the copy filled the old unit or replaced it.
    auto* stored = static_cast<core_prefab_item_u*>(editor->default_prefab.get());
    EXPECT_EQ(stored->model.get(), model("c"));
    EXPECT_EQ(stored->rotation_1, 0);
    editor->close_dialog();

    // The defaults dialog: one origin a node; a model of fewer nodes puts
    // an origin past them back to 0.
    stored->model.assign(model("a"));
    // 3 is the last valid origin of a four-node model, whose origins run from 0 to 3. Model t
    // allows 0 to 2, so the change of model has to reset it to 0 rather than leave it past the
    // end.
    stored->origin = 3;
    editor->open_dialog(std::make_unique<prefab_default_dialog_t>());
    const dialog_handle_t d = editor->dialog()->window();
    EXPECT_EQ(backend_.entry_count(d, 1022), 4);
    EXPECT_EQ(selected(d, 1022), "3");
    EXPECT_EQ(selected(d, 1020), "a.ppd");
    backend_.pick(d, 1020, entry(d, 1020, "t.ppd"));
    EXPECT_EQ(stored->model.get(), model("t"));
    EXPECT_EQ(stored->origin, 0);
    EXPECT_EQ(backend_.entry_count(d, 1022), 3);
    backend_.pick(d, 1022, entry(d, 1022, "2"));
    backend_.type(d, 1000, "90");
    // The text starts with a digit but is not a whole number, so it is refused entirely; the
    // rotation stays 90 and does not become 9.
    backend_.type(d, 1000, "9x");
    EXPECT_EQ(stored->origin, 2);
    EXPECT_EQ(stored->rotation_1, 90);
    editor->close_dialog();
    editor.reset();
}

// A look the model does not have lists no part names.
TEST_F(prefab_item_dialogs, a_look_the_model_lacks_lists_no_parts)
{
    core_prefab_item_u* prefab = add_prefab("a");
    // The token itself is valid, so the empty list comes from the look being unknown to the model.
    // It must not fall back to the parts of another look.
    ASSERT_TRUE(token_t::from_string("nolook", prefab->look));
    EXPECT_TRUE(prefab_vegetation_parts(*prefab).empty());
}

// The shipped prefabs: the green four-way crossroads may replace the plain
// one but not the three-way one, and lists its verge in either look; the
// shipped gate has two looks.
class prefab_sample_dialog : public test::roadside_fixture {};

TEST_F(prefab_sample_dialog, the_shipped_prefabs_and_gate_give_the_dialogs_their_cases)
{
    put_base_files({"def/world/prefab.kul", "def/world/hinge.kul"});
    core_resource_server_u& server = *controller->resource_server.get();
    ASSERT_TRUE(load_filtered_unit_array("/def/world/prefab.kul", server.prefab_models));
    ASSERT_TRUE(load_filtered_unit_array("/def/world/hinge.kul", server.hinge_models));
    auto named = [](const char* name) { return dynamic_cast<prefab_model_u*>(find_unit_by_name(name)); };
    prefab_model_u* green = named("prefab.cross4_green");
    ASSERT_NE(green, nullptr);
    EXPECT_TRUE(prefab_models_compatible(green, named("prefab.cross4")));
    EXPECT_FALSE(prefab_models_compatible(green, named("prefab.cross3")));
    // Every model gets as many template places as its descriptor has looks, so each of the green
    // crossroads' two looks has a place of its own before its parts are listed.
    for (uint32_t i = 0; i < server.prefab_models.count(); ++i)
        server.prefab_models.at(i)->templates.set_count(server.prefab_models.at(i)->model_desc->get_look_count());
    ASSERT_EQ(green->model_desc->get_look_count(), 2u);

    owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
    core_prefab_item_u* prefab = controller->append_item(made);
    prefab->model.assign(green);
    // The look is changed on the same prefab and the parts are listed afresh each time; both looks
    // must give the one part with the same name and number.
    for (const char* look : {"default", "autumn"}) {
        ASSERT_TRUE(token_t::from_string(look, prefab->look));
        const prefab_part_names_t parts = prefab_vegetation_parts(*prefab);
        ASSERT_EQ(parts.size(), 1u) << look;
        EXPECT_EQ(parts[0].first, "veg_verge");
        EXPECT_EQ(parts[0].second, 1);
    }
    ASSERT_EQ(server.hinge_models.count(), 1u);
    EXPECT_EQ(server.hinge_models.at(0)->model_desc->get_look_count(), 2u);
}

}  // namespace
}  // namespace zarel
