// Mounts arbitrary bytes as a zip archive on disk: the archive is opened
// through the native device, so the central directory, the stored members and
// the read-ahead pieces of deflated members all arrive through the IO thread.
// Every member found is read (capped as zip_walk.h says).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "zip_walk.h"

namespace {

std::string archive_path;

void remove_archive() { std::remove(archive_path.c_str()); }

// One file per fuzzing process, rewritten for each input.
bool prepare()
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/trovik_zip_fuzz_XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return false;
    close(descriptor);
    archive_path = pattern;
    std::atexit(remove_archive);
    zarel::fs_startup();
    return true;
}

bool write_archive(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(archive_path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    static const bool ready = prepare();
    if (!ready || size > (64u << 20) || !write_archive(data, size))
        return 0;
    std::unique_ptr<zip_device_t> device = create_zipfs_device(archive_path.c_str());
    if (!device->valid)
        return 0;
    fuzz::zip_budget_t budget;
    fuzz::walk_zip(*device, "", budget);
    return 0;
}
