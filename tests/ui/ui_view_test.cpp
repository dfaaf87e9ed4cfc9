// The least UI views: finding a view by id among the children or the whole
// subtree, and the script loader's refusal.
#include "ui/ui_view.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class ui_views : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);
    }
    void TearDown() override
    {
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    template <typename T>
    static owner_ptr_ret_t<T> view(int32_t id)
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        made.get()->id = id;
        return made;
    }
};

TEST_F(ui_views, find_by_id_in_children_or_subtree)
{
    owner_ptr_ret_t<ui::window_u> window = create_default_unit<ui::window_u>();
    owner_ptr_ret_t<ui::group_u> inner = view<ui::group_u>(6);
    inner.get()->add_view(view<ui::view_u>(8));
    owner_ptr_ret_t<ui::group_u> group = view<ui::group_u>(5);
    group.get()->add_view(view<ui::view_u>(7));
    group.get()->add_view(std::move(inner));
    window.get()->add_view(view<ui::view_u>(3));
    window.get()->add_view(std::move(group));
    ui::window_u& root = *window.get();
    EXPECT_EQ(root.find_view_by_id(3, false)->id, 3);
    EXPECT_EQ(root.find_view_by_id(5, false)->id, 5);
    EXPECT_EQ(root.find_view_by_id(7, false), nullptr);
    EXPECT_EQ(root.find_view_by_id(7, true)->id, 7);
    EXPECT_EQ(root.find_view_by_id(8, true)->id, 8);
    EXPECT_EQ(root.find_view_by_id(9, true), nullptr);

}

TEST_F(ui_views, scripts_cannot_be_read_yet)
{
    test::recording_handler_t log;
    EXPECT_EQ(load_ui_script("interior", "display", 20, "/ui/dash.sii").get(), nullptr);
    EXPECT_TRUE(log.has_prefix("Failed to load ui script '/ui/dash.sii'"));
}

}  // namespace
}  // namespace zarel
