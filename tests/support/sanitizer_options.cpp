// The address sanitizer's defaults for every test program (the
// environment's ASAN_OPTIONS are read after them and add to them).
//
// Libraries loaded with dlopen (Mesa's driver, libudev under SDL's game
// controllers, GStreamer's plug-ins) get their thread-local blocks from
// __tls_get_addr. The leak checker of Debian 12's clang (14, and 16 too) and
// GCC tracks each block handed out and guesses where it begins and ends: a
// block that starts 16 bytes into a page is taken for one with an old
// glibc's header in front, and that "header" (the allocator's own chunk
// header, or whatever lies before a block in static TLS) gives a garbage
// range, seen as "DTLS 18 at 0x0000000046ab-0x0018000057ad". At exit the scan
// of that range kills the tracer with signal 11 and fails a suite whose cases
// all passed. Where a block lands depends on the binary's layout and on the
// environment, so a suite crashed every run under CTest and never by hand.
// Without the interception no block escapes the check: a block in static TLS
// is scanned with its thread's TLS, and one on the heap was allocated by
// glibc's loader, whose allocations the leak checker keeps as roots.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
