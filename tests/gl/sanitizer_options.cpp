// The address sanitizer's defaults for the GL tests (the environment's
// ASAN_OPTIONS are read after them and add to them).
//
// Mesa's driver is loaded with dlopen, and glibc puts the thread-local blocks
// of such libraries into the spare room of the static TLS area when there is
// room. The leak checker of Debian 12's GCC takes every block that
// __tls_get_addr hands out for a heap allocation and reads its size from a
// chunk header that is not there: at exit it then scans a garbage range
// (seen as "DTLS 16 at 0x000000001493-0x001800002595") and its tracer dies
// with signal 11, failing a suite that passed. Whether it happens depends on
// the binary's layout. Without the interception the dynamic blocks are still
// scanned where they live: in the static TLS area, or as heap chunks that the
// thread's vector of blocks points to.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
