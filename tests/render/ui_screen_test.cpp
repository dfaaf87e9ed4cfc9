#include "render/ui_screen.h"

#include <gtest/gtest.h>

namespace zarel {
namespace {

TEST(ui_screen_test, sizes_keep_their_aspect)
{
    EXPECT_EQ(ui_reference_size.width, 1024u);
    EXPECT_EQ(ui_reference_size.height, 768u);
    EXPECT_FLOAT_EQ(ui_reference_size.aspect, 4.0f / 3.0f);

    ui_set_screen_size(1920, 1080);
    EXPECT_EQ(ui_screen_size.width, 1920u);
    EXPECT_FLOAT_EQ(ui_screen_size.aspect, 16.0f / 9.0f);
    ui_set_screen_size(640, 0);  // no ratio to take: the last one stays
    EXPECT_EQ(ui_screen_size.height, 0u);
    EXPECT_FLOAT_EQ(ui_screen_size.aspect, 16.0f / 9.0f);

    ui_set_reference_size(800, 600);
    EXPECT_FLOAT_EQ(ui_reference_size.aspect, 4.0f / 3.0f);
    ui_set_reference_size(1280, 1024);
    EXPECT_FLOAT_EQ(ui_reference_size.aspect, 1.25f);
    ui_set_reference_size(1024, 768);
}

}  // namespace
}  // namespace zarel
