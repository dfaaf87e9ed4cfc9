// The property dialogs of models, buildings, cut planes, movers, areas, map
// overlay labels and sounds, driven through the scripted back end as a map
// maker drives them, on the templates our tool makes from data/editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/management/edit_ctrl.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/hookup/area_markers.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/area_item_dialogs.h"
#include "gamesup/management/editor/dialog/cut_plane_dialog.h"
#include "gamesup/management/editor/dialog/model_item_dialogs.h"
#include "gamesup/management/editor/dialog/mover_hinge_dialogs.h"
#include "gamesup/management/editor/dialog/sound_item_dialog.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/world/building_defs.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/place_defs.h"
#include "gamesup/world/sign_defs.h"
#include "model/model_file_writer.h"
#include "platform/gtk_dialog_backend.h"
#include "platform/scripted_dialog_backend.h"
#include "support/gtk_test_display.h"
#include "support/model_scene.h"
#include "support/valid_token.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {

using test::token;

// Sets up a whole editor on the scripted back end: templates, two models, definitions of every
// kind the dialogs list, and the default items. A test adds items, opens a dialog with open() and
// drives its window. The helpers look the window up through the editor at each call, so they
// follow whichever dialog is open now.
class item_dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        // The unit types come first: the units made and loaded below are of these types.
        register_gamesup_unit_types(1);
        module_register_unit_types(registration_step_t{1}, &edit_ctrl_u::descriptor);
        // The back end handed back is kept for TearDown, since this one dies with the fixture.
        previous_backend_ = set_dialog_backend(&backend);
        // The editor's templates as the build makes them, below the root.
        const std::string command = std::string(MAKE_DIALOG_TEMPLATES_EXE) + " --editor " + TROVIK_SOURCE_DIR +
                                    "/data/editor/dialog " + scene_.folder.path();
        // The tool must end with status 0. A failed ASSERT here skips the test body, yet TearDown
        // still runs, so it has to cope with a set-up that stopped at this point.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::filesystem::path sources = std::filesystem::path(TROVIK_SOURCE_DIR) / "data/editor/dialog";
        // The empty braces make the default directory_iterator, which is the end of a walk. The
        // count of .dlg sources must equal the count loaded, so a source that yields no template
        // fails here and not in some later test.
        const auto shipped = std::count_if(std::filesystem::directory_iterator(sources), {},
                                           [](const auto& entry) { return entry.path().extension() == ".dlg"; });
        ASSERT_EQ(load_editor_dialog_templates(), uint32_t(shipped));

        // The two models share no look name, so a look left over from the other model can be told
        // from a valid one.
        put_model("post", {"day", "night"});
        put_model("wheel", {"left", "right"});
        controller_.move_assign(create_default_unit<edit_ctrl_u>());
        controller = controller_.get();
        // The scene is made by the server, so the server has to be there first.
        controller->physics_server = create_ode_physics_server();
        controller->physics_scene = controller->physics_server->create_scene(1.0f);
        controller->resource_server.move_assign(create_default_unit<core_resource_server_u>());
        editor = controller->get_editor();
        ASSERT_NE(editor, nullptr);
        if (!editor->map_ctrl)
            editor->map_ctrl.assign(controller);
        // The default items new items are made from.
        editor->default_buildings.move_assign(create_default_unit<buildings_item_u>());
        editor->default_model.move_assign(create_default_unit<model_item_u>());
        editor->default_map_overlay.move_assign(create_default_unit<map_overlay_item_u>());
        editor->default_sound.move_assign(create_default_unit<sound_item_u>());
        core_resource_server_u& s = server();
        // Tests address definitions by their place in the file: 0 is post, 1 is bare and 2 is
        // wheel. The one in the middle has no model and is left out of the list, so wheel is entry
        // 1 of the combo but definition 2.
        load_units("/def/model.kul",
                   "model_def : model.post {\n model_desc: \"/model/post.zmd\"\n}\n"
                   "model_def : model.bare {\n}\n"
                   "model_def : model.wheel {\n model_desc: \"/model/wheel.zmd\"\n}\n",
                   s.model_defs);
        // Village is 0 and Terrace 2, the reverse of their order in the sorted combo. A dialog
        // that took the entry's position for the scheme's index would store the wrong one.
        load_units("/def/scheme.kul",
                   "building_scheme : bld_scheme.village {\n name: \"Village\"\n}\n"
                   "building_scheme : bld_scheme.unnamed {\n}\n"
                   "building_scheme : bld_scheme.terrace {\n name: \"Terrace\"\n}\n",
                   s.building_schemes);
        load_units("/def/mover.kul",
                   "mover_model : mover.gate {\n mover_name: \"Gate\"\n model_desc: \"/model/post.zmd\"\n}\n"
                   "mover_model : mover.wheel {\n mover_name: \"Wheel\"\n model_desc: \"/model/wheel.zmd\"\n}\n",
                   s.mover_models);
        // Again out of alphabetical order: Morast is city 1 but the first entry of the list.
        load_units("/def/city.kul",
                   "city_data : city.velden {\n city_name: \"Velden\"\n}\n"
                   "city_data : city.morast {\n city_name: \"Morast\"\n}\n",
                   s.cities);
        load_units("/def/sound.kul",
                   "sound_item_data : sound.birds {\n name: \"Birds\"\n}\n"
                   "sound_item_data : sound.river {\n name: \"River\"\n}\n",
                   s.sound_items);
        // The shadow maps go into the fixture's own array and not into the resource server, so the
        // editor has to be told of them.
        load_units("/unit/shadow.kul",
                   "shadow_map : hookup.shadow.underpass {\n size_x: 30\n size_y: 20\n}\n"
                   "shadow_map : hookup.shadow.carport {\n size_x: 8\n size_y: 6\n}\n",
                   hookups);
        // The editor gets the address of the array, which must therefore stay in place until
        // TearDown takes it back.
        set_editor_hookup_units(&hookups);
        s.overlay.move_assign(create_default_unit<overlay_def_u>());
        // The roads are stored as e45, a7 and listed as a7, e45. Entry 0 of the label's combo is
        // thus the second road here.
        s.overlay->road_names.set_count(2);
        s.overlay->road_names[0] = token("e45");
        s.overlay->road_names[1] = token("a7");
        // What the set-up logged is dropped, so that a test which reads the log sees its own lines
        // alone.
        log.messages.clear();
    }
    void TearDown() override
    {
        // The editor lets go of the array before it is cleared below.
        set_editor_hookup_units(nullptr);
        // Some tests end with a dialog still open, so the controller goes while the scripted back
        // end and the templates are still in place.
        controller_.reset();
        hookups.clear();
        // Units whose destruction was put off are destroyed now, before the templates and the back
        // end go.
        run_deferred_unit_destruction();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_backend_);
    }

    // Writes the units into the scene's folder and reads them back through the game's own loader.
    // The units keep the order of the text, which the tests' indices rely on. It returns nothing
    // because ASSERT_TRUE can only leave a void function.
    template <typename T>
    void load_units(const std::string& path, const std::string& units, owner_array_t<T>& out)
    {
        // The folder takes a path relative to itself, the loader one from the root:
        // "/def/city.kul" is written as "def/city.kul".
        scene_.folder.put(path.substr(1), "KulNunit {\n" + units + "}\n");
        ASSERT_TRUE(load_filtered_unit_array(path.c_str(), out)) << path;
    }
    // Writes a minimal model that has the given looks: one material, one variant and one part that
    // holds a single quad.
    void put_model(const std::string& name, const std::vector<std::string>& looks)
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = looks;
        desc.variants = {"default"};
        // One material needs one path for each look, so two looks give two paths, both to the same
        // material.
        for (size_t i = 0; i < looks.size(); ++i)
            desc.material_paths.push_back({"/model/test/cube.mat"});
        desc.parts.resize(1);
        desc.parts[0].push_back({"visible", 0, {1}, ""});
        model_geom_source_t geom;
        geom.radius = 1;
        geom.parts.push_back({"part0", 0, 1, 0, 0});
        geom.pieces.push_back(test::quad_piece(0));
        ASSERT_TRUE(scene_.put_model(name, desc, geom));
    }
    core_resource_server_u& server() const { return *controller->resource_server.get(); }

    node_item_u* node(float x)
    {
        // Node positions are fixed point, so metres are converted here, and tests compare
        // positions through the same conversion.
        const int32_t at[3] = {metres_to_fixed(x), 0, 0};
        return controller->append_node(at);
    }
    // A new item of the class on a node at x (and a second 10 m on for the
    // two-node kinds), its first node selected.
    template <typename T>
    T* add(float x, bool select = true)
    {
        // Ownership passes to the controller with append_item; the plain pointer it returns is
        // good for as long as the controller keeps the item.
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* item = controller->append_item(made);
        // Buildings get both of their nodes from here, at x and x + 10. The other classes get a
        // null second node and see to any further node themselves: a mover added this way has two.
        if constexpr (std::is_same_v<T, buildings_item_u>)
            item->attach_nodes(node(x), node(x + 10.0f));
        else
            item->attach_nodes(node(x), nullptr);
        // The dialogs edit the items whose nodes are selected, not just the one they are opened
        // from. Selections add up, so two adds in a row give a dialog that edits both items, and
        // false keeps an item out of it.
        if (select)
            editor->select_node(item->get_node(0));
        return item;
    }
    // The item's property dialog, opened as a click on it opens it.
    editor_dialog_t* open(kdop_item_u* item, bool defaults = false)
    {
        // The item itself chooses the dialog, and a dialog already open gives way to the new one.
        // With defaults true, the dialog edits the editor's default item of the class and not this
        // item.
        item->edit_properties(defaults);
        editor_dialog_t* dialog = editor->dialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_NE(dialog ? dialog->window() : 0u, 0u);
        return dialog;
    }
    // Is 0 when no dialog is open, so a window that may close under a test has to be noted
    // beforehand.
    dialog_handle_t w() const { return editor->dialog() ? editor->dialog()->window() : 0; }
    std::string text(int control) const
    {
        std::string out;
        EXPECT_TRUE(backend.get_text(w(), control, out)) << control;
        return out;
    }
    // Lists the texts in the order the combo shows them, which for the dialogs here is sorted and
    // not the order of the definitions.
    std::vector<std::string> entries(int control) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < backend.entry_count(w(), control); ++i) {
            std::string entry;
            backend.entry_text(w(), control, i, entry);
            out.push_back(entry);
        }
        return out;
    }
    // Gives an empty text when nothing is selected, which is how a combo shows that the edited
    // items disagree.
    std::string selected(int control) const
    {
        const int at = backend.selection(w(), control);
        std::string out;
        if (at >= 0)
            backend.entry_text(w(), control, at, out);
        return out;
    }
    // Picks the entry of that text.
    bool pick(int control, const std::string& entry)
    {
        // Picks by text, so a test need not know where sorting put the entry. A text that is not
        // there fails the test but lets it go on.
        const std::vector<std::string> all = entries(control);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == entry)
                return backend.pick(w(), control, int(i));
        ADD_FAILURE() << "no entry '" << entry << "' in " << control;
        return false;
    }
    dialog_check_t check(int control) const { return backend.check_state(w(), control); }

    test::model_scene_t scene_;
    scripted_dialog_backend_t backend;
    dialog_backend_t* previous_backend_ = nullptr;
    // Owns the controller; the two plain pointers below only borrow it and its editor and are not
    // to be used after the reset in TearDown.
    owner_ptr_t<edit_ctrl_u> controller_;
    edit_ctrl_u* controller = nullptr;
    core_editor_u* editor = nullptr;
    // Lent to the editor by address, so it must not be emptied before the editor has been given
    // null.
    owner_array_t<unit_base_t> hookups;
    test::recording_handler_t log;
};

// Each template opens for its item kind and goes again with OK or Cancel,
// or with the editor, when it has neither.
TEST_F(item_dialogs, every_dialog_opens_on_its_template_and_closes)
{
    // One row for each template. The same class opens another template for its defaults, such as
    // 110 and 113 for buildings. A close_with of 1 is OK, 2 is Cancel, and 0 marks a dialog that
    // only the editor closes. The items stand far enough apart that no two share a node position.
    const struct {
        kdop_item_u* item;
        bool defaults;
        int32_t resource;
        const char* caption;
        int close_with;
    } cases[] = {
        {add<buildings_item_u>(0), false, 110, "Buildings Item Properties", 1},
        {add<buildings_item_u>(20), true, 113, "Buildings Item Default Properties", 0},
        {add<model_item_u>(40), false, 105, "Model Item Properties", 2},
        {add<model_item_u>(50), true, 114, "Model Item Default Properties", 0},
        {add<cut_plane_item_u>(60), false, 129, "Cut Plane Properties", 1},
        {add<mover_item_u>(80), false, 112, "Mover Properties", 2},
        {add<city_item_u>(100), false, 117, "City Item Properties", 1},
        {add<no_weather_item_u>(110), false, 119, "No Weather Item Properties", 2},
        {add<shadow_map_item_u>(120), false, 126, "Shadow Map Item Properties", 1},
        {add<sound_item_u>(130), false, 131, "Sound Item Properties", 2},
        {add<sound_item_u>(140), true, 132, "Sound Item Properties", 0},
    };
    for (const auto& c : cases) {
        editor_dialog_t* dialog = open(c.item, c.defaults);
        ASSERT_NE(dialog, nullptr) << c.resource;
        EXPECT_EQ(dialog->resource_id(), c.resource);
        ASSERT_NE(backend.window(w()), nullptr);
        EXPECT_EQ(backend.window(w())->caption, c.caption);
        if (c.close_with)
            EXPECT_TRUE(backend.click(w(), c.close_with)) << c.resource;
        else
            editor->close_dialog();
        // Both sides must be rid of the dialog: the editor of its pointer and the back end of the
        // window.
        EXPECT_EQ(editor->dialog(), nullptr) << c.resource;
        EXPECT_EQ(backend.window_count(), 0u) << c.resource;
    }
    // The label's dialog runs modally and ends as Cancel without steps.
    kdop_item_u* label = add<map_overlay_item_u>(150);
    // edit_properties returns only when a modal run is over, so open() would find no dialog
    // afterwards. With no step queued the run ends by itself with 0, the code of Cancel.
    EXPECT_EQ(label->edit_properties(false), 0);
    EXPECT_EQ(backend.window_count(), 0u);
    // "ialog" finds both "Dialog" and "dialog" in a line, so nothing above info level may speak of
    // dialogs.
    for (const std::string& line : log.above_info())
        EXPECT_EQ(line.find("ialog"), std::string::npos) << line;
}

// A value is shown only where every edited item has it; typing stores into
// all of them, Cancel puts them back.
TEST_F(item_dialogs, buildings_show_shared_values_and_write_all_items)
{
    buildings_item_u* a = add<buildings_item_u>(0);
    a->seed = 5;
    a->scheme.assign(server().building_schemes.at(2));
    open(a);
    EXPECT_EQ(text(1000), "5");
    EXPECT_EQ(entries(1020), (std::vector<std::string>{"Terrace", "Village"})) << "unnamed schemes are left out";
    EXPECT_EQ(selected(1020), "Terrace");
    // Control 890 takes the defaults from one item, so it is enabled with a single edited item and
    // disabled below, where there are two.
    EXPECT_TRUE(backend.control(w(), 890)->enabled);

    // Adding b selects it beside a, so the next dialog edits both although it is opened from b.
    buildings_item_u* b = add<buildings_item_u>(20);
    b->seed = 7;
    b->item_flags |= buildings_item_u::no_acc_flag;
    open(b);
    EXPECT_EQ(text(1000), "") << "the first item's seed is no longer the shared one";
    EXPECT_EQ(selected(1020), "");
    // Only b has the flag, so the box can show neither state.
    EXPECT_EQ(check(1130), dialog_check_t::indeterminate);
    EXPECT_FALSE(backend.control(w(), 890)->enabled);

    // The refused texts are no number at all, a lone sign, digits with a letter after them, and a
    // number too large for 32 bits. Each must leave both seeds as they were, since every keystroke
    // reaches the items at once.
    for (const char* refused : {"", "-", "4x", "99999999999"}) {
        backend.type(w(), 1000, refused);
        EXPECT_EQ(a->seed, 5u) << refused;
        EXPECT_EQ(b->seed, 7u) << refused;
    }
    backend.type(w(), 1000, "42");
    EXPECT_EQ(a->seed, 42u);
    EXPECT_EQ(b->seed, 42u);
    // A click on the indeterminate box unchecks it, which clears the flag in b and leaves a
    // without it.
    backend.click(w(), 1130);
    EXPECT_EQ(a->item_flags & buildings_item_u::no_acc_flag, 0u);
    EXPECT_EQ(b->item_flags & buildings_item_u::no_acc_flag, 0u);
    // Village is the second entry but scheme 0, so the entry must lead to its scheme by more than
    // its position.
    pick(1020, "Village");
    EXPECT_EQ(a->scheme.get(), server().building_schemes.at(0));
    // Cancel gives each item its own old value and not a common one: the shared 42 goes back to 5
    // in a and 7 in b, and the flag returns to b.
    backend.click(w(), 2);
    EXPECT_EQ(a->seed, 5u);
    EXPECT_EQ(b->seed, 7u);
    EXPECT_EQ(a->scheme.get(), server().building_schemes.at(2));
    EXPECT_NE(b->item_flags & buildings_item_u::no_acc_flag, 0u);
}

// Cancel and another dialog in its place undo a scale change; OK keeps it.
TEST_F(item_dialogs, a_model_change_is_kept_by_ok_alone)
{
    model_item_u* m = add<model_item_u>(0);
    // Stays unselected, since it only serves to open a dialog in the model's place.
    sound_item_u* other = add<sound_item_u>(10, false);
    const struct {
        const char* name;
        int ending;  // 1 OK, 2 Cancel, 0 another dialog
        float kept;
    } cases[] = {{"cancel", 2, 1.0f}, {"replaced", 0, 1.0f}, {"ok", 1, 2.5f}};
    for (const auto& c : cases) {
        // Every round starts from a scale of 1, whatever the round before it kept.
        m->scale = {1.0f, 1.0f, 1.0f};
        open(m);
        EXPECT_EQ(text(1006), "1.00000") << c.name;
        backend.type(w(), 1006, "2.5");
        // The typed scale is in the item before any button is pressed, so the endings other than
        // OK have to undo it.
        EXPECT_FLOAT_EQ(m->scale.x, 2.5f) << c.name;
        if (c.ending)
            backend.click(w(), c.ending);
        else
            open(other);
        EXPECT_FLOAT_EQ(m->scale.x, c.kept) << c.name;
        // Only the "replaced" round still has a dialog here, that of the sound; OK and Cancel have
        // closed theirs.
        editor->close_dialog();
    }
}

// A new definition starts at its first look; the list names models by their
// path below /model/; Reset unrotates without refilling the edits.
TEST_F(item_dialogs, model_definitions_looks_and_resets)
{
    model_item_u* m = add<model_item_u>(0);
    m->definition.assign(server().model_defs.at(0));
    // The second look, so that a change of model that resets to the first can be seen.
    m->look = token("night");
    m->rotation = {10.0f, 20.0f, 30.0f};
    open(m);
    EXPECT_EQ(entries(1020), (std::vector<std::string>{"post.zmd", "wheel.zmd"})) << "no definition without a model";
    EXPECT_EQ(selected(1020), "post.zmd");
    EXPECT_EQ(selected(1021), "night");
    EXPECT_EQ(text(1004), "20.00000");

    // The wheel has no look "night", so the item must move to "left", and the list of looks must
    // be refilled along with it.
    pick(1020, "wheel.zmd");
    EXPECT_EQ(m->definition.get(), server().model_defs.at(2));
    EXPECT_EQ(m->look, token("left"));
    EXPECT_EQ(entries(1021), (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(selected(1021), "left");
    pick(1021, "right");
    EXPECT_EQ(m->look, token("right"));

    // Reset sets the item's y rotation from 20 to 0 while the edit goes on showing 20.00000, so
    // text and item differ from here on.
    backend.click(w(), 1050);
    EXPECT_FLOAT_EQ(m->rotation.y, 0.0f);
    EXPECT_EQ(text(1004), "20.00000") << "the edits keep their text";
    backend.click(w(), 1);
    EXPECT_EQ(m->look, token("right"));
}

// With no model item selected the dialog edits none: a chosen model goes
// nowhere, and Set as Defaults stays disabled.
TEST_F(item_dialogs, a_model_chosen_with_no_item_edited_changes_nothing)
{
    // Not selected, so the dialog opens from the item but finds nothing to edit.
    model_item_u* m = add<model_item_u>(0, false);
    open(m);
    EXPECT_TRUE(editor->dialog()->edited_items.empty());
    EXPECT_FALSE(backend.control(w(), 890)->enabled);
    pick(1020, "wheel.zmd");
    EXPECT_NE(m->definition.get(), server().model_defs.at(2));
    // With no item edited there is no shared value to show, so the edit is empty too.
    EXPECT_EQ(text(1003), "");
}

// Opening a defaults dialog writes nothing back into the defaults: its
// edits show rounded numbers.
TEST_F(item_dialogs, opening_a_defaults_dialog_changes_no_default)
{
    auto* model = static_cast<model_item_u*>(editor->default_model.get());
    auto* sound = static_cast<sound_item_u*>(editor->default_sound.get());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(sound, nullptr);
    // The values have more digits than the five decimals an edit shows. If the fill's text came
    // back as typing, 1.2345678 would become 1.23457. That is off by about 0.0000022, while
    // EXPECT_FLOAT_EQ allows some 0.0000005 at this size, so the test would notice.
    model->rotation = {1.2345678f, 0.0f, 0.0f};
    model->scale = {0.3333333f, 1.0f, 1.0f};
    sound->activation_distance = 12.3456789f;
    kdop_item_u* model_item = add<model_item_u>(0);
    kdop_item_u* sound_item = add<sound_item_u>(10);

    open(model_item, true);
    EXPECT_EQ(text(1003), "1.23457");
    EXPECT_FLOAT_EQ(model->rotation.x, 1.2345678f);
    EXPECT_FLOAT_EQ(model->scale.x, 0.3333333f);
    // Typing, unlike the fill, does write, and it goes to the default item.
    backend.type(w(), 1007, "2");
    EXPECT_FLOAT_EQ(model->scale.y, 2.0f);

    open(sound_item, true);
    EXPECT_EQ(text(1000), "12.34568");
    EXPECT_FLOAT_EQ(sound->activation_distance, 12.3456789f);
    EXPECT_EQ(sound->sound_data.get(), server().sound_items.at(0)) << "a default without sound data takes the first";
    EXPECT_EQ(selected(1020), "Birds");
    pick(1020, "River");
    EXPECT_EQ(sound->sound_data.get(), server().sound_items.at(1));
}

// Three dialogs show something other than the stored value: the area's width is stored as half of
// what is shown, the city's box is checked when its hidden flag is clear, and shadow maps go by
// the last part of their unit name.
TEST_F(item_dialogs, area_dialogs_convert_what_they_show)
{
    no_weather_item_u* dry = add<no_weather_item_u>(0);
    dry->width = 5.0f;
    open(dry);
    EXPECT_EQ(text(1000), "10.00000");
    // The way back halves: 30 typed is stored as 15, just as the stored 5 was shown as 10.
    backend.type(w(), 1000, "30");
    EXPECT_FLOAT_EQ(dry->width, 15.0f);
    backend.click(w(), 1);
    // Without this the finished item would stay selected while the next part runs.
    editor->clear_selection();

    city_item_u* city = add<city_item_u>(20);
    city->item_flags = city_item_u::hidden_on_ui_map;
    city->city.assign(server().cities.at(1));
    open(city);
    EXPECT_EQ(entries(1020), (std::vector<std::string>{"Morast", "Velden"}));
    EXPECT_EQ(selected(1020), "Morast");
    EXPECT_EQ(check(1130), dialog_check_t::unchecked);
    // The click checks the box and thereby clears the flag, the reverse of how the boxes of
    // buildings work.
    backend.click(w(), 1130);
    EXPECT_EQ(city->item_flags & city_item_u::hidden_on_ui_map, 0u);
    backend.click(w(), 1);
    editor->clear_selection();

    shadow_map_item_u* shade = add<shadow_map_item_u>(40);
    // The item stores "carport" for the unit hookup.shadow.carport, and the list shows the same
    // short name.
    shade->shadow_map = token("carport");
    open(shade);
    EXPECT_EQ(entries(1020), (std::vector<std::string>{"carport", "underpass"}));
    EXPECT_EQ(selected(1020), "carport");
    pick(1020, "underpass");
    EXPECT_EQ(shade->shadow_map, token("underpass"));
    backend.click(w(), 2);
    EXPECT_EQ(shade->shadow_map, token("carport"));
}

// Two movers that agree on some values and differ on others: agreed values are shown, the others
// are left empty or indeterminate, and an edit brings both movers to one value.
TEST_F(item_dialogs, movers_share_what_they_agree_on)
{
    mover_item_u* a = add<mover_item_u>(0);
    mover_item_u* b = add<mover_item_u>(50);
    a->speed = 2.0f;
    b->speed = 3.0f;
    // Both have MOVER_by_day, so box 1130 is checked. Only a has MOVER_bounce, so 1132 is
    // indeterminate. The remaining boxes stand for flags that neither has.
    a->item_flags = MOVER_by_day | MOVER_bounce;
    b->item_flags = MOVER_by_day;
    a->definition.assign(server().mover_models.at(1));
    b->definition.assign(server().mover_models.at(1));
    a->look = b->look = token("right");
    open(a);
    EXPECT_EQ(text(1000), "");
    EXPECT_EQ(text(1001), "0.00000");
    const struct {
        int control;
        dialog_check_t state;
    } boxes[] = {{1130, dialog_check_t::checked},       {1131, dialog_check_t::unchecked},
                 {1132, dialog_check_t::indeterminate}, {1133, dialog_check_t::unchecked},
                 {1134, dialog_check_t::unchecked}};
    for (const auto& box : boxes)
        EXPECT_EQ(check(box.control), box.state) << box.control;
    EXPECT_EQ(selected(1020), "Wheel");
    EXPECT_EQ(selected(1022), "right");
    backend.type(w(), 1000, "4");
    backend.click(w(), 1132);
    EXPECT_FLOAT_EQ(b->speed, 4.0f);
    EXPECT_EQ(a->item_flags & MOVER_bounce, 0u);
    // Gate uses the post model, which has no look "right", so the look falls back to "day", its
    // first.
    pick(1020, "Gate");
    EXPECT_EQ(a->look, token("day"));
    EXPECT_EQ(b->definition.get(), server().mover_models.at(0));
}

// Appends and removals act once on an item whose two nodes are selected,
// never leave fewer than two nodes and stay after Cancel; a mover keeps one
// length a segment through them.
TEST_F(item_dialogs, node_appends_and_removals_of_movers_and_cut_planes)
{
    mover_item_u* mover = add<mover_item_u>(0);
    // Node 0 is selected already by add(), so now both nodes of one mover are. The item must still
    // count once, or a single click would append two nodes.
    editor->select_node(mover->get_node(1));
    ASSERT_EQ(mover->nodes.count(), 2u);
    open(mover);
    ASSERT_EQ(editor->dialog()->edited_items.size(), 1u);
    // The nodes stand at 0 and 10 m; the new one goes on by the last segment's 10 m to 20. Three
    // nodes make two segments, hence two lengths.
    backend.click(w(), 1050);
    ASSERT_EQ(mover->nodes.count(), 3u);
    ASSERT_EQ(mover->lengths.count(), 2u);
    EXPECT_FLOAT_EQ(mover->lengths[1], 10.0f);
    // The new node must also know its mover, as an item and its nodes refer to each other.
    EXPECT_EQ(mover->get_node(2)->forward_item.get(), mover);
    EXPECT_EQ(mover->get_node(2)->position[0], mover->get_node(1)->position[0] + metres_to_fixed(10.0f));
    // A state other than 0 is set by hand, so that the removal can be seen to reset it: it could
    // otherwise still refer to the segment that goes.
    mover->path_state = 1 | mover_item_u::waiting_bit;
    backend.click(w(), 1051);
    EXPECT_EQ(mover->nodes.count(), 2u);
    EXPECT_EQ(mover->lengths.count(), 1u);
    EXPECT_EQ(mover->path_state, 0u);
    // The controller's count is checked as well: a refused removal must not take the node away
    // there while the mover keeps it.
    const uint32_t nodes = controller->nodes.count();
    backend.click(w(), 1051);
    EXPECT_EQ(mover->nodes.count(), 2u) << "never below two nodes";
    EXPECT_EQ(controller->nodes.count(), nodes);
    backend.click(w(), 1050);
    // Cancel puts back values but not structure, so the count stays at 3 and the lengths stay in
    // step with it.
    backend.click(w(), 2);
    EXPECT_EQ(mover->nodes.count(), 3u) << "Cancel keeps the node";
    EXPECT_EQ(mover->lengths.count(), 2u) << "and its segment's length";
    editor->clear_selection();

    cut_plane_item_u* plane = add<cut_plane_item_u>(100);
    editor->select_node(plane->get_node(1));
    open(plane);
    backend.click(w(), 1050);
    EXPECT_EQ(plane->nodes.count(), 3u);
    // From three nodes the first click leaves two and the second does nothing; the append after
    // them gives three again, which OK keeps.
    backend.click(w(), 1051);
    backend.click(w(), 1051);
    EXPECT_EQ(plane->nodes.count(), 2u);
    backend.click(w(), 1050);
    backend.click(w(), 1);
    EXPECT_EQ(plane->nodes.count(), 3u);
}

// Set as Defaults stores the label as it stands: the road chosen before OK
// is not in it yet.
TEST_F(item_dialogs, the_map_overlay_stores_its_road_on_ok_alone)
{
    auto* label = add<map_overlay_item_u>(0);
    label->label = token("e45");
    auto* defaults = static_cast<map_overlay_item_u*>(editor->default_map_overlay.get());
    ASSERT_NE(defaults, nullptr);
    // Emptied first, so that the "e45" found at the end can only have come from the click on 1050.
    defaults->label = token_t{};
    // The step is queued before the dialog opens, because edit_properties blocks until the run is
    // over. It runs inside that call, so what it captures by reference is still alive.
    backend.queue_modal_step([&](scripted_dialog_backend_t&, dialog_handle_t window) {
        int at = backend.selection(window, 1020);
        std::string shown;
        backend.entry_text(window, 1020, at, shown);
        EXPECT_EQ(shown, "e45");
        // A start of -1 searches the list from its first entry.
        const int a7 = backend.find_prefix(window, 1020, "a7", -1);
        backend.pick(window, 1020, a7);
        // The order matters: 1050 copies the label while it still holds e45, and only then does OK
        // store the a7 that was picked.
        backend.click(window, 1050);
        backend.click(window, 1);
    });
    EXPECT_EQ(label->edit_properties(false), 1);
    EXPECT_EQ(label->label, token("a7"));
    EXPECT_EQ(defaults->label, token("e45"));

    // The second run picks e45 but cancels, so the label keeps the a7 of the first.
    backend.queue_modal_step([&](scripted_dialog_backend_t&, dialog_handle_t window) {
        backend.pick(window, 1020, backend.find_prefix(window, 1020, "e45", -1));
        backend.click(window, 2);
    });
    EXPECT_EQ(label->edit_properties(false), 0);
    EXPECT_EQ(label->label, token("a7"));
}

// An item whose sound data is gone has no say in the shared sound data;
// Use Defaults gives every item the default's values.
TEST_F(item_dialogs, sound_items_share_their_live_sound_data)
{
    sound_item_u* a = add<sound_item_u>(0);
    sound_item_u* b = add<sound_item_u>(10);
    a->sound_data.assign(server().sound_items.at(1));
    // With no sound data b is passed over for the combo, which shows a's River. It still counts
    // for the other values, as the indeterminate box for looped shows.
    b->sound_data.reset();
    a->looped = true;
    b->looped = false;
    open(a);
    EXPECT_EQ(selected(1020), "River");
    EXPECT_EQ(check(1130), dialog_check_t::indeterminate);
    auto* defaults = static_cast<sound_item_u*>(editor->default_sound.get());
    // The defaults change while the dialog is open, so the button has to read them at the click
    // and not at the opening.
    defaults->activation_distance = 77.0f;
    defaults->sound_data.assign(server().sound_items.at(0));
    backend.click(w(), 891);
    EXPECT_FLOAT_EQ(b->activation_distance, 77.0f);
    EXPECT_EQ(text(1000), "77.00000");
    EXPECT_EQ(selected(1020), "Birds");
    // Cancel undoes Use Defaults as well, and b gets back its missing sound data rather than the
    // default's.
    backend.click(w(), 2);
    EXPECT_EQ(a->sound_data.get(), server().sound_items.at(1));
    EXPECT_EQ(b->sound_data.get(), nullptr);
}

// On the desktop's back end, a modeless and a modal template open and work.
TEST_F(item_dialogs, the_desktop_opens_a_modeless_and_a_modal_template)
{
    std::unique_ptr<dialog_backend_t> gtk = test::make_test_gtk_backend();
    if (!gtk)
        GTEST_SKIP() << test::no_test_display;
    // The desktop's back end takes the scripted one's place. The helpers that read the scripted
    // back end are of no use from here on, so the test asks GTK with a window handle of its own.
    set_dialog_backend(gtk.get());
    no_weather_item_u* dry = add<no_weather_item_u>(0);
    dry->width = 5.0f;
    editor_dialog_t* dialog = open(dry);
    ASSERT_NE(dialog, nullptr);
    // Noted now, as the editor has no dialog left to ask once OK is pressed.
    const dialog_handle_t window = dialog->window();
    EXPECT_TRUE(gtk_dialog_shown(*gtk, window));
    std::string shown;
    EXPECT_TRUE(gtk->get_text(window, 1000, shown));
    EXPECT_EQ(shown, "10.00000");
    EXPECT_TRUE(gtk_dialog_type(*gtk, window, 1000, "30"));
    EXPECT_FLOAT_EQ(dry->width, 15.0f);
    EXPECT_TRUE(gtk_dialog_click(*gtk, window, 1));
    // Pending events are served before the test looks whether the dialog has gone.
    gtk->pump();
    EXPECT_EQ(editor->dialog(), nullptr);
    EXPECT_FLOAT_EQ(dry->width, 15.0f);

    // A label's dialog whose fill presses OK at once.
    class pressing_t : public map_overlay_item_dialog_t {
    public:
        using map_overlay_item_dialog_t::map_overlay_item_dialog_t;
        // The run would wait for a user, so the fill answers in the user's place. The base class
        // goes first, since it fills the list from which entry 0 is then selected.
        void fill() override
        {
            map_overlay_item_dialog_t::fill();
            editor_dialog_backend().select(window(), 1020, 0);
            gtk_dialog_click(editor_dialog_backend(), window(), 1);
        }
    };
    auto* label = add<map_overlay_item_u>(20);
    pressing_t modal(label);
    // Made directly and not through edit_properties, so the dialog has to be given its editor by
    // hand.
    modal.set_editor(editor);
    EXPECT_EQ(modal.run_modal(), 1);
    EXPECT_EQ(label->label, token("a7")) << "the sorted list's first entry";
    // The desktop's back end dies at the end of this test, so the scripted one must be back before
    // then, and in place when TearDown releases the controller.
    set_dialog_backend(&backend);
}

}  // namespace
}  // namespace zarel
