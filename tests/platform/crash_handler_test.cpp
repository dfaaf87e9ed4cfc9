/*
 * Makes child processes fault, abort or break a contract with the crash handler installed, then
 * checks the text of the report file they leave behind. The parent never crashes: run_child forks,
 * watches the child and classes its end, and the test reads the file once the child is gone. Other
 * tests call the report writer, the time stamp and the path functions directly in the test
 * process. Those that set the report path change process-wide state, so a test that writes a
 * report sets its own path first.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/crash_handler.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace {

using zarel::test::read_text_file;
using zarel::test::temp_folder_t;

// Not null: the undefined-behaviour checker would end the program before the fault.
volatile int* volatile bad_target = reinterpret_cast<volatile int*>(uintptr_t(16));

// Kept out of line so that the fault has a stack frame of its own, whose name the report must
// show.
__attribute__((noinline)) void crash_test_faulting_function()
{
    *bad_target = 1;
    // The empty statement emits no instruction, but the compiler may not move memory accesses
    // across it, so the store stays ahead of the function's end.
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void crash_test_broken_contract() { ZL_FATAL("broken on purpose"); }

// A child killed at the time limit also dies by a signal, so hung has a value of its own and
// cannot pass for a crash.
enum class child_end_t { normally, abnormally, hung };

// Runs the body in a child with the handler installed and its output thrown
// away (`prepare` runs before the handler is installed); a child still alive
// after the time limit is killed and counts as hung.
template <typename prepare_t, typename body_t>
child_end_t run_child(const std::string& report, prepare_t prepare, body_t body)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDERR_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        // A signal handler set here is already in place when ours is installed, which is what
        // makes it the previous handler in the re-entry test.
        prepare();
        zarel::install_crash_handler();
        zarel::set_crash_report_path(report.c_str());
        body();
        // Reached only if the body returns. Status 0 then reads as a normal end, and _exit keeps
        // the child from running the parent's exit handlers or going on into the remaining tests.
        _exit(0);
    }
    // A hang is what the handler must never do; the limit leaves the
    // sanitizers' own reports ample time.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs, so the loop can look at the
    // clock between polls.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            // This wait blocks, but only until the kill takes effect; it collects the child so
            // that no zombie is left.
            waitpid(pid, &status, 0);
            return child_end_t::hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A non-zero exit status counts as well as a signal, because a sanitizer may end a faulting
    // process with an exit code of its own.
    const bool abnormal = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    return abnormal ? child_end_t::abnormally : child_end_t::normally;
}

// False both for a child that ends normally and for one that hangs, so an assertion on it rules
// out either.
template <typename body_t>
bool child_dies(const std::string& report, body_t body)
{
    return run_child(report, [] {}, body) == child_end_t::abnormally;
}

// Counts the dashed lines that open reports. The search resumes one character after the last
// match, so two dashed lines sharing a newline would both be counted.
size_t count_reports(const std::string& text)
{
    const std::string dashes = "\n-----------------------------------------\n";
    size_t count = 0;
    for (size_t at = text.find(dashes); at != std::string::npos; at = text.find(dashes, at + 1))
        ++count;
    return count;
}

TEST(crash_report, a_fault_leaves_a_report_naming_the_faulting_function)
{
    temp_folder_t folder;
    std::string report = folder / "zarel3d.crash";
    ASSERT_TRUE(child_dies(report, [] { crash_test_faulting_function(); }));

    std::string text = read_text_file(report);
    ASSERT_FALSE(text.empty());
    // rfind with position 0 can match only at the very start, so this is a "begins with" check:
    // nothing may come before the dashed line.
    EXPECT_EQ(text.rfind("\n-----------------------------------------\nCrash log created on: ", 0), 0u) << text;
    EXPECT_NE(text.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nRegisters:\nRAX:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEIP preamble:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEIP bytecode:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCall stack:\n"), std::string::npos) << text;
    // The parentheses and the plus sign demand a readable name followed by an offset; a mangled
    // symbol would not match.
    EXPECT_NE(text.find("crash_test_faulting_function()+"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A broken contract is reported under its own code, and the stack must hold both the reporting
// function and the function that broke the contract.
TEST(crash_report, the_fatal_report_is_a_noncontinuable_exception)
{
    temp_folder_t folder;
    std::string report = folder / "game.crash";
    ASSERT_TRUE(child_dies(report, [] { crash_test_broken_contract(); }));

    std::string text = read_text_file(report);
    EXPECT_NE(text.find("Exception code: C0000025 NONCONTINUABLE_EXCEPTION\n"), std::string::npos) << text;
    EXPECT_NE(text.find("zarel::fatal_report("), std::string::npos) << text;
    EXPECT_NE(text.find("crash_test_broken_contract()+"), std::string::npos) << text;
}

// The time stamp is worked out by hand (the time-zone code locks and
// allocates): the standard form, in local time.
TEST(crash_report, the_time_stamp_is_the_standard_form)
{
    // The rows cover the epoch, the second before it, leap days and offsets that change the date.
    // For example 951782400 is midnight on 29 February 2000, and an offset of -3600 takes it back
    // to 23:00 on the 28th; 4102444799 is the last second of 2099, and 7200 more gives 01:59:59 in
    // 2100.
    const struct {
        int64_t seconds;
        // Seconds added to the UTC time to get local time; negative values lie west of Greenwich.
        long offset;
        const char* text;
    } cases[] = {
        {0, 0, "Thu Jan  1 00:00:00 1970\n"},
        {-1, 0, "Wed Dec 31 23:59:59 1969\n"},
        {951782400, 0, "Tue Feb 29 00:00:00 2000\n"},
        {951782400, -3600, "Mon Feb 28 23:00:00 2000\n"},
        {4102444799, 7200, "Fri Jan  1 01:59:59 2100\n"},
        {1709251199, 0, "Thu Feb 29 23:59:59 2024\n"},
    };
    for (const auto& c : cases) {
        char text[zarel::crash_time_text_size];
        zarel::crash_time_text(c.seconds, c.offset, text);
        EXPECT_STREQ(text, c.text) << c.seconds << " " << c.offset;
    }

    // A report's stamp is the local time of the moment it was written.
    temp_folder_t folder;
    std::string report = folder / "time.crash";
    // child_dies returns only after the child has ended, so the moment of the report lies between
    // the two readings of the clock.
    const time_t before = time(nullptr);
    ASSERT_TRUE(child_dies(report, [] { crash_test_faulting_function(); }));
    const time_t after = time(nullptr);
    std::string text = read_text_file(report);
    const std::string prefix = "Crash log created on: ";
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    // The standard form is 24 characters and a newline, 25 in all.
    const std::string stamp = text.substr(at + prefix.size(), 25);
    bool matched = false;
    // The exact second is not known, so each one from before to after is formatted by the C
    // library and compared; one match is enough.
    for (time_t t = before; t <= after && !matched; ++t) {
        struct tm local = {};
        char expected[32] = "";
        localtime_r(&t, &local);
        asctime_r(&local, expected);
        matched = stamp == expected;
    }
    EXPECT_TRUE(matched) << stamp;
}

// Previous handlers that fault or abort in turn, called from inside ours: the
// process ends at once with the one report written, never a second report
// and never a hang.
__attribute__((noinline)) void fault_in_previous_handler(int)
{
    *bad_target = 2;
    asm volatile("" ::: "memory");
}

// Raises a second signal, SIGABRT, while the first one is still being handled.
void abort_in_previous_handler(int) { abort(); }

TEST(crash_report, a_fault_inside_the_handler_ends_the_process_at_once)
{
    // Each row pairs a signal with a previous handler that fails in the other way. The expected
    // code is that of the first failure: in the first row the abort's C0000025, not the code of
    // the fault that follows.
    const struct {
        const char* label;
        int signal_number;
        void (*previous)(int);
        void (*trigger)();
        const char* code;
    } cases[] = {
        {"abort, then a fault", SIGABRT, fault_in_previous_handler, [] { abort(); }, "C0000025"},
        {"a fault, then an abort", SIGSEGV, abort_in_previous_handler, [] { crash_test_faulting_function(); },
         "C0000005"},
    };
    for (const auto& c : cases) {
        temp_folder_t folder;
        std::string report = folder / "reentry.crash";
        const child_end_t end = run_child(
            report,
            [&] {
                // The zeroed flags leave SA_SIGINFO off, so the one-argument sa_handler is the
                // member in force.
                struct sigaction previous = {};
                previous.sa_handler = c.previous;
                sigemptyset(&previous.sa_mask);
                sigaction(c.signal_number, &previous, nullptr);
            },
            c.trigger);
        EXPECT_EQ(end, child_end_t::abnormally) << c.label;
        std::string text = read_text_file(report);
        EXPECT_EQ(count_reports(text), 1u) << c.label << "\n" << text;
        EXPECT_NE(text.find(std::string("Exception code: ") + c.code), std::string::npos) << c.label;
        EXPECT_NE(text.find("\nCall stack:\n"), std::string::npos) << c.label;
    }
}

}  // namespace

// The sanitizers let a test watch every allocation; without them there is no
// such hook and the heap case is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

// glibc's answer to a damaged heap: the next allocation aborts.
void abort_on_allocation(const volatile void*, size_t)
{
    // If SIGABRT is blocked at this point, raise would only leave it pending and the allocation
    // would go on; unblocking it makes the abort happen here.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGABRT);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGABRT);
}
// The hooks are installed as a pair, so frees need one too, and it must do nothing.
void ignore_free(const volatile void*) {}

TEST(crash_report, a_corrupted_heap_still_gives_one_whole_report)
{
    if (!__sanitizer_install_malloc_and_free_hooks)
        GTEST_SKIP() << "no allocation hook without a sanitizer";
    temp_folder_t folder;
    std::string report = folder / "heap.crash";
    const child_end_t end = run_child(
        report, [] {},
        [] {
            // Installed last, so that allocations made while setting up the handler do not abort.
            // A failed installation exits with 3, which counts as abnormal, but the missing report
            // then fails the checks below.
            if (!__sanitizer_install_malloc_and_free_hooks(abort_on_allocation, ignore_free))
                _exit(3);
            crash_test_faulting_function();
        });
    EXPECT_EQ(end, child_end_t::abnormally);
    std::string text = read_text_file(report);
    EXPECT_EQ(count_reports(text), 1u) << text;
    EXPECT_NE(text.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos) << text;
    // The frames are all there (by module and offset where no name could be
    // had), and the stack ends with its empty line.
    const std::string header = "\nCall stack:\nAddress           Frame\n";
    const size_t stack = text.find(header);
    ASSERT_NE(stack, std::string::npos) << text;
    const std::string rows = text.substr(stack + header.size());
    // Three frame rows and the closing empty line already make four newlines.
    EXPECT_GE(std::count(rows.begin(), rows.end(), '\n'), 4) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << text;
}

TEST(crash_report, reports_append_and_each_begins_with_its_dashed_line)
{
    temp_folder_t folder;
    std::string report = folder / "twice.crash";
    zarel::set_crash_report_path(report.c_str());
    // Called without a crash and with no signal context; both reports go to the same file.
    zarel::write_crash_report(zarel::exception_noncontinuable, nullptr);
    zarel::write_crash_report(0x12345678, nullptr);

    std::string text = read_text_file(report);
    const std::string dashes = "\n-----------------------------------------\n";
    size_t first = text.find(dashes);
    size_t second = text.find(dashes, first + 1);
    EXPECT_EQ(first, 0u);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.find(dashes, second + 1), std::string::npos);
    // An unknown code has no name.
    EXPECT_NE(text.find("Exception code: 12345678 \n", second), std::string::npos) << text;
    // The caller's own stack is walked when there is no signal.
    EXPECT_NE(text.find("reports_append_and_each_begins_with_its_dashed_line"), std::string::npos) << text;
}

TEST(crash_report, code_bytes_show_unreadable_memory_as_dashes)
{
    // A readable page after an unreadable one; the fault address 32 bytes in.
    long page = sysconf(_SC_PAGESIZE);
    // Two adjoining pages in one mapping; the first then loses all access, so reading back across
    // the boundary would fault.
    char* area = static_cast<char*>(mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE | PROT_EXEC,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area, size_t(page), PROT_NONE), 0);
    // Each byte holds its own offset in the page, so the dump shows which addresses were read.
    for (int i = 0; i < 64; ++i)
        area[page + i] = char(i);

    temp_folder_t folder;
    std::string report = folder / "bytes.crash";
    zarel::set_crash_report_path(report.c_str());
    // A real context fills the other registers with usable values; only the instruction pointer is
    // replaced.
    ucontext_t context;
    getcontext(&context);
    context.uc_mcontext.gregs[REG_RIP] = greg_t(area + page + 32);
    zarel::write_crash_report(zarel::exception_access_violation, &context);
    munmap(area, size_t(page) * 2);

    std::string text = read_text_file(report);
    const std::string dashes16 = " -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n";
    // The preamble begins 64 bytes before the address. With the address 32 bytes into the readable
    // page, the first 32 bytes are unreadable and give two rows of dashes, and the third row
    // starts at byte 00.
    EXPECT_NE(text.find("EIP preamble:" + dashes16 + "             " + dashes16 +
                        "              00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"),
              std::string::npos)
        << text;
    // The bytecode starts at the address itself, offset 32, which is 20 in hexadecimal.
    EXPECT_NE(text.find("\nEIP bytecode: 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F\n"), std::string::npos)
        << text;
}

TEST(crash_report, report_path_beside_the_program)
{
    // Only the last suffix of the file name is replaced: x.y.z gives x.y.crash, while the dots in
    // /home/a.b/.local are left alone because they belong to folders.
    struct case_t {
        const char* program;
        const char* expected;
    } cases[] = {
        {"/opt/trovik/trovik.exe", "/opt/trovik/trovik.crash"},
        {"/opt/trovik/trovik", "/opt/trovik/trovik.crash"},
        {"/home/a.b/.local/bin/trovik", "/home/a.b/.local/bin/trovik.crash"},
        {"/opt/x.y.z", "/opt/x.y.crash"},
    };
    for (const case_t& c : cases) {
        char path[zarel::crash_path_size];
        zarel::crash_path_for_program(c.program, path, sizeof path);
        EXPECT_STREQ(path, c.expected) << c.program;
    }
    // A path that is too long is cut to its first 259 characters, not refused.
    std::string long_path(300, 'a');
    zarel::set_crash_report_path(long_path.c_str());
    EXPECT_EQ(std::string(zarel::crash_report_path()), long_path.substr(0, 259));
}

}  // namespace
