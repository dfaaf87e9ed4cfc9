// The services a test loads resources through: the file system (rooted at a
// folder of the test's once one is mounted), the frame clock, and the memory
// server and the render library's guard as processes. Taken down in two
// steps, so that a test can look at what is left between them: the
// processes are run out first, then the rest goes in reverse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/render_library_guard.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel::test {

class resource_services_t {
public:
    void start(uint32_t pool_bytes)
    {
        fs_startup();
        frame_clock_init();
        reset_process_list();
        server = new memory_server_t(pool_bytes);
        spawn_process(server);
        guard = new render_library_guard_t;
        spawn_process(guard);
    }
    void mount(const std::string& folder)
    {
        root = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_set_root_device(root.get());
    }
    // Signals every process and runs the steps until none is left, at most
    // twenty of them.
    void stop_processes()
    {
        signal_all_processes();
        for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
        }
    }
    void finish()
    {
        reset_process_list();
        frame_clock_release();
        fs_set_root_device(nullptr);
        root.reset();
        fs_shutdown();
    }

    std::unique_ptr<native_device_t> root;
    // Owned by the process list.
    memory_server_t* server = nullptr;
    render_library_guard_t* guard = nullptr;
};

}  // namespace zarel::test
