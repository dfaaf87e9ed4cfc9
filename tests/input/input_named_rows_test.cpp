#include "input/input_named_rows.h"

#include <gtest/gtest.h>

#include "support/input_test_support.h"

namespace zarel {
namespace {

class input_named_rows_test : public test::input_fixture {};

// A kept impulse follows the renamings: a row renamed to the name, or the
// name taken away, is seen at the next read, as a look-up by name sees it.
TEST_F(input_named_rows_test, a_kept_impulse_follows_the_renamings)
{
    input_impulse_ref_t forward{"Forward"};
    EXPECT_EQ(forward.get(), &input_impulse(100));

    input_set_impulse_name(&input_impulse(84), "forward");
    EXPECT_EQ(forward.get(), &input_impulse(84));
    input_set_impulse_name(&input_impulse(84), nullptr);
    input_set_impulse_name(&input_impulse(100), "ahead");
    EXPECT_EQ(forward.get(), nullptr);
    EXPECT_EQ(input_impulse_value(forward), 0.0f);
    EXPECT_FALSE(input_take_press(forward));

    input_load_impulse_names();
    EXPECT_EQ(forward.get(), &input_impulse(100));
}

TEST_F(input_named_rows_test, a_press_is_taken_once_and_a_key_reads_its_row)
{
    input_impulse_ref_t forward{"forward"};
    input_impulse(100).pressed = true;
    input_impulse(100).value = 1.0f;
    EXPECT_TRUE(input_take_press(forward));
    EXPECT_FALSE(input_take_press(forward));
    EXPECT_EQ(input_impulse_value(forward), 1.0f);

    input_trigger_ref_t shift{"LSHIFT"};
    input_trigger_ref_t unknown{"no_such_key"};
    EXPECT_FALSE(input_trigger_held(shift));
    input_trigger(42).down = true;
    EXPECT_TRUE(input_trigger_held(shift));
    EXPECT_FALSE(input_trigger_held(unknown));
}

}  // namespace
}  // namespace zarel
