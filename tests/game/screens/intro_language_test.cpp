// The intro over the packed window with sequences of our own (a folder over
// the archive holds "/def/intro_data.kul"), played on a clock the test
// moves: the fade times, the alpha digits, ESC on skippable and fixed
// screens and held down, the reports to the menu, and the sequences that
// cannot play. The language window steps through folders laid over
// "/script/".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/screens/intro_screen_hdl.h"
#include "game/screens/lang_sel_hdl.h"
#include "input/input_triggers.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "ui/localizer.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

// Time in microseconds for the intro's clock. It sits at namespace scope because test_clock
// captures nothing; load_intro resets it and run moves it, so no real time enters the tests.
uint64_t test_now_us = 0;
uint64_t test_clock() { return test_now_us; }

// The item gives no times, so it plays with the defaults of 3.5, 5 and 3.5 s. $ALPHA$ stands
// twice, once inside the colour and once as plain text, so one comparison shows that both places
// are replaced.
constexpr const char* one_default_screen = R"(KulNunit
{
intro_screen_data : .intro {
	item[]: .a
	text_id: 100
}
intro_screen_item : .a {
	zml: "<color value=$ALPHA$ffffff>A$ALPHA$"
}
}
)";

// Two short screens, the first one fixed unless the caller says otherwise.
std::string two_screens(bool first_skippable, bool second_skippable, const char* text_id = "100")
{
    // Each phase lasts 1 s, or 100 frames of run. The text id goes in as a string so that a test
    // can name a view that does not exist; 100 is the one shown_text reads.
    return std::string("KulNunit\n{\nintro_screen_data : .intro {\n\titem[]: .a\n\titem[]: .b\n\ttext_id: ") + text_id +
           "\n}\nintro_screen_item : .a {\n\tzml: \"A $ALPHA$\"\n\tfade_in_time: 1\n\tshow_time: 1\n\tfade_out_time: 1\n"
           "\tskippable: " + (first_skippable ? "true" : "false") +
           "\n}\nintro_screen_item : .b {\n\tzml: \"B $ALPHA$\"\n\tfade_in_time: 1\n\tshow_time: 1\n"
           "\tfade_out_time: 1\n\tskippable: " + (second_skippable ? "true" : "false") + "\n}\n}\n";
}

// A test goes through lay_over, load_intro, load_data and start in that order, then moves time
// with run. The sequence file has to be mounted before load_data reads it.
class intro_test : public test::menu_screens_fixture {
protected:
    intro_test()
        : menu_screens_fixture({&intro_screen_hdl_u::descriptor, &intro_screen_item_u::descriptor,
                                &intro_screen_data_u::descriptor, &lang_sel_hdl_u::descriptor})
    {
    }
    void TearDown() override
    {
        // The clock pointer is static and would outlive the test, leaving the next intro on a time
        // that stands still.
        intro_screen_hdl_u::clock_us = nullptr;
        if (over_)
            fs_uberfs_device()->unmount(over_.get());
        // The file system was given a bare pointer to this device, so it is unmounted first and
        // destroyed after.
        over_.reset();
        menu_screens_fixture::TearDown();
    }
    // The file laid over the archive's, or none (the folder is empty).
    void lay_over(const char* name, const std::string& text)
    {
        if (!text.empty())
            own_.put(name, text);
        // Assigning here destroys the device of an earlier call. A test that lays over a second
        // time must unmount the old one first, or the file system keeps a pointer to a dead
        // device.
        over_ = std::make_unique<native_device_t>(fs_io_system(), own_.path());
        fs_uberfs_device()->mount(over_.get(), "", 700);
    }
    // Returns null when the screen does not load, which each caller asserts on. The clock is set
    // before start, so the whole sequence runs on test time.
    intro_screen_hdl_u* load_intro()
    {
        auto* intro = load_screen<intro_screen_hdl_u>("/ui/intro_screen.kul", "intro", "main", 0);
        if (intro) {
            test_now_us = 1'000'000;
            intro_screen_hdl_u::clock_us = test_clock;
            intro->listener = [this](int32_t event) { reports.push_back(event); };
        }
        return intro;
    }
    // Frames of 10 ms on the intro's clock.
    static void run(intro_screen_hdl_u& intro, int32_t frames)
    {
        // Time moves before the update, so each frame sees 10 ms more than the last; 100 frames
        // make one second.
        for (int32_t i = 0; i < frames; ++i) {
            test_now_us += 10'000;
            intro.update();
        }
    }
    std::string shown_text() const
    {
        // A missing view, or one of another type, gives an empty string, so a comparison fails
        // instead of crashing.
        const auto* text = dynamic_cast<const ui::text_u*>(screen_->find_view_by_id(100, false));
        return text ? text->text.c_str() : "";
    }
    static void hold_esc(bool down)
    {
        // The trigger keeps this state until the next call, so a test that presses ESC also has to
        // let it go. The assertion leaves only this helper; the calling test runs on.
        input_trigger_t* esc = input_find_trigger_by_name("esc");
        ASSERT_NE(esc, nullptr);
        esc->value = down ? 1.0f : 0.0f;
        esc->down = down;
    }

    // Declared before over_, so the folder outlives the device that reads from it.
    test::temp_folder_t own_;
    std::unique_ptr<native_device_t> over_;
    // What the listener received, in order: a screen's index, there by the time its fade-in has
    // ended or been skipped, and -1 for the end of the sequence. It gathers over all intros a test
    // loads, so loops clear it.
    std::vector<int32_t> reports;
};

TEST_F(intro_test, the_shipped_intro_plays_both_screens_and_ends_once)
{
    // With no text nothing is written, so the empty folder hides nothing and the archive's own
    // sequence is played.
    lay_over("", "");
    intro_screen_hdl_u* intro = load_intro();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(intro->load_data());
    ASSERT_EQ(intro->data->item.count(), 2u);
    EXPECT_FALSE(intro->data->item.at(0)->skippable);
    EXPECT_TRUE(intro->data->item.at(1)->skippable);
    ASSERT_TRUE(intro->start());
    EXPECT_TRUE(ui::window_shown(screen_.get()));
    // 3000 frames are 30 s, more than both screens take; the frames left over would show a second
    // -1.
    run(*intro, 3000);
    EXPECT_EQ(reports, (std::vector<int32_t>{0, 1, -1}));
    EXPECT_EQ(intro->state, intro_screen_hdl_u::done);
    // Over is over: no second start.
    EXPECT_FALSE(intro->start());
}

// 3.5 s in, 5 s shown, 3.5 s out: visible at 3.5, fading from 8.5, gone at
// 12, and the sequence's end reported in the frame after.
TEST_F(intro_test, a_default_screen_is_up_at_3_5_s_fades_from_8_5_s_and_is_gone_at_12_s)
{
    lay_over("def/intro_data.kul", one_default_screen);
    intro_screen_hdl_u* intro = load_intro();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(intro->load_data());
    ASSERT_TRUE(intro->start());
    // Frames of 10 ms until that many seconds have gone by since the start.
    int32_t frames = 0;
    // Takes times since the start and runs only the frames still lacking, so calls must go forward
    // in time.
    const auto run_to = [&](double seconds) {
        // Adding 0.5 rounds to the nearest frame; a product such as 3.48 * 100 may fall just below
        // 348 and would otherwise lose one.
        const int32_t until = int32_t(seconds * 100.0 + 0.5);
        run(*intro, until - frames);
        frames = until;
    };
    run_to(1.75);
    // Half of the 3.5 s fade is alpha 0.5: 0.5 * 255 = 127.5, cut to 127, which is 7f.
    EXPECT_EQ(shown_text(), "<color value=7fffffff>A7f");
    // The checks stand a few frames to either side of each change, so they do not depend on the
    // exact frame in which the state moves.
    run_to(3.48);
    EXPECT_EQ(intro->state, intro_screen_hdl_u::fading_in);
    run_to(3.52);
    EXPECT_EQ(intro->state, intro_screen_hdl_u::showing);
    EXPECT_EQ(shown_text(), "<color value=ffffffff>Aff");
    run_to(3.54);
    EXPECT_EQ(reports, std::vector<int32_t>{0});
    run_to(8.47);
    EXPECT_EQ(intro->state, intro_screen_hdl_u::showing);
    run_to(8.55);
    EXPECT_EQ(intro->state, intro_screen_hdl_u::fading_out);
    run_to(11.97);
    EXPECT_EQ(intro->state, intro_screen_hdl_u::fading_out);
    EXPECT_EQ(reports, std::vector<int32_t>{0});
    run_to(12.1);
    EXPECT_EQ(shown_text(), "<color value=00ffffff>A00");
    EXPECT_EQ(intro->state, intro_screen_hdl_u::done);
    EXPECT_EQ(reports, (std::vector<int32_t>{0, -1}));
    // Another 0.9 s of updates after the end must not report -1 again.
    run_to(13);
    EXPECT_EQ(reports.size(), 2u);
}

// ESC is down for a single frame, 0.1 s into a fade-in of 1 s. Without a skip the first screen is
// still fading in after these 12 frames, so it has no report and the index stays 0.
TEST_F(intro_test, esc_cuts_a_skippable_fade_in_short_and_leaves_a_fixed_one)
{
    struct case_t {
        bool skippable;
        std::vector<int32_t> reports;
        int32_t item_index;
    };
    for (const case_t& c : {case_t{true, {0}, 1}, case_t{false, {}, 0}}) {
        SCOPED_TRACE(c.skippable);
        reports.clear();
        // On the second pass the first pass's device is still mounted, and lay_over is about to
        // destroy it.
        if (over_)
            fs_uberfs_device()->unmount(over_.get());
        lay_over("def/intro_data.kul", two_screens(c.skippable, true));
        intro_screen_hdl_u* intro = load_intro();
        ASSERT_NE(intro, nullptr);
        ASSERT_TRUE(intro->load_data());
        ASSERT_TRUE(intro->start());
        run(*intro, 10);
        hold_esc(true);
        run(*intro, 1);
        hold_esc(false);
        run(*intro, 1);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(intro->item_index, c.item_index);
        // The next screen's text comes in that frame, its alpha in the next.
        if (c.skippable)
            EXPECT_EQ(shown_text(), "B $ALPHA$");
    }
}

// The check after a skip only lets go of the latch: a held ESC skips each
// skippable screen in the second frame of its fade-in.
TEST_F(intro_test, a_held_esc_skips_every_screen_once_in_order)
{
    lay_over("def/intro_data.kul", two_screens(true, true));
    intro_screen_hdl_u* intro = load_intro();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(intro->load_data());
    ASSERT_TRUE(intro->start());
    hold_esc(true);
    // Frame 1 reports screen 0. By frame 3 the second screen is in place but not yet reported,
    // frame 4 reports it, and by frame 7 the end has followed.
    run(*intro, 1);
    EXPECT_EQ(reports, std::vector<int32_t>{0});
    run(*intro, 2);
    EXPECT_EQ(intro->item_index, 1);
    EXPECT_EQ(reports, std::vector<int32_t>{0});
    run(*intro, 1);
    EXPECT_EQ(reports, (std::vector<int32_t>{0, 1}));
    run(*intro, 3);
    hold_esc(false);
    EXPECT_EQ(reports, (std::vector<int32_t>{0, 1, -1}));
    EXPECT_EQ(intro->state, intro_screen_hdl_u::done);
}

// The alpha is scaled by 255 and cut: 0.04 gives 10.2, so 10, written 0a with its leading zero.
TEST_F(intro_test, set_alpha_writes_two_lower_case_digits_of_the_truncated_alpha)
{
    lay_over("def/intro_data.kul", one_default_screen);
    intro_screen_hdl_u* intro = load_intro();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(intro->load_data());
    ASSERT_TRUE(intro->start());
    for (auto [alpha, digits] : {std::pair{0.5f, "7f"}, std::pair{1.0f, "ff"}, std::pair{0.0f, "00"},
                                 std::pair{0.04f, "0a"}}) {
        // No frame runs in between, so the text is what this call wrote. Each call must start from
        // the item's template, as the text of the call before has no $ALPHA$ left to replace.
        intro->set_alpha(alpha);
        EXPECT_EQ(shown_text(), std::string("<color value=") + digits + "ffffff>A" + digits);
    }
}

TEST_F(intro_test, sequences_that_cannot_play)
{
    {
        // The file is valid and loads; it is start that refuses it, and the window must stay
        // hidden.
        lay_over("def/intro_data.kul", "KulNunit\n{\nintro_screen_data : .intro {\n\ttext_id: 100\n}\n}\n");
        intro_screen_hdl_u* intro = load_intro();
        ASSERT_NE(intro, nullptr);
        ASSERT_TRUE(intro->load_data());
        EXPECT_FALSE(intro->start()) << "an empty item array";
        EXPECT_FALSE(ui::window_shown(screen_.get()));
    }
    {
        fs_uberfs_device()->unmount(over_.get());
        lay_over("def/intro_data.kul", "not a unit file");
        intro_screen_hdl_u* intro = load_intro();
        ASSERT_NE(intro, nullptr);
        EXPECT_FALSE(intro->load_data());
        EXPECT_TRUE(log_.has("load_unit_tree() - Failed to load unit tree from file (/def/intro_data.kul)", LOG_ERROR));
        EXPECT_FALSE(intro->start());
        // Updating an intro without data must be harmless. The reports were not cleared since the
        // first block, so the check below covers both sequences.
        run(*intro, 10);
        EXPECT_TRUE(reports.empty());
    }
}

// Without its text view the intro has nothing to show: one error, -1 once.
TEST_F(intro_test, a_missing_text_view_ends_the_intro_with_one_report)
{
    // Neither id belongs to a text view in the window. Loading and start still succeed; the lack
    // shows only once frames run.
    for (const char* text_id : {"0", "4242"}) {
        SCOPED_TRACE(text_id);
        reports.clear();
        if (over_)
            fs_uberfs_device()->unmount(over_.get());
        lay_over("def/intro_data.kul", two_screens(true, true, text_id));
        intro_screen_hdl_u* intro = load_intro();
        ASSERT_NE(intro, nullptr);
        ASSERT_TRUE(intro->load_data());
        ASSERT_TRUE(intro->start());
        // 2 s are well short of the 6 s that two screens take, so being done by then means the
        // sequence was given up, not played out.
        run(*intro, 200);
        EXPECT_EQ(reports, std::vector<int32_t>{-1});
        EXPECT_EQ(intro->state, intro_screen_hdl_u::done);
        EXPECT_TRUE(log_.has_prefix("[intro] No text view"));
    }
}

TEST_F(intro_test, times_that_are_no_time_take_their_defaults)
{
    lay_over("def/intro_data.kul", "KulNunit\n{\nintro_screen_data : .intro {\n\titem[]: .a\n\ttext_id: 100\n}\n"
                                   "intro_screen_item : .a {\n\tfade_in_time: -1\n\tshow_time: -0.5\n}\n}\n");
    intro_screen_hdl_u* intro = load_intro();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(intro->load_data());
    const intro_screen_item_u* screen = intro->data->item.at(0);
    EXPECT_EQ(screen->fade_in_time, 3.5f);
    EXPECT_EQ(screen->show_time, 5.0f);
    EXPECT_TRUE(log_.has_prefix("[intro] fade_in_time"));
}

// ---- language window ----

class language_window_test : public intro_test {
protected:
    lang_sel_hdl_u* load_languages(std::initializer_list<const char*> folders)
    {
        // A folder exists here only through a file in it, hence the note. All must be in place
        // before the window loads, because the tests read its language list straight afterwards.
        for (const char* folder : folders)
            own_.put(std::string("script/") + folder + "/note.txt", "x");
        lay_over("", "");
        auto* chooser = load_screen<lang_sel_hdl_u>("/ui/language.kul", "selection", "language", 8);
        if (chooser)
            ui::show_window(screen_.get(), 0);
        return chooser;
    }
    // The choice lives in a console variable, not in the window, so each test sets it before
    // clicking an arrow.
    static std::string g_lang() { return cvar_value_string(find_cvar("g_lang")); }
    static void set_g_lang(const std::string& name) { cvar_set_value(find_cvar("g_lang"), name.c_str()); }
};

TEST_F(language_window_test, the_arrows_step_through_the_folders_and_wrap_both_ways)
{
    lang_sel_hdl_u* chooser = load_languages({"de", "fr"});
    ASSERT_NE(chooser, nullptr);
    // The window's own order is left open, so a sorted copy is compared; "en" is not laid over
    // here and comes from the archive.
    std::vector<std::string> sorted = chooser->languages;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{"de", "en", "fr"}));
    const std::vector<std::string>& order = chooser->languages;
    // From the last of three, next wraps to the first, previous wraps back to the last, and
    // previous again lands on the middle one, order[1].
    set_g_lang(order.back());
    click(screen_.get(), lang_sel_next_button);
    EXPECT_EQ(g_lang(), order.front());
    click(screen_.get(), lang_sel_previous_button);
    EXPECT_EQ(g_lang(), order.back());
    click(screen_.get(), lang_sel_previous_button);
    EXPECT_EQ(g_lang(), order[1]);
    EXPECT_TRUE(std::count(posted().begin(), posted().end(), "g_ui_recache") >= 1);
    // The name view follows, in the language's own name where it has one.
    set_g_lang("fr");
    click(screen_.get(), lang_sel_next_button);
    const auto* name = dynamic_cast<const ui::text_u*>(screen_->find_view_by_id(lang_sel_name_view, false));
    ASSERT_NE(name, nullptr);
    const std::string shown = name->text.c_str();
    // Which language follows "fr" depends on the folder order, so the expected text is built from
    // g_lang: either its localised name or the bare folder name between tags.
    EXPECT_TRUE(shown.find("@@ui_language_" + g_lang() + "@@") != std::string::npos ||
                shown.find(">" + g_lang() + "<") != std::string::npos)
        << shown;
}

// "xx" is not in the list, so there is no position to step from and both arrows must leave the
// setting alone.
TEST_F(language_window_test, an_unknown_language_is_not_stepped_from)
{
    lang_sel_hdl_u* chooser = load_languages({"de", "fr"});
    ASSERT_NE(chooser, nullptr);
    set_g_lang("xx");
    click(screen_.get(), lang_sel_next_button);
    click(screen_.get(), lang_sel_previous_button);
    EXPECT_EQ(g_lang(), "xx");
}

TEST_F(language_window_test, keys_stay_in_the_window_and_close_hides_it)
{
    lang_sel_hdl_u* chooser = load_languages({});
    ASSERT_NE(chooser, nullptr);
    // True means the window took the key, so it goes no further.
    EXPECT_TRUE(key(screen_.get(), 1));
    // Starting from a listed language makes the step below possible; with two or more, next cannot
    // land on the first again.
    set_g_lang(chooser->languages.front());
    // The archive alone has two languages: stepping needs two.
    if (chooser->languages.size() >= 2) {
        click(screen_.get(), lang_sel_next_button);
        EXPECT_NE(g_lang(), chooser->languages.front());
    }
    click(screen_.get(), lang_sel_close_button);
    EXPECT_FALSE(ui::window_shown(screen_.get()));
}

}  // namespace
}  // namespace zarel
