// The process-wide table of physical substances: up to 256 names read from
// the substance file, found by name. Render materials name substances; the
// game's material database hangs its gameplay record on each entry.
#pragma once

#include <cstdint>
#include <string>

namespace zarel {

constexpr uint32_t substance_count = 256;

// Set before the first load_substances; the game uses "/material/material.db".
void set_substance_file(const char* path);
const char* substance_file();

// Takes a use of the table; the first use clears it and reads the file. A
// file that cannot be read leaves the table cleared, and the use stands.
void load_substances();
// Gives a use back; the last one clears the table.
void release_substances();
uint32_t substance_use_count();

// The first entry with exactly this name (case counts), -1 when none has it.
int32_t find_substance(const char* name);
// Empty for an index out of range or an entry never filled.
const char* substance_name(uint32_t index);
// The game's record of an entry; the table only clears it.
void* substance_user(uint32_t index);
void set_substance_user(uint32_t index, void* user);

uint32_t substance_name_hash(const char* name);

}  // namespace zarel
