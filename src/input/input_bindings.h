// The player's key bindings: one process-wide definition document
// (game_bindings_document), read at the input system's start and written back
// at its end.
#pragma once

namespace zarel {

// Makes game_bindings_document and reads the player's bindings into it: the
// profile's file when a path is given and the file exists, else
// "/home/controls.def" when that exists. False when a file existed and could
// not be read (the document then stays empty).
bool input_load_bindings(const char* profile_path);

// Writes game_bindings_document to the profile's path when one is given, else
// to "/home/controls.def", and deletes it. A failed write is reported and
// answers false; the old file stays as it was.
bool input_save_bindings(const char* profile_path);

}  // namespace zarel
