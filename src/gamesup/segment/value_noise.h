// Cheap, repeatable variation for the segment builders: lattice value noise
// with neighbour smoothing, cosine interpolation and three octaves, baked
// into two 256 x 256 tables while a map controller runs. Table A, entry
// [i][j] = value_noise(i, j x 0.5), gives terrain its bumps; table B, entry
// [i][j] = value_noise(i x 0.5, j x 0.5), gives vertices their brightness.
// Entry [i][j] is stored at i x 256 + j.
//
// The tables are process-wide and counted: built at the first acquire,
// freed at the last release, both on the main thread; worker jobs only read
// them while a controller holds them.
#pragma once

#include <cstdint>

namespace zarel {

constexpr uint32_t noise_table_side = 256;
constexpr uint32_t noise_table_entries = noise_table_side * noise_table_side;

// The lattice value of an integer, in (-1, 1]; worked in 32-bit unsigned
// arithmetic, so every integer has one.
float noise_lattice(int32_t n);
// The lattice at (x, y) (n = x + 57 y) smoothed with its eight neighbours.
float noise_smoothed(int32_t x, int32_t y);
// Between the four smoothed lattice values around (x, y) (truncated toward
// zero), by cosine interpolation.
float noise_interpolated(float x, float y);
// Three octaves: amplitudes 1, 0.25, 0.0625 at frequencies 1, 2, 4.
float value_noise(float x, float y);

// The first acquire builds both tables (their bytes added to the memory
// statistic); the last release frees them (and takes the bytes off).
void noise_tables_acquire();
void noise_tables_release();
// Null while no one holds the tables.
const float* noise_table_a();
const float* noise_table_b();

// The entry [nearest(a) & 255][nearest(b) & 255] of a table, nearest with
// ties to the even integer: the tables repeat every 256 units. A coordinate
// that is not a finite number reads row or column 0.
float noise_table_at(const float* table, double a, double b);

}  // namespace zarel
