// The engine as the scene tests start it over a folder: the folder as the
// file system's root, the frame clock, the memory server and the render
// library guard as processes, the given render context, the render buffers,
// a unit system of the scene's own made the default (the base packet
// classes, the dry effect class and unit proxies registered) and the render
// layer's resource ties. The scene adds its own layers and loaders on top;
// before this goes, it lets them go and calls stop_processes().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/effect.h"
#include "render/parameter_packet.h"
#include "render/render_context.h"
#include "render/render_library_guard.h"
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_proxy.h"
#include "zlcore/units/unit_resource_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class engine_scene_t {
public:
    // The context outlives the scene.
    engine_scene_t(const std::string& root, uint32_t memory_bytes, r_context_t& context)
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), root);
        fs_set_root_device(root_.get());
        frame_clock_init();
        reset_process_list();
        spawn_process(new memory_server_t(memory_bytes));
        spawn_process(new render_library_guard_t);
        set_current_render_context(&context);
        render_buffers_create();
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        for (const unit_descriptor_t* d : base_packet_descriptors)
            register_unit_type(bank_, d);
        register_unit_type(bank_, &dry_u::descriptor);
        register_unit_type(bank_, &unit_proxy_u::descriptor);
        installer_ = std::make_unique<resource_tie_installer_t>();
    }
    ~engine_scene_t()
    {
        installer_.reset();
        install_resource_tie_handler(nullptr);
        set_default_unit_system(nullptr);
        delete system_;
        reset_process_list();
        render_buffers_destroy();
        frame_clock_release();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    engine_scene_t(const engine_scene_t&) = delete;
    engine_scene_t& operator=(const engine_scene_t&) = delete;

    // No render context, the processes signalled and run out (20 frames at
    // the most), and the units they let go destroyed.
    void stop_processes()
    {
        set_current_render_context(nullptr);
        signal_all_processes();
        for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
        }
        run_deferred_unit_destruction();
    }

    unit_bank_t& bank() { return bank_; }
    unit_system_t* units() const { return system_; }

private:
    std::unique_ptr<native_device_t> root_;
    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    std::unique_ptr<resource_tie_installer_t> installer_;
};

}  // namespace zarel::test
