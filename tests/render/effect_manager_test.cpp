/*
 * Runs the effect manager against effect files written to a temporary folder. Small helpers
 * assemble the effect text; a test puts it under a directory, registers that directory and then
 * asks for effects by name. The fixture starts the memory server and the guard as processes, and
 * the manager serves effects until the guard quits. Which passes an effect has depends on the path
 * in the shared render context, which switch_path changes between a release and a rebuild. Errors
 * are read from a log that lives as long as the fixture, so repeated checks clear it first.
 */
#include "render/effect_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/effect.h"
#include "render/effect_file.h"
#include "render/parameter_packet.h"
#include "render/render_library_guard.h"
#include "render/render_resource_access.h"
#include "render/render_state_file.h"
#include "support/null_render_context.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The count is written as given and not derived from the techniques, so a test can state a wrong
// number, as the half-parsed case does with 2 for a single technique.
std::string effect_text(const std::string& techniques, uint32_t count, uint32_t flags = 0)
{
    return "effect \"e\" { render { class : \"c\" flags : " + std::to_string(flags) +
           " technique_count : " + std::to_string(count) + " " + techniques + " } }";
}

// The path is pasted into the predicate as it stands: a caller passes either a quoted word, which
// names no path, or a full entry such as path : arb2.
std::string technique(const char* path, const std::string& passes, uint32_t count)
{
    return std::string("technique { predicate { ") + path + " } pass_count : " + std::to_string(count) + " " +
           passes + " }";
}

std::string pass(const char* semantics, const char* extra = "")
{
    return std::string("pass { semantics : \"") + semantics + "\" " + extra + " }";
}

token_t token(const char* text)
{
    token_t out;
    EXPECT_TRUE(token_t::from_string(text, out)) << text;
    return out;
}

// The guard brings the manager and the loaders up; the context supplies the
// rendering path the effects are built for.
class effect_manager_test : public testing::Test {
protected:
    // The file system and its root come first because the loaders read through them. No scheduler
    // tick follows, so the tests rely on spawning alone to bring the guard up.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        frame_clock_init();
        reset_process_list();
        server_ = new memory_server_t(256u << 10);
        spawn_process(server_);
        guard_ = new render_library_guard_t;
        spawn_process(guard_);
        set_current_render_context(&context_);
    }
    // The processes end and their deferred units are destroyed while the clock and the file system
    // are still up. The root device is uninstalled before it is freed, so no dangling pointer
    // stays installed.
    void TearDown() override
    {
        set_current_render_context(nullptr);
        signal_all_processes();
        // Stops when the scheduler returns 0, but after 20 ticks at the latest, so a process that
        // does not quit cannot hang the test.
        for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
        }
        EXPECT_EQ(render_library_guard(), nullptr);
        run_deferred_unit_destruction();
        reset_process_list();
        frame_clock_release();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    static std::string source_name(effect_u* effect)
    {
        return effect && effect->source() ? effect->source()->get_item()->name().c_str() : "";
    }
    static std::string semantics_of(effect_u* effect)
    {
        std::string out;
        for (uint32_t i = 0; i < effect->passes.count(); ++i) {
            char text[token_t::text_capacity];
            token_t::to_string(effect->passes.at(i)->semantics, text);
            out += std::string(i ? " " : "") + text;
        }
        return out;
    }
    // The old passes are released while the old path is still set, and new ones are built once the
    // new path is in place. The effects themselves stay, so pointers a test holds remain good.
    void switch_path(gfx_path_t path)
    {
        effect_manager_release();
        context_.path_ = path;
        effect_manager_rebuild();
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    memory_server_t* server_ = nullptr;
    render_library_guard_t* guard_ = nullptr;
    test::null_render_context_t context_;
    test::recording_handler_t log_;
};

TEST_F(effect_manager_test, files_and_aliases_register_with_and_without_fx)
{
    const std::string plain = effect_text(technique("\"any\"", "", 0), 1);
    folder_.put("fx/one.rfx", plain);
    folder_.put("fx/a/two.rfx", plain);
    folder_.put("fx/b/two.rfx", plain);
    // Covers a CRLF line end, a blank line, a line with no colon, one with colons but no name, and
    // one with no blanks round the colon and extra words. Bad lines are reported and skipped, or
    // short on the last line would not resolve.
    folder_.put("fx/effect_alias.txt", "first : /fx/one.rfx\r\n\r\n  lonely\n  :: \nshort:/fx/a/two.rfx extra words\n");
    effect_manager_add_directory("/fx");

    effect_u* one = effect_manager_get("one");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(effect_manager_get("one.fx"), one);
    EXPECT_EQ(source_name(one), "/fx/one.rfx");
    EXPECT_EQ(source_name(effect_manager_get("first.fx")), "/fx/one.rfx");
    EXPECT_EQ(source_name(effect_manager_get("short")), "/fx/a/two.rfx");

    // The name of two files resolves to the one listed last.
    fs_dir_list_t listed;
    // Which of the two files comes last depends on the listing order, so the expectation is taken
    // from a listing made here.
    list_directory(listed, "/fx", ".rfx");
    std::string last_two;
    for (const fs_dir_entry_t& entry : listed)
        if (entry.name.find("two.rfx") != std::string::npos)
            last_two = entry.name;
    EXPECT_EQ(source_name(effect_manager_get("two")), last_two);
    EXPECT_TRUE(log_.has("[r_effect] The effect name 'two.fx' is not unique.", 3));
    EXPECT_TRUE(log_.has("[r_effect] The file '/fx/effect_alias.txt' does not follow specified file format - "
                         "expected effect file name, found '  lonely'.",
                         3));
    EXPECT_TRUE(log_.has("[r_effect] The file '/fx/effect_alias.txt' does not follow specified file format - "
                         "expected effect alias name, found '  :: '.",
                         3));

    // Unknown names, and names in another case, fail each time they are asked.
    for (const char* name : {"ONE", "missing", "missing", "one.fx.fx"}) {
        // Clearing the log each time proves that the second request for missing reports again.
        // one.fx.fx shows that no more than one extension is optional.
        log_.messages.clear();
        EXPECT_EQ(effect_manager_get(name), nullptr) << name;
        EXPECT_TRUE(log_.has(std::string("[r_effect_man] Failed to create effect '") + name + "'", 3)) << name;
    }
}

// The record's class makes the effect when it is a registered effect class
// (clients pick parameter packets by it); any other name gives a plain
// effect.
TEST_F(effect_manager_test, effects_take_the_class_their_record_names)
{
    unit_bank_t bank;
    unit_system_t system(bank);
    set_default_unit_system(&system);
    register_unit_type(bank, &dry_u::descriptor);
    // Registered as well, yet expected to give a plain effect: being a known class is not enough,
    // it has to be an effect class.
    register_unit_type(bank, &pp_fog_u::descriptor);
    const struct {
        const char* record_class;
        const unit_descriptor_t* made;
    } cases[] = {
        {"dry", &dry_u::descriptor},
        {"effect", &effect_u::descriptor},
        {"pp_fog", &effect_u::descriptor},
        {"ryn", &effect_u::descriptor},
        {"", &effect_u::descriptor},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("e_") + c.record_class;
        folder_.put("fx/" + name + ".rfx", std::string("effect \"e\" { render { class : \"") + c.record_class +
                                               "\" technique_count : 1 " + technique("\"any\"", "", 0) + " } }");
    }
    effect_manager_add_directory("/fx");
    for (const auto& c : cases) {
        effect_u* effect = effect_manager_get((std::string("e_") + c.record_class).c_str());
        ASSERT_NE(effect, nullptr) << c.record_class;
        EXPECT_EQ(effect->get_descriptor(), c.made) << c.record_class;
    }
    set_default_unit_system(nullptr);
}

TEST_F(effect_manager_test, effects_survive_a_rescan_and_missing_files_fail_each_time)
{
    folder_.put("fx/one.rfx", effect_text(technique("\"any\"", "", 0), 1));
    folder_.put("fx/effect_alias.txt", "gone : /fx/missing.rfx\n");
    effect_manager_add_directory("/fx");
    effect_u* one = effect_manager_get("one");
    ASSERT_NE(one, nullptr);

    // A second directory is added while an effect is held: the same pointer must come back, still
    // live, and not a new effect.
    folder_.put("more/other.rfx", effect_text(technique("\"any\"", "", 0), 1));
    effect_manager_add_directory("/more");
    EXPECT_EQ(effect_manager_get("one.fx"), one);
    EXPECT_TRUE(one->is_live());
    EXPECT_NE(effect_manager_get("other"), nullptr);

    for (int attempt = 0; attempt < 2; ++attempt) {
        log_.messages.clear();
        EXPECT_EQ(effect_manager_get("gone"), nullptr);
        EXPECT_TRUE(log_.has("[r_effect] Can not load the file '/fx/missing.rfx'.", 3));
    }
}

// A file whose technique count does not match never becomes an effect: the
// callers take their fallback instead of half an effect.
TEST_F(effect_manager_test, a_half_parsed_file_gives_no_effect)
{
    folder_.put("fx/half.rfx", effect_text(technique("path : arb2", pass("color"), 1), 2));
    effect_manager_add_directory("/fx");
    EXPECT_EQ(effect_manager_get("half.fx"), nullptr);
    EXPECT_TRUE(log_.has("[r_effect] Can not load the file '/fx/half.rfx'.", 3));
    EXPECT_TRUE(log_.has_prefix("[rfx] Found different number of rendering techniques than specified"));
}

TEST_F(effect_manager_test, passes_follow_the_rendering_path)
{
    folder_.put("fx/state/a.rs", "cull { face : back }\n");
    // The first technique names no path; the second has a state file that exists and a vertex
    // program that does not. The semantics differ throughout, so the joined names tell which
    // technique was chosen.
    const std::string techniques =
        technique("\"plain\"", pass("base"), 1) +
        technique("path : arb2", pass("color", "state_setup : \"/fx/state/a.rs\" vertex_setup : \"/fx/none.vp\"") +
                                     pass("depth"), 2) +
        technique("path : sm3x", pass("shadow"), 1);
    folder_.put("fx/multi.rfx", effect_text(techniques, 3, 6));
    effect_manager_add_directory("/fx");

    // Before the first rebuild only a technique without a path matches.
    effect_u* effect = effect_manager_get("multi");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(semantics_of(effect), "base");
    EXPECT_EQ(effect_flags(effect), 6u);

    switch_path(gfx_path_arb2);
    ASSERT_EQ(semantics_of(effect), "color depth");
    effect_pass_u* first = effect->passes.at(0);
    ASSERT_NE(first->state.get(), nullptr);
    EXPECT_EQ(first->state.get()->get_unit()->get_descriptor(), &r_state_u::descriptor);
    EXPECT_EQ(first->vertex_program.get(), nullptr);
    // The second pass carries the first one's setups over.
    EXPECT_EQ(effect->passes.at(1)->state.get(), first->state.get());

    // What the pipelines see goes through the installed access.
    render_resource_access_t* access = render_resource_access();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->pass_count(effect), 2u);
    EXPECT_EQ(access->pass_semantics(access->pass(effect, 1)), token("depth"));
    EXPECT_EQ(access->pass(effect, 2), nullptr);

    switch_path(gfx_path_sm3x);
    EXPECT_EQ(semantics_of(effect), "shadow");
    // No technique names this path, so the effect has no passes. The technique without a path is
    // no fallback once a path is set.
    switch_path(gfx_path_glsl);
    EXPECT_EQ(semantics_of(effect), "");
    EXPECT_EQ(effect_manager_get("multi.fx"), effect);

    // Building again, or rebuilding without a release in between, replaces
    // the passes: nothing is drawn twice. The tag a renderer knows the
    // effect by stays, while the flags come from the record again.
    effect->tag = 17;
    effect->flags = 0;
    switch_path(gfx_path_sm3x);
    EXPECT_TRUE(effect_build_passes(effect));
    EXPECT_EQ(semantics_of(effect), "shadow");
    effect_manager_rebuild();
    effect_manager_rebuild();
    EXPECT_EQ(semantics_of(effect), "shadow");
    EXPECT_EQ(effect->tag, 17u);
    EXPECT_EQ(effect_flags(effect), 6u);
}

TEST_F(effect_manager_test, a_bad_semantics_name_stops_the_build_after_the_good_passes)
{
    // The second name has 13 letters and cannot become a token. Unlike a wrong technique count,
    // this still gives an effect: color was built before the error and stays, while depth is never
    // reached.
    folder_.put("fx/long.rfx",
                effect_text(technique("\"any\"", pass("color") + pass("abcdefghijklm") + pass("depth"), 3), 1));
    effect_manager_add_directory("/fx");
    effect_u* effect = effect_manager_get("long");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(semantics_of(effect), "color");
    EXPECT_TRUE(log_.has("[rfx] Cannot tokenize semantics name abcdefghijklm", 3));
    EXPECT_TRUE(log_.has("[r_effect] Init from rfx failed for: , pass: 1", 3));
}

TEST_F(effect_manager_test, effects_go_when_the_guard_is_asked_to_quit)
{
    folder_.put("fx/one.rfx", effect_text(technique("\"any\"", pass("color"), 1), 1));
    effect_manager_add_directory("/fx");
    effect_u* effect = effect_manager_get("one");
    ASSERT_NE(effect, nullptr);
    link_ptr_t<effect_u> held(effect);
    // The guard is run by hand with the quit state set, so its effects go without a scheduler
    // tick. Afterwards the name does not resolve, though the file is still on disk.
    guard_->state = PROCESS_QUIT_REQUESTED;
    guard_->system();
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(effect_manager_get("one"), nullptr);
}

}  // namespace
}  // namespace zarel
