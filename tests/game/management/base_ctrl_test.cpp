/*
 * Checks the game's map controller from two sides: as a bare object inside a fixture, and started
 * on the staged data folder with a real file system and unit system. The fixture tests pin its
 * identity numbers, effect flag tests, top traffic speed and item factory, then push a hand-built
 * map through load and save and compare the bytes. The data tests share one rule, checked at
 * teardown: nothing may have been logged as an error. The controller, the default unit system and
 * the location speed are process-wide state, so tests have to put back what they change.
 */
#include "game/management/base_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <filesystem>
#include <memory>

#include "controller_fixture.h"
#include "game/management/animated_model_item.h"
#include "game/management/hinge_item.h"
#include "game/management/map_path.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "game/management/prefab_item.h"
#include "game/management/road_item.h"
#include "game/traffic_speed.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/mover_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sound_item.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/world/model_defs.h"
#include "media/live_stream_def.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using base_ctrl_test = test::controller_fixture<base_ctrl_u>;

TEST_F(base_ctrl_test, the_game_identity_of_map_files)
{
    // These numbers end up in map headers: the sound map further down starts with 609, this id as
    // 64 bits, then a map version of 0, so changing one of them changes which files load.
    EXPECT_EQ(controller_->get_game_id(), 1581043u);
    // The id is stored in 64 bits, but its upper half has to stay zero.
    EXPECT_EQ(controller_->get_game_id() >> 32, 0u);
    EXPECT_EQ(controller_->get_game_map_version(), 0u);
    EXPECT_TRUE(controller_->accept_game_map_version(0));
    EXPECT_FALSE(controller_->accept_game_map_version(1));
    // Constructing the controller also makes it the current one that the static accessor returns.
    EXPECT_EQ(core_ctrl_u::current(), controller_.get());
    EXPECT_EQ(controller_->current_map_version, 609u);
    EXPECT_EQ(controller_->preload_resources, 0);
}

// The four tests on a material effect's flag word that decide the piece
// flags of segment geometry.
TEST_F(base_ctrl_test, the_effect_flag_tests)
{
    // Each row isolates one bit or one combination. Bit 0x10 blocks the surface for both tests,
    // while 0x10000 and 0x40000 block it for models only. Secondary projection needs 0x100000
    // without 0x200000 or 0x400000: 0x300000 and 0x500000 both contain the wanted bit and still
    // give false, and so does the last row, which has every bit but the top one set.
    const struct {
        uint32_t flags;
        bool no_surface, model_no_surface, pass, secondary;
    } cases[] = {
        {0, false, false, false, false},
        {0x10, true, true, false, false},
        {0x10000, false, true, false, false},
        {0x40000, false, true, false, false},
        {0x1000, false, false, true, false},
        {0x80000, false, false, true, false},
        {0x100000, false, false, false, true},
        {0x300000, false, false, false, false},
        {0x500000, false, false, false, false},
        {0x7FFFFFFF, true, true, true, false},
    };
    for (const auto& c : cases) {
        // The trace prints the flag word in decimal, so a failure on the 0x10 row shows up as 16.
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(controller_->effect_test_no_surface(c.flags), c.no_surface);
        EXPECT_EQ(controller_->effect_test_model_no_surface(c.flags), c.model_no_surface);
        EXPECT_EQ(controller_->effect_test_pass(c.flags), c.pass);
        EXPECT_EQ(controller_->effect_test_secondary_projection(c.flags), c.secondary);
    }
}

// The prefabs size their announcement radius by the location's top speed.
TEST_F(base_ctrl_test, the_top_traffic_speed_is_the_locations)
{
    // The default is compared as 41.666 itself; 150 / 3.6 = 41.6667 lies outside the few units of
    // rounding this macro allows.
    EXPECT_FLOAT_EQ(controller_->get_traffic_speed_max(), 41.666f);
    // The setter takes km/h and the controller answers in m/s: 90 / 3.6 = 25.
    set_location_highway_speed_max(90.0f);
    EXPECT_FLOAT_EQ(controller_->get_traffic_speed_max(), 25.0f);
    // The location speed outlives the fixture, so it is reset here. The checks above are
    // non-fatal, which means this line runs even when one of them fails.
    reset_location_traffic_speed();
}

// Every kind code from 0 to 21: the class the game makes, or the refusal
// with its line for the unused codes and those past the table.
TEST_F(base_ctrl_test, the_factory_over_every_kind_code)
{
    // Indexed by kind code, with null marking a code the factory must refuse: 0, 5, 15, 16, 18 and
    // 21. A new item kind needs its entry at exactly its own code.
    const unit_descriptor_t* const made_class[22] = {
        nullptr,                           &buildings_item_u::descriptor, &road_item_u::descriptor,
        &prefab_item_u::descriptor,        &model_item_u::descriptor,     nullptr,
        &services_item_u::descriptor,      &cut_plane_item_u::descriptor, &mover_item_u::descriptor,
        &shadow_map_item_u::descriptor,    &no_weather_item_u::descriptor, &city_item_u::descriptor,
        &hinge_item_u::descriptor,         &parking_item_u::descriptor,   &animated_model_item_u::descriptor,
        nullptr,                           nullptr,                       &map_overlay_item_u::descriptor,
        nullptr,                           &mission_point_item_u::descriptor, &sound_item_u::descriptor,
        nullptr};
    for (uint32_t kind = 0; kind < 22; ++kind) {
        SCOPED_TRACE(kind);
        // Cleared on each pass, because a refusal logged for kind 0 would otherwise still be found
        // when kind 1 is checked for having none.
        log_.messages.clear();
        owner_ptr_t<kdop_item_u> item(controller_->new_item(kind));
        // The descriptor lookup and the factory are separate calls and must agree for each code,
        // including null for the refused ones.
        EXPECT_EQ(game_item_descriptor(kind), made_class[kind]);
        if (!made_class[kind]) {
            EXPECT_EQ(item.get(), nullptr);
            EXPECT_TRUE(log_.has("Unsupported item type !", LOG_ERROR));
            continue;
        }
        // Fatal on purpose, since the next checks dereference the item.
        ASSERT_NE(item.get(), nullptr);
        EXPECT_EQ(item->get_descriptor(), made_class[kind]);
        EXPECT_EQ(uint32_t(item->get_type()), kind);
        EXPECT_FALSE(log_.has("Unsupported item type !", LOG_ERROR));
    }
    log_.messages.clear();
    // The largest 32-bit code checks that the range test is unsigned; read as signed it would be
    // -1 and could slip below an upper bound.
    EXPECT_EQ(controller_->new_item(0xFFFFFFFFu).get(), nullptr);
    EXPECT_TRUE(log_.has("Unsupported item type !", LOG_ERROR));
}

// The game's roads and prefabs copy into their own class with every
// property of the map's (a road's look and lanes, a prefab's rotations).
TEST_F(base_ctrl_test, game_roads_and_prefabs_clone_into_their_own_class)
{
    owner_ptr_t<kdop_item_u> road(controller_->new_item(KIT_road));
    auto* source_road = static_cast<road_item_u*>(road.get());
    source_road->item_flags = 0x800000;
    source_road->length = 42.5f;
    owner_ptr_t<unit_base_t> road_copy(source_road->clone());
    ASSERT_NE(road_copy.get(), nullptr);
    // The static casts below are only valid for this exact class, so a copy of another class must
    // stop the test here. That is what would happen if the clone fell back to a base class.
    ASSERT_EQ(road_copy->get_descriptor(), &road_item_u::descriptor);
    EXPECT_EQ(static_cast<road_item_u*>(road_copy.get())->item_flags, 0x800000u);
    // Exact comparison is fine: 42.5 has an exact binary form and cloning does no arithmetic on
    // it.
    EXPECT_EQ(static_cast<road_item_u*>(road_copy.get())->length, 42.5f);

    owner_ptr_t<kdop_item_u> prefab(controller_->new_item(KIT_prefab));
    auto* source_prefab = static_cast<prefab_item_u*>(prefab.get());
    source_prefab->rotation_2 = 90;
    owner_ptr_t<unit_base_t> prefab_copy(source_prefab->clone());
    ASSERT_NE(prefab_copy.get(), nullptr);
    ASSERT_EQ(prefab_copy->get_descriptor(), &prefab_item_u::descriptor);
    EXPECT_EQ(static_cast<prefab_item_u*>(prefab_copy.get())->rotation_2, 90);
}

// A map of the game holding sound items: one whose definition is missing
// (it stays in the map, silent), one without a node. Saved again, it is the
// same bytes.
TEST_F(base_ctrl_test, a_map_of_sound_items_saves_the_bytes_it_was_read_from)
{
    test::record_bytes_t map;
    // The header takes 24 bytes: version (4), game id (8), map version (4), and the item and node
    // counts (4 each).
    map.u32(609).u64(base_ctrl_u::game_id).u32(0).u32(2).u32(2);
    // Item 0 points at node 1 and item 1 at no node, 0xFFFFFFFF being the null index. Using node 1
    // instead of 0 shows that the index is really followed.
    const uint32_t node_indices[2] = {1, 0xFFFFFFFF};
    // Each item record is 66 bytes: kind (4), a common part of ten floats, a word and a byte (45),
    // then the sound's own token (8), distance (4), byte (1) and node index (4).
    for (uint32_t i = 0; i < 2; ++i) {
        map.u32(KIT_sound);
        map.f32s({-15, -15, -15, -15, -15, 15, 15, 15, 15, 15}).u32(0).u8(3);
        map.u64(i == 0 ? 0x1234 : 0).f32(40.0f + float(i)).u8(uint8_t(i)).u32(node_indices[i]);
    }
    // The node records mirror the items' links: node 1 carries item index 0, node 0 carries the
    // null index.
    for (uint32_t i = 0; i < 2; ++i)
        map.i32(int32_t(i) * 2560).i32(0).i32(0).f32s({0, 0, -1}).u32(0xFFFFFFFF).u32(i == 1 ? 0 : 0xFFFFFFFF).u32(1);
    map.f32s({1, 2, 3, 0, 0, 1, 0}).u32(core_ctrl_u::map_end_marker);

    auto in = map.file();
    ASSERT_TRUE(controller_->load_map(in.get(), nullptr));
    ASSERT_EQ(controller_->items.count(), 2u);
    const auto* first = dynamic_cast<const sound_item_u*>(controller_->items.at(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->node.get(), controller_->nodes.at(1));
    EXPECT_EQ(first->activation_distance, 40.0f);
    // A missing definition is logged as an error, yet the load above still succeeded and kept the
    // item.
    EXPECT_TRUE(log_.has("Cannot find sound data!", LOG_ERROR));
    EXPECT_EQ(static_cast<const sound_item_u*>(controller_->items.at(1))->node.get(), nullptr);

    mem_file_t out;
    ASSERT_TRUE(controller_->save_map(&out));
    std::vector<uint8_t> expected = map.bytes;
    // The missing definition is not written back: its token becomes 0.
    std::fill_n(expected.begin() + 24 + 4 + 45, 8, uint8_t(0));
    EXPECT_EQ(test::file_bytes(out), expected);
}

// The build stages data/base two levels above the program: a file system
// rooted there and a unit system of the game's map classes. No error line
// may be logged.
class base_ctrl_sample_data : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        // The path climbs two levels from the program's folder: a program in /b/bin/x gives
        // /b/bin/x/../../data/base, which is /b/data/base.
        const std::string staged = (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string();
        root_ = std::make_unique<native_device_t>(fs_io_system(), staged);
        fs_set_root_device(root_.get());
        system_ = new unit_system_t(bank_);
        // Made the default before the class registration and before any test body creates or loads
        // units.
        set_default_unit_system(system_);
        register_gamesup_unit_types(1);
    }
    void TearDown() override
    {
        // Runs first, so it covers messages from setup and the test body but not those logged by
        // the cleanup below.
        for (const auto& message : log_.messages)
            EXPECT_NE(message.second, LOG_ERROR) << message.first;
        // Units whose destruction was postponed have to go while the unit system still exists,
        // hence before the delete.
        run_deferred_unit_destruction();
        delete system_;
        // The root is detached before its device is freed, so the file system never holds a
        // dangling pointer.
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    test::recording_handler_t log_;
    std::unique_ptr<native_device_t> root_;
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
};

TEST_F(base_ctrl_sample_data, a_controller_starts_on_our_data_without_errors)
{
    // The owner releases the controller at the end of the body, ahead of the unit system's removal
    // in TearDown.
    owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
    controller->start();
    EXPECT_NE(controller->physics_data.get(), nullptr);
    EXPECT_NE(controller->physics_scene.get(), nullptr);
    // One camera of each class the sample truck links, and the free-rotation
    // camera that none links.
    EXPECT_EQ(controller->camera_storage.count(), 8u);
}

// Every map sound of our data names a sound the data holds, and the game's
// stream list is a list without streams.
TEST_F(base_ctrl_sample_data, the_map_sounds_and_the_stream_list_of_our_data_load)
{
    owner_array_t<sound_item_data_u> sounds;
    // Fatal, because the code below reads the first entry of the array.
    ASSERT_TRUE(load_filtered_unit_array("/def/world/sound_item_data.kul", sounds));
    EXPECT_EQ(sounds.count(), 3u);
    for (uint32_t i = 0; i < sounds.count(); ++i) {
        EXPECT_TRUE(fs_file_exists(sounds.at(i)->sound_path.c_str())) << sounds.at(i)->sound_path.c_str();
        EXPECT_TRUE(sounds.at(i)->sound_is_3d);
    }
    // Looks the first sound up again by its name token and the sound prefix, so the loaded
    // definitions must also be registered under that name, not just present in the array.
    EXPECT_NE(find_unit_by_prefixed_token(sounds.at(0)->get_name_token(), sound_item_prefix), nullptr);
    owner_ptr_t<live_stream_def_u> streams(load_unit_tree<live_stream_def_u>("/def/live_streams.kul"));
    ASSERT_NE(streams.get(), nullptr);
    EXPECT_EQ(streams->stream_data.count(), 0u);
}

TEST(game_map_path, rooted_names_get_the_extension_bare_names_the_map_folder)
{
    // Only a leading slash makes a name rooted: "sub/area" has one inside and still gets the map
    // folder. The empty name has no special case and yields just folder and extension.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"europe", "/map/europe.mbd"},
        {"/home/maps/test", "/home/maps/test.mbd"},
        {"sub/area", "/map/sub/area.mbd"},
        {"", "/map/.mbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game_map_path(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace zarel
