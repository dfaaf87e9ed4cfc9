// Every thread the engine starts comes from here. Linux threads inherit their
// creator's processor mask, and the main thread is pinned to one processor
// for its timer readings: each new thread is given the whole process mask
// back, so that none of them competes with the main loop for its processor.
// They do not inherit its alternate signal stack: each new thread gets its
// own, so that a stack overflow on any of them still writes a crash report.
#pragma once

#include <functional>
#include <thread>

namespace zarel {

// Starts the body on a new thread named `name` (at most 15 characters are
// kept) with the process's whole processor mask and an alternate signal stack
// of its own, freed when the body returns.
std::thread start_engine_thread(const char* name, std::function<void()> body);

// Keeps the calling thread's mask as the process mask, before the timer
// narrows it; only the first call counts.
void remember_process_mask();
// Gives the calling thread the remembered mask again (nothing when none was
// remembered: threads then inherit the whole mask anyway).
void restore_process_mask();

// Runs the body with the calling thread on the remembered process mask and
// puts the thread's own mask back afterwards: threads a library starts
// inside the body (the OpenGL driver's rasterizer threads, made with its
// context) then spread over every processor instead of sharing the main
// thread's one.
void run_with_process_mask(const std::function<void()>& body);

}  // namespace zarel
