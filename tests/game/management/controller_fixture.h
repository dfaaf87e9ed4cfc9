// A unit system of the test's own holding one game controller of class T,
// and what was logged.
#pragma once

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

template <typename T>
class controller_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_unit_type(bank_, &T::descriptor);
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        controller_.adopt(made);
    }
    void TearDown() override
    {
        controller_.reset();
        run_deferred_unit_destruction();
        delete system_;
    }

    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    owner_ptr_t<T> controller_;
    recording_handler_t log_;
};

}  // namespace zarel::test
