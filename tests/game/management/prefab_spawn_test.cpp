// The game's prefab makes a gas station at each type-3 spawn point of its
// descriptor, and moves each with its own spawn point when the prefab moves.
#include "game/management/prefab_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_fixture.h"
#include "game/management/base_ctrl.h"
#include "game/management/services_item.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/prefab_desc_file.h"
#include "system/log.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// A descriptor whose bytes the test gives, checked as the real one's are.
class spawn_test_desc_u : public prefab_desc_u {
    ZL_UNIT_CLASS(spawn_test_desc_u, prefab_desc_u)

    const uint8_t* get_data() override
    {
        std::string error;
        return prefab_file::check(bytes.data(), bytes.size(), error) ? bytes.data() : nullptr;
    }
    bool is_ready() override { return true; }

    std::vector<uint8_t> bytes;
};

ZL_UNIT_ATTRIBUTES(spawn_test_desc_u, "spawn_test_desc")

namespace {

// The definitions tie no resource here.
class empty_ties_t : public unit_resource_tie_t {
public:
    void destroy_scalar(unit_base_t*, const unit_attribute_t*) override {}
    void destroy_array(unit_base_t*, const unit_attribute_t*) override {}
};

prefab_file::spawn_point_t spawn(float x, float z, uint32_t type, float turn_degrees = 0.0f)
{
    prefab_file::spawn_point_t point;
    point.position[0] = x;
    point.position[2] = z;
    const quat_t q = quat_from_euler_degrees({turn_degrees, 0.0f, 0.0f});
    point.orientation[0] = q.w;
    point.orientation[1] = q.x;
    point.orientation[2] = q.y;
    point.orientation[3] = q.z;
    point.type = type;
    return point;
}

class prefab_spawn_test : public test::controller_fixture<base_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        for (const unit_descriptor_t* d :
             {&prefab_item_u::descriptor, &services_item_u::descriptor, &node_item_u::descriptor,
              &prefab_model_u::descriptor, &prefab_desc_u::descriptor, &spawn_test_desc_u::descriptor})
            register_unit_type(bank_, d);
        if (!get_resource_tie_handler()) {
            install_resource_tie_handler(new empty_ties_t);
            installed_ties_ = true;
        }
    }
    void TearDown() override
    {
        controller_.reset();
        definition_.reset();
        controller_fixture::TearDown();
        if (installed_ties_)
            install_resource_tie_handler(nullptr);
    }

    // A one-node prefab (its node at the descriptor's origin) with the spawn
    // points, attached to a node at `at` (metres).
    prefab_item_u* prefab_at(const vec3_t& at, const std::vector<prefab_file::spawn_point_t>& points,
                             uint32_t flags = 0)
    {
        prefab_file::contents_t contents;
        contents.nodes.resize(1);
        contents.spawn_points = points;
        owner_ptr_ret_t<spawn_test_desc_u> desc = create_default_unit<spawn_test_desc_u>();
        desc.get()->bytes = prefab_file::write(contents);
        owner_ptr_ret_t<prefab_model_u> model = create_default_unit<prefab_model_u>();
        model.get()->prefab_desc.adopt(desc);
        definition_.adopt(model);

        owner_ptr_ret_t<kdop_item_u> made = controller_->new_item(KIT_prefab);
        auto* prefab = dynamic_cast<prefab_item_u*>(controller_->append_item(made));
        prefab->model.assign(definition_.get());
        prefab->item_flags = flags;
        const int32_t start[3] = {metres_to_fixed(at.x), metres_to_fixed(at.y), metres_to_fixed(at.z)};
        log_.messages.clear();
        prefab->attach_nodes(controller_->append_node(start), nullptr);
        return prefab;
    }
    static services_item_u* station(const prefab_item_u& prefab, size_t i)
    {
        return dynamic_cast<services_item_u*>(prefab.spawned_items.at(i).get());
    }
    static std::vector<int32_t> position(const node_item_u* node)
    {
        return {node->position[0], node->position[1], node->position[2]};
    }

    owner_ptr_t<prefab_model_u> definition_;
    bool installed_ties_ = false;
};

// Two gas stations on nodes of their own, in spawn point order, kind 0 made
// by a prefab and owned by the map; the positions are truncated toward zero,
// the directions those of the points' orientations. The type-1 point between
// them makes its node and nothing else.
TEST_F(prefab_spawn_test, type_3_points_make_gas_stations_in_their_order)
{
    prefab_item_u* prefab = prefab_at({100.0f, 0.0f, 200.0f},
                                      {spawn(10.3f, -7.7f, 3), spawn(0.0f, 20.0f, 1), spawn(-10.0f, 5.0f, 3, 90.0f)});
    ASSERT_EQ(prefab->spawned_items.size(), 2u);
    EXPECT_EQ(prefab->spawned_points, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(controller_->items.count(), 3u);
    EXPECT_EQ(controller_->nodes.count(), 4u) << "the prefab's node and one for each spawn point";
    for (size_t i = 0; i < 2; ++i) {
        services_item_u* made = station(*prefab, i);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, controller_->items.at(uint32_t(i) + 1));
        EXPECT_EQ(made->item_flags, prefab_item_u::spawned_item_flag);
        EXPECT_EQ(made->kind(), services_item_u::gas_station);
        EXPECT_EQ(made->node->forward_item.get(), made);
    }
    // 110.3 m and 192.3 m: 28236.8 and 49228.8 in 1/256 m.
    EXPECT_EQ(position(station(*prefab, 0)->node.get()), (std::vector<int32_t>{28236, 0, 49228}));
    EXPECT_EQ(position(station(*prefab, 1)->node.get()), (std::vector<int32_t>{90 * 256, 0, 205 * 256}));
    EXPECT_NE(station(*prefab, 0)->node.get(), station(*prefab, 1)->node.get());
    const vec3_t ahead = station(*prefab, 0)->node->direction;
    EXPECT_NEAR(ahead.z, -1.0f, 1e-6f);
    const vec3_t turned = station(*prefab, 1)->node->direction;
    const vec3_t expected = quat_rotate_vector(quat_from_euler_degrees({90.0f, 0.0f, 0.0f}), {0.0f, 0.0f, -1.0f});
    EXPECT_NEAR(turned.x, expected.x, 1e-6f);
    EXPECT_NEAR(turned.z, expected.z, 1e-6f);
    EXPECT_NEAR(std::fabs(turned.x), 1.0f, 1e-6f);
    EXPECT_TRUE(log_.has("Unsupported 'trailer position' spawn type!", LOG_ERROR));
}

// Each named type logs its line, any other the general one; none makes an
// item. With the no-activation flag nothing happens at all.
TEST_F(prefab_spawn_test, unsupported_types_log_their_line_and_make_nothing)
{
    const struct {
        uint32_t type;
        const char* line;
    } cases[] = {{1, "Unsupported 'trailer position' spawn type!"}, {2, "Unsupported 'unload' spawn type!"},
                 {4, "Unsupported 'service' spawn type!"},         {7, "Unsupported 'truck dealer' spawn type!"},
                 {10, "Unsupported 'parking' spawn type!"},        {13, "Unsupported 'company' spawn type!"},
                 {5, "Unsupported spawn type!"},                   {0, "Unsupported spawn type!"}};
    for (const auto& c : cases) {
        controller_->clear_map();
        prefab_item_u* prefab = prefab_at({0.0f, 0.0f, 0.0f}, {spawn(5.0f, 0.0f, c.type)});
        EXPECT_TRUE(prefab->spawned_items.empty()) << c.type;
        EXPECT_EQ(controller_->items.count(), 1u) << c.type;
        ASSERT_EQ(log_.messages.size(), 1u) << c.type;
        EXPECT_EQ(log_.messages[0].first, c.line);
        EXPECT_EQ(log_.messages[0].second, LOG_ERROR);
    }

    controller_->clear_map();
    prefab_item_u* quiet = prefab_at({0.0f, 0.0f, 0.0f}, {spawn(5.0f, 0.0f, 3), spawn(6.0f, 0.0f, 1)},
                                     PREFAB_no_activation);
    EXPECT_TRUE(quiet->spawned_items.empty());
    EXPECT_EQ(controller_->items.count(), 1u);
    EXPECT_EQ(controller_->nodes.count(), 1u);
    EXPECT_TRUE(log_.messages.empty());
}

// A prefab whose point 1 makes nothing: moved and turned, each station
// follows its own point (the second one point 2, not point 1).
TEST_F(prefab_spawn_test, a_moved_prefab_moves_each_station_after_its_own_point)
{
    prefab_item_u* prefab =
        prefab_at({0.0f, 0.0f, 0.0f}, {spawn(10.0f, 0.0f, 3), spawn(0.0f, 30.0f, 10), spawn(0.0f, -20.0f, 3)});
    ASSERT_EQ(prefab->spawned_items.size(), 2u);
    node_item_u* start = prefab->get_node(0);
    start->position[0] = 50 * 256;
    start->position[2] = -40 * 256;
    prefab->rotation_1 = 90;
    prefab->update_bounds(true);

    const quat_t turn = quat_from_euler_degrees({90.0f, 0.0f, 0.0f});
    const vec3_t first = vec3_t{50.0f, 0.0f, -40.0f} + quat_rotate_vector(turn, {10.0f, 0.0f, 0.0f});
    const vec3_t second = vec3_t{50.0f, 0.0f, -40.0f} + quat_rotate_vector(turn, {0.0f, 0.0f, -20.0f});
    const node_item_u* a = station(*prefab, 0)->node.get();
    const node_item_u* b = station(*prefab, 1)->node.get();
    EXPECT_EQ(position(a), (std::vector<int32_t>{metres_to_fixed(first.x), 0, metres_to_fixed(first.z)}));
    EXPECT_EQ(position(b), (std::vector<int32_t>{metres_to_fixed(second.x), 0, metres_to_fixed(second.z)}));
    const vec3_t facing = quat_rotate_vector(turn, {0.0f, 0.0f, -1.0f});
    EXPECT_NEAR(a->direction.x, facing.x, 1e-6f);
    EXPECT_NEAR(b->direction.z, facing.z, 1e-6f);
    // The stations' bounds followed their nodes.
    EXPECT_NEAR(station(*prefab, 1)->bounds.minima[0], second.x - services_item_u::bounds_reach, 0.01f);
}

}  // namespace
}  // namespace zarel
