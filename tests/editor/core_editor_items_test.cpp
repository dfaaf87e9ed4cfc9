#include <gtest/gtest.h>

#include <cmath>

#include "game/management/controller_fixture.h"
#include "game/management/edit_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/sound_item.h"
#include "system/log.h"

namespace zarel {
namespace {

class core_editor_items_test : public test::controller_fixture<edit_ctrl_u> {
protected:
    void SetUp() override
    {
        controller_fixture::SetUp();
        editor_ = controller_->get_editor();
        ASSERT_NE(editor_, nullptr);
        if (!editor_->map_ctrl)
            editor_->map_ctrl.assign(controller_.get());
    }

    // A node at a point in metres, looking along +x.
    node_item_u* node(float x, float z = 0.0f)
    {
        const int32_t at[3] = {metres_to_fixed(x), 0, metres_to_fixed(z)};
        node_item_u* n = controller_->append_node(at);
        n->direction = {1.0f, 0.0f, 0.0f};
        return n;
    }
    kdop_item_u* road(node_item_u* a, node_item_u* b)
    {
        const int32_t at = editor_->create_item(a, b, KIT_road);
        return at < 0 ? nullptr : controller_->items.at(uint32_t(at));
    }
    template <typename T>
    T* append()
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        return controller_->append_item(made);
    }

    core_editor_u* editor_ = nullptr;
};

TEST_F(core_editor_items_test, creation_refusals)
{
    node_item_u* a = node(0.0f);
    node_item_u* b = node(10.0f);
    node_item_u* c = node(20.0f);
    ASSERT_NE(road(a, b), nullptr);
    const uint32_t items = controller_->items.count();
    const struct {
        const char* name;
        node_item_u *from, *to;
        uint32_t kind;
    } cases[] = {
        {"the same node twice", c, c, KIT_road},
        {"a prefab at a taken forward slot", a, nullptr, KIT_prefab},
        {"an end at a taken forward slot", c, a, KIT_road},
        {"a kind the controller makes none of", b, c, 5},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(editor_->create_item(k.from, k.to, k.kind), -1) << k.name;
        EXPECT_EQ(controller_->items.count(), items) << k.name;
    }
    EXPECT_TRUE(log_.has("[Editor] No item of kind 5 can be created; nothing is created.", LOG_ERROR));

    const int32_t at = editor_->create_item(b, c, KIT_road);
    EXPECT_EQ(at, int32_t(items));
    EXPECT_EQ(b->forward_item.get(), controller_->items.at(items));
    EXPECT_EQ(c->backward_item.get(), controller_->items.at(items));
}

// The node between two items takes the mean of their unit chords, unless
// the chords cancel out or a prefab-like item holds the node.
TEST_F(core_editor_items_test, neighbourhood_smooths_directions)
{
    const struct {
        const char* name;
        float far_x, far_z;
        bool higher_kind;
        vec3_t expected;
    } cases[] = {
        {"straight on", 20.0f, 0.0f, false, {1.0f, 0.0f, 0.0f}},
        {"opposite chords", 0.0f, 1.0f, false, {0.0f, 1.0f, 0.0f}},
        {"beside a higher kind", 20.0f, 0.0f, true, {0.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        node_item_u* a = node(0.0f);
        node_item_u* n = node(10.0f);
        ASSERT_NE(road(a, n), nullptr);
        if (c.higher_kind) {
            n->forward_item.assign(append<sound_item_u>());
        } else {
            ASSERT_NE(road(n, node(c.far_x, c.far_z)), nullptr);
        }
        n->direction = {0.0f, 1.0f, 0.0f};
        editor_->update_around_node(n, 1);
        EXPECT_NEAR(n->direction.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(n->direction.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(n->direction.z, c.expected.z, 1e-4f) << c.name;
        for (uint32_t i = 0; i < controller_->items.count(); ++i)
            EXPECT_EQ(controller_->items.at(i)->runtime_flags & 0x1u, 0u) << c.name;
        for (uint32_t i = 0; i < controller_->nodes.count(); ++i)
            EXPECT_EQ(controller_->nodes.at(i)->flags & 0x80000000u, 0u) << c.name;
    }
}

// Deleting the only road frees both its nodes; deleting the first road of
// a chain frees only its far node.
TEST_F(core_editor_items_test, deletion_frees_the_nodes_left_alone)
{
    node_item_u* a = node(0.0f);
    node_item_u* b = node(10.0f);
    ASSERT_NE(road(a, b), nullptr);
    editor_->select_node(a);
    editor_->delete_selection();
    EXPECT_EQ(controller_->items.count(), 0u);
    EXPECT_EQ(controller_->nodes.count(), 0u);
    EXPECT_TRUE(editor_->modified);

    node_item_u* c = node(0.0f);
    node_item_u* d = node(10.0f);
    node_item_u* e = node(20.0f);
    ASSERT_NE(road(c, d), nullptr);
    kdop_item_u* second = road(d, e);
    editor_->select_node(c);
    editor_->delete_selection();
    ASSERT_EQ(controller_->items.count(), 1u);
    EXPECT_EQ(controller_->items.at(0), second);
    EXPECT_EQ(controller_->nodes.count(), 2u);
    EXPECT_EQ(controller_->get_node_index(c), controller_->get_node_index(nullptr));
    EXPECT_EQ(d->forward_item.get(), second);
    EXPECT_EQ(d->backward_item.get(), nullptr);
}

// A prefab held backward at a road's start node takes the forward slot when
// the road goes, and the node turns round.
TEST_F(core_editor_items_test, a_backward_prefab_moves_forward)
{
    node_item_u* n = node(0.0f);
    node_item_u* far = node(10.0f);
    kdop_item_u* r = road(n, far);
    ASSERT_NE(r, nullptr);
    core_prefab_item_u* prefab = append<core_prefab_item_u>();
    n->backward_item.assign(prefab);
    n->direction = {1.0f, 0.0f, 0.0f};
    editor_->delete_item_and_free_nodes(r);
    EXPECT_EQ(n->forward_item.get(), prefab);
    EXPECT_EQ(n->backward_item.get(), nullptr);
    EXPECT_EQ(n->direction.x, -1.0f);
    EXPECT_EQ(n->flags & 0x1u, 0u);
    EXPECT_EQ(controller_->nodes.count(), 1u);
}

// Spawned items go with their prefab and never by themselves.
TEST_F(core_editor_items_test, spawned_items_go_only_with_their_prefab)
{
    core_prefab_item_u* prefab = append<core_prefab_item_u>();
    sound_item_u* spawned = append<sound_item_u>();
    spawned->item_flags |= 0x80000000u;
    prefab->spawned_items.emplace_back(spawned);
    node_item_u* prefab_node = node(0.0f);
    prefab_node->forward_item.assign(prefab);
    prefab_node->flags |= 0x1u;
    node_item_u* spawned_node = node(5.0f);
    spawned_node->forward_item.assign(spawned);
    spawned_node->flags |= 0x1u;

    // Even a selection record that names it deletes nothing.
    editor_->selection.push_back({link_ptr_t<node_item_u>(spawned_node), true});
    editor_->delete_selection();
    EXPECT_EQ(controller_->items.count(), 2u);

    editor_->select_node(prefab_node);
    editor_->delete_selection();
    EXPECT_EQ(controller_->items.count(), 0u);
}

// A split gives two roads meeting at a node of their own in the middle,
// even with another node 5 cm from it, whose links stay as they were.
TEST_F(core_editor_items_test, a_split_meets_at_a_new_node)
{
    node_item_u* a = node(0.0f);
    node_item_u* b = node(20.0f);
    auto* first = static_cast<core_road_item_u*>(road(a, b));
    ASSERT_NE(first, nullptr);
    first->road_material = 3;
    node_item_u* bystander = node(10.05f);
    const uint32_t nodes = controller_->nodes.count();

    editor_->split_road_item(first);
    ASSERT_EQ(controller_->items.count(), 2u);
    ASSERT_EQ(controller_->nodes.count(), nodes + 1);
    auto* second = static_cast<core_road_item_u*>(controller_->items.at(1));
    node_item_u* m = controller_->nodes.at(nodes);
    EXPECT_NE(m, bystander);
    EXPECT_EQ(bystander->forward_item.get(), nullptr);
    EXPECT_EQ(bystander->backward_item.get(), nullptr);
    EXPECT_NEAR(m->position_metres().x, 10.0f, 0.01f);
    EXPECT_EQ(first->get_node(1), m);
    EXPECT_EQ(second->get_node(0), m);
    EXPECT_EQ(second->get_node(1), b);
    EXPECT_EQ(m->backward_item.get(), first);
    EXPECT_EQ(m->forward_item.get(), second);
    EXPECT_EQ(b->backward_item.get(), second);
    EXPECT_NE(m->flags & 0x1u, 0u);
    EXPECT_EQ(second->road_material, 3);
}

// A road's signs are built in the road's map. The copies that a split and
// a new road from the default road make are the map's signs: a loose one
// would stop the program when the new road's segment places it.
TEST_F(core_editor_items_test, signs_copied_into_new_roads_are_the_maps)
{
    const auto add_sign = [](core_road_item_u& road, owner_ptr_ret_t<sign_item_u> made) {
        const uint32_t n = road.signs.count();
        ASSERT_TRUE(road.signs.set_count(n + 1));
        road.signs[n].adopt(made);
    };
    auto* whole = static_cast<core_road_item_u*>(road(node(0.0f), node(20.0f)));
    ASSERT_NE(whole, nullptr);
    add_sign(*whole, controller_->create_sign_item());
    editor_->split_road_item(whole);
    ASSERT_EQ(controller_->items.count(), 2u);
    const auto* second = static_cast<core_road_item_u*>(controller_->items.at(1));
    ASSERT_EQ(second->signs.count(), 1u);
    EXPECT_EQ(second->signs.at(0)->controller(), controller_.get());

    // The editor's set-up makes its default road as the map's controller
    // makes any, outside the map.
    if (!editor_->default_road)
        editor_->default_road.move_assign(controller_->new_item(KIT_road));
    auto* defaults = dynamic_cast<core_road_item_u*>(editor_->get_default_item(KIT_road));
    ASSERT_NE(defaults, nullptr);
    add_sign(*defaults, create_default_unit<sign_item_u>());
    const auto* fresh = static_cast<core_road_item_u*>(road(node(40.0f), node(60.0f)));
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->signs.count(), defaults->signs.count());
    for (uint32_t i = 0; i < fresh->signs.count(); ++i)
        EXPECT_EQ(fresh->signs.at(i)->controller(), controller_.get());
}

// The neighbourhood update gives the items the mode it is given: a quick
// one (a drag) and a full one both measure a moved road again.
TEST_F(core_editor_items_test, the_update_around_a_moved_node_measures_its_roads)
{
    node_item_u* a = node(0.0f);
    node_item_u* b = node(10.0f);
    node_item_u* c = node(30.0f);
    auto* first = static_cast<core_road_item_u*>(road(a, b));
    auto* second = static_cast<core_road_item_u*>(road(b, c));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (uint32_t mode : {0u, 1u}) {
        const float x = mode ? 20.0f : 15.0f;
        b->position[0] = metres_to_fixed(x);
        editor_->update_around_node(b, mode);
        EXPECT_NEAR(first->length, x, 0.05f) << mode;
        EXPECT_NEAR(second->length, 30.0f - x, 0.05f) << mode;
    }
}

}  // namespace
}  // namespace zarel
