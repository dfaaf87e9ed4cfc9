// Crash report on POSIX signals and libunwind. Everything here runs inside a
// signal handler on whichever thread faulted: it takes no lock, uses no
// engine service and writes with plain system calls.
#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "platform/crash_handler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarel {

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];
constexpr size_t alternate_stack_size = 256 * 1024;  // the sanitizers' handlers run on it too
constexpr size_t report_chunk_size = 1024;
constexpr size_t symbol_name_size = 512;
constexpr int max_stack_frames = 256;
constexpr uintptr_t stack_overflow_reach = 64 * 1024;

char report_path[crash_path_size] = "";
struct sigaction previous_actions[crash_signal_count];
bool installed = false;
stack_t previous_stack = {};
void* alternate_stack = nullptr;
// Readability probe: a byte that can be written to a pipe can be read.
int probe_pipe[2] = {-1, -1};

struct exception_name_t {
    uint32_t code;
    const char* name;
};

constexpr exception_name_t exception_names[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

class report_writer_t {
public:
    explicit report_writer_t(int fd) : fd_(fd) {}

    // Each write is cut at 1023 characters, as the report format promises.
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[report_chunk_size];
        va_list args;
        va_start(args, format);
        int length = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (length <= 0)
            return;
        size_t size = size_t(length) < sizeof text ? size_t(length) : sizeof text - 1;
        for (size_t done = 0; done < size;) {
            ssize_t written = ::write(fd_, text + done, size - done);
            if (written <= 0)
                return;
            done += size_t(written);
        }
    }

private:
    int fd_;
};

bool readable(uintptr_t address, size_t size)
{
    if (probe_pipe[1] < 0 && pipe2(probe_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    for (size_t i = 0; i < size; ++i) {
        if (::write(probe_pipe[1], reinterpret_cast<const void*>(address + i), 1) != 1)
            return false;
        char drained;
        if (::read(probe_pipe[0], &drained, 1) != 1)
            return false;
    }
    return true;
}

struct logical_address_t {
    uint32_t section = 0xDEAD;
    uint32_t offset = 0;
    const char* module = "";
};

struct segment_search_t {
    uintptr_t address;
    uintptr_t base;
    logical_address_t* result;
    bool found;
};

// The loaded segments of a module stand for the sections of its image.
int find_segment(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<segment_search_t*>(data);
    if (uintptr_t(info->dlpi_addr) != search->base)
        return 0;
    uint32_t number = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        ++number;
        uintptr_t start = uintptr_t(info->dlpi_addr + header.p_vaddr);
        uintptr_t size = header.p_memsz > header.p_filesz ? header.p_memsz : header.p_filesz;
        if (start <= search->address && search->address <= start + size) {
            search->result->section = number;
            search->result->offset = uint32_t(search->address - start);
            search->found = true;
            return 1;
        }
    }
    return 0;
}

logical_address_t logical_address(uintptr_t address)
{
    logical_address_t result;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(address), &info)) {
        result.offset = 0xBEEF0001;
        return result;
    }
    if (!info.dli_fname || !*info.dli_fname) {
        result.offset = 0xBEEF0003;
        return result;
    }
    // The main program's base is 0 for dl_iterate_phdr when it is not
    // position-independent; dladdr then answers its load address.
    uintptr_t base = uintptr_t(info.dli_fbase);
    if (address < base) {
        result.offset = 0xBEEF0004;
        return result;
    }
    result.module = info.dli_fname;
    segment_search_t search = {address, base, &result, false};
    dl_iterate_phdr(find_segment, &search);
    if (!search.found) {
        search.base = 0;
        dl_iterate_phdr(find_segment, &search);
    }
    if (!search.found) {
        result.section = 0xDEAD;
        result.offset = 0xBEEF0005;
    }
    return result;
}

void write_code_bytes(report_writer_t& out, uintptr_t ip)
{
    uintptr_t start = ip - 64;
    for (int row = 0; row < 8; ++row) {
        out.write("%s", row == 0 ? "EIP preamble:" : row == 4 ? "EIP bytecode:" : "             ");
        for (int column = 0; column < 16; ++column) {
            uintptr_t address = start + uintptr_t(row * 16 + column);
            if (readable(address, 1))
                out.write(" %02X", unsigned(*reinterpret_cast<const unsigned char*>(address)));
            else
                out.write(" --");
        }
        out.write("\n");
    }
}

void write_symbol(report_writer_t& out, const char* name, unsigned long displacement)
{
    int status = -1;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    out.write("%s+%lX\n", status == 0 && demangled ? demangled : name, displacement);
    std::free(demangled);
}

void write_logical(report_writer_t& out, uintptr_t address)
{
    logical_address_t logical = logical_address(address);
    out.write("%04X:%08X %s\n", logical.section, logical.offset, logical.module);
}

void write_frame_pointer_walk(report_writer_t& out, uintptr_t ip, uintptr_t frame)
{
    out.write("\nCall stack:\n");
    out.write("Address           Frame             Logical addr  Module\n");
    out.write("%016llX  %016llX  ", (unsigned long long)ip, (unsigned long long)frame);
    write_logical(out, ip);
    for (int depth = 0; depth < max_stack_frames; ++depth) {
        if (!readable(frame, 2 * sizeof(uintptr_t)))
            break;
        uintptr_t saved_frame = reinterpret_cast<const uintptr_t*>(frame)[0];
        uintptr_t return_address = reinterpret_cast<const uintptr_t*>(frame)[1];
        if (saved_frame % sizeof(uintptr_t) != 0 || saved_frame <= frame ||
            !readable(saved_frame, 2 * sizeof(uintptr_t)))
            break;
        out.write("%016llX  %016llX  ", (unsigned long long)return_address, (unsigned long long)saved_frame);
        write_logical(out, return_address);
        frame = saved_frame;
    }
    out.write("\n");
}

void write_call_stack(report_writer_t& out, unw_cursor_t& cursor)
{
    out.write("\nCall stack:\n");
    out.write("Address           Frame\n");
    for (int depth = 0; depth < max_stack_frames; ++depth) {
        unw_word_t ip = 0;
        unw_word_t sp = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        if (sp == 0)
            break;
        out.write("%016llX  %016llX  ", (unsigned long long)ip, (unsigned long long)sp);
        char name[symbol_name_size];
        unw_word_t displacement = 0;
        if (unw_get_proc_name(&cursor, name, sizeof name, &displacement) == 0)
            write_symbol(out, name, (unsigned long)displacement);
        else
            write_logical(out, ip);
        if (unw_step(&cursor) <= 0)
            break;
    }
    out.write("\n");
}

void write_report(int fd, uint32_t code, const ucontext_t* context, bool from_signal)
{
    report_writer_t out(fd);
    out.write("\n-----------------------------------------\n");
    time_t now = time(nullptr);
    struct tm local;
    char when[32] = "\n";
    if (localtime_r(&now, &local))
        asctime_r(&local, when);
    out.write("Crash log created on: %s", when);

#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    uintptr_t ip = uintptr_t(r[REG_RIP]);
    logical_address_t fault = logical_address(ip);
    out.write("Exception code: %08X %s\n", code, exception_name(code));
    out.write("Fault address:  %016llX %04X:%08X %s\n", (unsigned long long)ip, fault.section, fault.offset,
              fault.module);

    // CS, GS and FS (and SS on newer kernels) share one word of the context.
    auto segments = uint64_t(r[REG_CSGSFS]);
    out.write("\nRegisters:\n");
    out.write("RAX:%016llX\nRBX:%016llX\nRCX:%016llX\nRDX:%016llX\nRSI:%016llX\nRDI:%016llX\n",
              (unsigned long long)r[REG_RAX], (unsigned long long)r[REG_RBX], (unsigned long long)r[REG_RCX],
              (unsigned long long)r[REG_RDX], (unsigned long long)r[REG_RSI], (unsigned long long)r[REG_RDI]);
    out.write("CS:RIP: %04X:%016llX\n", unsigned(segments & 0xFFFF), (unsigned long long)ip);
    out.write("SS:RSP: %04X:%016llX RBP:%016llX\n", unsigned((segments >> 48) & 0xFFFF),
              (unsigned long long)r[REG_RSP], (unsigned long long)r[REG_RBP]);
    out.write("DS:%04X  ES:%04X  FS:%04X  GS:%04X\n", 0u, 0u, unsigned((segments >> 32) & 0xFFFF),
              unsigned((segments >> 16) & 0xFFFF));
    out.write("Flags: %08X\n", unsigned(r[REG_EFL]));
    write_code_bytes(out, ip);

    unw_cursor_t cursor;
    unw_context_t own_context;
    int started = -1;
    if (from_signal) {
        started = unw_init_local2(&cursor, const_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME);
    } else if (unw_getcontext(&own_context) == 0) {
        started = unw_init_local(&cursor, &own_context);
    }
    if (started == 0) {
        write_call_stack(out, cursor);
    } else {
        static const char failed[] = "Failed to use the IMAGEHLP.DLL.\n";
        if (::write(STDERR_FILENO, failed, sizeof failed - 1) < 0) {
        }
        write_frame_pointer_walk(out, ip, uintptr_t(r[REG_RBP]));
    }
#else
    out.write("Exception code: %08X %s\n", code, exception_name(code));
#endif
}

uint32_t exception_code_of(int signal_number, const siginfo_t* info, const ucontext_t* context)
{
    switch (signal_number) {
    case SIGSEGV: {
#if defined(__x86_64__)
        auto address = uintptr_t(info->si_addr);
        auto sp = uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
        if (address <= sp + stack_overflow_reach && address + stack_overflow_reach >= sp)
            return 0xC00000FD;
#endif
        return exception_access_violation;
    }
    case SIGBUS:
        return info->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
        }
    default:
        // abort(): the fatal report of a broken contract, or the runtime giving up.
        return exception_noncontinuable;
    }
}

void hand_on(int signal_number, siginfo_t* info, void* context)
{
    size_t index = 0;
    while (index < crash_signal_count && crash_signals[index] != signal_number)
        ++index;
    if (index < crash_signal_count) {
        const struct sigaction& previous = previous_actions[index];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(signal_number, info, context);
            return;
        }
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal_number);
            return;
        }
    }
    // The default action: a fault repeats when the handler returns; a sent
    // signal is sent again and delivered once the handler is left.
    signal(signal_number, SIG_DFL);
    if (info->si_code <= 0 || signal_number == SIGABRT)
        raise(signal_number);
}

void crash_signal_handler(int signal_number, siginfo_t* info, void* context)
{
    int saved_errno = errno;
    const auto* uc = static_cast<const ucontext_t*>(context);
    uint32_t code = exception_code_of(signal_number, info, uc);
    int fd = open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        write_report(fd, code, uc, true);
        close(fd);
    }
    hand_on(signal_number, info, context);
    errno = saved_errno;
}

void program_path(char* out, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", out, size - 1);
    out[length > 0 ? size_t(length) : 0] = '\0';
}

}  // namespace

const char* exception_name(uint32_t code)
{
    for (const exception_name_t& entry : exception_names)
        if (entry.code == code)
            return entry.name;
    return "";
}

void crash_path_for_program(const char* program, char* out, uint32_t out_size)
{
    if (!out_size)
        return;
    const char* name = std::strrchr(program, '/');
    name = name ? name + 1 : program;
    // Only a dot in the file's own name starts its extension; a name without
    // one gets ".crash" added rather than naming the program itself.
    const char* dot = std::strrchr(name, '.');
    size_t keep = dot && size_t(dot - program) < 255 ? size_t(dot - program) : std::strlen(program);
    std::snprintf(out, out_size, "%.*s.crash", int(keep), program);
}

void set_crash_report_path(const char* path)
{
    if (path) {
        std::snprintf(report_path, sizeof report_path, "%s", path);
        return;
    }
    char program[4096];
    program_path(program, sizeof program);
    crash_path_for_program(program, report_path, sizeof report_path);
}

const char* crash_report_path() { return report_path; }

void install_crash_handler()
{
    set_crash_report_path(nullptr);
    if (installed)
        return;
    tzset();
    if (probe_pipe[1] < 0 && pipe2(probe_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        probe_pipe[0] = probe_pipe[1] = -1;

    void* stack = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) {
        stack_t own = {};
        own.ss_sp = stack;
        own.ss_size = alternate_stack_size;
        if (sigaltstack(&own, &previous_stack) == 0)
            alternate_stack = stack;
        else
            munmap(stack, alternate_stack_size);
    }

    struct sigaction action = {};
    action.sa_sigaction = crash_signal_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < crash_signal_count; ++i)
        sigaction(crash_signals[i], &action, &previous_actions[i]);
    installed = true;
}

void uninstall_crash_handler()
{
    if (!installed)
        return;
    for (size_t i = 0; i < crash_signal_count; ++i)
        sigaction(crash_signals[i], &previous_actions[i], nullptr);
    if (alternate_stack) {
        sigaltstack(&previous_stack, nullptr);
        munmap(alternate_stack, alternate_stack_size);
        alternate_stack = nullptr;
    }
    installed = false;
}

void write_crash_report(uint32_t code, const void* signal_context)
{
    ucontext_t own;
    const auto* context = static_cast<const ucontext_t*>(signal_context);
    if (!context) {
        getcontext(&own);
        context = &own;
    }
    int fd = open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    write_report(fd, code, context, signal_context != nullptr);
    close(fd);
}

}  // namespace zarel
