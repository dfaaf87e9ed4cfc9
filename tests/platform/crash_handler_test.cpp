#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/crash_handler.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace {

using zarel::test::read_text_file;
using zarel::test::temp_folder_t;

// Not null: the undefined-behaviour checker would end the program before the fault.
volatile int* volatile bad_target = reinterpret_cast<volatile int*>(uintptr_t(16));

__attribute__((noinline)) void crash_test_faulting_function()
{
    *bad_target = 1;
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void crash_test_broken_contract() { ZL_FATAL("broken on purpose"); }

// Runs the body in a child with the handler installed and its output thrown
// away; answers whether the child ended abnormally.
template <typename body_t>
bool child_dies(const std::string& report, body_t body)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDERR_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        zarel::install_crash_handler();
        zarel::set_crash_report_path(report.c_str());
        body();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(crash_report, a_fault_leaves_a_report_naming_the_faulting_function)
{
    temp_folder_t folder;
    std::string report = folder / "zarel3d.crash";
    ASSERT_TRUE(child_dies(report, [] { crash_test_faulting_function(); }));

    std::string text = read_text_file(report);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("\n-----------------------------------------\nCrash log created on: ", 0), 0u) << text;
    EXPECT_NE(text.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nRegisters:\nRAX:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEIP preamble:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEIP bytecode:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCall stack:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("crash_test_faulting_function()+"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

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

TEST(crash_report, reports_append_and_each_begins_with_its_dashed_line)
{
    temp_folder_t folder;
    std::string report = folder / "twice.crash";
    zarel::set_crash_report_path(report.c_str());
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
    char* area = static_cast<char*>(mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE | PROT_EXEC,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area, size_t(page), PROT_NONE), 0);
    for (int i = 0; i < 64; ++i)
        area[page + i] = char(i);

    temp_folder_t folder;
    std::string report = folder / "bytes.crash";
    zarel::set_crash_report_path(report.c_str());
    ucontext_t context;
    getcontext(&context);
    context.uc_mcontext.gregs[REG_RIP] = greg_t(area + page + 32);
    zarel::write_crash_report(zarel::exception_access_violation, &context);
    munmap(area, size_t(page) * 2);

    std::string text = read_text_file(report);
    const std::string dashes16 = " -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n";
    EXPECT_NE(text.find("EIP preamble:" + dashes16 + "             " + dashes16 +
                        "              00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nEIP bytecode: 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F\n"), std::string::npos)
        << text;
}

TEST(crash_report, report_path_beside_the_program)
{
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
    std::string long_path(300, 'a');
    zarel::set_crash_report_path(long_path.c_str());
    EXPECT_EQ(std::string(zarel::crash_report_path()), long_path.substr(0, 259));
}

}  // namespace
