// Crash report on POSIX signals and libunwind. Everything here runs inside a
// signal handler on whichever thread faulted, perhaps with a corrupted heap:
// it takes no lock of its own, allocates nothing, uses no engine service,
// formats by hand and writes with plain system calls; the frames' names,
// which need the heap, are looked up in a child process. A fault inside the
// handler itself ends the process at once, so the report always ends.
#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "platform/crash_handler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zarel {

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];
constexpr size_t alternate_stack_size = 256 * 1024;  // the sanitizers' handlers run on it too
constexpr size_t report_piece_size = 1024;
constexpr size_t symbol_name_size = 512;
constexpr int max_stack_frames = 256;
constexpr uintptr_t stack_overflow_reach = 64 * 1024;
// How long the report waits for the names of its frames.
constexpr int name_lookup_limit_ms = 3000;
constexpr int name_poll_ms = 5;

char report_path[crash_path_size] = "";
// The local time's distance from UTC, taken when the handler is installed:
// the time-zone code locks and allocates, so the handler cannot ask it. A
// change of daylight saving time during the run is not followed.
long utc_offset_seconds = 0;
// The thread writing a report, 0 for none. Its own second fault ends the
// process; another thread's waits until the first report is done.
constinit std::atomic<pid_t> report_owner{0};
struct sigaction previous_actions[crash_signal_count];
bool installed = false;
// The installing thread's alternate stack; every other engine thread gets
// its own when it starts.
crash_signal_stack_t* installer_stack = nullptr;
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

// One piece of the report, built by hand in a fixed buffer (printf may lock
// or allocate) and cut at 1023 characters, as the report format promises.
class report_piece_t {
public:
    report_piece_t& text(const char* s)
    {
        while (s && *s)
            put(*s++);
        return *this;
    }
    // Upper-case hexadecimal, zero-padded to at least `digits` digits.
    report_piece_t& hex(uint64_t value, int digits)
    {
        char reversed[16];
        int count = 0;
        do {
            reversed[count++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value && count < 16);
        for (int i = count; i < digits; ++i)
            put('0');
        while (count > 0)
            put(reversed[--count]);
        return *this;
    }
    // Decimal, padded on the left with `pad` to at least `digits` digits.
    report_piece_t& decimal(uint64_t value, int digits, char pad = '0')
    {
        char reversed[20];
        int count = 0;
        do {
            reversed[count++] = char('0' + value % 10);
            value /= 10;
        } while (value && count < 20);
        for (int i = count; i < digits; ++i)
            put(pad);
        while (count > 0)
            put(reversed[--count]);
        return *this;
    }
    // Into a buffer of `size` bytes, cut to fit and ended with a 0.
    void copy_to(char* out, size_t size) const
    {
        const size_t n = length_ < size - 1 ? length_ : size - 1;
        std::memcpy(out, buffer_, n);
        out[n] = 0;
    }
    void write_to(int fd)
    {
        for (size_t done = 0; done < length_;) {
            ssize_t written = ::write(fd, buffer_ + done, length_ - done);
            if (written <= 0)
                break;
            done += size_t(written);
        }
        length_ = 0;
    }

private:
    void put(char c)
    {
        if (length_ < sizeof buffer_ - 1)
            buffer_[length_++] = c;
    }

    char buffer_[report_piece_size];
    size_t length_ = 0;
};

class report_writer_t {
public:
    explicit report_writer_t(int fd) : fd_(fd) {}

    // The piece being built; `done` writes it out.
    report_piece_t& piece() { return piece_; }
    void done() { piece_.write_to(fd_); }
    void line(const char* text)
    {
        piece_.text(text);
        done();
    }

private:
    int fd_;
    report_piece_t piece_;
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
        report_piece_t& piece = out.piece();
        piece.text(row == 0 ? "EIP preamble:" : row == 4 ? "EIP bytecode:" : "             ");
        for (int column = 0; column < 16; ++column) {
            uintptr_t address = start + uintptr_t(row * 16 + column);
            if (readable(address, 1))
                piece.text(" ").hex(*reinterpret_cast<const unsigned char*>(address), 2);
            else
                piece.text(" --");
        }
        piece.text("\n");
        out.done();
    }
}

void write_symbol(report_writer_t& out, const char* name, unsigned long displacement)
{
    out.piece().text(name).text("+").hex(displacement, 1).text("\n");
    out.done();
}

void write_logical(report_writer_t& out, uintptr_t address)
{
    logical_address_t logical = logical_address(address);
    out.piece().hex(logical.section, 4).text(":").hex(logical.offset, 8).text(" ").text(logical.module).text("\n");
    out.done();
}

// Row start of a stack line: "%016llX  %016llX  ".
void write_frame_row(report_writer_t& out, uint64_t address, uint64_t frame)
{
    out.piece().hex(address, 16).text("  ").hex(frame, 16).text("  ");
    out.done();
}

void write_frame_pointer_walk(report_writer_t& out, uintptr_t ip, uintptr_t frame)
{
    out.line("\nCall stack:\n");
    out.line("Address           Frame             Logical addr  Module\n");
    write_frame_row(out, ip, frame);
    write_logical(out, ip);
    for (int depth = 0; depth < max_stack_frames; ++depth) {
        if (!readable(frame, 2 * sizeof(uintptr_t)))
            break;
        uintptr_t saved_frame = reinterpret_cast<const uintptr_t*>(frame)[0];
        uintptr_t return_address = reinterpret_cast<const uintptr_t*>(frame)[1];
        if (saved_frame % sizeof(uintptr_t) != 0 || saved_frame <= frame ||
            !readable(saved_frame, 2 * sizeof(uintptr_t)))
            break;
        write_frame_row(out, return_address, saved_frame);
        write_logical(out, return_address);
        frame = saved_frame;
    }
    out.line("\n");
}

// Where the walk starts: the signal's context, or the writer's own.
struct unwind_start_t {
    const ucontext_t* signal_context = nullptr;
    unw_context_t* own_context = nullptr;
};

bool start_cursor(unw_cursor_t& cursor, const unwind_start_t& start)
{
    if (start.signal_context)
        return unw_init_local2(&cursor, const_cast<ucontext_t*>(start.signal_context), UNW_INIT_SIGNAL_FRAME) == 0;
    return start.own_context && unw_init_local(&cursor, start.own_context) == 0;
}

struct stack_frame_t {
    uint64_t ip;
    uint64_t sp;
};

// One frame's name, filled by the child that looks names up; the parent
// reads it only after the child has ended, and only when it is ready.
struct frame_name_t {
    std::atomic<uint8_t> ready;
    uint64_t displacement;
    char name[symbol_name_size];
};

// Looking a name up reads the module's symbols through the heap, and
// demangling allocates too: both happen in a child process, where a damaged
// heap or a lock held by another thread can only end or stall the child. The
// frames are the same there (the child has a copy of the memory).
[[noreturn]] void look_names_up(const unwind_start_t& start, int count, frame_name_t* names)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal_number : crash_signals)
        sigaction(signal_number, &fallback, nullptr);
    unw_cursor_t cursor;
    if (start_cursor(cursor, start)) {
        for (int i = 0; i < count; ++i) {
            char raw[symbol_name_size];
            unw_word_t displacement = 0;
            if (unw_get_proc_name(&cursor, raw, sizeof raw, &displacement) == 0) {
                int status = -1;
                char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
                const char* name = status == 0 && demangled ? demangled : raw;
                std::strncpy(names[i].name, name, symbol_name_size - 1);
                names[i].displacement = displacement;
                names[i].ready.store(1, std::memory_order_release);
            }
            if (unw_step(&cursor) <= 0)
                break;
        }
    }
    _exit(0);
}

// Names for the frames, or none when no child could be had or it did not
// finish in time; the table is unmapped by the caller.
frame_name_t* frame_names(const unwind_start_t& start, int count)
{
    const size_t size = sizeof(frame_name_t) * size_t(max_stack_frames);
    void* shared = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return nullptr;
    auto* names = static_cast<frame_name_t*>(shared);
    const pid_t child = _Fork();
    if (child == 0)
        look_names_up(start, count, names);
    if (child < 0) {
        munmap(shared, size);
        return nullptr;
    }
    int status = 0;
    for (int waited_ms = 0;; waited_ms += name_poll_ms) {
        const pid_t answer = waitpid(child, &status, WNOHANG);
        if (answer == child || answer < 0)
            break;
        if (waited_ms >= name_lookup_limit_ms) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        const timespec pause = {0, name_poll_ms * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return names;
}

void write_call_stack(report_writer_t& out, const unwind_start_t& start)
{
    unw_cursor_t cursor;
    stack_frame_t frames[max_stack_frames];
    int count = 0;
    if (start_cursor(cursor, start)) {
        while (count < max_stack_frames) {
            unw_word_t ip = 0;
            unw_word_t sp = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            unw_get_reg(&cursor, UNW_REG_SP, &sp);
            if (sp == 0)
                break;
            frames[count++] = {ip, sp};
            if (unw_step(&cursor) <= 0)
                break;
        }
    }
    frame_name_t* names = count > 0 ? frame_names(start, count) : nullptr;

    out.line("\nCall stack:\n");
    out.line("Address           Frame\n");
    for (int i = 0; i < count; ++i) {
        write_frame_row(out, frames[i].ip, frames[i].sp);
        if (names && names[i].ready.load(std::memory_order_acquire))
            write_symbol(out, names[i].name, (unsigned long)names[i].displacement);
        else
            write_logical(out, frames[i].ip);
    }
    out.line("\n");
    if (names)
        munmap(names, sizeof(frame_name_t) * size_t(max_stack_frames));
}

void write_report(int fd, uint32_t code, const ucontext_t* context, bool from_signal)
{
    report_writer_t out(fd);
    out.line("\n-----------------------------------------\n");
    char when[crash_time_text_size];
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    crash_time_text(int64_t(now.tv_sec), utc_offset_seconds, when);
    out.piece().text("Crash log created on: ").text(when);
    out.done();

#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    uintptr_t ip = uintptr_t(r[REG_RIP]);
    logical_address_t fault = logical_address(ip);
    out.piece().text("Exception code: ").hex(code, 8).text(" ").text(exception_name(code)).text("\n");
    out.done();
    out.piece().text("Fault address:  ").hex(ip, 16).text(" ").hex(fault.section, 4).text(":").hex(fault.offset, 8);
    out.piece().text(" ").text(fault.module).text("\n");
    out.done();

    // CS, GS and FS (and SS on newer kernels) share one word of the context.
    auto segments = uint64_t(r[REG_CSGSFS]);
    out.line("\nRegisters:\n");
    const struct {
        const char* name;
        int index;
    } general[] = {{"RAX:", REG_RAX}, {"RBX:", REG_RBX}, {"RCX:", REG_RCX},
                   {"RDX:", REG_RDX}, {"RSI:", REG_RSI}, {"RDI:", REG_RDI}};
    for (const auto& g : general)
        out.piece().text(g.name).hex(uint64_t(r[g.index]), 16).text("\n");
    out.done();
    out.piece().text("CS:RIP: ").hex(segments & 0xFFFF, 4).text(":").hex(ip, 16).text("\n");
    out.done();
    out.piece().text("SS:RSP: ").hex((segments >> 48) & 0xFFFF, 4).text(":").hex(uint64_t(r[REG_RSP]), 16);
    out.piece().text(" RBP:").hex(uint64_t(r[REG_RBP]), 16).text("\n");
    out.done();
    out.piece().text("DS:").hex(0, 4).text("  ES:").hex(0, 4).text("  FS:").hex((segments >> 32) & 0xFFFF, 4);
    out.piece().text("  GS:").hex((segments >> 16) & 0xFFFF, 4).text("\n");
    out.done();
    out.piece().text("Flags: ").hex(uint32_t(r[REG_EFL]), 8).text("\n");
    out.done();
    write_code_bytes(out, ip);

    unw_cursor_t cursor;
    unw_context_t own_context;
    unwind_start_t start;
    if (from_signal)
        start.signal_context = context;
    else if (unw_getcontext(&own_context) == 0)
        start.own_context = &own_context;
    if (start_cursor(cursor, start)) {
        write_call_stack(out, start);
    } else {
        static const char failed[] = "Failed to use the IMAGEHLP.DLL.\n";
        if (::write(STDERR_FILENO, failed, sizeof failed - 1) < 0) {
        }
        write_frame_pointer_walk(out, ip, uintptr_t(r[REG_RBP]));
    }
#else
    out.piece().text("Exception code: ").hex(code, 8).text(" ").text(exception_name(code)).text("\n");
    out.done();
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

// What was written so far is on disk already: each piece went out with its
// own write to a file opened for synchronous writes.
[[noreturn]] void end_process_now(int signal_number)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void crash_signal_handler(int signal_number, siginfo_t* info, void* context)
{
    int saved_errno = errno;
    const pid_t self = gettid();
    pid_t owner = 0;
    while (!report_owner.compare_exchange_strong(owner, self)) {
        // The report itself faulted (or something it called aborted).
        if (owner == self)
            end_process_now(signal_number);
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        owner = 0;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
    uint32_t code = exception_code_of(signal_number, info, uc);
    int fd = open(report_path, O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        write_report(fd, code, uc, true);
        close(fd);
    }
    // A handler before ours that faults in turn ends the process too.
    hand_on(signal_number, info, context);
    report_owner.store(0);
    errno = saved_errno;
}

void program_path(char* out, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", out, size - 1);
    out[length > 0 ? size_t(length) : 0] = '\0';
}

}  // namespace

// The standard 24-character form and a line feed, "Thu Jan  1 00:00:00 1970\n",
// worked out by hand from the days since 1970.
void crash_time_text(int64_t unix_seconds, long utc_offset, char (&out)[crash_time_text_size])
{
    static const char weekdays[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const int64_t local = unix_seconds + utc_offset;
    int64_t days = local / 86400;
    int64_t second_of_day = local % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    const int weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Civil date from the day count, in 400-year eras of 146097 days that
    // start on 1 March, so the leap day ends each year.
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t day_of_era = shifted - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 is March
    const int day = int(day_of_year - (153 * month_index + 2) / 5 + 1);
    const int month = int(month_index < 10 ? month_index + 3 : month_index - 9);
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    report_piece_t piece;
    char name[4] = {weekdays[weekday * 3], weekdays[weekday * 3 + 1], weekdays[weekday * 3 + 2], 0};
    piece.text(name).text(" ");
    char month_name[4] = {months[(month - 1) * 3], months[(month - 1) * 3 + 1], months[(month - 1) * 3 + 2], 0};
    piece.text(month_name).text(" ").decimal(uint64_t(day), 2, ' ').text(" ");
    piece.decimal(uint64_t(second_of_day / 3600), 2).text(":").decimal(uint64_t(second_of_day / 60 % 60), 2);
    piece.text(":").decimal(uint64_t(second_of_day % 60), 2).text(" ").decimal(uint64_t(year < 0 ? 0 : year), 1);
    piece.text("\n");
    piece.copy_to(out, crash_time_text_size);
}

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
    time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_r(&now, &local))
        utc_offset_seconds = local.tm_gmtoff;
    if (probe_pipe[1] < 0 && pipe2(probe_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        probe_pipe[0] = probe_pipe[1] = -1;

    installer_stack = new crash_signal_stack_t;

    // Every crash signal waits while a report is written: a fault there ends
    // the process (the kernel does not deliver a blocked fault), and an abort
    // there (which unblocks its own signal) finds the report's owner.
    struct sigaction action = {};
    action.sa_sigaction = crash_signal_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number : crash_signals)
        sigaddset(&action.sa_mask, signal_number);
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
    delete installer_stack;
    installer_stack = nullptr;
    installed = false;
}

crash_signal_stack_t::crash_signal_stack_t()
{
    void* stack = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                       -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t own = {};
    own.ss_sp = stack;
    own.ss_size = alternate_stack_size;
    stack_t previous = {};
    if (sigaltstack(&own, &previous) != 0) {
        munmap(stack, alternate_stack_size);
        return;
    }
    stack_ = stack;
    previous_base_ = previous.ss_sp;
    previous_size_ = previous.ss_size;
    previous_flags_ = previous.ss_flags;
}

crash_signal_stack_t::~crash_signal_stack_t()
{
    if (!stack_)
        return;
    stack_t previous = {};
    previous.ss_sp = previous_base_;
    previous.ss_size = previous_size_;
    previous.ss_flags = previous_flags_ & SS_DISABLE;
    sigaltstack(&previous, nullptr);
    munmap(stack_, alternate_stack_size);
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
