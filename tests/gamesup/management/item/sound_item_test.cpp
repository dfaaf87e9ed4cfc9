/*
 * Checks the map's sound item: how it answers as an item on one node, how it starts its sound near
 * the camera, and how it is copied, saved and loaded. The fixture reads two definitions from text,
 * one 3D with distances and one flat without, and gives the controller an active camera. An item
 * has no sound until prepare; update then compares the camera with the node and asks for play, and
 * leave_view drops the sound and its play state. The tests stand in for the sound system by
 * clearing bits in the sound's flags. The record tests compare saved bytes with a record built by
 * hand and load altered forms of it.
 */
#include "gamesup/management/item/sound_item.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "../map_bytes.h"
#include "../map_test_support.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/world/model_defs.h"
#include "render/debug_lines.h"
#include "sound/sound_unit.h"
#include "support/record_bytes.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

using test::no_link;

// Map sound definitions read from text, so they carry their names; the
// camera the controller answers for.
class sound_item : public test::map_fixture {
protected:
    // Both unit types are registered before the text is read, since the reader has to know the
    // kinds it meets there. The log is emptied last, so a test that expects no messages sees only
    // its own.
    void SetUp() override
    {
        map_fixture::SetUp();
        register_unit_type(bank, &sound_item_data_u::descriptor);
        register_unit_type(bank, &sound_item_u::descriptor);
        const std::string text = "KulNunit {\n"
                                 "sound_item_data : sound.birds {\n sound_path: \"/sound/map/birds.ogg\"\n"
                                 " sound_is_3d: true\n min_dist: 12\n max_dist: 150\n}\n"
                                 "sound_item_data : sound.bell {\n sound_path: \"/sound/map/bell.ogg\"\n"
                                 " sound_is_3d: false\n}\n}\n";
        definitions_file_ = std::make_unique<mem_file_t>(text.data(), uint32_t(text.size()));
        definitions_ = std::make_unique<unit_load_context_t>(definitions_file_.get(), system, "sounds.kul");
        ASSERT_TRUE(read_unit_file(*definitions_));
        camera_ = owner_ptr_t<core_camera_u>(create_default_unit<core_camera_u>());
        controller->set_active_camera(camera_.get());
        log.messages.clear();
    }
    // The camera and the definitions go before the base fixture takes down the surroundings they
    // were made in.
    void TearDown() override
    {
        camera_.reset();
        definitions_.reset();
        map_fixture::TearDown();
    }

    // The cast gives null for a name that is not found as well as for a unit of another kind.
    sound_item_data_u* definition(const char* name) const
    {
        return dynamic_cast<sound_item_data_u*>(find_unit_by_name(name));
    }
    // A sound item on a new node at the point, in the controller's array.
    sound_item_u* item_at(const vec3_t& point, sound_item_data_u* data, bool looped = false)
    {
        // The owner is handed to the controller by append_item; the pointer returned here is a
        // plain one, which no test may delete.
        owner_ptr_ret_t<sound_item_u> made = create_default_unit<sound_item_u>();
        sound_item_u* item = controller->append_item(made);
        item->attach_nodes(add_node(point), nullptr);
        item->sound_data.assign(data);
        item->looped = looped;
        return item;
    }
    // Only the position changes. An item takes notice at its next update, so a test moves the
    // camera before it calls that.
    void camera_at(const vec3_t& point) { camera_->world_position = point; }
    // False means either no sound or no request, so a test that needs the difference checks the
    // pointer as well.
    static bool requested(const sound_u* sound) { return sound && (sound->flags & SOUND_PLAY_REQUESTED); }

    // Declared before the context that holds its pointer: members are destroyed in reverse order,
    // so the file outlives the context even when TearDown has not run.
    std::unique_ptr<mem_file_t> definitions_file_;
    std::unique_ptr<unit_load_context_t> definitions_;
    owner_ptr_t<core_camera_u> camera_;
};

TEST_F(sound_item, the_item_answers_as_a_sound_on_one_node)
{
    sound_item_u* item = item_at({10, 2, -4}, definition("sound.birds"));
    node_item_u* node = item->node.get();
    EXPECT_EQ(item->get_type(), KIT_sound);
    EXPECT_STREQ(item->get_type_name(), "Sound");
    EXPECT_EQ(item->get_tree_index(), 1u);
    // The two classes differ on purpose in this check: 3 is the value that goes into the record's
    // header, as in sound_record, while 2 is what the item answers when asked.
    EXPECT_EQ(item->stored_view_class(), 3u);
    EXPECT_EQ(item->get_view_class(), 2u);
    EXPECT_EQ(item->activation_distance, 50.0f);
    EXPECT_FALSE(item->looped);
    EXPECT_EQ(item->get_node_count(), 1u);
    EXPECT_EQ(item->get_node(0), node);
    // The index is not looked at: with one node, 7 gives the same as 0.
    EXPECT_EQ(item->get_node(7), node);
    EXPECT_EQ(node->flags & 1u, 1u);
    EXPECT_EQ(node->forward_item.get(), item);

    item->update_bounds(true);
    // The first three are the node's x, y and z. With x 10 and z -4 the last two equal (x + z) / 2
    // = 3 and (x - z) / 2 = 7. Each is widened by 15 both ways, so x runs from -5 to 25.
    const float centre[5] = {10, 2, -4, 3, 7};
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_FLOAT_EQ(item->bounds.minima[axis], centre[axis] - 15.0f) << axis;
        EXPECT_FLOAT_EQ(item->bounds.maxima[axis], centre[axis] + 15.0f) << axis;
    }

    // Empties the line queue first, so that the two vertices counted below come from draw_editor
    // alone.
    lines_draw();
    node->direction = {0, 0, -1};
    item->draw_editor(nullptr);
    ASSERT_EQ(lines_vertex_count(), 2u);
    const gfx_line_vertex_t from = lines_vertex(0);
    const gfx_line_vertex_t to = lines_vertex(1);
    EXPECT_EQ((vec3_t{from.x, from.y, from.z}), (vec3_t{10, 2, -4}));
    // The line runs 10 m along the node's direction: z goes from -4 to -14.
    EXPECT_EQ((vec3_t{to.x, to.y, to.z}), (vec3_t{10, 2, -14}));
    EXPECT_EQ(from.color, 0xFF77F77Fu);
    lines_draw();

    node_item_u* other = add_node({0, 0, 0});
    item->set_node(0, other);
    EXPECT_EQ(item->get_node(0), other);
}

// The sound comes with prepare, with the definition's settings, in group 10
// with the volume of group 100; prepare also puts the item on the active
// list, once.
TEST_F(sound_item, prepare_makes_the_sound_and_joins_the_active_list)
{
    sound_item_u* positioned = item_at({10, 2, -4}, definition("sound.birds"), true);
    positioned->prepare(false);
    // The second call must not list the item again; the count of 1 below would be 2 otherwise.
    positioned->prepare(true);
    sound_u* sound = positioned->sound.get();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sample_name, "/sound/map/birds.ogg");
    // The mask also holds the streamed and music bits, so the equality proves that those two are
    // clear.
    EXPECT_EQ(sound->flags & (SOUND_3D | SOUND_LOOPED | SOUND_STREAMED | SOUND_MUSIC), uint32_t(SOUND_3D | SOUND_LOOPED));
    EXPECT_NE(sound->flags & SOUND_CHANGED, 0u);
    EXPECT_EQ(sound->group_key, 10);
    ASSERT_NE(sound->volume_group, nullptr);
    EXPECT_EQ(sound->volume_group->key, 100);
    EXPECT_EQ(sound->min_distance, 12.0f);
    EXPECT_EQ(sound->max_distance, 150.0f);
    EXPECT_EQ(sound->position, (vec3_t{10, 2, -4}));
    EXPECT_FALSE(requested(sound)) << "nothing plays before the camera comes near";
    EXPECT_NE(positioned->runtime_flags & IRF_active, 0u);
    EXPECT_EQ(controller->active_items.count(), 1u);

    // This definition gives no min_dist or max_dist, so the sound keeps a distance that did not
    // come from the item.
    sound_item_u* flat = item_at({0, 0, 0}, definition("sound.bell"));
    flat->prepare(false);
    ASSERT_NE(flat->sound.get(), nullptr);
    EXPECT_EQ(flat->sound->flags & (SOUND_3D | SOUND_LOOPED), 0u);
    EXPECT_EQ(flat->sound->min_distance, 6.0f) << "the sound system's own for a flat sound";

    // Leaving the view ends both.
    positioned->leave_view();
    EXPECT_EQ(positioned->sound.get(), nullptr);
    EXPECT_EQ(positioned->runtime_flags & IRF_active, 0u);
    // The count went to 1 with the first item and 2 with the flat one; the flat one is still
    // active, so 1 remains.
    EXPECT_EQ(controller->active_items.count(), 1u);
}

// The camera test is inclusive, and the item is near within 400 m.
TEST_F(sound_item, the_sound_starts_within_the_activation_distance_inclusive)
{
    // The item stands at the origin with the default distance of 50. A camera at (30, 0, 40) is
    // exactly 50 away and starts the sound; with z 40.01 it is about 50.008 away and does not. In
    // the same way 400 is still near and 400.5 is not.
    const struct {
        vec3_t camera;
        bool starts;
        bool near;
    } cases[] = {
        {{30, 0, 40}, true, true},
        {{30, 0, 40.01f}, false, true},
        {{0, 50, 0}, true, true},
        {{0, 0, 400}, false, true},
        {{0, 0, 400.5f}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera.z);
        sound_item_u* item = item_at({0, 0, 0}, definition("sound.bell"));
        item->prepare(false);
        camera_at(c.camera);
        // One update does both jobs: it sets the near flag and asks for the sound, each by its own
        // distance.
        item->update();
        EXPECT_EQ(requested(item->sound.get()), c.starts);
        EXPECT_EQ((item->runtime_flags & IRF_near) != 0, c.near);
        // Ends this item's part before the next case, because the item itself stays in the
        // controller's array until the test is over.
        item->leave_view();
    }
}

// Once per visit: after it has started, a one-shot sound waits until the
// item has left the view and come back.
TEST_F(sound_item, a_one_shot_sound_plays_once_per_visit)
{
    sound_item_u* item = item_at({0, 0, 0}, definition("sound.bell"));
    camera_at({10, 0, 0});
    item->prepare(false);
    item->update();
    ASSERT_TRUE(requested(item->sound.get()));
    EXPECT_TRUE(item->played);
    // Heard to its end: the sound system drops the request.
    item->sound->flags &= ~SOUND_PLAY_REQUESTED;
    // The camera has not moved, so distance alone would start the sound again; the played flag is
    // what holds it back.
    for (int i = 0; i < 3; ++i)
        item->update();
    EXPECT_FALSE(requested(item->sound.get()));

    // Leaving clears played and drops the sound, so prepare has to make a new one. That is why the
    // item is asked for its sound again below instead of a pointer being kept.
    item->leave_view();
    EXPECT_FALSE(item->played);
    item->prepare(false);
    item->update();
    EXPECT_TRUE(requested(item->sound.get()));
}

// A looped sound whose play flag is up is not asked again; once it is down,
// it is.
TEST_F(sound_item, a_looped_sound_already_playing_is_not_started_again)
{
    sound_item_u* item = item_at({0, 0, 0}, definition("sound.birds"), true);
    camera_at({5, 0, 0});
    item->prepare(false);
    item->update();
    sound_u* sound = item->sound.get();
    ASSERT_TRUE(requested(sound));
    // With this bit cleared it serves as a probe: asking for play would raise it again, which the
    // request bit, already up, could not show.
    sound->flags &= ~SOUND_CHANGED;
    item->update();
    EXPECT_EQ(sound->flags & SOUND_CHANGED, 0u) << "play was not asked again";
    // Plays the part of a sound that has stopped; for a looped one the next update asks again
    // without a new visit.
    sound->flags &= ~SOUND_PLAY_REQUESTED;
    item->update();
    EXPECT_TRUE(requested(sound));
    EXPECT_FALSE(item->played) << "a looped sound keeps no one-shot state";
}

TEST_F(sound_item, copies_take_the_definition_the_distance_and_looped_from_their_own_kind)
{
    sound_item_u* source = item_at({0, 0, 0}, definition("sound.birds"), true);
    source->activation_distance = 75.0f;
    sound_item_u* copy = item_at({1, 0, 0}, definition("sound.bell"));
    test::test_item_u* road = add_item({0, 0, 0}, {1, 1, 1});
    // An item of another kind has no definition to give, so the bell stays. Only the second copy,
    // from a sound item, replaces it.
    copy->copy_properties(road);
    EXPECT_EQ(copy->sound_data.get(), definition("sound.bell"));
    copy->copy_properties(source);
    EXPECT_EQ(copy->sound_data.get(), definition("sound.birds"));
    EXPECT_EQ(copy->activation_distance, 75.0f);
    EXPECT_TRUE(copy->looped);
    // The place is not copied: the copy stays on its own node.
    EXPECT_NE(copy->node.get(), source->node.get());
}

// The record after the kind code and header: the definition's token, the
// distance, looped, the node index.
test::record_bytes_t sound_record(uint64_t token, float distance, uint8_t looped, uint32_t node)
{
    // The header carries item flags 0x20 and view class 3, the values the load cases check. The
    // kind code is left out because load starts after it.
    test::record_bytes_t bytes = test::item_header_bytes(0x20, 3);
    bytes.u64(token).f32(distance).u8(looped).u32(node);
    return bytes;
}

TEST_F(sound_item, a_record_reads_back_what_was_saved)
{
    // Takes index 0, so the item's own node gets index 1 and a saved index of 0 would be noticed.
    add_node({0, 0, 0});
    sound_item_u* item = item_at({5, 6, 7}, definition("sound.birds"), true);
    item->activation_distance = 62.5f;
    item->bounds = test::box_bounds({-1, -2, -3}, {4, 5, 6});
    item->item_flags = 0x20;
    mem_file_t file;
    ASSERT_TRUE(item->save(&file, map_write_context_t(*controller)));
    test::record_bytes_t expected;
    // Save writes the kind code in front of the record, so it is added here before the bytes are
    // compared.
    expected.u32(KIT_sound);
    const test::record_bytes_t record = sound_record(test::token_value("birds"), 62.5f, 1, 1);
    expected.bytes.insert(expected.bytes.end(), record.bytes.begin(), record.bytes.end());
    EXPECT_EQ(test::file_bytes(file), expected.bytes);

    // Any non-zero byte is looped; a negative index is no node; a zero token
    // is no definition, without a line.
    const struct {
        test::record_bytes_t record;
        const sound_item_data_u* data;
        bool looped;
        bool has_node;
    } cases[] = {
        {sound_record(test::token_value("birds"), 62.5f, 1, 1), definition("sound.birds"), true, true},
        {sound_record(test::token_value("bell"), 10.0f, 7, no_link), definition("sound.bell"), true, false},
        {sound_record(0, 10.0f, 0, 0x80000000), nullptr, false, false},
    };
    for (const auto& c : cases) {
        owner_ptr_t<sound_item_u> read(create_default_unit<sound_item_u>());
        auto in = c.record.file();
        map_read_context_t context = read_context();
        ASSERT_TRUE(read->load(in.get(), context));
        EXPECT_EQ(read->sound_data.get(), c.data);
        EXPECT_EQ(read->looped, c.looped);
        // The third case's index, 0x80000000, is the lowest signed 32-bit number, so it counts as
        // negative and leaves the node empty.
        EXPECT_EQ(read->node.get() != nullptr, c.has_node);
        EXPECT_EQ(read->stored_view_class(), 3u);
        EXPECT_EQ(read->item_flags, 0x20u);
    }
    EXPECT_TRUE(log.messages.empty());
}

// A definition nobody has leaves the item silent; a node index outside the
// map fails the load; a record cut short fails it too.
TEST_F(sound_item, a_missing_definition_is_silent_and_a_bad_node_fails_the_load)
{
    add_node({0, 0, 0});
    {
        owner_ptr_t<sound_item_u> read(create_default_unit<sound_item_u>());
        const test::record_bytes_t record = sound_record(test::token_value("nothing"), 50.0f, 1, 0);
        auto in = record.file();
        map_read_context_t context = read_context();
        ASSERT_TRUE(read->load(in.get(), context));
        EXPECT_TRUE(log.has("Unable to find unit: sound.nothing", LOG_ERROR));
        EXPECT_TRUE(log.has("Cannot find sound data!", LOG_ERROR));
        EXPECT_EQ(read->sound_data.get(), nullptr);
        // Preparing without a definition is allowed and simply makes no sound.
        read->prepare(false);
        EXPECT_EQ(read->sound.get(), nullptr);
    }
    owner_ptr_t<sound_item_u> read(create_default_unit<sound_item_u>());
    // The map has one node, so 1 is the first index past the end. The zero token keeps the
    // definition out of this failure.
    const test::record_bytes_t outside_record = sound_record(0, 50.0f, 0, 1);
    auto outside = outside_record.file();
    map_read_context_t context = read_context();
    EXPECT_FALSE(read->load(outside.get(), context));
    EXPECT_TRUE(log.has_prefix("[map] Node index 1 outside the map's 1 nodes."));

    test::record_bytes_t short_record = sound_record(0, 50.0f, 0, 0);
    // Two bytes are cut from the node index, the last field. Whole, this record names the valid
    // node 0, so only the missing bytes can make the load fail.
    short_record.bytes.resize(short_record.bytes.size() - 2);
    auto cut = short_record.file();
    map_read_context_t again = read_context();
    EXPECT_FALSE(read->load(cut.get(), again));
}

}  // namespace
}  // namespace zarel
