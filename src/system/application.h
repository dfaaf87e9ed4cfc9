// Application skeleton: the two callbacks of the game, the program's main and
// the engine run that brings every service up in a fixed order, runs the main
// loop until no process is left and takes the services down again.
#pragma once

#include <cstdint>

#include "system/engine_services.h"

namespace zarel {

using application_init_callback_t = bool (*)();
using application_shutdown_callback_t = void (*)();

constexpr uint32_t entry_max_words = 64;

// Fatal when either callback is already set (the init test first).
void set_application_callbacks(application_init_callback_t init, application_shutdown_callback_t shutdown);
// The program's entry: keeps at most 64 words, registers the game's callbacks
// and the engine services, and runs application_main.
int application_entry(int argc, char** argv, application_init_callback_t init,
                      application_shutdown_callback_t shutdown, const engine_services_t& services);
// The services the engine run starts; none until the entry sets them.
void set_engine_services(const engine_services_t& services);
// Copies word 0 and the words after it into the table while fewer than 64 are held.
uint32_t collect_entry_words(int argc, char** argv, const char** table);
int application_main(uint32_t count, const char* const* words);
// application_main in three parts, for a caller that steps the main loop
// itself (scheduler_tick until it answers 0): the start up to the loop and
// the end after it. The end forgets the callbacks, so a later start may set
// them again.
void application_start(uint32_t count, const char* const* words);
void application_stop();

void core_services_start(bool use_cpu_features);
void core_services_stop();
int run_engine();
// run_engine's start up to the main loop and its end after it.
void engine_start();
void engine_stop();

void apply_env_arguments();
void apply_lenv_arguments();

}  // namespace zarel
