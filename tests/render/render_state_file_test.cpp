/*
 * Tests the parser of render state text and the unit that loads such text as a resource. The
 * parser tests print the resulting record as one line and compare the whole of it along with the
 * parse result, so a field changed by mistake shows up even when the parse fails. The unit test
 * sends files through the file system, the loader and the memory manager, then looks at the item's
 * residency and the logged messages.
 */
#include "render/render_state_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_folder.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

bool parse(const std::string& text, r_state_t& state) { return r_state_parse(text.data(), text.size(), state); }

// The record laid out as one line, so that a case states all of it.
std::string describe(const r_state_t& s)
{
    // Enumerations print as their codes: gequal reads as 5 and one_minus_const_alpha as 13.
    char out[256];
    std::snprintf(out, sizeof out, "alpha %d %d %.2f blend %d %d %d color %d%d%d%d cull %d %d depth %d %d %d %d a2c %d",
                  s.alpha_test_enabled, s.alpha_function, double(s.alpha_reference), s.blend_enabled, s.blend_source,
                  s.blend_destination, s.color_write[0], s.color_write[1], s.color_write[2], s.color_write[3],
                  s.cull_enabled, s.cull_face, s.depth_test_enabled, s.depth_write, s.depth_function, s.depth_offset,
                  s.alpha_to_coverage);
    return out;
}

// Only the four colour writes start switched on. A failing case that expects this text says that
// nothing before the error reached the record.
const std::string defaults = "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 0 0 depth 0 0 0 0 a2c 0";

TEST(r_state_parse, every_construct)
{
    // The second blend block changes only dst, so src_alpha (3) remains from the first one and dst
    // ends as 13. The alpha block holds a tab and a carriage return, which pass as white space.
    const std::string text =
        "// a comment\n"
        "# another\n"
        "blend { src : src_alpha dst : one_minus_src_alpha }\n"
        "alpha {\n\tfunc : gequal\r\n\tref : 0.25\n}\n"
        "depth { func : lequal write : true offset : 1. }\n"
        "cull { face : back }\n"
        "color { mask : true true true false }\n"
        "sample_alpha_to_coverage\n"
        "blend { dst : one_minus_const_alpha }\n";
    r_state_t state;
    ASSERT_TRUE(parse(text, state));
    EXPECT_EQ(describe(state), "alpha 1 5 0.25 blend 1 3 13 color 1110 cull 1 1 depth 1 1 2 1 a2c 1");
}

TEST(r_state_parse, edge_cases)
{
    // The state is compared for failed parses too, since values reach the record as they are read.
    // A depth block switches its test on only when it is complete: broken off after write : true
    // it gives depth 0 1 0 0, the write set and the test still off. Complete blocks before an
    // error stay applied.
    const struct {
        const char* label;
        // A number needs its point: 1. is read, while a bare 1 is a symbol no rule takes. A depth
        // offset ends up as a flag, on for 0.5 and off for 0. or false.
        std::string text;
        bool parsed;
        std::string state;
        // Empty means that nothing at all may be logged.
        std::string message;
    } cases[] = {
        {"empty file", "", true, defaults, ""},
        {"empty blend block", "blend { }", false, defaults, "[state parse] syntax error at line 1 - token [}]"},
        {"integer reference", "alpha { ref : 1 }", false, defaults, "r_state_scan: incorrect symbol encountered: 1"},
        {"reference with a point", "alpha { ref : 1. }", true, "alpha 1 0 1.00 blend 0 0 0 color 1111 cull 0 0 depth 0 0 0 0 a2c 0", ""},
        // A byte no rule takes ends the input: a file not read to its end
        // fails with the line where reading stopped.
        {"upper case", "Blend { src : one }", false, defaults, "r_state_scan: incorrect symbol encountered: B"},
        {"typo after complete blocks", "cull { face : front }\nBlend { src : one }", false,
         "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 1 0 depth 0 0 0 0 a2c 0",
         "[state parse] the file is not read to its end: incorrect symbol at line 2"},
        {"offset by number", "depth { offset : 0.5 }", true, "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 0 0 depth 1 0 0 1 a2c 0", ""},
        {"offset zero", "depth { offset : 0. }", true, "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 0 0 depth 1 0 0 0 a2c 0", ""},
        {"offset false", "depth { offset : false }", true, "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 0 0 depth 1 0 0 0 a2c 0", ""},
        {"write is mask", "color { write : true true true false }", true,
         "alpha 0 0 0.00 blend 0 0 0 color 1110 cull 0 0 depth 0 0 0 0 a2c 0", ""},
        {"comment without line feed", "cull { face : front }\n// last", true,
         "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 1 0 depth 0 0 0 0 a2c 0", ""},
        {"hash comment without line feed", "cull { face : front } #", true,
         "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 1 0 depth 0 0 0 0 a2c 0", ""},
        {"lone slash at the end", "cull { face : front } /", false,
         "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 1 0 depth 0 0 0 0 a2c 0",
         "[state parse] the file is not read to its end: incorrect symbol at line 1"},
        {"enabled is no rule", "blend {\n enabled : true }", false, defaults,
         "[state parse] syntax error at line 2 - token [enabled]"},
        {"keyword run-on", "blendx", false, defaults, "[state parse] syntax error at line 1 - token []"},
        {"line numbers", "# one\n// two\n\ncull { face : 1. }", false, defaults,
         "[state parse] syntax error at line 4 - token [1.]"},
        {"negative number", "alpha { ref : -0.5 } depth { func : never }", true,
         "alpha 1 0 -0.50 blend 0 0 0 color 1111 cull 0 0 depth 1 0 7 0 a2c 0", ""},
        {"half a block then a bad byte", "depth { write : true ; }", false,
         "alpha 0 0 0.00 blend 0 0 0 color 1111 cull 0 0 depth 0 1 0 0 a2c 0",
         "[state parse] syntax error at line 1 - token []"},
    };
    for (const auto& c : cases) {
        // A new log and a new record for each case, so that one case's messages and values cannot
        // satisfy the next.
        test::recording_handler_t log;
        r_state_t state;
        EXPECT_EQ(parse(c.text, state), c.parsed) << c.label;
        EXPECT_EQ(describe(state), c.state) << c.label;
        if (!c.message.empty()) {
            EXPECT_TRUE(log.has(c.message, 3)) << c.label << "\n" << (log.messages.empty() ? "" : log.messages.back().first);
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.label;
        }
    }
    r_state_t state;
    // A null text fails, unlike the empty file above, which has a valid pointer and the same
    // length of 0.
    EXPECT_FALSE(r_state_parse(nullptr, 0, state));
}

// The record lives in the unit and the item gets no block: resident means the
// last parse succeeded.
TEST(r_state_unit, loads_into_the_unit_without_a_block)
{
    test::temp_folder_t folder;
    fs_startup();
    native_device_t root(fs_io_system(), folder.path());
    fs_set_root_device(&root);
    {
        // Lives in an inner block so that it is gone before the root device is taken away and the
        // file system shuts down.
        memory_server_t server(64u << 10);
        extension_loader_t loader(".rs", &r_state_u::descriptor);
        server.manager().register_loader(&loader);
        folder.put("fx/a.rs", "cull { face : back }\n");
        folder.put("fx/bad.rs", "cull { }\n");
        test::recording_handler_t log;
        // Gives back an item even if its file is missing or does not parse, so callers judge
        // success by item_memory_valid. The reference it returns is released at the end of the
        // test.
        auto get = [&](const char* name) {
            resource_request_t request;
            request.mode = 6;
            request.name = name;
            return server.manager().get_resource(request);
        };
        c_item_t* good = get("/fx/a.rs");
        ASSERT_NE(good, nullptr);
        EXPECT_TRUE(good->has_flag(item_memory_valid));
        EXPECT_EQ(good->data, nullptr);
        EXPECT_TRUE(static_cast<r_state_u*>(good->unit)->state.cull_enabled);
        // Unloading ends residency but keeps the item, so ensure_resident can load the same file
        // again.
        good->unit->unload();
        EXPECT_FALSE(good->has_flag(item_memory_valid));
        EXPECT_TRUE(good->ensure_resident());

        c_item_t* bad = get("/fx/bad.rs");
        ASSERT_NE(bad, nullptr);
        EXPECT_FALSE(bad->has_flag(item_memory_valid));
        EXPECT_TRUE(log.has("r_state_parse: error parsing: /fx/bad.rs", 3));
        c_item_t* missing = get("/fx/missing.rs");
        ASSERT_NE(missing, nullptr);
        EXPECT_FALSE(missing->has_flag(item_memory_valid));
        EXPECT_TRUE(log.has("can't open renderstate file: /fx/missing.rs", 3));
        for (c_item_t* item : {good, bad, missing})
            item->release_reference();
        // Comes after the releases, so that no reference of the test holds an item back, and
        // before the loader that served these items is unregistered.
        server.manager().flush(nullptr);
        server.manager().unregister_loader(&loader);
    }
    fs_set_root_device(nullptr);
    fs_shutdown();
}

}  // namespace
}  // namespace zarel
