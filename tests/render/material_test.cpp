/*
 * Checks material text from parsing to use: the fields it fills, the messages it logs, the effect
 * and textures it ends up with, and what survives a change of device or a moved memory block. A
 * test either parses a string straight into a local material_t or writes a file and calls
 * load_material, which goes through the resource services. Effects and substances are looked up in
 * the directory and file registered in SetUp, so the names used in the tests depend on it. Bad
 * values are often accepted with a warning, which is why many tests match the recorded log as well
 * as the result.
 */
#include "render/material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "render/substances.h"
#include "render/effect.h"
#include "render/effect_file.h"
#include "render/effect_manager.h"
#include "render/render_library_guard.h"
#include "render/render_resource_access.h"
#include "support/null_render_context.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Both techniques have one pass, so only the semantics tell them apart. The device change test
// relies on this: once the path is sm3x it expects "shadow", which the first technique can not
// give.
const char* const void_effect =
    "effect \"dry.void\" { render { class : \"dry\" technique_count : 2 "
    "technique { predicate { \"any\" } pass_count : 1 pass { semantics : \"color\" } } "
    "technique { predicate { path : sm3x } pass_count : 1 pass { semantics : \"shadow\" } } } }";

// %g prints six significant digits and drops trailing zeros, so the float nearest to 0.3 comes out
// as "0.3" and expected values can be written as short text. Four such numbers fit well within the
// buffer.
std::string vec(const vec4_t& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g %g", double(v.x), double(v.y), double(v.z), double(v.w));
    return text;
}

// A null item gives "-", so a test can compare an empty slot with text like any other slot.
std::string item_name(const c_item_t* item) { return item ? item->name().c_str() : "-"; }

class material_test : public testing::Test {
protected:
    // The folder is mounted before the substance file and the effect directory are named, because
    // both are given as paths inside the mount. The files are written ahead of those calls so that
    // they exist whenever the paths are read.
    void SetUp() override
    {
        services_.start(512u << 10);
        services_.mount(folder_.path());
        set_current_render_context(&context_);
        folder_.put("effect/generic/dry.void.rfx", void_effect);
        // Announces two techniques but holds one, so the file can be found and the effect still
        // can not be created.
        folder_.put("effect/generic/half.rfx", "effect \"h\" { render { class : \"h\" technique_count : 2 "
                                               "technique { predicate { \"any\" } } } }");
        // The number may be followed by a colon or by a space: the tests expect 3 for grass and 6
        // for metal.
        folder_.put("material/material.db", "0:default\n3:grass\n6 metal\n");
        set_substance_file("/material/material.db");
        effect_manager_add_directory("/effect/generic");
    }
    // Materials declared in a test body are destroyed before this runs, so they no longer hold
    // effects or textures. The guard is checked once the processes have stopped, and before
    // finish().
    void TearDown() override
    {
        set_current_render_context(nullptr);
        services_.stop_processes();
        EXPECT_EQ(render_library_guard(), nullptr);
        services_.finish();
    }
    // Parses into a fresh record named like a file of /material/a.
    bool parse(material_t& material, const std::string& text)
    {
        // No file of this name has to exist, as the text is passed in directly. The name still
        // matters: relative textures resolve against its folder, so "wood.tobj" becomes
        // "/material/a/wood.tobj", and the log messages quote it.
        return material_parse_text(material, text.c_str(), text.size(), "/material/a/b.mat");
    }
    static std::string effect_source(const material_t& material)
    {
        // "-" stands for two cases here, no effect at all and an effect without a source.
        effect_u* effect = material.effect.get();
        return effect && effect->source() ? effect->source()->get_item()->name().c_str() : "-";
    }

    // Members are destroyed from the bottom up, so the folder outlives the services that have it
    // mounted.
    test::temp_folder_t folder_;
    test::resource_services_t services_;
    test::null_render_context_t context_;
    test::recording_handler_t log_;
};

TEST_F(material_test, every_construct_fills_its_field)
{
    // Keywords appear in upper, lower and mixed case, and comments start with either // or #. An
    // entry without an index means slot 0.
    const std::string text =
        "Material : \"dry.void.fx\"   // the effect\n"
        "{\n"
        "  TEXTURE : \"wood.tobj\"\n"
        "  texture[2] : \"/tex/abs.tobj\"\n"
        "  texture_name : \"texture\"\n"
        "  Texture_Name[2] : \"detail\"\n"
        "  normalmap[1] : \"sub/n.tobj\"\n"
        "  specularmap : \"s.tobj\"\n"
        "  diffuse : { 0.5, 0.25, 1, 0 }\n"
        "  ambient : { 010, 2 }\n"
        "  specular : { .5, -1., 1e1 }\n"
        "  emission : { e5 }\n"
        "  shininess : 12\n"
        "  tint : { 1, 2, 3, 4 }\n"
        "  tint_opacity : 0.75\n"
        "  env_factor : { +2.5 }\n"
        "  queue_bias : -3\n"
        "  color[5] : { 5, 6 }\n"
        "  aux[8] : { 8 }\n"
        "  aux : { 1.5e-1 }\n"
        "  # substance below\n"
        "  substance : \"grass\"\n"
        "  normalize\n"
        "}\n"
        "// a comment without a line break";
    material_t material;
    ASSERT_TRUE(parse(material, text));
    EXPECT_EQ(effect_source(material), "/effect/generic/dry.void.rfx");
    EXPECT_EQ(item_name(material.textures[0].get()), "/material/a/wood.tobj");
    // Slot 1 is not named in the text and must stay empty although slots 0 and 2 are filled.
    EXPECT_EQ(item_name(material.textures[1].get()), "-");
    EXPECT_EQ(item_name(material.textures[2].get()), "/tex/abs.tobj");
    EXPECT_EQ(item_name(material.normal_maps[1].get()), "/material/a/sub/n.tobj");
    EXPECT_EQ(item_name(material.specular_map.get()), "/material/a/s.tobj");
    EXPECT_STREQ(material.texture_names[0].c_str(), "texture");
    EXPECT_STREQ(material.texture_names[2].c_str(), "detail");
    EXPECT_EQ(vec(material.diffuse), "0.5 0.25 1 0");
    // A leading zero makes the number octal, so 010 is 8. Components that the braces leave out
    // become 0.
    EXPECT_EQ(vec(material.ambient), "8 2 0 0");
    // Digits may be missing on one side of the point, and exponents count: ".5", "-1." and "1e1"
    // give 0.5, -1 and 10.
    EXPECT_EQ(vec(material.specular), "0.5 -1 10 0");
    // "e5" has no digits before the exponent. It is accepted as a number and its value is 0.
    EXPECT_EQ(vec(material.emission), "0 0 0 0");
    EXPECT_EQ(material.shininess, 12.0f);
    EXPECT_EQ(vec(material.colours[material_colour_tint]), "1 2 3 4");
    EXPECT_EQ(vec(material.colours[material_colour_tint_opacity]), "0.75 0 0 0");
    EXPECT_EQ(vec(material.colours[material_colour_env_factor]), "2.5 0 0 0");
    EXPECT_EQ(material.queue_bias, -3);
    EXPECT_EQ(vec(material.colours[5]), "5 6 0 0");
    // The aux values share the colour array from index 3 on, so aux[8] is colours[11], and the
    // color[5] line above writes the same place as aux[2] would.
    EXPECT_EQ(vec(material.aux(8)), "8 0 0 0");
    EXPECT_EQ(vec(material.aux(0)), "0.15 0 0 0");
    EXPECT_EQ(material.substance, 3u);
    EXPECT_EQ(material.not_found, 1);
    // A missing texture file is only the memory manager's warning.
    EXPECT_TRUE(log_.has_prefix("[mem] Caching of the resource '/material/a/wood.tobj' failed."));
}

// Each line is parsed into a fresh record, so a component that is not given must read 0. The pairs
// also show which names share a slot: tint_opacity and color[1] both write slot 1, and aux[1]
// writes slot 4.
TEST_F(material_test, lines_set_exactly_their_values)
{
    const struct {
        const char* line;
        uint32_t colour;  // 99: diffuse
        const char* expected;
    } cases[] = {
        {"diffuse : { 0.5 }", 99, "0.5 0 0 0"},
        {"diffuse : { 1, 2 }", 99, "1 2 0 0"},
        {"diffuse : { 1, 2, 3 }", 99, "1 2 3 0"},
        {"tint_opacity : 0.3", 1, "0.3 0 0 0"},
        {"color[1] : { 0.3 }", 1, "0.3 0 0 0"},
        {"color : { 7 }", 0, "7 0 0 0"},
        {"color [11] : { 1, 1, 1, 1 }", 11, "1 1 1 1"},
        {"aux[1] : { 4 }", 4, "4 0 0 0"},
        {"matter : \"metal\"", 0, "0 0 0 0"},
    };
    // Only the one colour named in the case is compared. For the "matter" line that is slot 0,
    // which has to stay zero because the line sets no colour.
    for (const auto& c : cases) {
        material_t material;
        ASSERT_TRUE(parse(material, std::string("material : \"dry.void\" { ") + c.line + " }")) << c.line;
        EXPECT_EQ(vec(c.colour == 99 ? material.diffuse : material.colours[c.colour]), c.expected) << c.line;
    }
    // "matter" works as another word for "substance"; metal has the number 6 in the substance
    // file.
    material_t matter;
    ASSERT_TRUE(parse(matter, "material : \"dry.void\" { matter : \"metal\" }"));
    EXPECT_EQ(matter.substance, 6u);
}

// Two kinds of mistake are told apart. Broken syntax makes the parse return false, while a
// well-formed line with an unusable value is logged and skipped, and the parse still succeeds.
TEST_F(material_test, errors_fail_the_parse_and_bad_values_are_logged)
{
    const std::string head = "material : \"dry.void\"\n{\n";
    const struct {
        const char* label;
        std::string text;
        bool parses;
        std::string message;
    } cases[] = {
        {"equals", head + "shininess = 3\n}", false, "[material] 'syntax error' at line 3 in file '/material/a/b.mat'."},
        {"hex", head + "queue_bias : 0x10\n}", false, "unknown token : 'x' at line 3"},
        {"unknown", head + "\n@\n}", false, "[material] 'syntax error' at line 4 in file '/material/a/b.mat'."},
        {"unclosed", head + "diffuse : { 1 }\n", false,
         "[material] 'syntax error' at line 4 in file '/material/a/b.mat'."},
        {"five numbers", head + "diffuse : { 1, 2, 3, 4, 5 }\n}", false,
         "[material] 'syntax error' at line 3 in file '/material/a/b.mat'."},
        {"float index", head + "color[1.0] : { 1 }\n}", false,
         "[material] 'syntax error' at line 3 in file '/material/a/b.mat'."},
        {"texture index", head + "texture[8] : \"x.tobj\"\n}", true,
         "[material] Index 8 of 'texture' is out of range 0-7 at line 3 in file '/material/a/b.mat'."},
        {"name index", head + "texture_name[-1] : \"x\"\n}", true,
         "[material] Index -1 of 'texture_name' is out of range 0-7 at line 3 in file '/material/a/b.mat'."},
        {"normal map index", head + "normalmap[3] : \"x.tobj\"\n}", true,
         "[material] Index 3 of 'normalmap' is out of range 0-2 at line 3 in file '/material/a/b.mat'."},
        {"color index", head + "color[12] : { 1 }\n}", true,
         "[material] Index 12 of 'color' is out of range 0-11 at line 3 in file '/material/a/b.mat'."},
        {"aux index", head + "aux[9] : { 1 }\n}", true,
         "[material] Index 9 of 'aux' is out of range 0-8 at line 3 in file '/material/a/b.mat'."},
        // Cut to 32 bits these would land in slot 0 and slot 11.
        {"wrapping texture index", head + "texture[4294967296] : \"x.tobj\"\n}", true,
         "[material] Index 4294967296 of 'texture' is out of range 0-7 at line 3 in file '/material/a/b.mat'."},
        {"wrapping color index", head + "color[-4294967285] : { 1 }\n}", true,
         "[material] Index -4294967285 of 'color' is out of range 0-11 at line 3 in file '/material/a/b.mat'."},
        {"huge queue bias", head + "queue_bias : 99999999999999999999\n}", true,
         "[material] Queue bias 9223372036854775807 is out of range at line 3 in file '/material/a/b.mat'."},
        {"substance", head + "substance : \"lava\"\n}", true,
         "[material] Unknown substance 'lava' used in material '/material/a/b.mat'."},
        {"long name", head + "texture_name : \"" + std::string(32, 'n') + "\"\n}", true,
         "[material] texture_name '" + std::string(32, 'n') +
             "' too long to fit - requested in material '/material/a/b.mat'."},
    };
    for (const auto& c : cases) {
        // Without this, a message left by an earlier case could satisfy the check below.
        log_.messages.clear();
        material_t material;
        EXPECT_EQ(parse(material, c.text), c.parses) << c.label;
        EXPECT_TRUE(log_.has(c.message, 3)) << c.label;
        // Nothing outside the arrays was touched, nor any slot the line did
        // not name.
        EXPECT_EQ(material.substance, 0u) << c.label;
        // Slot 11 is where -4294967285 would end up after a cut to 32 bits, since adding
        // 4294967296 to it gives 11.
        EXPECT_EQ(vec(material.colours[11]), "0 0 0 0") << c.label;
        EXPECT_EQ(material.textures[0].get(), nullptr) << c.label;
        // The huge bias is first limited to the largest signed 64-bit value, which the message
        // shows, and then refused, so the field keeps its 0.
        EXPECT_EQ(material.queue_bias, 0) << c.label;
    }

    // A texture name holds at most 31 characters. 31 fit unchanged, and 40 are cut to the first 31
    // without failing the parse. Inside a string, a backslash keeps a quote or another backslash
    // as a plain character.
    material_t exact;
    ASSERT_TRUE(parse(exact, head + "texture_name[7] : \"" + std::string(31, 'n') + "\" texture_name[6] : \"" +
                                 std::string(40, 'm') + "\" texture_name[5] : \"a\\\"b\\\\c\"\n}"));
    EXPECT_EQ(std::string(exact.texture_names[7].c_str()), std::string(31, 'n'));
    EXPECT_EQ(std::string(exact.texture_names[6].c_str()), std::string(31, 'm'));
    EXPECT_STREQ(exact.texture_names[5].c_str(), "a\"b\\c");

    // A string too long for the token is cut, not written past it.
    material_t cut;
    // The string has 401 characters and 255 are kept: the slash and 254 letters. The leading slash
    // makes the path absolute, so no folder is put in front and the item name shows exactly what
    // was kept.
    ASSERT_TRUE(parse(cut, head + "texture : \"/" + std::string(400, 'p') + "\"\n}"));
    EXPECT_EQ(item_name(cut.textures[0].get()), "/" + std::string(254, 'p'));
}

// An effect that can not be had does not fail the parse. The first case has no file at all, the
// second has one whose technique count does not match its contents.
TEST_F(material_test, effects_fall_back_to_the_void_effect)
{
    const struct {
        const char* effect;
        const char* message;
    } cases[] = {
        {"missing.fx", "[material] Can not create effect 'missing.fx' - requested in material '/material/a/b.mat'."},
        {"half.fx", "[material] Can not create effect 'half.fx' - requested in material '/material/a/b.mat'."},
    };
    for (const auto& c : cases) {
        log_.messages.clear();
        material_t material;
        ASSERT_TRUE(parse(material, std::string("material : \"") + c.effect + "\" { }")) << c.effect;
        EXPECT_TRUE(log_.has(c.message, 3)) << c.effect;
        EXPECT_EQ(effect_source(material), "/effect/generic/dry.void.rfx") << c.effect;
    }

    // The materials of the loop are already destroyed, so none of them still holds the void effect
    // when its file goes away.
    std::filesystem::remove(folder_.path() + "/effect/generic/dry.void.rfx");
    effect_manager_add_directory("/nowhere");
    material_t bare;
    ASSERT_TRUE(parse(bare, "material : \"missing.fx\" { }"));
    EXPECT_TRUE(log_.has("[material] Failed to obtain fallback effect 'dry.void.fx' too, expect a crash.", 3));
    // With the fallback gone too, the parse still returns true and leaves the effect null, so a
    // successful parse does not promise an effect.
    EXPECT_EQ(bare.effect.get(), nullptr);
}

// Aliases that name resources already loaded as another class (an image, a
// material) give no effect: the void effect stands in, and nothing is cast
// to an effect file that is none.
TEST_F(material_test, aliases_to_other_loaded_resources_give_the_void_effect)
{
    // An alias maps a short effect name to a full resource path. The file is written after SetUp
    // has registered the directory, so the test relies on the aliases being read later than that.
    folder_.put("effect/generic/effect_alias.txt", "pic : /t/pic.tga\nsibling : /material/sibling.mat\n");
    folder_.put("t/pic.tga", "not even an image");
    folder_.put("material/sibling.mat", "material : \"dry.void\" { }");
    resource_request_t request;
    request.mode = 7;
    request.name = "/t/pic.tga";
    // The item is handed out even though the file's contents are no image. What matters is that it
    // is loaded under this path with the type targa before an alias leads to it.
    c_item_t* image = services_.server->manager().get_resource(request);
    ASSERT_NE(image, nullptr);
    // The handle lives until the end of the test, which keeps the material loaded while the loop
    // asks for it as an effect.
    auto sibling = load_material("/material/sibling.mat");
    ASSERT_TRUE(sibling);
    // "sibling.fx" has to match the alias "sibling", so the extension plays no part in the lookup.
    for (const char* alias : {"pic", "sibling.fx"}) {
        material_t material;
        ASSERT_TRUE(parse(material, std::string("material : \"") + alias + "\" { }")) << alias;
        EXPECT_EQ(effect_source(material), "/effect/generic/dry.void.rfx") << alias;
    }
    EXPECT_TRUE(log_.has("[mem] The resource '/t/pic.tga' type 'targa' does not match the expected 'rfx'!", 3));
    EXPECT_TRUE(log_.has("[mem] The resource '/material/sibling.mat' type 'material' does not match the expected "
                         "'rfx'!", 3));
    EXPECT_TRUE(log_.has("[material] Can not create effect 'pic' - requested in material '/material/a/b.mat'.", 3));
    // The image is held through a raw pointer, so its reference has to be given back by hand,
    // unlike that of the sibling material.
    image->release_reference();
}

// Follows load_material through a good file, a file with broken syntax and a file that does not
// exist. The last one fails only when the not-found material can not be read either.
TEST_F(material_test, loading_reads_the_file_or_the_not_found_material)
{
    // No effect called "ui" is written here, and the load is still expected to succeed.
    folder_.put("material/a/b.mat", "material : \"ui\" {\n\ttexture : \"preview.tobj\"\n\ttexture_name : "
                                    "\"texture\"\n}\n");
    // "texture" without a colon and a value is a syntax error.
    folder_.put("material/bad.mat", "material : \"dry.void\" { texture }");
    auto material = load_material("/material/a/b.mat");
    ASSERT_TRUE(material);
    ASSERT_NE(material->material(), nullptr);
    EXPECT_EQ(item_name(material->material()->textures[0].get()), "/material/a/preview.tobj");
    EXPECT_EQ(material.get()->get_item()->content_class, material_content_class);

    // A syntax error fails the whole load; the next request tries again.
    EXPECT_FALSE(load_material("/material/bad.mat"));
    EXPECT_TRUE(log_.has("[material] Error parsing material file '/material/bad.mat'.", 3));
    folder_.put("material/bad.mat", "material : \"dry.void\" { }");
    EXPECT_TRUE(load_material("/material/bad.mat"));

    // A missing file reads the not-found material under its own name.
    EXPECT_FALSE(load_material("/material/none.mat"));
    EXPECT_TRUE(log_.has("[material] Can not open '/material/none.mat'", 3));
    EXPECT_TRUE(log_.has("[material] Can not load even '/system/notfound/notfound.mat'", 3));
    folder_.put("system/notfound/notfound.mat", "material : \"dry.void.fx\" { notfound texture : \"x.tobj\" }");
    // A different name from the failed request above, and again one without a file, so the
    // contents come from notfound.mat.
    auto fallback = load_material("/material/other.mat");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->material()->not_found, 1);
    // The relative texture resolves against the folder of the requested name, /material, and not
    // against /system/notfound where the text was read.
    EXPECT_EQ(item_name(fallback->material()->textures[0].get()), "/material/x.tobj");
}

TEST_F(material_test, a_material_keeps_its_effect_across_a_device_change)
{
    folder_.put("material/m.mat", "material : \"dry.void.fx\" { }");
    auto material = load_material("/material/m.mat");
    ASSERT_TRUE(material);
    // The raw pointer is kept for comparison: the material must still refer to this same effect
    // object after the release and the rebuild.
    effect_u* effect = material->material()->effect.get();
    ASSERT_NE(effect, nullptr);
    render_resource_access_t* access = render_resource_access();
    ASSERT_NE(access, nullptr);
    c_item_t* item = material->get_item();
    EXPECT_EQ(access->material_effect(item), effect);
    ASSERT_EQ(access->pass_count(effect), 1u);

    // Releasing empties the effect but does not destroy it, so the pointer stays usable and
    // reports no passes until the rebuild.
    effect_manager_release();
    EXPECT_EQ(access->pass_count(effect), 0u);
    // The path has to change before the rebuild, because that is when a technique is chosen for
    // it.
    context_.path_ = gfx_path_sm3x;
    effect_manager_rebuild();
    EXPECT_EQ(access->material_effect(item), effect);
    ASSERT_EQ(access->pass_count(effect), 1u);
    token_t shadow;
    ASSERT_TRUE(token_t::from_string("shadow", shadow));
    // The pass count is 1 before and after, so only the semantics prove that the other technique
    // was taken.
    EXPECT_EQ(access->pass_semantics(access->pass(effect, 0)), shadow);
}

// Slots 0 and 1 share the name "base", and the lower slot wins. Slots 2 and 3 have no name, so an
// empty sampler name stops at slot 2 and gives null; it does not go on to the texture in slot 3.
// Unlike keywords, sampler names are case-sensitive.
TEST_F(material_test, samplers_find_named_textures_then_special_ones)
{
    material_t material;
    ASSERT_TRUE(parse(material, "material : \"dry.void\" { texture : \"a.tobj\" texture_name : \"base\" "
                                "texture[1] : \"b.tobj\" texture_name[1] : \"base\" texture[3] : \"/c.tobj\" }"));
    const struct {
        const char* sampler;
        const char* texture;
    } cases[] = {
        {"base", "/material/a/a.tobj"},
        {"", "-"},  // slot 2 has an empty name and no texture
        {"Base", "-"},
        {"normcube", "/system/special/normcube.tobj"},
        {"lighting.specular_lighting", "/material/deferred/render_textures/specular_lighting.tobj"},
        {"trucklight_attn", "/material/custom/trucklight_attn.tobj"},
    };
    for (const auto& c : cases) {
        // A texture that is found comes with a reference the caller must release; a null result
        // has nothing to release.
        c_item_t* texture = material_find_texture(c.sampler, &material);
        EXPECT_EQ(item_name(texture), c.texture) << c.sampler;
        if (texture)
            texture->release_reference();
    }
    // The special textures are named, not loaded.
    c_item_t* special = material_find_texture("exponent_map", &material);
    ASSERT_NE(special, nullptr);
    // The item exists under its special path, but the flag for valid memory is not set, so a
    // caller can not count on its contents.
    EXPECT_FALSE(special->has_flag(item_memory_valid));
    special->release_reference();
}

// A material made without any text gets usable colours but no effect and no textures, so code that
// takes one must cope with both being absent.
TEST_F(material_test, made_in_code_with_the_defaults)
{
    auto made = create_material();
    ASSERT_TRUE(made);
    const material_t* material = made->material();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(vec(material->ambient), "1 1 1 1");
    EXPECT_EQ(vec(material->diffuse), "1 1 1 1");
    EXPECT_EQ(vec(material->specular), "0 0 0 1");
    EXPECT_EQ(vec(material->emission), "0 0 0 1");
    EXPECT_EQ(material->shininess, 100.0f);
    EXPECT_EQ(material->effect.get(), nullptr);
    EXPECT_EQ(render_resource_access()->material_effect(made->get_item()), nullptr);
    // The size comes from a texture. With none set, get_size returns false and logs the reason.
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_FALSE(material->get_size(width, height));
    EXPECT_TRUE(log_.has("[material] get_size() failed, NULL texture item.", 3));
}

// Compaction moves blocks byte for byte; the texture names must follow.
TEST_F(material_test, texture_names_survive_a_moved_block)
{
    folder_.put("material/m.mat", "material : \"dry.void\" { texture_name[3] : \"moved\" }");
    auto material = load_material("/material/m.mat");
    ASSERT_TRUE(material);
    c_item_t* item = material->get_item();
    // Plain bytes serve as the new block. No material_t destructor runs on them, so the copy does
    // not release what the original record still holds.
    alignas(16) unsigned char target[sizeof(material_t)];
    // The order matters: before_move while the old block is intact, then the raw copy, then
    // after_move to correct what the copy carried over. Both calls get the old address first and
    // the new one second.
    material->before_move(item->data, target);
    std::memcpy(target, item->data, sizeof(material_t));
    material->after_move(item->data, target);
    const auto* moved = reinterpret_cast<const material_t*>(target);
    EXPECT_STREQ(moved->texture_names[3].c_str(), "moved");
    const auto* text = reinterpret_cast<const unsigned char*>(moved->texture_names[3].c_str());
    // Comparing the text alone would not be enough. The old block is still there, so a pointer
    // left aimed at it would read "moved" as well; the address must lie inside the new block.
    EXPECT_TRUE(text >= target && text < target + sizeof target);
}

}  // namespace
}  // namespace zarel
