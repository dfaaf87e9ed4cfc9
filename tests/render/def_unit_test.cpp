// Definition files as resources: external files through "extdefs" lines,
// reload, and the render library guard that registers the loader and
// flushes the items when it stops.
#include "render/def_unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/render_library_guard.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {
namespace {

class def_unit_test : public testing::Test {
protected:
    void SetUp() override
    {
        services_.start(256u << 10);
        services_.mount(folder_.path());
        folder_.put("lang/common.def", "def base { a:\"1\" def sub { s:\"1\" } }\ndef translate { yes:\"Ja\" }\n");
        folder_.put("lang/main.def", "extdefs \"common.def\"\n"
                                     "def mine : base { b:\"2\" }\n"
                                     "def menu { extdefs \"/lang/common.def\" def x {} }\n");
    }
    void TearDown() override
    {
        // Stopping flushes every definition item; the guard then lets the
        // memory server go.
        services_.stop_processes();
        EXPECT_EQ(render_library_guard(), nullptr);
        services_.finish();
    }
    c_item_t* get(const char* name)
    {
        resource_request_t request;
        request.mode = 3;
        request.name = name;
        return services_.server->manager().get_resource(request);
    }

    test::temp_folder_t folder_;
    test::resource_services_t services_;
    test::recording_handler_t log_;
};

TEST_F(def_unit_test, external_files_are_searched_only_when_asked)
{
    c_item_t* item = get("/lang/main.def");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->unit->get_descriptor(), &def_u::descriptor);
    EXPECT_TRUE(item->has_flag(item_memory_valid));
    EXPECT_TRUE(item->has_flag(item_lru_disallowed));
    auto* document = static_cast<def_document_t*>(item->data);
    ASSERT_EQ(document->external_count(), 1u);

    EXPECT_EQ(document->find_object("translate"), nullptr);
    const def_object_t* translate = document->find_object("translate", -1, true);
    ASSERT_NE(translate, nullptr);
    EXPECT_STREQ(translate->find_value("yes")->c_str(), "Ja");
    // Only the last component of a path is looked for outside.
    EXPECT_EQ(document->find_object("base.sub", -1, true), nullptr);
    EXPECT_NE(document->find_object("menu.base", -1, true), nullptr);
    EXPECT_STREQ(document->find_object("mine.sub")->find_value("s")->c_str(), "1");

    // The shared external file is loaded once and held locked by both
    // documents that name it.
    c_item_t* common = services_.server->manager().find_item("/lang/common.def");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->fix_count, 2);
    EXPECT_EQ(common->reference_count(), 2u);
    EXPECT_EQ(common->reload(), reload_locked);

    EXPECT_EQ(document->to_text().substr(0, 27), "extdefs\"/lang/common.def\"\r\n");
    // Nested "extdefs" lines carry no indentation.
    EXPECT_NE(document->to_text().find("def menu {\r\nextdefs\"/lang/common.def\"\r\n\tdef x {\r\n\t}\r\n}\r\n"),
              std::string::npos);
}

// The written text reads back with the same external file.
TEST_F(def_unit_test, written_externals_read_back)
{
    c_item_t* item = get("/lang/main.def");
    ASSERT_NE(item, nullptr);
    const std::string text = static_cast<def_document_t*>(item->data)->to_text();
    def_document_t copy;
    ASSERT_TRUE(copy.parse_buffer(text.size(), text.data(), "", "copy.def"));
    EXPECT_EQ(copy.external_count(), 1u);
    EXPECT_EQ(copy.to_text(), text);
}

// A private document asks for its external files private and destroyed as
// soon as it lets them go.
TEST_F(def_unit_test, private_documents_hold_private_externals)
{
    resource_request_t request;
    request.mode = 3;
    request.name = "/lang/main.def";
    request.flags = item_private;
    c_item_t* item = services_.server->manager().get_resource(request);
    ASSERT_NE(item, nullptr);
    auto* document = static_cast<def_document_t*>(item->data);
    ASSERT_TRUE(document->is_private());
    c_item_t* external = document->external_item(0);
    EXPECT_TRUE(external->has_flag(item_private));
    EXPECT_TRUE(external->has_flag(item_immediate_destroy));
    const uint32_t before = services_.server->manager().item_count();
    item->add_reference();
    item->release_reference();
    EXPECT_LT(services_.server->manager().item_count(), before);
}

// An "extdefs" line is always read as a definition file: one naming an image
// already loaded fails the document, and a name of another extension is read
// as definitions, never taken as a document in memory.
TEST_F(def_unit_test, external_files_are_read_only_as_definitions)
{
    folder_.put("lang/pic.tga", "not even an image");
    folder_.put("lang/uses_pic.def", "extdefs \"pic.tga\"\ndef a { }\n");
    ASSERT_NE(get("/lang/pic.tga"), nullptr);
    EXPECT_EQ(get("/lang/uses_pic.def"), nullptr);
    EXPECT_TRUE(log_.has_prefix("[mem] The resource '/lang/pic.tga' type '"));
    EXPECT_TRUE(log_.has_prefix("[def parse] "));

    folder_.put("lang/notes.txt", "def from_text { t:\"1\" }\n");
    folder_.put("lang/uses_text.def", "extdefs \"notes.txt\"\n");
    c_item_t* item = get("/lang/uses_text.def");
    ASSERT_NE(item, nullptr);
    const def_object_t* found = static_cast<def_document_t*>(item->data)->find_object("from_text", -1, true);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->find_value("t")->c_str(), "1");
}

TEST_F(def_unit_test, reload_reads_the_file_again_and_keeps_the_old_on_failure)
{
    c_item_t* item = get("/lang/common.def");
    ASSERT_NE(item, nullptr);
    item->add_reference();
    folder_.put("lang/common.def", "def fresh {}\n");
    EXPECT_EQ(item->reload(), reload_done);
    auto* document = static_cast<def_document_t*>(item->data);
    EXPECT_NE(document->find_object("fresh"), nullptr);

    folder_.put("lang/common.def", "def broken {");
    EXPECT_EQ(item->reload(), reload_failed);
    EXPECT_EQ(item->data, document);
    item->release_reference();
}

TEST_F(def_unit_test, a_missing_external_fails_the_load)
{
    folder_.put("lang/bad.def", "def a {}\nextdefs \"gone.def\"\n");
    folder_.put("lang/bad2.def", "extdefs \"gone.def\"\ndef a {}\n");
    EXPECT_EQ(get("/lang/bad.def"), nullptr);
    EXPECT_TRUE(log_.has_prefix("[def parse] /lang/bad.def:2 syntax error"));
    EXPECT_EQ(get("/lang/bad2.def"), nullptr);
    // The line is where the parser stands when it takes the line in: the
    // next token, on line 2.
    EXPECT_TRUE(log_.has("[def parse] /lang/bad2.def:2 error loading external definitions from '/lang/gone.def'",
                         LOG_ERROR));
}

// External files that load themselves, or that each load many more, end
// the read with a message instead of parsing without end.
TEST_F(def_unit_test, external_loads_are_bounded)
{
    for (int level = 0; level < 3; ++level) {
        std::string fan;
        for (int i = 0; i < 8; ++i)
            fan += "extdefs \"fan" + std::to_string(level + 1) + ".def\"\n";
        folder_.put("lang/fan" + std::to_string(level) + ".def", fan);
    }
    folder_.put("lang/fan3.def", "def leaf {}\n");
    folder_.put("lang/self.def", "extdefs \"self.def\"\n");
    folder_.put("lang/ping.def", "extdefs \"pong.def\"\n");
    folder_.put("lang/pong.def", "extdefs \"ping.def\"\n");
    folder_.put("lang/long.def", "extdefs \"" + std::string(60, 'x') + ".def\"\n");
    struct bound_case_t {
        const char* name;
        uint32_t flags;
        const char* message;
    };
    const bound_case_t cases[] = {
        {"/lang/self.def", 0, "[def parse] /lang/self.def:2 external definitions '/lang/self.def' are already being read"},
        {"/lang/ping.def", 0, "[def parse] /lang/pong.def:2 external definitions '/lang/ping.def' are already being read"},
        // A private document loads every external again: eight to a level.
        {"/lang/fan0.def", item_private, "more than 64 external definition files in one read: '/lang/fan"},
        {"/lang/long.def", 0,
         "[def parse] /lang/long.def:2 external definitions path longer than 63 characters '/lang/xxxxxxxx"},
    };
    for (const bound_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        resource_request_t request;
        request.mode = 3;
        request.name = c.name;
        request.flags = c.flags;
        EXPECT_EQ(services_.server->manager().get_resource(request), nullptr);
        bool found = false;
        for (const auto& message : log_.messages)
            found = found || message.first.find(c.message) != std::string::npos;
        std::string all;
        for (const auto& message : log_.messages)
            all += message.first + "\n";
        EXPECT_TRUE(found) << c.message << "\n" << all;
    }
}

// A referenced definition item keeps the guard stopping; once it is given
// back, the next flush lets the guard die.
TEST_F(def_unit_test, guard_waits_for_bound_definition_items)
{
    EXPECT_TRUE(def_reader_has_text_space());
    c_item_t* item = get("/lang/main.def");
    ASSERT_NE(item, nullptr);
    item->add_reference();
    signal_all_processes();
    for (int frame = 0; frame < 5; ++frame)
        scheduler_tick();
    EXPECT_EQ(render_library_guard(), services_.guard);
    item->release_reference();
    for (int frame = 0; frame < 10 && render_library_guard(); ++frame)
        scheduler_tick();
    EXPECT_EQ(render_library_guard(), nullptr);
    EXPECT_FALSE(def_reader_has_text_space());
}

}  // namespace
}  // namespace zarel
