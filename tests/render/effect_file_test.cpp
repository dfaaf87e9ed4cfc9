/*
 * Checks how effect text becomes an rfx_record_t, first by parsing strings directly and then by
 * loading files through the memory manager. The direct tests cover the full grammar with its
 * carried-over fields, the scanner's treatment of odd input, and the exact message and leftover
 * record of each failed parse. The manager test shows that the parse result decides whether an
 * item becomes resident. Its fixture has to build the file system, the memory server and the
 * loader in that order and take them down in reverse.
 */
#include "render/effect_file.h"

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

// The path is only a label here: no file is opened, but error messages quote it, so the expected
// texts below depend on it.
bool parse(rfx_record_t& record, const std::string& text)
{
    return rfx_parse_text(record, reinterpret_cast<const uint8_t*>(text.data()), text.size(), "/fx/test.rfx");
}

// Joins five fields in the order class, semantics, state, vertex, fragment, so one comparison
// covers a pass. A texture_setup line is not among them.
std::string pass_text(const rfx_pass_t& pass)
{
    return std::string(pass.pass_class.c_str()) + "|" + pass.semantics.c_str() + "|" + pass.state_setup.c_str() +
           "|" + pass.vertex_setup.c_str() + "|" + pass.fragment_setup.c_str();
}

// Every construct of the format, with the carry-overs it implies: a pass keeps
// the fields of the pass before it, a technique without a path condition the
// path of the technique before it.
TEST(rfx_parse, reads_every_construct)
{
    const std::string text =
        "effect \"dry.test\" {\n"
        "  render {\n"
        "    class : \"dry\"\n"
        "    flags : 017\n"
        "    technique_count : 3\n"
        "    technique {\n"
        "      predicate { \"any\" path : arb2 path : glsl }\n"
        "      pass_count : 2\n"
        "      pass {\n"
        "        semantics : \"color\"\n"
        "        class : \"opaque\"\n"
        "        state_setup : \"/fx/a.rs\"\n"
        "        texture_setup : \"ignored\"\n"
        "        vertex_setup : \"/fx/a.vp\"\n"
        "        fragment_setup : \"/fx/a.fp\"\n"
        "      }\n"
        "      pass { semantics : \"depth\" }\n"
        "    }\n"
        "    technique { predicate { \"only a string\" } pass_count : 0 }\n"
        "    technique { predicate { path : sm3x } }\n"
        "  }\n"
        "}\n";
    rfx_record_t record;
    ASSERT_TRUE(parse(record, text));
    EXPECT_STREQ(record.effect_class.c_str(), "dry");
    // The leading zero makes 017 octal: 1 * 8 + 7 = 15.
    EXPECT_EQ(record.flags, 15u);
    ASSERT_EQ(record.techniques.count(), 3u);
    const rfx_technique_t& first = record.techniques[0];
    // The predicate names arb2 and then glsl; the later path wins.
    EXPECT_EQ(first.path, uint32_t(gfx_path_glsl));
    ASSERT_EQ(first.passes.count(), 2u);
    EXPECT_EQ(pass_text(first.passes[0]), "opaque|color|/fx/a.rs|/fx/a.vp|/fx/a.fp");
    // The second pass sets only its semantics, so the other four fields come from the first pass.
    EXPECT_EQ(pass_text(first.passes[1]), "opaque|depth|/fx/a.rs|/fx/a.vp|/fx/a.fp");
    EXPECT_EQ(record.techniques[1].path, uint32_t(gfx_path_glsl));
    // An explicit pass_count of 0 and, in the third technique, no pass_count at all both give an
    // empty pass list.
    EXPECT_EQ(record.techniques[1].passes.count(), 0u);
    EXPECT_EQ(record.techniques[2].path, uint32_t(gfx_path_sm3x));
    EXPECT_EQ(record.techniques[2].passes.count(), 0u);
}

TEST(rfx_parse, scanner_rules)
{
    const struct {
        const char* label;
        std::string body;
        // Stays 0 for a body without a flags line. A decimal too big for 32 bits is capped:
        // 4294967296, which is 2^32, reads as 0xFFFFFFFF.
        uint32_t flags;
        // Semantics of the first pass, or empty where the body has no pass. Strings are cut at 255
        // characters, so 300 letters x come back as 255.
        std::string semantics;
    } cases[] = {
        // Upper-case words and unknown letters are skipped byte by byte.
        {"skipped bytes", "Render X\t\r render { class : \"c\" flags : 9 technique_count : 1 technique { predicate { "
                          "\"p\" } } }",
         9, ""},
        // "passes" is the keyword pass and two skipped bytes.
        {"passes", "render { class : \"c\" technique_count : 1 technique { predicate { \"p\" } pass_count : 1 "
                   "passes { semantics : \"s\" } } }",
         0, "s"},
        {"octal stops at 8", "render { class : \"c\" flags : 0178 technique_count : 1 technique { predicate { \"p\" } } }",
         15, ""},
        {"decimal", "render { class : \"c\" flags : 4294967296 technique_count : 01 technique { predicate { \"p\" } } }",
         0xFFFFFFFFu, ""},
        {"long string", "render { class : \"c\" technique_count : 1 technique { predicate { \"p\" } pass_count : 1 "
                        "pass { semantics : \"" + std::string(300, 'x') + "\" } } }",
         0, std::string(255, 'x')},
    };
    for (const auto& c : cases) {
        rfx_record_t record;
        ASSERT_TRUE(parse(record, "effect \"e\" { " + c.body + " }")) << c.label;
        EXPECT_EQ(record.flags, c.flags) << c.label;
        const auto& passes = record.techniques[0].passes;
        EXPECT_EQ(passes.count() ? std::string(passes[0].semantics.c_str()) : "", c.semantics) << c.label;
    }
}

TEST(rfx_parse, errors_are_logged_and_fail_the_parse)
{
    const std::string head = "effect \"e\" {\nrender {\nclass : \"c\"\n";
    const struct {
        const char* label;
        std::string text;
        std::string message;
        // Techniques completed before the error stay in the record. A wrong pass count fails
        // inside its technique, so that one is not kept.
        uint32_t techniques_left;
        // Rows that leave this out expect an empty class, although the head already names "c".
        // Only the row with text after the effect gets it, since its render block had closed
        // before the error.
        const char* effect_class = "";
    } cases[] = {
        {"technique count", head + "technique_count : 2\ntechnique { predicate { path : arb3 } }\n}\n}\n",
         "[rfx] Found different number of rendering techniques than specified, detected in file '/fx/test.rfx' at "
         "line 6 (token '}').",
         1},
        {"pass count", head + "technique_count : 1\ntechnique { predicate { \"p\" }\npass_count : 2 pass { } }\n}\n}\n",
         "[rfx] Found different number of rendering passes than specified, detected in file '/fx/test.rfx' at line 6 "
         "(token '}').",
         0},
        {"missing colon", head + "technique_count 1\n}\n}\n",
         "[rfx] syntax error, detected in file '/fx/test.rfx' at line 4 (token '1').", 0},
        {"no technique", head + "technique_count : 0\n}\n}\n",
         "[rfx] syntax error, detected in file '/fx/test.rfx' at line 5 (token '}').", 0},
        {"empty file", "", "[rfx] syntax error, detected in file '/fx/test.rfx' at line 1 (token '').", 0},
        {"text after the effect",
         head + "technique_count : 1\ntechnique { predicate { \"p\" } }\n}\n}\neffect",
         "[rfx] syntax error, detected in file '/fx/test.rfx' at line 8 (token 'effect').", 1, "c"},
        // A line break inside a string is not counted.
        {"lines in strings", "effect \"two\nlines\" {\nrender { class }",
         "[rfx] syntax error, detected in file '/fx/test.rfx' at line 2 (token '}').", 0},
        {"unclosed string", head + "technique_count : 1\ntechnique { predicate { \"p } }\n}\n}\n",
         "[rfx] syntax error, detected in file '/fx/test.rfx' at line 5 (token '}').", 0},
    };
    for (const auto& c : cases) {
        // A new recorder and record for each case, so a message or technique from an earlier row
        // cannot satisfy this one.
        test::recording_handler_t log;
        rfx_record_t record;
        EXPECT_FALSE(parse(record, c.text)) << c.label;
        EXPECT_TRUE(log.has(c.message, 3)) << c.label << "\n" << (log.messages.empty() ? "" : log.messages[0].first);
        EXPECT_EQ(record.techniques.count(), c.techniques_left) << c.label;
        EXPECT_STREQ(record.effect_class.c_str(), c.effect_class) << c.label;
        EXPECT_EQ(record.flags, 0u) << c.label;
    }
}

// Through the memory manager: a good file is resident with its record, a
// half-parsed one is not resident at all.
class rfx_unit_test : public testing::Test {
protected:
    // The device is built on fs_io_system(), so fs_startup() has to come first.
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(256u << 10);
        server_->manager().register_loader(&loader_);
    }
    // The manager drops its items while their loader is still registered, and the file system lets
    // go of the root device before that is destroyed. Leaving this to the destructors would not
    // do: members die in reverse order, so loader_ would go before server_.
    void TearDown() override
    {
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&loader_);
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    // Ties the extension to the unit type, which is how guess_class finds rfx_u for "/fx/a.rfx".
    extension_loader_t loader_{".rfx", &rfx_u::descriptor};
};

TEST_F(rfx_unit_test, a_half_parsed_effect_is_a_failed_load)
{
    EXPECT_EQ(server_->manager().guess_class("/fx/a.rfx"), &rfx_u::descriptor);
    const std::string good = "effect \"e\" { render { class : \"c\" technique_count : 1 technique { predicate { path "
                             ": arb2 } pass_count : 1 pass { semantics : \"color\" } } } }";
    folder_.put("fx/good.rfx", good);
    // Announces two techniques but holds one, so the error comes only at the end of render, after
    // a technique has already been read.
    folder_.put("fx/bad.rfx", "effect \"e\" { render { class : \"c\" technique_count : 2 technique { predicate { "
                              "\"p\" } } } }");
    resource_request_t request;
    request.mode = 6;
    request.name = "/fx/good.rfx";
    c_item_t* item = server_->manager().get_resource(request);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->has_flag(item_memory_valid));
    // The item keeps the file's raw text, while the parsed record lives in its unit. Passing
    // data_size avoids relying on a terminating zero.
    EXPECT_EQ(std::string(static_cast<const char*>(item->data), item->data_size), good);
    auto* unit = static_cast<rfx_u*>(item->unit);
    EXPECT_STREQ(unit->record.effect_class.c_str(), "c");

    // Created after the good load, so what it records comes from the bad one.
    test::recording_handler_t log;
    request.name = "/fx/bad.rfx";
    c_item_t* bad = server_->manager().get_resource(request);
    // The request still returns an item for the bad file; the failure shows in the missing flag
    // and the null data, not in a null pointer.
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->has_flag(item_memory_valid));
    EXPECT_EQ(bad->data, nullptr);
    // Asking again does not help: the file is unchanged and the item stays without data.
    EXPECT_FALSE(bad->ensure_resident());
    EXPECT_TRUE(log.has_prefix("[rfx] Found different number of rendering techniques than specified"));
    // Both items are given back before TearDown flushes the manager.
    item->release_reference();
    bad->release_reference();
}

}  // namespace
}  // namespace zarel
