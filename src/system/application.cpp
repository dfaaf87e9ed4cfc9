#include "system/application.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/crash_handler.h"
#include "platform/d3d9.h"
#include "platform/direct_input.h"
#include "platform/dsound.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/console_log_handler.h"
#include "system/cpu.h"
#include "system/cvar.h"
#include "system/dl_library.h"
#include "system/frame_clock.h"
#include "system/home_folder.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "system/system_info.h"
#include "system/worker_pool.h"
#include "zlcore/collections/node_list.h"
#include "zlcore/units/unit_resource_tie.h"

namespace zarel {

namespace {
application_init_callback_t init_callback = nullptr;
application_shutdown_callback_t shutdown_callback = nullptr;
engine_services_t services;
// The working directory before the start moved to the program's folder.
char saved_directory[4096] = {};
bool have_saved_directory = false;

void run_service(void (*entry)())
{
    if (entry)
        entry();
}

constexpr size_t env_name_size = 64;

// One algorithm for "-env" and "-lenv": every occurrence of the option, every
// name=value word of it.
void apply_settings(const char* option)
{
    for (int at = find_option(1, option); at >= 0; at = find_option(uint32_t(at) + 1, option)) {
        uint32_t end = command_line_parameter_end();
        for (uint32_t i = uint32_t(at) + 1; i < end; ++i) {
            const char* word = command_line_word(i);
            const char* equals = std::strchr(word, '=');
            size_t name_length = equals ? size_t(equals - word) : 0;
            if (!equals || name_length >= env_name_size) {
                log_error("invalid env: %s", word);
                continue;
            }
            char name[env_name_size];
            std::memcpy(name, word, name_length);
            name[name_length] = '\0';

            cvar_t* variable = find_cvar(name);
            if (!variable)
                variable = create_shadow_cvar(name, "");
            if (!variable)
                continue;
            // Presets bypass the callback, the read-only test and the
            // modified flag: they land in the value text as given.
            std::strncpy(variable->value_text, equals + 1, cvar_t::max_value_length);
            variable->value_text[cvar_t::max_value_length] = '\0';
        }
        // The search moved the option index; the next occurrence comes after this one.
    }
}
}  // namespace

void set_application_callbacks(application_init_callback_t init, application_shutdown_callback_t shutdown)
{
    if (init_callback)
        ZL_FATAL("Application init callback aready set!");
    if (shutdown_callback)
        ZL_FATAL("Application shutdown callback aready set!");
    init_callback = init;
    shutdown_callback = shutdown;
}

uint32_t collect_entry_words(int argc, char** argv, const char** table)
{
    uint32_t count = 0;
    for (int i = 0; i < argc && count < entry_max_words; ++i)
        table[count++] = argv[i];
    return count;
}

int application_entry(int argc, char** argv, application_init_callback_t init,
                      application_shutdown_callback_t shutdown, const engine_services_t& entry_services)
{
    static const char* entry_words[entry_max_words];
    uint32_t count = collect_entry_words(argc, argv, entry_words);
    set_application_callbacks(init, shutdown);
    set_engine_services(entry_services);
    return application_main(count, entry_words);
}

void set_engine_services(const engine_services_t& entry_services) { services = entry_services; }

int application_main(uint32_t count, const char* const* words)
{
    application_start(count, words);
    while (scheduler_tick() != 0) {
    }
    application_stop();
    return 0;
}

void application_start(uint32_t count, const char* const* words)
{
    have_saved_directory = getcwd(saved_directory, sizeof saved_directory) != nullptr;

    set_command_line(words, count);

    // Relative: the report lands in the working directory at the time of
    // the crash, which is the program's folder from the next step on.
    install_crash_handler();
    set_crash_report_path("zarel3d.crash");

    // The program's own folder becomes the working directory, so relative
    // paths (the crash report) land beside it. A failure is not fatal.
    if (count > 0 && words[0]) {
        std::string folder = words[0];
        size_t slash = folder.find_last_of('/');
        if (slash != std::string::npos) {
            folder.resize(slash == 0 ? 1 : slash);
            if (chdir(folder.c_str()) != 0) {
            }
        }
    }

    // Our stand-ins of the platform's libraries are in place before their
    // entry points are looked up.
    dinput::register_direct_input_library();
    dsound::register_platform_dsound_library();
    d3d9::register_platform_d3d9_library();
    core_services_start(find_option(1, "-nocpu") < 0);
    engine_start();
}

void application_stop()
{
    engine_stop();
    core_services_stop();

    if (have_saved_directory && chdir(saved_directory) != 0) {
    }
    uninstall_crash_handler();
    init_callback = nullptr;
    shutdown_callback = nullptr;
}

void core_services_start(bool use_cpu_features)
{
    cpu_init(use_cpu_features);
    resolve_dll_entry_points();
    timer_init();
    create_console_log_handler();
    // Resource-tie attributes met before the render library's handler is in
    // place end the program with the base handler's report.
    install_resource_tie_handler(new unit_resource_tie_t);
    worker_threads_start();
    run_service(services.start_file_system);
}

// The reverse of the start: file system, workers, the tie handler, the console
// handler, then the library cache.
void core_services_stop()
{
    run_service(services.stop_file_system);
    worker_threads_stop();
    install_resource_tie_handler(nullptr);
    destroy_console_log_handler();
    library_cache_clear();
}

void apply_env_arguments() { apply_settings("-env"); }
void apply_lenv_arguments() { apply_settings("-lenv"); }

int run_engine()
{
    engine_start();
    while (scheduler_tick() != 0) {
    }
    engine_stop();
    return 0;
}

void engine_start()
{
    const char* home = build_home_path();
    std::string log_path = std::string(home) + "/game.log";
    // Without a documents folder the path would name the filesystem root:
    // write no log file then; every other handler still gets every message.
    create_log_file_handler(*home ? log_path.c_str() : "");

    os_info_reset();
    detect_os_version();
    apply_env_arguments();
    run_service(services.install_resource_ties);
    shared_list_node_pool().setup(sizeof(list_node_t<void*>), 16);
    cpu_report();

    log_info("[sys] Using %u worker thread(s)", worker_count());
    log_info("[sys] using QPC / %s timer (thread affinity: %u), frequency %uHz", timer_kind_name(timer_kind()),
             timer_pinned_processor(), uint32_t(timer_frequency()));

    frame_clock_init();

    static console_command_t engine_commands[] = {
        {"exec", exec_command},   {"echo", echo_command},   {"set", set_command},       {"uset", uset_command},
        {"gps", gps_command},     {"sleep", sleep_command}, {"wakeup", wakeup_command},
    };
    for (console_command_t& command : engine_commands)
        register_command(&command, command_queue_immediate);

    apply_lenv_arguments();

    spawn_process(new memory_server_t);
    run_service(services.spawn_library_guards);
    run_service(services.start_input);
    run_service(services.start_render);
    run_service(services.start_sound);

    if (init_callback && !init_callback())
        signal_all_processes();
}

void engine_stop()
{
    if (shutdown_callback)
        shutdown_callback();
    run_service(services.stop_sound);
    run_service(services.stop_render);
    frame_clock_release();
    run_service(services.uninstall_resource_ties);
    log_info("[sys] process shutdown");
    free_shadow_cvars();
    destroy_log_file_handler();
}

}  // namespace zarel
