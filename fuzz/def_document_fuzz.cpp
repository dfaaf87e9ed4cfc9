// Parses arbitrary bytes as a definition document (".def" text): the
// scanner with its "@include" lines, the parser, inheritance, and "extdefs"
// external files loaded as resources through the memory manager. Every file
// comes from a small memory device made at start-up, laid out the ways that
// once cost without bound: includes one after the other, a ring of external
// files, a file that includes the next one twice at every level.
//
// Every document the parse accepts is written, and the written text must
// read back into a document that writes the same text; a difference ends the
// run. The read budgets cap the work one input may cause.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "render/render_library_guard.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "zlcore/zlutils/def_document.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

// Read-only files held in memory, by their "/" path.
class memory_device_t final : public fs_device_t {
public:
    std::map<std::string, std::string> files;

    std::unique_ptr<file_t> open_read(const char* path) override
    {
        auto found = files.find(path);
        if (found == files.end())
            return nullptr;
        return std::make_unique<mem_file_t>(found->second.data(), uint32_t(found->second.size()));
    }
    bool stat(const char* path, fs_stat_t* out) override
    {
        auto found = files.find(path);
        if (found == files.end())
            return false;
        if (out) {
            out->size = found->second.size();
            out->type = FS_ENTRY_FILE;
        }
        return true;
    }
};

struct fuzz_world_t {
    memory_device_t device;

    fuzz_world_t()
    {
        auto& f = device.files;
        f["/defs/keys.def"] = "def Grave { command:\"toggle console\" privileged:1 }\ndef base { a:\"1\" def sub { s:2 } }\n";
        f["/defs/more.def"] = "def c : /base { z:\"last\" }\n";
        f["/defs/both.def"] = "@include \"keys.def\"\n@include \"more.def\"\n";
        f["/defs/ext.def"] = "extdefs \"keys.def\"\ndef mine : base { b:\"2\" }\n";
        f["/defs/ping.def"] = "extdefs \"pong.def\"\ndef ping {}\n";
        f["/defs/pong.def"] = "extdefs \"ping.def\"\ndef pong {}\n";
        f["/defs/self.def"] = "@include \"self.def\"\n";
        for (int i = 0; i < 16; ++i) {
            const std::string next = "@include \"f" + std::to_string(i + 1) + ".def\"\n";
            f["/defs/f" + std::to_string(i) + ".def"] = next + next;
        }
        f["/defs/f16.def"] = "def leaf { k:v }\n";
        fs_startup();
        fs_set_root_device(&device);
        frame_clock_init();
        reset_process_list();
        spawn_process(new memory_server_t(1u << 20));
        spawn_process(new render_library_guard_t);
    }
};

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    static fuzz_world_t world;
    // Work grows with the text; larger inputs add nothing new.
    if (size > 64 * 1024)
        return 0;
    def_document_t document;
    if (!document.parse_buffer(size, reinterpret_cast<const char*>(data), "/defs", "/fuzz/input.def"))
        return 0;
    const std::string text = document.to_text();
    def_document_t again;
    if (!again.parse_buffer(text.size(), text.data(), "/defs", "/fuzz/written.def")) {
        std::fprintf(stderr, "a written document does not read back:\n%s\n", text.c_str());
        std::abort();
    }
    if (again.to_text() != text) {
        std::fprintf(stderr, "a written document reads back otherwise:\n%s\n---\n%s\n", text.c_str(),
                     again.to_text().c_str());
        std::abort();
    }
    return 0;
}
