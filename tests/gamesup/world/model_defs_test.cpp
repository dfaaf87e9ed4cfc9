/*
 * Checks what the world's definition units hold once read from text: defaults for keys left out,
 * values worked out from other keys, and the contents of the files they refer to. Each test passes
 * a small definition text to load_list, which fills a typed array, and then reads the units by
 * their position in the text. The arrays own their units, so the pointers taken from them last
 * only as long as the array. Refusals and dropped entries are checked through the fixture's log as
 * well as through the values.
 */
#include "gamesup/world/model_defs.h"

#include <gtest/gtest.h>

#include "gamesup/world/place_defs.h"
#include "gamesup/world/prefab_desc_file.h"
#include "gamesup/world/sign_defs.h"
#include "world_fixture.h"

namespace zarel {
namespace {

using model_defs = test::world_fixture;

// The has_shadow flag is not a key in the text but follows from shadow_size. One component above
// zero is enough, as with (0, 0.5, 0), and a model without the key has no shadow.
TEST_F(model_defs, a_shadow_needs_a_size)
{
    owner_array_t<model_def_u> models;
    ASSERT_TRUE(load_list("/def/world/model.kul",
                          "model_def : m_shadow {\n shadow_size: (0, 0.5, 0)\n}\n"
                          "model_def : m_plain {\n place_decals: true\n}\n",
                          models));
    ASSERT_EQ(models.count(), 2u);
    EXPECT_TRUE(models.at(0)->has_shadow);
    EXPECT_FALSE(models.at(1)->has_shadow);
    EXPECT_EQ(models.at(1)->distance_type, 0u);
}

// Squared in 64 bits: 65,536 squared does not wrap to 0.
TEST_F(model_defs, prefabs_square_their_detail_distance_unless_nil)
{
    // The three units cover a plain distance, a missing one and one whose square needs more than
    // 32 bits.
    owner_array_t<prefab_model_u> prefabs;
    ASSERT_TRUE(load_list("/def/world/prefab.kul",
                          "prefab_model : p_far {\n detail_veg_max_distance: 70\n prefab_type: roundabout\n}\n"
                          "prefab_model : p_plain {\n}\n"
                          "prefab_model : p_huge {\n detail_veg_max_distance: 65536\n}\n",
                          prefabs));
    ASSERT_EQ(prefabs.count(), 3u);
    EXPECT_EQ(prefabs.at(0)->detail_veg_max_distance, 70u);
    // The unit keeps the distance as written, and the square comes from a method: 70 x 70 = 4900.
    EXPECT_EQ(prefabs.at(0)->detail_veg_max_distance_squared(), 4900u);
    EXPECT_EQ(prefabs.at(0)->prefab_type, prefab_roundabout);
    EXPECT_EQ(prefabs.at(1)->detail_veg_max_distance, prefab_model_u::nil);
    // An unset distance gives its own marker, not the square of nil, so callers can compare a
    // squared distance with nil_squared.
    EXPECT_EQ(prefabs.at(1)->detail_veg_max_distance_squared(), prefab_model_u::nil_squared);
    // The suffix matters on the expected side too: 65536 x 65536 is 2^32, which does not fit a
    // 32-bit int.
    EXPECT_EQ(prefabs.at(2)->detail_veg_max_distance_squared(), 65536ull * 65536ull);
    EXPECT_EQ(prefabs.at(1)->prefab_type, prefab_normal);
    EXPECT_TRUE(prefabs.at(1)->use_perlin);

    // A type outside the enumeration is the reader's domain error: the file
    // is refused.
    owner_array_t<prefab_model_u> refused;
    EXPECT_FALSE(load_list("/def/world/bad_prefab.kul", "prefab_model : p_bad {\n prefab_type: 7\n}\n", refused));
    EXPECT_EQ(refused.count(), 0u);
    EXPECT_TRUE(log_.has_prefix("load_filtered_unit_array() - Failed to load units from file (/def/world/bad_prefab.kul)"));
}

// The layout file is read whole in the background and checked once; a
// missing one gives no bytes, a broken one is refused with a line.
TEST_F(model_defs, prefab_layout_is_read_through_the_cache)
{
    // Only the second node gets a position, so reading 12.5 back from node 1 shows that the right
    // record was found.
    prefab_file::contents_t contents;
    contents.nodes.resize(2);
    contents.nodes[1].position[0] = 12.5f;
    const std::vector<uint8_t> layout = prefab_file::write(contents);
    scene_.folder.put("prefab/cross.ppd", std::string(layout.begin(), layout.end()));
    // The length is given explicitly and the five bytes are fewer than a header, which is the
    // reason named in the refusal.
    scene_.folder.put("prefab/broken.ppd", std::string("\x01\x02\x03\x04\x05", 5));
    owner_array_t<prefab_model_u> prefabs;
    // The list loads although one descriptor file is missing and another is broken. Such trouble
    // shows only when the bytes are asked for.
    ASSERT_TRUE(load_list("/def/world/prefab.kul",
                          "prefab_model : p_cross {\n prefab_desc: \"/prefab/cross.ppd\"\n}\n"
                          "prefab_model : p_lost {\n prefab_desc: \"/prefab/lost.ppd\"\n}\n"
                          "prefab_model : p_broken {\n prefab_desc: \"/prefab/broken.ppd\"\n}\n",
                          prefabs));
    ASSERT_EQ(prefabs.count(), 3u);
    prefab_desc_u* cross = prefabs.at(0)->prefab_desc.get();
    ASSERT_NE(cross, nullptr);
    // The first call must already give the bytes: the test does not wait or poll for the
    // background read. The size and the ready state are checked after it.
    const uint8_t* bytes = cross->get_data();
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(cross->data_size(), uint32_t(layout.size()));
    EXPECT_EQ(prefab_file::node_count(bytes), 2u);
    EXPECT_EQ(prefab_file::node(bytes, 1).position[0], 12.5f);
    EXPECT_TRUE(cross->is_ready());
    prefab_desc_u* lost = prefabs.at(1)->prefab_desc.get();
    // The descriptor unit exists even when its file does not, so callers must check the bytes and
    // not just the unit.
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->get_data(), nullptr);
    prefab_desc_u* broken = prefabs.at(2)->prefab_desc.get();
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->get_data(), nullptr);
    EXPECT_TRUE(log_.has("[world] The prefab descriptor '/prefab/broken.ppd' is refused: shorter than its header.",
                         LOG_ERROR));
    // The log is emptied so that the second request can be seen to add nothing. It still gives
    // null, but the file is not reported again.
    log_.messages.clear();
    EXPECT_EQ(broken->get_data(), nullptr);
    EXPECT_TRUE(log_.messages.empty()) << "refused once";
}

// A stamp file starts with one byte for each grid size, followed by one byte per value, size_a x
// size_b of them.
TEST_F(model_defs, stamps_read_their_grid)
{
    // With sizes 2 and 3 the grid has six values; the short file brings four, so the last two are
    // 0. A single byte is too little for both sizes and leaves them 0, while 0 x 9 keeps its sizes
    // and has no values. The strings carry explicit lengths because a zero byte would otherwise
    // end them.
    const struct {
        const char* file;
        std::string bytes;
        uint32_t a, b;
        std::vector<uint32_t> values;
    } cases[] = {
        {"whole.stamp", std::string("\x02\x03\x0a\x0b\x0c\x0d\x0e\xff", 8), 2, 3, {10, 11, 12, 13, 14, 255}},
        {"short.stamp", std::string("\x02\x03\x0a\x0b\x0c\x0d", 6), 2, 3, {10, 11, 12, 13, 0, 0}},
        {"one_byte.stamp", std::string("\x02", 1), 0, 0, {}},
        {"empty_grid.stamp", std::string("\x00\x09", 2), 0, 9, {}},
    };
    for (const auto& c : cases) {
        scene_.folder.put(std::string("stamp/") + c.file, c.bytes);
        // Declared inside the loop so that the previous s1 is released before the next unit of
        // that name is loaded.
        owner_array_t<stamp_data_u> stamps;
        ASSERT_TRUE(load_list("/def/world/stamp.kul",
                              std::string("stamp_data : s1 {\n stamp_path: \"/stamp/") + c.file + "\"\n}\n", stamps));
        ASSERT_EQ(stamps.count(), 1u);
        const stamp_data_u* stamp = stamps.at(0);
        EXPECT_EQ(stamp->size_a, c.a) << c.file;
        EXPECT_EQ(stamp->size_b, c.b) << c.file;
        // This has to stop the test on a mismatch, as the loop below indexes the expected values
        // by the stamp's count.
        ASSERT_EQ(stamp->values.count(), c.values.size()) << c.file;
        for (uint32_t i = 0; i < stamp->values.count(); ++i)
            EXPECT_EQ(stamp->values[i], c.values[i]) << c.file << " " << i;
    }
    owner_array_t<stamp_data_u> missing;
    // A stamp whose file is missing still loads as a unit, with an empty grid.
    ASSERT_TRUE(load_list("/def/world/stamp.kul", "stamp_data : s2 {\n stamp_path: \"/stamp/none\"\n}\n", missing));
    EXPECT_EQ(missing.at(0)->values.count(), 0u);
}

// The mover, sound and sign blocks are empty, so the numbers checked for them are the defaults a
// definition gets when it leaves the keys out.
TEST_F(model_defs, defaults_of_movers_sounds_signs_and_cities)
{
    owner_array_t<mover_model_u> movers;
    ASSERT_TRUE(load_list("/def/world/mover.kul", "mover_model : mv {\n}\n", movers));
    EXPECT_EQ(movers.at(0)->sound_min_dist, 30.0f);
    EXPECT_EQ(movers.at(0)->sound_max_dist, 300.0f);
    EXPECT_EQ(movers.at(0)->active_dist, 350.0f);

    owner_array_t<sound_item_data_u> sounds;
    ASSERT_TRUE(load_list("/def/world/sound_item_data.kul", "sound_item_data : snd {\n}\n", sounds));
    EXPECT_TRUE(sounds.at(0)->sound_is_3d);
    EXPECT_EQ(sounds.at(0)->min_dist, 10.0f);
    EXPECT_EQ(sounds.at(0)->max_dist, 100.0f);

    owner_array_t<sign_model_u> signs;
    ASSERT_TRUE(load_list("/def/world/sign.kul", "sign_model : sg {\n}\n", signs));
    const sign_model_u* sign = signs.at(0);
    // The decal and the shadow share the same default size, 3 in each direction.
    for (const vec3_t& v : {sign->decal_size, sign->shadow_size}) {
        EXPECT_EQ(v.x, 3.0f);
        EXPECT_EQ(v.y, 3.0f);
        EXPECT_EQ(v.z, 3.0f);
    }
    EXPECT_EQ(sign->decal_off.x + sign->decal_off.y + sign->decal_off.z, 0.0f);

    owner_array_t<city_data_u> cities;
    ASSERT_TRUE(load_list("/def/cities.kul", "city_data : praha {\n shadow_map: \"\"\n}\n", cities));
    const city_data_u* city = cities.at(0);
    EXPECT_EQ(city->price_coef, 1.0f);
    // The alignment is stored as a token, so it is turned back into text before it is compared
    // with the default.
    EXPECT_EQ(test::model_token_text(city->ui_name_align), city_default_name_align);
    EXPECT_EQ(city->shadow_map_item.get(), nullptr);
}

// The lists hold three variants at most: a fourth entry is dropped with a
// warning, and each list keeps its own length.
TEST_F(model_defs, traffic_lights_keep_three_variants)
{
    owner_array_t<tr_lights_model_u> lights;
    // Too many entries do not fail the load. The two models and four decal sizes also show that
    // the lists need not match in length.
    ASSERT_TRUE(load_list("/def/world/tr_lights.kul",
                          "tr_lights_model : tl {\n"
                          " model_desc[]: \"/model/test/cube.zmd\"\n"
                          " model_desc[]: \"/model/test/looks.zmd\"\n"
                          " decal_size[]: (1, 1, 1)\n decal_size[]: (2, 2, 2)\n"
                          " decal_size[]: (3, 3, 3)\n decal_size[]: (4, 4, 4)\n"
                          "}\n",
                          lights));
    ASSERT_EQ(lights.count(), 1u);
    EXPECT_EQ(lights.at(0)->model_desc.count(), 2u);
    EXPECT_EQ(lights.at(0)->model_coll.count(), 0u);
    ASSERT_EQ(lights.at(0)->decal_size.count(), 3u);
    // The third entry is still (3, 3, 3), so the fourth was dropped and did not replace the last
    // one kept.
    EXPECT_EQ(lights.at(0)->decal_size[2].x, 3.0f);
    EXPECT_TRUE(log_.has("Traffic light 'tl' lists 4 entries in 'decal_size'; only the first 3 are used.", LOG_WARNING));
}

}  // namespace
}  // namespace zarel
