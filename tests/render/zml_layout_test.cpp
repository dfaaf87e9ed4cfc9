// Mark-up layout: positions of the laid-out glyphs and images for each tag,
// wrapping, alignment, kerning and translation, and drawing through the
// font batches and canvas quads.
#include "render/zml_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/font.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_device.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/zml_buffer.h"
#include "support/temp_folder.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/localizer.h"

namespace zarel {

// A material reduced to what the layout reads: its data is a material_t and
// its texture size comes from the test's table.
class test_material_u : public resource_unit_u {
    ZL_UNIT_CLASS(test_material_u, resource_unit_u)

    void bind_item(c_item_t* bound) override
    {
        resource_unit_u::bind_item(bound);
        bound->content_class = 6;
    }
    bool load() override
    {
        if (!item || !fs_open_read(item->name().c_str()))
            return false;
        void* block = item->alloc_data(uint32_t(sizeof(material_t)));
        if (!block)
            return false;
        new (block) material_t;
        item->unlock_data();
        return true;
    }
    void unload() override
    {
        if (item && item->data && item->has_flag(item_memory_valid))
            static_cast<material_t*>(item->data)->~material_t();
        resource_unit_u::unload();
    }
};

ZL_UNIT_ATTRIBUTES(test_material_u, "test_material")

namespace {

std::map<std::string, std::pair<uint32_t, uint32_t>> texture_sizes;

bool test_texture_size(c_item_t* material, uint32_t& width, uint32_t& height)
{
    const auto found = texture_sizes.find(material->name().c_str());
    if (found == texture_sizes.end())
        return false;
    width = found->second.first;
    height = found->second.second;
    return true;
}

const char* test_translation(const char* key)
{
    return std::strcmp(key, "greet") == 0 ? "AB" : nullptr;
}

// Every printable glyph is 8 x 10 pixels drawn one pixel right of the pen
// and advances by 10; the blank is 4 wide and advances by 5. A glyph's
// texture x is its own code, so a laid-out item names its character.
std::string font_text()
{
    std::string text = "VERT_SPAN : 10\nLINE_SPACING : 2\nIMAGE : /font/t.mat\n";
    text += "$32,32,0,4,0,0,0,5\n";
    for (int code = 33; code < 127; ++code)
        text += "$" + std::to_string(code) + "," + std::to_string(code) + ",0,8,10,1,0,10\n";
    text += "KERN : $65,$86,-3\n";
    return text;
}

struct layout_pipeline_t : render_pipeline_t {
    struct proto_t {
        c_item_t* material;
        uint32_t primitive;
        std::vector<p2ct_vertex_t> vertices;
        const packet_array_t* packets;
    };
    std::vector<proto_t> protos;
    void add(r_proto_t* proto) override
    {
        ASSERT_EQ(proto->vertex_refs.size(), 1u);
        const buffer_ref_t& ref = proto->vertex_refs[0];
        const auto* first = static_cast<const p2ct_vertex_t*>(ref.buffer->data);
        protos.push_back({proto->material, proto->primitive_type, {first, first + ref.range().count},
                          proto->packets});
    }
};

class zml_layout_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        for (const char* name : {"/font/t.font", "/system/font/default.font"})
            write(name, font_text());
        for (const char* name : {"/font/t.mat", "/pic.mat", "/blank.mat"})
            write(name, "");
        texture_sizes = {{"/pic.mat", {32, 16}}};
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(4u << 20);
        server_->manager().register_loader(&mat_loader_);
        server_->manager().register_loader(&font_loader_);
        font_set_texture_size_query(test_texture_size);
        canvas_state = canvas_state_t{};
        canvas_colour = 0xFFFFFFFFu;
        text_translation_flag = 0;
        canvas_init();
        set_area(200.0f);
    }
    void TearDown() override
    {
        text_translation_flag = 0;
        set_translation_callback(nullptr);
        destroy_localizer();
        canvas_shutdown();
        font_set_texture_size_query(nullptr);
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&font_loader_);
        server_->manager().unregister_loader(&mat_loader_);
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    void write(const std::string& name, const std::string& text)
    {
        const std::string path = folder_.path() + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void set_area(float right, uint32_t reference_width = 1024, uint32_t reference_height = 768)
    {
        canvas_set_area(false, rect_t{0.0f, right, 200.0f, 0.0f}, reference_width, reference_height);
    }
    static zml_buffer_t& buffer() { return *canvas_state.item_buffer; }

    // Visible items in order: a glyph as its character, the left and top of
    // its quad and its colour when not white; an image as its quad and s0.
    // Blanks are left out.
    static std::string describe()
    {
        std::string out;
        for (uint8_t* at = buffer().storage; at < buffer().end;) {
            const auto* item = reinterpret_cast<const zml_item_t*>(at);
            at += item->size();
            if (item->flags() & (zml_item_hidden | zml_item_white_space))
                continue;
            const rect_t r = item->rect();
            char text[96];
            if (item->material_index() < 0)
                std::snprintf(text, sizeof text, "[%g,%g,%g,%g s%g]", r.left, r.right, r.top, r.bottom,
                              item->tex().s0);
            else if (item->colour() != 0xFFFFFFFFu)
                std::snprintf(text, sizeof text, "%c%g,%g#%08x", char(item->tex().s0), r.left, r.top,
                              item->colour());
            else
                std::snprintf(text, sizeof text, "%c%g,%g", char(item->tex().s0), r.left, r.top);
            out += (out.empty() ? "" : " ") + std::string(text);
        }
        return out;
    }
    std::string lay_out(const char* text)
    {
        buffer().clear();
        zml_reset_state();
        zml_layout(buffer(), text);
        return describe();
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    extension_loader_t mat_loader_{".mat", &test_material_u::descriptor};
    extension_loader_t font_loader_{".font", &font_u::descriptor};
};

TEST_F(zml_layout_test, tags_wrapping_and_alignment_place_each_item)
{
    const struct {
        float area_right;
        const char* text;
        const char* expected;
    } cases[] = {
        {200, "AB", "A1,200 B11,200"},
        {200, "A\r\nB", "A1,200 B11,200"},
        // A word that does not fit moves whole; a lone long word breaks at
        // the first character past the edge; a blank starting the new line
        // is hidden and takes no room.
        {40, "AB CD", "A1,200 B11,200 C1,190 D11,190"},
        {40, "ABCDE", "A1,200 B11,200 C21,200 D31,200 E1,190"},
        {42, "ABCD E", "A1,200 B11,200 C21,200 D31,200 E1,190"},
        {40, "<nowrap>ABCDE", "A1,200 B11,200 C21,200 D31,200"},
        {40, "<nowrap>ABCD</nowrap>EF", "A1,200 B11,200 C21,200 D31,200 E1,190 F11,190"},
        {200, "A<br>B", "A1,200 B1,190"},
        {200, "A<br offset=5>B", "A1,200 B1,185"},
        // Lines step by the line height until a font tag brings the font's
        // line spacing.
        {40, "<font face=t>A<br>ABCDE", "A1,200 A1,188 B11,188 C21,188 D31,188 E1,176"},
        {200, "AB<hbr>C", "A1,200 B11,200 C1,200"},
        {200, "AB<br>C<ret>D", "A1,200 B11,200 C1,190 D1,200"},
        {200, "<offset hshift=5 vshift=3>A", "A6,197"},
        // Tabs and runs of blanks part a tag's words; quotes and escapes
        // inside a word are taken out of it.
        {200, "<offset\thshift=5  vshift=3 >A", "A6,197"},
        {200, "<offset \"hshift=5\" vshift='3'>A", "A6,197"},
        {200, "<offset hsh\\ift=+5 vshift=-0>A", "A6,200"},
        {200, "<OFFSET HShift=5 VSHIFT=3>A", "A6,197"},
        // Words longer than sixteen letters, a second "=" ending a value,
        // and a quote far into a long word.
        {200, "<offset hshift=0000000000000000005 vshift=3>A", "A6,197"},
        {200, "<offset vshift=3=99999999999999999 hshift=5>A", "A6,197"},
        {200, "<offset hshift=5 vshift=000000000000003\"\">A", "A6,197"},
        {200, "<offset vshift=3 hshift=00000000000000000000000000000000000000005>A", "A6,197"},
        {200, "<blink>", "<1,200 b11,200 l21,200 i31,200 n41,200 k51,200 >61,200"},
        {200, "<>A", "<1,200 >11,200 A21,200"},
        {200, "AB<C", "A1,200 B11,200"},
        {200, "<verbatim><br>\\r</verbatim>A", "<1,200 b11,200 r21,200 >31,200 \\41,200 r51,200 A61,200"},
        {200, "<font face=t xscale=2>A</font>B", "A2,200 B21,200"},
        {200, "<font face=t spacing=5>AB", "A1,200 B16,200"},
        {200, "\\rA\\qB\\\\", "A1,200#ff0000ff B11,200#ff000000 \\21,200#ff000000"},
        {200, "<color value=ff00ff00>A<font face=t>B</font>C",
         "A1,200#ff00ff00 B11,200#ff00ff00 C21,200#ff00ff00"},
        {200, "<color value=0x1f00ff00>A<color value=FF0000FFzz>B<color value=@@key@@>C",
         "A1,200#1f00ff00 B11,200#ff0000ff C21,200#00000000"},
        // Kerning pulls V towards A; a tag in between starts afresh.
        {200, "AVA", "A1,200 V8,200 A18,200"},
        {200, "A<nowrap>V", "A1,200 V11,200"},
        {100, "<align hstyle=center>AAA</align>", "A36,200 A46,200 A56,200"},
        {100, "<align hstyle=center adjust=ceil>AAA</align>", "A37,200 A47,200 A57,200"},
        {100, "<align hstyle=right>AB</align>", "A82,200 B92,200"},
        {100, "<align hstyle=right right=-10>AB</align>", "A72,200 B82,200"},
        {100, "<align vstyle=bottom>A</align>", "A1,10"},
        {100, "<align vstyle=center>A</align>", "A1,105"},
        // Images flow with the text; a material gives the size not given.
        {200, "<img src=/pic.mat width=20 height=10>A", "[0,20,200,190 s0] A21,200"},
        {200, "<img src=/pic.mat>", "[0,32,200,184 s0]"},
        // Whole sizes read as C reads them: a leading 0 is octal.
        {200, "<img src=/pic.mat width=010 height=+4>", "[0,8,200,196 s0]"},
        {200, "<img src=/pic.mat left=p16>", "[0,16,200,184 s0.5]"},
        {200, "<img left=p16 src=/pic.mat right=17>", "[0,32,200,184 s16]"},
        {100.4f, "<img src=/pic.mat width=-10 height=4>", "[0,90,200,196 s0]"},
        {100.4f, "<img src=/pic.mat width=-100 height=4>", ""},
        {200, "<img src=/pic.mat xscale=repeat left=0.5>A", "A1,200"},
        {200, "<img src=/pic.mat xscale=stretch height=4>A", "[0,200,200,196 s0] A1,196"},
        // A material named again keeps its size; a missing one between
        // takes the default and shows nothing.
        {200, "<img src=/pic.mat width=20 height=10><img src=/pic.mat>", "[0,20,200,190 s0] [20,52,200,184 s0]"},
        {200, "<img src=/pic.mat width=4 height=4><img src=/none.mat width=4 height=4><img src=/pic.mat height=4>",
         "[0,4,200,196 s0] [8,40,200,196 s0]"},
    };
    for (const auto& c : cases) {
        set_area(c.area_right);
        EXPECT_EQ(lay_out(c.text), c.expected) << c.text;
    }
}

TEST_F(zml_layout_test, keys_are_translated_only_while_translation_is_on)
{
    create_localizer();
    set_translation_callback(test_translation);
    const struct {
        uint8_t translate;
        const char* text;
        const char* expected;
    } cases[] = {
        {1, "@@greet@@C", "A1,200 B11,200 C21,200"},
        {1, "@@unknown@@C", "C1,200"},
        {0, "@@greet@@", "@1,200 @11,200 g21,200 r31,200 e41,200 e51,200 t61,200 @71,200 @81,200"},
    };
    for (const auto& c : cases) {
        text_translation_flag = c.translate;
        EXPECT_EQ(lay_out(c.text), c.expected) << c.text;
    }
}

TEST_F(zml_layout_test, missing_resources_and_conflicts_are_reported)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<font face=a%d>A", "[zml] Incomplete font specification '/font/a%d'."},
        {"<img src=/pic.mat xscale=repeat left=0.5>",
         "[zml] bitmap clipping and image repeat in same axis not allowed !"},
        {"<img src=/none.mat width=4 height=4>",
         "[zml] Material '/system/ui/default/uidefault.mat//system/ui/default/uidefault.mat' not found."},
    };
    for (const auto& c : cases) {
        test::recording_handler_t log;
        lay_out(c.text);
        EXPECT_TRUE(log.has_prefix(c.message)) << c.text;
    }
    // A face that cannot be had falls back to the default font.
    EXPECT_EQ(lay_out("<font face=nosuch>A"), "A1,200");
}

// Numbers from any text are made finite and held to what their use can take
// before anything converts them: overflowing and nan values lay out like the
// nearest sensible number, and the pen stays finite.
TEST_F(zml_layout_test, hostile_numbers_are_held_to_their_range)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<offset hshift=nan vshift=nan>A", "A1,200"},
        {"<offset hshift=-1e39>A", "A-999999,200"},
        {"<offset hshift=inf>A<br>B", "B1,180"},
        {"<offset hshift=1e39><img src=/pic.mat width=-5 height=4>", ""},
        {"<img src=/pic.mat width=-5 height=4>", "[0,195,200,196 s0]"},
        {"<img src=/pic.mat width=99999999999999999999 height=-99999999999999999999>", "[0,200,200,199 s0]"},
        {"<img src=/pic.mat left=p99999999999999999999 right=nan>", "[0,200,200,184 s31250]"},
        {"<font face=t xscale=nan yscale=-inf spacing=1e39>AB", "A0,200 B0,200"},
        {"<font face=t xscale=1e39>A<br offset=-1e39>B", ""},
        {"<align hstyle=right right=inf bottom=-nan>A</align>", ""},
        {"<align vstyle=bottom bottom=-inf>A</align>", "A1,1.00001e+06"},
        {"<color value=1ffffffff>A<color value=-1>B", "A1,200 B11,200"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lay_out(c.text), c.expected) << c.text;
        EXPECT_TRUE(std::isfinite(zml_state.pen_x) && std::isfinite(zml_state.pen_y)) << c.text;
    }
}

// A font type names one of the font's materials; any other is refused once,
// at its tag, and the glyphs keep material 0 instead of vanishing or logging
// at every glyph drawn.
TEST_F(zml_layout_test, a_font_type_outside_the_font_is_refused_at_its_tag)
{
    render_init();
    {
        const struct {
            const char* text;
            bool refused;
        } cases[] = {
            {"<font face=t type=0>AB", false},
            {"<font face=t type=65535>AB", true},
            {"<font face=t type=1>AB", true},
            {"<font face=t type=-1>AB", true},
            {"<font face=t type=0x7fffffffffffffffff>AB", true},
            {"<font type=1 face=t>AB", true},
        };
        for (const auto& c : cases) {
            test::recording_handler_t log;
            layout_pipeline_t pipeline;
            EXPECT_EQ(lay_out(c.text), "A1,200 B11,200") << c.text;
            zml_draw_and_reset(buffer(), &pipeline, 0.0f, 0.0f);
            ASSERT_EQ(pipeline.protos.size(), 1u) << c.text;
            EXPECT_EQ(pipeline.protos[0].vertices.size(), 12u) << c.text;
            size_t refusals = 0;
            for (const auto& m : log.messages)
                refusals += m.first.rfind("[zml] Font type", 0) == 0;
            EXPECT_EQ(refusals, c.refused ? 1u : 0u) << c.text;
            EXPECT_FALSE(log.has_prefix("font: Material index")) << c.text;
        }
    }
    canvas_shutdown();
    render_shutdown();
}

TEST_F(zml_layout_test, a_layout_continues_where_the_last_one_left)
{
    buffer().clear();
    zml_reset_state();
    zml_layout(buffer(), "<color value=ff00ff00>A");
    const uint8_t* second = buffer().end;
    zml_layout(buffer(), "B");
    EXPECT_EQ(describe(), "A1,200#ff00ff00 B11,200#ff00ff00");
    EXPECT_EQ(buffer().cursor, second);
    // Each layout names its first item, so a copy of it stands alone.
    EXPECT_EQ(reinterpret_cast<const zml_item_t*>(second)->name_length(), zml_item_name_size);
}

TEST_F(zml_layout_test, pixel_fonts_scale_by_the_reference_grid)
{
    set_area(200.0f, 2048, 1536);
    lay_out("<font face=t p2p=true>");
    EXPECT_FLOAT_EQ(zml_state.font.xscale, 0.5f);
    EXPECT_FLOAT_EQ(zml_state.font.yscale, 0.5f);
    EXPECT_FLOAT_EQ(zml_state.font.line_spacing, 1.0f);
    zml_layout(buffer(), "<font p2p=false>");
    EXPECT_FLOAT_EQ(zml_state.font.xscale, 1.0f);
    EXPECT_FLOAT_EQ(zml_state.font.yscale, 1.0f);
    EXPECT_FLOAT_EQ(zml_state.font.line_spacing, 2.0f);
}

TEST_F(zml_layout_test, measuring_keeps_nothing)
{
    rect_t out;
    canvas_measure_text(out, "");
    EXPECT_EQ(out.left, 0.0f);
    EXPECT_EQ(out.right, 0.0f);
    EXPECT_EQ(out.top, 200.0f);
    EXPECT_EQ(out.bottom, 200.0f);

    zml_layout(buffer(), "Z");
    const uint8_t* end = buffer().end;
    canvas_measure_text(out, "AB<br>C");
    // The pen carries on after Z.
    EXPECT_EQ(out.left, 1.0f);
    EXPECT_EQ(out.right, 29.0f);
    EXPECT_EQ(out.top, 200.0f);
    EXPECT_EQ(out.bottom, 180.0f);
    EXPECT_EQ(buffer().end, end);
    EXPECT_EQ(buffer().item_count, 1u);
    EXPECT_EQ(zml_state.pen_x, 0.0f);
}

// Text laid out in a rectangle of its own: the bounds of the glyphs that
// are not clipped (past the rectangle's right with nowrap, or below it),
// the canvas's offset included; the current area, the item buffer and the
// pen are as they were.
TEST_F(zml_layout_test, text_drawn_into_a_rectangle_gives_the_bounds_of_what_is_not_clipped)
{
    const struct {
        const char* text;
        rect_t area;
        float offset;
        rect_t bounds;
    } cases[] = {
        {"AB<br>C", {50, 250, 100, 0}, 0, {51, 69, 100, 80}},
        {"A<br>B", {50, 250, 100, 90}, 0, {51, 59, 100, 90}},
        {"<nowrap>ABCD", {50, 80, 100, 0}, 0, {51, 79, 100, 90}},
        {"AB", {50, 250, 100, 0}, 5, {56, 74, 100, 90}},
        {"", {50, 250, 100, 0}, 5, {55, 55, 100, 100}},
    };
    zml_layout(buffer(), "Z");
    const uint8_t* end = buffer().end;
    const rect_t area = canvas_state.area;
    for (const auto& c : cases) {
        canvas_state.offset_x = c.offset;
        const rect_t bounds = canvas_draw_text(c.text, c.area);
        canvas_state.offset_x = 0.0f;
        EXPECT_EQ(bounds.left, c.bounds.left) << c.text;
        EXPECT_EQ(bounds.right, c.bounds.right) << c.text;
        EXPECT_EQ(bounds.top, c.bounds.top) << c.text;
        EXPECT_EQ(bounds.bottom, c.bounds.bottom) << c.text;
        EXPECT_EQ(buffer().end, end) << c.text;
        EXPECT_EQ(buffer().item_count, 1u) << c.text;
        EXPECT_EQ(canvas_state.area.right, area.right) << c.text;
        EXPECT_EQ(canvas_state.area.top, area.top) << c.text;
        EXPECT_EQ(zml_state.pen_x, area.left) << c.text;
        EXPECT_EQ(zml_state.pen_y, area.top) << c.text;
    }
}

// An image stands for no character of the text: the characters of a
// laid-out text are its items without that flag.
TEST_F(zml_layout_test, an_image_is_flagged_as_no_character)
{
    lay_out("A<img src=/pic.mat width=8 height=4>B C");
    uint32_t characters = 0, images = 0;
    for (uint8_t* at = buffer().storage; at < buffer().end;) {
        const auto* item = reinterpret_cast<const zml_item_t*>(at);
        at += item->size();
        if (item->flags() & zml_item_no_character) {
            ++images;
            EXPECT_LT(item->material_index(), 0);
        } else {
            ++characters;
        }
    }
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(characters, 4u);
}

TEST_F(zml_layout_test, drawing_batches_glyphs_and_draws_images_as_quads)
{
    render_init();
    {
        layout_pipeline_t pipeline;
        lay_out("AB<img src=/pic.mat width=8 height=4>C");
        canvas_colour = 0x80FFFFFFu;
        zml_draw_and_reset(buffer(), &pipeline, 10.0f, 5.0f);
        ASSERT_EQ(pipeline.protos.size(), 2u);
        const auto& quad = pipeline.protos[0];
        EXPECT_EQ(quad.primitive, uint32_t(r_triangle_fan));
        ASSERT_EQ(quad.vertices.size(), 4u);
        EXPECT_EQ(quad.vertices[0].x, 30.0f);
        EXPECT_EQ(quad.vertices[0].y, 201.0f);
        EXPECT_EQ(quad.vertices[2].x, 38.0f);
        EXPECT_EQ(quad.vertices[2].y, 205.0f);
        EXPECT_EQ(quad.vertices[0].colour, 0x80FFFFFFu);
        const auto& glyphs = pipeline.protos[1];
        EXPECT_EQ(glyphs.primitive, uint32_t(r_triangle_list));
        ASSERT_EQ(glyphs.vertices.size(), 18u);
        EXPECT_EQ(glyphs.vertices[1].x, 11.0f);
        EXPECT_EQ(glyphs.vertices[1].y, 205.0f);
        EXPECT_EQ(glyphs.vertices[1].s, 'A');
        EXPECT_EQ(glyphs.vertices[12 + 1].x, 39.0f);
        for (const auto& proto : pipeline.protos) {
            ASSERT_NE(proto.packets, nullptr);
            EXPECT_NE(packet_in_slot<pp_camera_u>(proto.packets, 0), nullptr);
            EXPECT_NE(packet_in_slot<pp_model_identity_u>(proto.packets, 1), nullptr);
        }
        EXPECT_EQ(zml_state.pen_x, 0.0f);

        // A clip that excludes everything draws nothing.
        pipeline.protos.clear();
        lay_out("AB");
        canvas_set_clip(rect_t{500.0f, 600.0f, 600.0f, 500.0f}, false);
        zml_draw(buffer(), &pipeline, 0.0f, 0.0f);
        canvas_restore_clip();
        EXPECT_TRUE(pipeline.protos.empty());
    }
    canvas_shutdown();
    EXPECT_EQ(proto_live_count(), 0u);
    render_shutdown();
}

}  // namespace
}  // namespace zarel
