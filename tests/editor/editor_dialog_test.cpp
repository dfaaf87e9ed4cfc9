/*
 * Drives the editor's dialog layer with a scripted backend in place of a desktop. The fixture
 * installs that backend and two templates; a test then opens a dialog, plays the map maker through
 * the backend's click, pick, type and drag calls, and compares the notes the dialog's handlers
 * left in `seen`. Modal runs need their steps queued beforehand, since the run returns only when
 * the dialog has ended. Other tests edit map items by field offset, check the file and message
 * boxes through the requests the backend recorded, and compare template loading and the profile
 * polyline with worked values.
 */
#include "gamesup/management/editor/dialog/editor_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_process.h"
#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/tool_dialogs.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/segment/segment.h"
#include "platform/null_dialog_backend.h"
#include "platform/scripted_dialog_backend.h"
#include "support/dialog_templates.h"
#include "support/native_root.h"
#include "system/home_folder.h"
#include "system/log.h"

namespace zarel {

// A map item whose segment becomes ready after a given number of prepares
// (never, with 0).
class ready_probe_u : public cut_plane_item_u {
    ZL_UNIT_CLASS(ready_probe_u, cut_plane_item_u)

    segment_t* get_segment() const override { return probe_segment; }
    // Counts each call, even with no segment set. The count is raised before the comparison, so it
    // is at least 1 there and a `ready_after` of 0 can't match. With 3, the third call sets the
    // flag.
    void prepare(bool) override
    {
        if (++prepares == ready_after && probe_segment)
            probe_segment->flags |= SEGF_ready;
    }

    // Lent by the test, which allocates it from the controller and sets it back to null at the end
    // of its round.
    segment_t* probe_segment = nullptr;
    int ready_after = 0;
    int prepares = 0;
};

ZL_UNIT_ATTRIBUTES(ready_probe_u, "test_ready_probe")

namespace {

// A dialog on template 100 (modeless) or 111 (modal) that notes what its
// handlers saw and, in its fill, acts on its own controls as the desktop's
// controls would notify.
class probe_dialog_t : public editor_dialog_t {
public:
    // With no `acting` backend the fill only counts itself, which suits tests that are not about
    // the fill.
    explicit probe_dialog_t(int32_t id, scripted_dialog_backend_t* acting = nullptr)
        : editor_dialog_t(id), acting_(acting)
    {
    }
    void fill() override
    {
        // Counted before the early return, so a fill without a window or an acting backend still
        // shows in the count.
        ++fills;
        if (!acting_ || !window())
            return;
        acting_->type(window(), 1000, "12");
        acting_->click(window(), 1130);
        acting_->click(window(), 1050);
        // A refill meets the entry of the first fill; the guard keeps "First" from being added
        // twice.
        if (acting_->entry_count(window(), 1020) == 0)
            combo_add(1020, "First", 7);
        acting_->pick(window(), 1020, 0);
        // Comes last because the click on 1130 above leaves the box checked or unchecked; the test
        // expects to find it indeterminate after opening.
        editor_dialog_backend().set_check(window(), 1130, dialog_check_t::indeterminate);
    }
    void on_check(int control) override
    {
        // Notes the state as read inside the handler, so the test also proves that the box has
        // already changed when the handler runs.
        seen.push_back("check " + std::to_string(control) + " " +
                       std::to_string(int(editor_dialog_backend().check_state(window(), control))));
    }
    void on_edit_change(int control) override { seen.push_back("edit " + std::to_string(control)); }
    void on_button(int control) override { seen.push_back("button " + std::to_string(control)); }
    void on_select_end_ok(int control) override { seen.push_back("select_end_ok " + std::to_string(control)); }
    void on_close_up(int control) override { seen.push_back("close_up " + std::to_string(control)); }
    void on_selection_change(int control) override { seen.push_back("selection " + std::to_string(control)); }

    int fills = 0;
    // One entry for each handler call, in order of arrival: the handler's name, the control and,
    // for a check, the new state.
    std::vector<std::string> seen;

private:
    // Borrowed, not owned: the tests pass the fixture's own backend.
    scripted_dialog_backend_t* acting_;
};

// Shared setup for the dialog tests. The backend and the templates are global to the program, so
// what SetUp installs here TearDown has to undo.
class editor_dialog_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        // The base comes first because `controller_`, asked for its editor below, is its member.
        controller_fixture::SetUp();
        previous_ = set_dialog_backend(&backend_);
        register_editor_dialog_template(templates_.modeless);
        register_editor_dialog_template(templates_.modal);
        editor_ = controller_->get_editor();
        ASSERT_NE(editor_, nullptr);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base is torn down while the scripted backend and the templates
        // are still in place, as a test may end with a dialog open. Only then are the templates
        // cleared and the former backend put back, before `backend_` dies with the fixture.
        controller_fixture::TearDown();
        clear_editor_dialog_templates();
        set_dialog_backend(previous_);
    }

    scripted_dialog_backend_t backend_;
    dialog_backend_t* previous_ = nullptr;
    test::dialog_templates_t templates_;
    core_editor_u* editor_ = nullptr;
};

// The fill's own actions reach no handler; the map maker's do, in the
// desktop's order, and a click never leaves a box indeterminate.
TEST_F(editor_dialog_test, fill_is_silent_and_clicks_follow_the_three_state_rule)
{
    // The editor takes over the dialog and returns a pointer to the same object as its base type.
    // The cast back holds because the object was built as a `probe_dialog_t` in this very call.
    probe_dialog_t* dialog =
        static_cast<probe_dialog_t*>(editor_->open_dialog(std::make_unique<probe_dialog_t>(100, &backend_)));
    ASSERT_NE(dialog, nullptr);
    const dialog_handle_t w = dialog->window();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(dialog->fills, 1);
    // The fill typed, clicked two controls and picked an entry, and still nothing may have been
    // noted.
    EXPECT_TRUE(dialog->seen.empty());
    EXPECT_EQ(backend_.check_state(w, 1130), dialog_check_t::indeterminate);

    // Each row gives the state before one click and the single note it must leave. Both
    // indeterminate and checked go to 0, unchecked goes to 1.
    const struct {
        dialog_check_t before;
        const char* seen;
    } clicks[] = {
        {dialog_check_t::indeterminate, "check 1130 0"},
        {dialog_check_t::checked, "check 1130 0"},
        {dialog_check_t::unchecked, "check 1130 1"},
    };
    for (const auto& c : clicks) {
        dialog->seen.clear();
        // Setting the state from code must not notify: the list was just cleared and has to hold
        // exactly one entry, the click's.
        backend_.set_check(w, 1130, c.before);
        backend_.click(w, 1130);
        EXPECT_EQ(dialog->seen, std::vector<std::string>{c.seen}) << int(c.before);
    }

    dialog->seen.clear();
    // Entry 0 is already the selected one from the fill, yet picking it again notifies. One pick
    // gives three notes, the typing and the click one each, five in all.
    backend_.pick(w, 1020, 0);
    backend_.type(w, 1000, "3");
    backend_.click(w, 1050);
    const std::vector<std::string> expected = {"select_end_ok 1020", "close_up 1020", "selection 1020", "edit 1000",
                                               "button 1050"};
    EXPECT_EQ(dialog->seen, expected);

    // A refill is silent too.
    dialog->seen.clear();
    dialog->refresh();
    EXPECT_EQ(dialog->fills, 2);
    EXPECT_TRUE(dialog->seen.empty());
}

// A modal run while a modeless dialog is open: each window keeps its own
// target, and the modeless one is the active dialog again afterwards.
TEST_F(editor_dialog_test, a_modal_run_leaves_the_modeless_dialog_its_target)
{
    editor_dialog_t* modeless = editor_->open_dialog(std::make_unique<probe_dialog_t>(100));
    ASSERT_NE(modeless, nullptr);
    EXPECT_EQ(active_dialog(), modeless);
    probe_dialog_t modal(111);
    editor_dialog_t* active_inside = nullptr;
    // Queued before `run_modal`, which calls the step with the modal window's handle while the run
    // is going on. The step captures locals by reference, so they must live until the run returns;
    // clicking control 1 ends it with code 1.
    backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        active_inside = active_dialog();
        b.click(w, 1);
    });
    EXPECT_EQ(modal.run_modal(), 1);
    EXPECT_EQ(active_inside, &modal);
    EXPECT_EQ(active_dialog(), modeless);
    probe_dialog_t* probe = static_cast<probe_dialog_t*>(modeless);
    // Clicked after the modal run has ended: the note must land in the modeless dialog, which
    // shows that its window still reaches its own object.
    backend_.click(modeless->window(), 1050);
    EXPECT_EQ(probe->seen, std::vector<std::string>{"button 1050"});

    // End codes of the modal buttons; a failed window is -1 and logged.
    const struct {
        int control;
        int code;
    } ends[] = {{2, 0}, {892, 3}};
    // The end code is not the control's number: 2 gives 0 and 892 gives 3. The same dialog object
    // is run again each time, so a finished run must leave it reusable.
    for (const auto& e : ends) {
        backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t w) { b.click(w, e.control); });
        EXPECT_EQ(modal.run_modal(), e.code) << e.control;
    }
    backend_.fail_next_create();
    EXPECT_EQ(modal.run_modal(), -1);
    EXPECT_TRUE(log_.has("Failed to create dialog box! (111)", LOG_ERROR));
}

// A modeless dialog opens where the last one was closed; a failed window
// keeps no dialog.
TEST_F(editor_dialog_test, a_modeless_dialog_reopens_at_its_last_position)
{
    editor_dialog_t* first = editor_->open_dialog(std::make_unique<probe_dialog_t>(100));
    // The place has to be changed before the close, since the close is what the next opening takes
    // it from. `first` must not be used after `close_dialog`.
    backend_.move(first->window(), 321, 123);
    editor_->close_dialog();
    editor_dialog_t* second = editor_->open_dialog(std::make_unique<probe_dialog_t>(100));
    int x = 0, y = 0;
    ASSERT_TRUE(backend_.window_position(second->window(), x, y));
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y, 123);

    // The second dialog is still open here. A failed opening does not fall back to it: afterwards
    // the editor has no dialog and no dialog is active.
    backend_.fail_next_create();
    EXPECT_EQ(editor_->open_dialog(std::make_unique<probe_dialog_t>(100)), nullptr);
    EXPECT_EQ(editor_->dialog(), nullptr);
    EXPECT_EQ(active_dialog(), nullptr);
    EXPECT_TRUE(log_.has("[Editor] Failed to create the dialog window of template 100.", LOG_ERROR));

    // Without a display a dialog lives without a window, and that is no
    // failure; a modal one answers Cancel.
    null_dialog_backend_t headless;
    set_dialog_backend(&headless);
    // The failed window above left an error line on purpose; without clearing, the loop below
    // would trip over it.
    log_.messages.clear();
    editor_dialog_t* windowless = editor_->open_dialog(std::make_unique<probe_dialog_t>(100));
    ASSERT_NE(windowless, nullptr);
    EXPECT_EQ(windowless->window(), 0u);
    probe_dialog_t modal(111);
    // 0 is also what a click on control 2 returns, so callers need no separate case for running
    // without a display.
    EXPECT_EQ(modal.run_modal(), 0);
    for (const auto& [text, level] : log_.messages)
        EXPECT_NE(level, LOG_ERROR) << text;
    // Closed while the headless backend it was opened under is still installed. That backend is a
    // local of this test, so the fixture's must be set again before the scope ends.
    editor_->close_dialog();
    set_dialog_backend(&backend_);
}

class live_dialog_t : public editor_dialog_t {
public:
    // `live` is set in the constructor and so is on before the first item is added.
    live_dialog_t() : editor_dialog_t(100) { live = true; }
};

// Two items edited at once: Cancel restores both, OK takes what they hold
// as the new backups, and a dialog going without OK restores them.
TEST_F(editor_dialog_test, the_live_protocol_restores_and_commits)
{
    owner_ptr_ret_t<sound_item_u> made_a = create_default_unit<sound_item_u>();
    owner_ptr_ret_t<sound_item_u> made_b = create_default_unit<sound_item_u>();
    sound_item_u* a = controller_->append_item(made_a);
    sound_item_u* b = controller_->append_item(made_b);
    a->activation_distance = 10.0f;
    b->activation_distance = 20.0f;
    // The dialog addresses a field by its byte offset within the item, not by name. The offset is
    // measured on `a` but applied to `b` as well, which works only because both are of the same
    // class.
    const size_t offset = size_t(reinterpret_cast<char*>(&a->activation_distance) - reinterpret_cast<char*>(a));

    // Builds a dialog over both items and writes 5 into each, without opening a window. It expects
    // the two distances to differ on entry, as 10 and 20 do; equal ones would already have a
    // common value and fail the first check.
    auto edit = [&] {
        auto dialog = std::make_unique<live_dialog_t>();
        dialog->add_edited_item(a);
        dialog->add_edited_item(b);
        float common = 0.0f;
        EXPECT_FALSE(dialog->common_float(offset, common));
        dialog->set_value_float(offset, 5.0f);
        EXPECT_TRUE(dialog->common_float(offset, common));
        EXPECT_EQ(common, 5.0f);
        return dialog;
    };

    editor_->open_dialog(edit());
    // Cancel also closes the dialog, so the editor must hold none afterwards. The items go from 5
    // and 5 back to 10 and 20.
    editor_->dialog()->on_cancel_live();
    EXPECT_EQ(editor_->dialog(), nullptr);
    EXPECT_EQ(a->activation_distance, 10.0f);
    EXPECT_EQ(b->activation_distance, 20.0f);

    editor_->open_dialog(edit());
    editor_->dialog()->on_ok_live();
    EXPECT_EQ(a->activation_distance, 5.0f);
    EXPECT_EQ(b->activation_distance, 5.0f);

    // Makes the items differ again, as `edit` needs. It also proves that backups are taken anew
    // for each dialog: the one dropped on the next line has to bring back 5 and 20, not the 5 and
    // 5 that OK left.
    b->activation_distance = 20.0f;
    { auto dialog = edit(); }
    EXPECT_EQ(a->activation_distance, 5.0f);
    EXPECT_EQ(b->activation_distance, 20.0f);

    // With no items the call returns false and leaves the caller's variable as it was, here 1.
    live_dialog_t empty;
    float none = 1.0f;
    EXPECT_FALSE(empty.common_float(offset, none));
    EXPECT_EQ(none, 1.0f);
}

// A common value shows only when every live edited item agrees; with no
// items there is none.
TEST_F(editor_dialog_test, common_values_over_the_edited_items)
{
    owner_ptr_ret_t<core_road_item_u> made_a = create_default_unit<core_road_item_u>();
    owner_ptr_ret_t<core_road_item_u> made_b = create_default_unit<core_road_item_u>();
    core_road_item_u* a = controller_->append_item(made_a);
    core_road_item_u* b = controller_->append_item(made_b);
    const size_t offset = size_t(reinterpret_cast<char*>(&a->road_material) - reinterpret_cast<char*>(a));
    const struct {
        const char* name;
        int16_t a, b;
        bool items, common;
    } cases[] = {{"agreeing", 4, 4, true, true}, {"differing", 4, 5, true, false}, {"no items", 4, 4, false, false}};
    for (const auto& c : cases) {
        a->road_material = c.a;
        b->road_material = c.b;
        // Keeps the view class in step with the material, so one `common` flag serves both checks:
        // 4 & 3 is 0 and 5 & 3 is 1, hence the differing pair differs in both.
        a->set_stored_view_class(c.a & 3);
        b->set_stored_view_class(c.b & 3);
        // Never opened: reading and writing values over the items needs no window.
        editor_dialog_t dialog(100);
        if (c.items) {
            dialog.add_edited_item(a);
            dialog.add_edited_item(b);
        }
        // A value no case uses, so an output written in spite of a false return would show.
        int16_t value = -7;
        EXPECT_EQ(dialog.common_value_16(offset, value), c.common) << c.name;
        EXPECT_EQ(value, c.common ? c.a : -7) << c.name;
        uint32_t view = 9;
        EXPECT_EQ(dialog.common_view_class(view), c.common) << c.name;
        // Writes to every edited item whether or not they agreed: 4 and 5 both become 2. Without
        // items both keep the case's value.
        dialog.set_value_16(offset, 2);
        EXPECT_EQ(a->road_material, c.items ? 2 : c.a) << c.name;
        EXPECT_EQ(b->road_material, c.items ? 2 : c.b) << c.name;
    }
}

// Segments are prepared until ready, but an item whose segment never is
// gets a bounded number of tries and an error line, and the editor goes on.
TEST_F(editor_dialog_test, build_segments_now_gives_up_on_a_segment_never_ready)
{
    // The first case is ready on its third prepare and must stop right there, with 3 calls and no
    // line. The second never is and must use up exactly `build_tries` calls.
    const struct {
        int ready_after;
        int prepares;
        bool logged;
    } cases[] = {{3, 3, false}, {0, editor_dialog_t::build_tries, true}};
    for (const auto& c : cases) {
        owner_ptr_ret_t<ready_probe_u> made = create_default_unit<ready_probe_u>();
        ready_probe_u* probe = controller_->append_item(made);
        probe->probe_segment = controller_->alloc_segment();
        ASSERT_NE(probe->probe_segment, nullptr);
        probe->ready_after = c.ready_after;
        editor_dialog_t dialog(100);
        dialog.add_edited_item(probe);
        dialog.build_segments_now();
        EXPECT_EQ(probe->prepares, c.prepares) << c.ready_after;
        // The log is not cleared between rounds; the serial ties the line to this round's item.
        // The number of tries is spelled out in the text here, while the count above follows
        // `build_tries`.
        const std::string line = "[Editor] The segment of item " + std::to_string(probe->serial) +
                                 " (Cut plane) is not ready after 1000 tries; it is left as it is.";
        EXPECT_EQ(log_.has(line.c_str(), LOG_ERROR), c.logged) << c.ready_after;
        probe->probe_segment = nullptr;
    }
}

// A field typed half way or emptied reads as no value, so nothing is
// written; a float shows five places.
TEST_F(editor_dialog_test, number_fields)
{
    editor_dialog_t* dialog = editor_->open_dialog(std::make_unique<probe_dialog_t>(100));
    ASSERT_NE(dialog, nullptr);
    const dialog_handle_t w = dialog->window();
    const struct {
        const char* text;
        bool read;
        float value;
    } cases[] = {{"", false, 9.0f}, {"abc", false, 9.0f}, {"-", false, 9.0f}, {".", false, 9.0f},
                 {" 2.5 ", true, 2.5f}};
    // `out` starts at 9 in each round, so a refused text such as "-" or "." must leave it at 9.
    // Blanks around a number are accepted: " 2.5 " reads as 2.5.
    for (const auto& c : cases) {
        backend_.type(w, 1000, c.text);
        float out = 9.0f;
        EXPECT_EQ(dialog->get_float(1000, out), c.read) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    dialog->set_float(1000, 1.5f);
    std::string text;
    dialog->get_text(1000, text);
    EXPECT_EQ(text, "1.50000");
    int16_t low = 0;
    // 65537 is 65536 + 1. A number too large for 16 bits is not refused but keeps its low 16 bits,
    // so the read succeeds with 1.
    backend_.type(w, 1000, "65537");
    EXPECT_TRUE(dialog->get_int16(1000, low));
    EXPECT_EQ(low, 1);
}

TEST_F(editor_dialog_test, file_dialog_filters_and_folders)
{
    // The preselected filter counts from 1: "mbd" is 1, "kul" is 2, and an extension that is
    // neither takes the third and last.
    const struct {
        const char* extension;
        int filter;
    } filters[] = {{"kul", 2}, {"mbd", 1}, {"txt", 3}, {"", 3}};
    for (const auto& f : filters) {
        std::string path;
        // No answer is queued, so the chooser returns false, but the backend has recorded the
        // request, and that is what is checked.
        EXPECT_FALSE(editor_file_dialog(path, true, "/map/", f.extension, ""));
        EXPECT_EQ(backend_.file_requests.back().filter_index, f.filter) << f.extension;
    }
    EXPECT_EQ(backend_.file_requests.back().filters.size(), 3u);

    // Paths under "/map/" and "/home/" are both taken, though the chooser was opened in "/map/".
    // Refused are a path outside both, one that climbs out through "..", even though it begins
    // with "/map/", and one without a leading folder.
    const struct {
        const char* chosen;
        bool taken;
    } paths[] = {{"/map/europe/europe.mbd", true}, {"/home/test.kul", true}, {"/tmp/x.mbd", false},
                 {"/map/../etc/passwd", false}, {"europe.mbd", false}};
    for (const auto& p : paths) {
        backend_.queue_file_answer(std::string(p.chosen));
        // Boxes pile up over the rounds, so the count is compared with the one before the call. A
        // refused path shows exactly one box and leaves the caller's `path` alone.
        const size_t boxes = backend_.boxes.size();
        std::string path = "kept";
        EXPECT_EQ(editor_file_dialog(path, false, "/map/", "mbd", "x.mbd"), p.taken) << p.chosen;
        EXPECT_EQ(path, p.taken ? std::string(p.chosen) : std::string("kept"));
        EXPECT_EQ(backend_.boxes.size(), boxes + (p.taken ? 0 : 1)) << p.chosen;
    }
}

// A chooser of host paths opens in the home folder's place and is taken
// only inside it, as the tree's "/home/".
TEST_F(editor_dialog_test, host_paths_map_into_the_home_folder)
{
    test::temp_folder_t documents;
    const char* saved_home = std::getenv("HOME");
    // Copied at once: the pointer from `getenv` may no longer be valid after the `setenv` calls
    // below.
    const std::string kept = saved_home ? saved_home : "";
    // Both variables have to be set before `build_home_path` runs, so that the root it returns
    // lies in the temporary folder and not in the user's own home.
    setenv("HOME", documents.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (documents.path() + "/config").c_str(), 1);
    const std::string root = build_home_path();
    ASSERT_FALSE(root.empty());
    backend_.native_paths = true;
    // The second path looks like one of the tree's, but as a host path it lies outside the root.
    // The third begins with the same characters as the root but names a sibling folder, so
    // comparing the prefix without the separator would wrongly take it.
    const struct {
        std::string chosen;
        const char* taken;
    } cases[] = {{root + "/maps/a.mbd", "/home/maps/a.mbd"}, {"/home/other/a.mbd", nullptr},
                 {root + "x/a.mbd", nullptr}, {"/map/a.mbd", nullptr}};
    for (const auto& c : cases) {
        backend_.queue_file_answer(c.chosen);
        std::string path;
        EXPECT_EQ(editor_file_dialog(path, true, "/home/maps/", "mbd", ""), c.taken != nullptr) << c.chosen;
        EXPECT_EQ(path, c.taken ? c.taken : "") << c.chosen;
        // The translation works the other way too: the tree's "/home/maps/" reaches the chooser as
        // the host folder under the root.
        EXPECT_EQ(backend_.file_requests.back().folder, root + "/maps/");
    }
    if (saved_home)
        setenv("HOME", kept.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(editor_dialog_test, boxes_and_tool_dialogs)
{
    // One answer for two questions: the first takes the yes, the second finds the queue empty and
    // counts as not yes.
    backend_.queue_box_answer(dialog_answer_t::yes);
    EXPECT_TRUE(editor_question_box("Save the map?"));
    EXPECT_FALSE(editor_question_box("Save the map?"));
    editor_warning_box("Careful");
    ASSERT_EQ(backend_.boxes.size(), 3u);
    EXPECT_EQ(backend_.boxes[0].caption, "Editor");
    EXPECT_EQ(backend_.boxes[2].kind, dialog_box_kind_t::warning_ok);

    stamp_choice_t choice;
    // No modal step is queued, so the kinds that open a window end with 0, and the others return
    // -1. The window count below proves that none of them leaves a window behind.
    const struct {
        int kind;
        int code;
    } kinds[] = {{1, 0}, {2, 0}, {3, -1}, {4, 0}, {5, -1}, {0, -1}};
    for (const auto& k : kinds)
        EXPECT_EQ(run_tool_dialog(&choice, k.kind), k.code) << k.kind;
    EXPECT_EQ(backend_.window_count(), 0u);
}

// What reaches a dialog besides clicks and picks: owner-drawn entries are
// measured as they are added, an upright trackbar scrolls vertically and a
// lying one horizontally (neither while filling), an activation asks the game
// to count as active, and the byte form of a combo keeps the low byte only.
class measuring_dialog_t : public editor_dialog_t {
public:
    measuring_dialog_t() : editor_dialog_t(111) {}
    void fill() override
    {
        // Filling moves nothing a handler sees.
        editor_dialog_backend().set_position(window(), 1122, 3);
    }
    void on_measure_item(dialog_measure_t& measure) override
    {
        // The height depends on the entry's index, so the test can tell that each entry was
        // measured for itself: index 0 gives 20, index 1 gives 21.
        measure.height = 20 + measure.entry;
        seen.push_back("measure " + std::to_string(measure.control));
    }
    void on_vscroll(int control, int position) override
    {
        seen.push_back("vscroll " + std::to_string(control) + " " + std::to_string(position));
    }
    void on_hscroll(int control, int position) override
    {
        seen.push_back("hscroll " + std::to_string(control) + " " + std::to_string(position));
    }
    std::vector<std::string> seen;
};

TEST_F(editor_dialog_test, measures_scrolls_activation_and_byte_data)
{
    // The activation flag lives in the game process object, so one is made if none exists yet.
    // Being declared first, it is destroyed last, after both dialogs.
    std::unique_ptr<core_game_proc_t> own_game;
    if (!core_game_process())
        own_game = std::make_unique<core_game_proc_t>();
    core_game_process()->activation_request = false;
    measuring_dialog_t dialog;
    backend_.queue_modal_step([&](scripted_dialog_backend_t& b, dialog_handle_t w) {
        // The data values 2 and 1 run against the order of adding, so the heights below show that
        // measuring goes by the entry's index and not by its data.
        dialog.combo_add(1071, "Alpha", 2);
        dialog.combo_add(1071, "Zeta", 1);
        EXPECT_EQ(b.control(w, 1071)->entries[0].height, 20);
        EXPECT_EQ(b.control(w, 1071)->entries[1].height, 21);
        EXPECT_TRUE(b.drag(w, 1122, 40));
        EXPECT_TRUE(b.drag(w, 1120, 7));
        b.activate(w);
        EXPECT_TRUE(core_game_process()->activation_request);
    });
    // The step clicks no button that ends the dialog; the run then ends with 0 by itself.
    EXPECT_EQ(dialog.run_modal(), 0);
    EXPECT_EQ(dialog.seen,
              (std::vector<std::string>{"measure 1071", "measure 1071", "vscroll 1122 40", "hscroll 1120 7"}));

    probe_dialog_t combos(100);
    // Opened directly rather than through the editor, so the test owns this dialog and it goes at
    // the end of the scope.
    ASSERT_TRUE(combos.create_modeless(true));
    combos.combo_add(1021, "Wide", 0x1234);
    // Selecting compares the full stored value. Only the byte read narrows it: 0x1234 gives 0x34
    // and -1 gives 0xFF.
    ASSERT_TRUE(combos.combo_select_data(1021, 0x1234));
    uint8_t low = 0;
    EXPECT_TRUE(combos.combo_selected_byte(1021, low));
    EXPECT_EQ(low, 0x34);
    combos.combo_add(1021, "Negative", -1);
    ASSERT_TRUE(combos.combo_select_data(1021, -1));
    EXPECT_TRUE(combos.combo_selected_byte(1021, low));
    EXPECT_EQ(low, 0xFF);
    // Index -1 clears the selection, and without one there is no byte to read.
    editor_dialog_backend().select(combos.window(), 1021, -1);
    EXPECT_FALSE(combos.combo_selected_byte(1021, low));
}

// A modeless dialog that does not keep the game's window hides it; without
// a window (no display) that is harmless.
TEST_F(editor_dialog_test, a_dialog_without_the_main_window_opens_headless)
{
    probe_dialog_t dialog(100);
    EXPECT_TRUE(dialog.create_modeless(false));
    EXPECT_NE(dialog.window(), 0u);
    EXPECT_EQ(active_dialog(), &dialog);
}

// The progress text shows in the box and repaints only: input waits.
TEST_F(editor_dialog_test, progress_text_repaints_only)
{
    // The fixture registers only templates 100 and 111, so this test brings the progress box's
    // own, with the one label the text goes to. TearDown clears it with the rest.
    dialog_template_t box;
    box.id = progress_dialog_t::resource;
    box.caption = "Progress";
    dialog_control_t line;
    line.kind = dialog_control_kind_t::label;
    line.id = 900;
    box.controls.push_back(line);
    register_editor_dialog_template(box);
    {
        // The object makes itself the current progress dialog for as long as it lives, so the
        // inner block decides when it and its window go.
        progress_dialog_t progress("Rebuilding");
        EXPECT_EQ(progress_dialog(), &progress);
        progress_text("Step 1");
        progress_text("");
        EXPECT_EQ(backend_.control(progress.window(), 900)->text, "Step 1");
        EXPECT_EQ(backend_.window(progress.window())->caption, "Rebuilding");
        // Two `progress_text` calls give two repaint pumps; opening the box adds none.
        EXPECT_EQ(backend_.repaint_pumps, 2);
        EXPECT_EQ(backend_.pumps, 0);
    }
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_EQ(backend_.window_count(), 0u);
}

// Templates are read by number from their folder; a broken file or one
// holding another dialog is refused with its line and not used.
TEST(editor_dialog_templates, read_by_number_from_their_folder)
{
    test::native_root_t root;
    test::recording_handler_t log;
    test::dialog_templates_t made;
    // There is no fixture here, so the test clears the global template list itself, before loading
    // and again at the end.
    clear_editor_dialog_templates();
    const std::string folder = made.folder.path() + "/";
    test::write_text_file(made.folder / "100.dlg", made.modeless_text);
    test::write_text_file(made.folder / "111.dlg", made.modal_text);
    // The caption's closing quote is missing, so this file can't be read. The next one is well
    // formed but holds dialog 111 under the name 107: the number in the text must match the file
    // name. Of four files, two are counted.
    test::write_text_file(made.folder / "105.dlg", "dialog 105\ncaption \"Broken");
    test::write_text_file(made.folder / "107.dlg", made.modal_text);
    EXPECT_EQ(load_editor_dialog_templates(folder.c_str()), 2u);
    ASSERT_NE(editor_dialog_template(100), nullptr);
    // Compares the whole template, so the text form must read back as exactly the structure built
    // in code.
    EXPECT_EQ(*editor_dialog_template(100), made.modeless);
    EXPECT_NE(editor_dialog_template(111), nullptr);
    EXPECT_EQ(editor_dialog_template(105), nullptr);
    EXPECT_EQ(editor_dialog_template(107), nullptr);
    EXPECT_TRUE(log.has(("[Editor] Dialog template '" + folder + "107.dlg' holds dialog 111; it is not used.").c_str(),
                        LOG_ERROR));
    clear_editor_dialog_templates();
}

// The preview shows where the dialog places it and draws the polyline at
// once when the points change.
TEST_F(editor_dialog_test, the_preview_draws_its_polyline)
{
    editor_dialog_t* dialog = editor_->open_dialog(std::make_unique<probe_dialog_t>(100));
    ASSERT_NE(dialog, nullptr);
    // Points at the backend's own record of the window, so the checks below see each change
    // without asking for it again.
    const auto* w = backend_.window(dialog->window());
    EXPECT_FALSE(w->preview_shown);
    dialog->show_preview_at(40, 50);
    EXPECT_TRUE(w->preview_shown);
    EXPECT_EQ(w->preview_x, 40);
    EXPECT_EQ(w->preview_y, 50);
    dialog->set_preview_points(terrain_profile_points({0.0f, 2.0f, 1.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(w->preview_drawing, std::vector<std::string>{"polyline 10,100 80,20 150,60 220,60 0"});
    dialog->set_preview_points({});
    EXPECT_TRUE(w->preview_drawing.empty());
}

TEST(terrain_profile_preview, polylines)
{
    using points_t = std::vector<std::pair<int, int>>;
    // The drawing starts at x = 10 with its baseline at y = 100, is 280 wide (4 * 70) and 80 high.
    // A height of 2 lies at 100 - 2 * 40 = 20. One more point than the steps used repeats the last
    // height, closing the last step. With two steps the spacing is 280 / 3 = 93.3, cut to whole
    // pixels: 103 and 196. Equal heights have no range to scale by and lie on the baseline. A
    // height without a step is ignored for the scale too, so the 5 does not push the 2 down.
    const struct {
        const char* name;
        std::vector<float> heights, steps;
        points_t points;
    } cases[] = {
        // width = 3 + 1 = 4, sx = 70, sy = 80 / 2 = 40.
        {"three points", {0.0f, 2.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {{10, 100}, {80, 20}, {150, 60}, {220, 60}}},
        {"flat", {1.0f, 1.0f}, {2.0f, 2.0f}, {{10, 100}, {103, 100}, {196, 100}}},
        {"no heights", {}, {1.0f}, {}},
        {"fewer steps than heights", {0.0f, 2.0f, 5.0f}, {1.0f, 1.0f}, {{10, 100}, {103, 20}, {196, 20}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terrain_profile_points(c.heights, c.steps), c.points) << c.name;
}

}  // namespace
}  // namespace zarel
