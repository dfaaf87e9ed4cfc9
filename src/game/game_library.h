// The game library: the module through which the engine's application
// callbacks bring the game up and down. It registers every unit type,
// variable and command of the game and of the engine-side game support,
// runs a guard process that keeps the memory server alive while anything
// of the game still holds loaded data, and starts the game process.
#pragma once

#include <cstdint>
#include <span>

#include "system/library_module.h"

namespace zarel {

struct unit_descriptor_t;

// The registration request handed to every registration list: in the last
// three, 1 registers, 2 unregisters, any other value leaves the list alone.
struct library_phase_t {
    int32_t stage = 0;  // 0 at the library's start, 1 at its stop
    int32_t variables = 0;
    int32_t commands = 0;
    int32_t types = 0;
};

constexpr library_phase_t library_start_phase{0, 1, 1, 1};
constexpr library_phase_t library_stop_phase{1, 2, 2, 2};

library_module_t& get_game_library();

// The library's registration list: the UI's types, the game's types,
// variables and commands, and the look-template manager (made at stage 0,
// released at stage 1).
bool register_game_library(const library_phase_t& phase);
void register_game_types(const library_phase_t& phase);
// The engine-side game process's variables and commands, and the console
// window's.
void register_core_game_console(const library_phase_t& phase);
// The game-support layer's types.
void register_core_game_types(const library_phase_t& phase);

// The four lists of the game's own types, in registration order: screens,
// controllers, misc, vehicles. A type joins its list when it arrives.
std::span<const unit_descriptor_t* const> game_screen_types();
std::span<const unit_descriptor_t* const> game_controller_types();
std::span<const unit_descriptor_t* const> game_misc_types();
std::span<const unit_descriptor_t* const> game_vehicle_types();

// The guard's effect libraries, 2D canvas and debug lines: their effects are
// read from the game's data, so the game process starts them once its files
// are mounted and its device is chosen. Once; the guard's end stops them.
void start_game_drawing_modules();

// Set while the guard lives and has not been asked to quit.
bool game_library_ready();
// One dependant more or less on the guard and every process above it: the
// guard cannot die while an object that acquired it lives.
void game_guard_acquire();
void game_guard_release();

}  // namespace zarel
