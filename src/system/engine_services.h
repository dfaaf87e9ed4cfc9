// The engine services above the foundation that the core services and the
// engine run start and stop at fixed points of their order (the file system,
// the render core, the input and the sound system). The program's entry
// fills the table, so the application skeleton calls them without knowing
// them; an empty entry is skipped.
#pragma once

namespace zarel {

struct engine_services_t {
    // The last of the core services: the IO back end and its thread, the
    // native and the root device; stopped first, with the IO cache.
    void (*start_file_system)() = nullptr;
    void (*stop_file_system)() = nullptr;
    // Right after the "-env" settings: the render resources' tie handler
    // replaces the base one.
    void (*install_resource_ties)() = nullptr;
    // Right after the memory server: the libraries' guard processes, which
    // keep it running.
    void (*spawn_library_guards)() = nullptr;
    // Then, in this order, before the game's init callback.
    void (*start_input)() = nullptr;
    void (*start_render)() = nullptr;
    void (*start_sound)() = nullptr;
    // After the game's shutdown callback, in this order.
    void (*stop_sound)() = nullptr;
    void (*stop_render)() = nullptr;
    // After the frame clocks are gone: the base tie handler comes back.
    void (*uninstall_resource_ties)() = nullptr;
};

}  // namespace zarel
