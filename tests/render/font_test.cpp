/*
 * Checks the font text parser, the kerning lookup, loading through the memory server and the
 * batching of glyph quads. Some tests parse text straight into a font_t and compare its tables and
 * messages; others write files into a temporary root and request them, which also turns pixel
 * rectangles into texture coordinates if a size query is installed. The batch tests draw quads
 * that the font collects and hands to a recording pipeline on a full batch, a material change or a
 * flush. Materials are references into the server, so a font holding them must go before it does.
 */
#include "render/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/render_device.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "support/temp_folder.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// A memory server whose ".mat" names load as plain bytes (the material
// class is not needed to hold references), with a temporary folder as root.
class font_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(1u << 20);
        server_->manager().register_loader(&mat_loader_);
        server_->manager().register_loader(&font_loader_);
    }
    void TearDown() override
    {
        // The query is global state, so it is removed here; otherwise the next test would get the
        // sizes set by this one.
        font_set_texture_size_query(nullptr);
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&font_loader_);
        server_->manager().unregister_loader(&mat_loader_);
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    // Names are relative to the folder, so a.font here is /a.font to the server. Binary mode keeps
    // line ends as written, and the temporary stream closes at the end of the statement, so the
    // file is complete before it is requested.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder_.path() + "/" + name, std::ios::binary) << text;
    }
    c_item_t* get_font(const char* name)
    {
        resource_request_t request;
        request.mode = 7;
        request.name = name;
        return server_->manager().get_resource(request);
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    extension_loader_t mat_loader_{".mat", &plain_u::descriptor};
    extension_loader_t font_loader_{".font", &font_u::descriptor};
};

// The font's own messages; the memory manager's about missing material
// files are not the subject here.
std::vector<std::string> font_messages(const test::recording_handler_t& log)
{
    std::vector<std::string> out;
    for (const auto& m : log.messages)
        if (m.first.rfind("[font", 0) == 0)
            out.push_back(m.first);
    return out;
}

// Goes round the resource loader: the name serves the messages and no such file has to exist.
// Image lines still take material references from the server, so a text with them needs the
// fixture.
bool parse(font_t& font, const std::string& text)
{
    return font_parse_text(font, text.data(), text.size(), "/font/test.font");
}

// A minimal text that parses. After the code come s0, t0, width, height, the x and y offsets and
// the advance, so this A advances by 7.
const char* const one_char = "$65,1,2,3,4,5,6,7\n";

TEST_F(font_test, reads_every_construct)
{
    // Mixes letter cases, blanks, tabs, a plus sign, an octal number and a CRLF line end. A
    // repeated parameter replaces the earlier one, so the 300 is gone and 18 remains.
    const std::string text =
        "# a font\n"
        "VERT_SPAN : 300\n"
        "line_spacing : 255\n"
        "IMAGE : /font/a.mat\n"
        "Image:Image.MAT\n"
        "vert_span : +18\n"
        "$65, 32, 010, 16, 20, -1, -2, 12\n"
        "$255,1,2,3,4,5,6,7 # trailing comment\n"
        "$66,\t0,0,0,0,0,0,0\r\n"
        "$65, 40, 8, 17, 21, 1, 2, 13\n"
        "KERN : $65, $86, -2\n"
        "kern:$65,$87,255\n"
        "KERN : $66, $65, 3\n"
        "# ends without a line feed";
    font_t font;
    test::recording_handler_t log;
    ASSERT_TRUE(parse(font, text));
    EXPECT_TRUE(font_messages(log).empty());
    EXPECT_EQ(font.vertical_span, 18);
    // The 255 in the text reads back as -1, as in a signed byte.
    EXPECT_EQ(font.line_spacing, -1);
    ASSERT_EQ(font.material_count, 2u);
    EXPECT_STREQ(font.materials[0].get()->name().c_str(), "/font/a.mat");
    EXPECT_STREQ(font.materials[1].get()->name().c_str(), "Image.MAT");
    EXPECT_EQ(font.vertices.count(), 3900u);

    // The second line of $65 overwrites its fields; octal 010 is 8.
    const font_glyph_t& a = font.glyphs[65];
    EXPECT_EQ(a.defined, 1);
    EXPECT_EQ(a.s0, 40.0f);
    EXPECT_EQ(a.t0, 8.0f);
    EXPECT_EQ(a.width, 17);
    EXPECT_EQ(a.height, 21);
    EXPECT_EQ(a.x_offset, 1);
    EXPECT_EQ(a.y_offset, 2);
    EXPECT_EQ(a.advance, 13);
    EXPECT_EQ(font.glyphs[255].advance, 7);
    EXPECT_EQ(font.glyphs[66].defined, 1);
    EXPECT_EQ(font.glyphs[67].defined, 0);

    ASSERT_EQ(font.kern_count, 3u);
    // A character marks its run in the shared pair table by its first and last entry, both
    // inclusive: 65 has pairs 0 and 1. Without pairs, first_kern stays null.
    EXPECT_EQ(a.first_kern, &font.kern_pairs[0]);
    EXPECT_EQ(a.last_kern, &font.kern_pairs[1]);
    EXPECT_EQ(font.glyphs[67].first_kern, nullptr);
}

// No fixture is needed, as the text has no image line. The cases include 88, missing between 87
// and 89, known pairs the wrong way round or under another first character, and 67, which has no
// glyph; these give 0.
TEST(font_kerning, pairs_are_found_by_both_characters)
{
    font_t font;
    ASSERT_TRUE(parse(font, std::string(one_char) + "$66,0,0,0,0,0,0,0\n"
                                                    "KERN:$65,$86,-2\nKERN:$65,$87,255\nKERN:$65,$89,-100\n"
                                                    "KERN:$66,$65,3\n"));
    const struct {
        uint8_t first, second;
        int32_t amount;
    } cases[] = {
        {65, 86, -2}, {65, 87, -1}, {65, 89, -100}, {66, 65, 3},
        {65, 88, 0},  {86, 65, 0},  {66, 86, 0},    {67, 65, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(font.kerning(c.first, c.second), c.amount) << int(c.first) << " " << int(c.second);

    // A moved font takes its kerning pointers along.
    auto moved = std::make_unique<font_t>();
    // A plain byte copy leaves first_kern and last_kern pointing into the old font. relocate gets
    // the distance in bytes from the old address to the new one and shifts them; finding the last
    // pair, 89, shows that the end pointer moved too.
    std::memcpy(static_cast<void*>(moved->glyphs), font.glyphs, sizeof font.glyphs);
    std::memcpy(moved->kern_pairs, font.kern_pairs, sizeof font.kern_pairs);
    moved->relocate(reinterpret_cast<char*>(moved.get()) - reinterpret_cast<char*>(&font));
    EXPECT_EQ(moved->glyphs[65].first_kern, &moved->kern_pairs[0]);
    EXPECT_EQ(moved->kerning(65, 89), -100);
}

TEST_F(font_test, errors_are_logged_and_fail_or_skip)
{
    const struct {
        const char* label;
        std::string text;
        bool parsed;
        const char* message;  // the first message, empty for none
    } cases[] = {
        {"parameters only", "VERT_SPAN : 3\n", false, "[font parse] '/font/test.font' syntax error - token [] at line 2"},
        {"empty", "", false, "[font parse] '/font/test.font' syntax error - token [] at line 1"},
        {"only characters", one_char, true, ""},
        {"kerning first", std::string("KERN : $65, $66, 1\n") + one_char, false,
         "[font parse] '/font/test.font' syntax error - token [KERN] at line 1"},
        {"parameter after characters", std::string(one_char) + "VERT_SPAN : 3\n", false,
         "[font parse] '/font/test.font' syntax error - token [VERT_SPAN] at line 2"},
        {"character after kerning", std::string(one_char) + "KERN : $65, $66, 1\n" + one_char, false,
         "[font parse] '/font/test.font' syntax error - token [$65] at line 3"},
        {"bad character code", "$256,1,2,3,4,5,6,7\n", false, "[font scan] bad character code : '$256' at line 1"},
        {"stray byte", "$65,1,2,3,4@,5,6,7\n", true, "[font scan] unknown token : '@' at line 1"},
        {"missing number", "$65,1,2,3,4,5,6\n", false, "[font parse] '/font/test.font' syntax error - token [] at line 2"},
        {"mixed kerning order", std::string(one_char) + "$66,0,0,0,0,0,0,0\nKERN:$65,$66,1\nKERN:$66,$65,1\n"
                                                        "KERN:$65,$67,1\n",
         true, "[font parse] line 5 : kerning info in mixed order"},
        {"image without material", "IMAGE : font.tga\n" + std::string(one_char), false,
         "[font scan] unknown token : 'font.tga' at line 1"},
    };
    for (const auto& c : cases) {
        test::recording_handler_t log;
        font_t font;
        EXPECT_EQ(parse(font, c.text), c.parsed) << c.label;
        if (*c.message) {
            ASSERT_FALSE(log.messages.empty()) << c.label;
            EXPECT_EQ(log.messages[0].first, c.message) << c.label;
            EXPECT_EQ(log.messages[0].second, 3) << c.label;
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.label << ": " << log.messages[0].first;
        }
    }
}

// Junk of any length is scanned once and each line's stray bytes make one
// message: a mod's font of a few hundred kilobytes of junk loads at once.
TEST_F(font_test, junk_costs_one_message_a_line)
{
    const size_t n = 200000;
    const std::string letters(n, 'a');
    const std::string shown = std::string(64, 'a') + "...";
    // Stray bytes on a line are reported together, with the blanks between them kept and those
    // round them dropped. Text beyond 64 bytes is cut and gets three dots. A long name that ends
    // in .mat is a token like any other and gives no message.
    const struct {
        const char* label;
        std::string text;
        bool parsed;
        std::vector<std::string> messages;
    } cases[] = {
        {"name bytes without .mat", letters + "\n" + one_char, true,
         {"[font scan] unknown token : '" + shown + "' at line 1"}},
        {"dollars and dashes", std::string(n, '$') + std::string(n, '-') + "\n" + one_char, true,
         {"[font scan] unknown token : '" + std::string(64, '$') + "...' at line 1"}},
        {"stray bytes apart on two lines", "@ @\t@\n ~ " + std::string(one_char), true,
         {"[font scan] unknown token : '@ @\t@' at line 1", "[font scan] unknown token : '~' at line 2"}},
        {"comment of name bytes", "#" + letters + " x.mat\n" + one_char, true, {}},
        {"a name after a long run", "IMAGE : " + letters + ".mat\n" + one_char, true, {}},
        {"stray bytes before the end", std::string(one_char) + "@@@", true,
         {"[font scan] unknown token : '@@@' at line 2"}},
    };
    for (const auto& c : cases) {
        test::recording_handler_t log;
        font_t font;
        EXPECT_EQ(parse(font, c.text), c.parsed) << c.label;
        EXPECT_EQ(font_messages(log), c.messages) << c.label;
    }
    // The material name keeps its first 255 bytes.
    font_t font;
    // The name is 200004 bytes long, so the cut takes off the .mat as well.
    ASSERT_TRUE(parse(font, "IMAGE : " + letters + ".mat\n" + one_char));
    ASSERT_EQ(font.material_count, 1u);
    EXPECT_EQ(std::string(font.materials[0].get()->name().c_str()), std::string(255, 'a'));
}

TEST_F(font_test, the_tables_never_overflow)
{
    // 17 image lines: the 17th is refused, the 16 slots hold the first 16.
    std::string text;
    for (int i = 0; i < 17; ++i)
        text += "IMAGE : /m" + std::to_string(i) + ".mat\n";
    text += one_char;
    // 1025 kerning pairs: the last is dropped.
    for (int i = 0; i < 1025; ++i)
        text += "KERN : $65, $" + std::to_string(i % 256) + ", " + std::to_string(i % 100) + "\n";
    font_t font;
    test::recording_handler_t log;
    ASSERT_TRUE(parse(font, text));
    ASSERT_EQ(font.material_count, 16u);
    EXPECT_STREQ(font.materials[15].get()->name().c_str(), "/m15.mat");
    EXPECT_TRUE(log.has("[font parse] '/font/test.font' line 17 : more than 16 images, '/m16.mat' ignored", 3));
    EXPECT_EQ(font.kern_count, 1024u);
    EXPECT_EQ(font.glyphs[65].last_kern, &font.kern_pairs[1023]);
    EXPECT_TRUE(log.has("[font parse] '/font/test.font' kerning table too small - token [24] at line 1043", 3));
    EXPECT_EQ(font_messages(log).size(), 2u);

    // Each character line holds a parser stack entry until the list ends:
    // too many of them end the parse, they never grow the stack unbounded.
    std::string many;
    for (int i = 0; i < 10001; ++i)
        many += one_char;
    font_t crowded;
    test::recording_handler_t overflow_log;
    EXPECT_FALSE(parse(crowded, many));
    EXPECT_TRUE(overflow_log.has_prefix("[font parse] '/font/test.font' parser stack overflow - token ["));
}

// Gives the same size for any item. The sides differ, so a mix-up of width and height would show
// in the coordinates.
bool texture_256_by_128(c_item_t*, uint32_t& width, uint32_t& height)
{
    width = 256;
    height = 128;
    return true;
}

TEST_F(font_test, a_loaded_font_is_in_texture_coordinates)
{
    font_set_texture_size_query(texture_256_by_128);
    write("a.font", "IMAGE : /a.mat\n$65, 32, 64, 16, 32, 0, 0, 17\n$66,0,0,1,1,0,0,1\nKERN : $65, $66, -3\n");
    write("a.mat", "material : \"ui\" { }\n");
    test::recording_handler_t log;
    c_item_t* item = get_font("/a.font");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->content_class, 5);
    ASSERT_TRUE(item->has_flag(item_memory_valid));
    EXPECT_EQ(item->fix_count, 0);
    const font_t& font = *static_cast<const font_t*>(item->data);
    const font_glyph_t& a = font.glyphs[65];
    // s is divided by the width and t by the height: 32 / 256 = 0.125, (32 + 16) / 256 = 0.1875,
    // 64 / 128 = 0.5 and (64 + 32) / 128 = 0.75.
    EXPECT_FLOAT_EQ(a.s0, 0.125f);
    EXPECT_FLOAT_EQ(a.s1, 0.1875f);
    EXPECT_FLOAT_EQ(a.t0, 0.5f);
    EXPECT_FLOAT_EQ(a.t1, 0.75f);
    EXPECT_EQ(font.kerning(65, 66), -3);
    EXPECT_EQ(font.current_material, font.materials[0].get());
    EXPECT_TRUE(log.messages.empty()) << log.messages[0].first;
    item->release_reference();

    // Without a known texture size the rectangles stay in pixels.
    font_set_texture_size_query(nullptr);
    write("b.font", "IMAGE : /a.mat\n$65, 32, 64, 16, 32, 0, 0, 17\n");
    item = get_font("/b.font");
    ASSERT_NE(item, nullptr);
    const font_glyph_t& b = static_cast<const font_t*>(item->data)->glyphs[65];
    EXPECT_EQ(b.s0, 32.0f);
    EXPECT_EQ(b.t0, 64.0f);
    EXPECT_EQ(b.s1, 0.0f);
    item->release_reference();
}

TEST_F(font_test, a_font_that_cannot_be_read_does_not_load)
{
    write("bad.font", "VERT_SPAN : 1\n");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"/missing.font", "[font parse] can't open /missing.font"},
        {"/bad.font", "[font parse] '/bad.font' syntax error - token [] at line 2"},
    };
    for (const auto& c : cases) {
        test::recording_handler_t log;
        resource_request_t request;
        // With this mode an item comes back even though the load fails, so its flag and data can
        // be inspected.
        request.mode = 6;
        request.name = c.name;
        c_item_t* item = server_->manager().get_resource(request);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_FALSE(item->has_flag(item_memory_valid)) << c.name;
        EXPECT_EQ(item->data, nullptr) << c.name;
        EXPECT_TRUE(log.has(c.message, 3)) << c.name;
        item->release_reference();
    }
}

// Records what the font hands on: per prototype its material and vertices.
struct recording_pipeline_t : render_pipeline_t {
    struct run_t {
        c_item_t* material;
        std::vector<p2ct_vertex_t> vertices;
    };
    std::vector<run_t> runs;
    // Copies the vertices and keeps no pointer to the prototype or its buffer, so the runs can be
    // read after both are gone; TearDown expects no live prototype. Counts are in vertices, six a
    // quad.
    void add(r_proto_t* proto) override
    {
        ASSERT_EQ(proto->vertex_refs.size(), 1u);
        const buffer_ref_t& ref = proto->vertex_refs[0];
        EXPECT_EQ(ref.stream->layout, &p2ct_vertex_layout);
        EXPECT_EQ(proto->primitive_type, uint32_t(r_triangle_list));
        const auto* first = static_cast<const p2ct_vertex_t*>(ref.buffer->data);
        runs.push_back({proto->material, {first, first + proto->element_count_override}});
        EXPECT_EQ(ref.count, proto->element_count_override);
    }
};

class font_batch_test : public font_test {
protected:
    void SetUp() override
    {
        font_test::SetUp();
        render_init();
        ASSERT_TRUE(parse(font, "IMAGE : /a.mat\nIMAGE : /b.mat\n" + std::string(one_char)));
    }
    void TearDown() override
    {
        EXPECT_EQ(proto_live_count(), 0u);
        render_shutdown();
        // The 2D packets live in the server's unit system.
        canvas_shutdown();
        // Its material references go before the server.
        owned.reset();
        font_test::TearDown();
    }
    // A quad one unit wide and two high. The position goes low x, high x, low y, high y, and the
    // texture array follows the same order with s and t.
    void draw(uint32_t material, float x)
    {
        const float position[4] = {x, x + 1, 0, 2};
        const float texture[4] = {0.25f, 0.5f, 0.0f, 1.0f};
        font_draw_glyph(font, material, &pipeline, position, texture, 0xFF00FF00u);
    }

    // Held by pointer so that TearDown can free the font before the server; a plain member would
    // live on past TearDown. The reference below must not be used after that reset.
    std::unique_ptr<font_t> owned = std::make_unique<font_t>();
    font_t& font = *owned;
    recording_pipeline_t pipeline;
};

TEST_F(font_batch_test, a_full_batch_is_handed_on_and_one_quad_stays)
{
    // The batch holds 3900 / 6 = 650 quads. The 651st finds it full, so the first 650 are handed
    // on and it starts the next batch alone.
    for (int i = 0; i < 651; ++i)
        draw(0, float(i));
    ASSERT_EQ(pipeline.runs.size(), 1u);
    EXPECT_EQ(pipeline.runs[0].material, font.materials[0].get());
    ASSERT_EQ(pipeline.runs[0].vertices.size(), 3900u);
    EXPECT_EQ(font.quad_count, 1u);
    // Quad 649: two triangles over its rectangle, colour unchanged.
    const p2ct_vertex_t* q = &pipeline.runs[0].vertices[649 * 6];
    // Each row is x, y, s, t. The two triangles share the diagonal from (649, 2) to (650, 0).
    const float expected[6][4] = {{649, 2, 0.25f, 1}, {649, 0, 0.25f, 0}, {650, 0, 0.5f, 0},
                                  {649, 2, 0.25f, 1}, {650, 0, 0.5f, 0},  {650, 2, 0.5f, 1}};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(q[v].x, expected[v][0]) << v;
        EXPECT_EQ(q[v].y, expected[v][1]) << v;
        EXPECT_EQ(q[v].s, expected[v][2]) << v;
        EXPECT_EQ(q[v].t, expected[v][3]) << v;
        EXPECT_EQ(q[v].colour, 0xFF00FF00u) << v;
    }
    font_flush(font, &pipeline);
    ASSERT_EQ(pipeline.runs.size(), 2u);
    EXPECT_EQ(pipeline.runs[1].vertices.size(), 6u);
    EXPECT_EQ(pipeline.runs[1].vertices[0].x, 650.0f);
}

TEST_F(font_batch_test, each_material_change_starts_a_run)
{
    test::recording_handler_t log;
    // Six draws make five runs: the two in a row with material 1 share one of twelve vertices.
    // Going back to material 0 does not join the earlier run, which keeps the drawing order. Index
    // 7 becomes 0, which differs from the current 1, and so starts a run too.
    for (uint32_t material : {0u, 1u, 0u, 1u, 1u, 7u})
        draw(material, 0);
    font_flush(font, &pipeline);
    // Index 7 falls back to material 0.
    const std::vector<std::pair<uint32_t, size_t>> expected = {{0, 6}, {1, 6}, {0, 6}, {1, 12}, {0, 6}};
    ASSERT_EQ(pipeline.runs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pipeline.runs[i].material, font.materials[expected[i].first].get()) << i;
        EXPECT_EQ(pipeline.runs[i].vertices.size(), expected[i].second) << i;
    }
    EXPECT_TRUE(log.has("font: Material index 7 too high, falling back to 0!", 3));
    EXPECT_EQ(font_get_material(font, 1), font.materials[1].get());
    // This lookup does not fall back as drawing does: an index past the end gives null and a
    // message.
    EXPECT_EQ(font_get_material(font, 2), nullptr);
    EXPECT_TRUE(log.has("font: Material index 2 too high!", 3));
}

TEST_F(font_batch_test, quads_without_a_material_or_pipeline_are_dropped)
{
    draw(0, 0);
    // A flush without a pipeline still empties the batch, so old quads do not turn up in a later
    // one.
    font_flush(font, nullptr);
    EXPECT_EQ(font.quad_count, 0u);

    font_t bare;
    ASSERT_TRUE(parse(bare, one_char));
    test::recording_handler_t log;
    const float rect[4] = {0, 1, 0, 1};
    font_draw_glyph(bare, 0, &pipeline, rect, rect, 0);
    // The quad is collected even without a material; it is the flush that throws it away.
    EXPECT_EQ(bare.quad_count, 1u);
    EXPECT_EQ(font_get_material(bare, 0), nullptr);
    font_flush(bare, &pipeline);
    EXPECT_TRUE(pipeline.runs.empty());
    EXPECT_EQ(bare.quad_count, 0u);
    EXPECT_TRUE(log.has("font: No materials defined!", 3));
}

}  // namespace
}  // namespace zarel
