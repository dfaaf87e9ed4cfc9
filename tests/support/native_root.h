// Operating-system paths through the native device stand in for the mounted
// tree: callers of the root device then read and write the test's own files.
#pragma once

#include "ufs/fs.h"

namespace zarel::test {

class native_root_t {
public:
    native_root_t()
    {
        fs_startup();
        fs_set_root_device(fs_native_device());
    }
    ~native_root_t()
    {
        fs_set_root_device(nullptr);
        fs_shutdown();
    }
    native_root_t(const native_root_t&) = delete;
    native_root_t& operator=(const native_root_t&) = delete;
};

}  // namespace zarel::test
