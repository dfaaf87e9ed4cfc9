/*
 * Checks the scrambled text format through the in-memory functions, the file readers and the
 * command-line tool. A scrambled buffer is a six-byte header (three signature bytes, a version
 * with its low byte first, the starting value) and a payload as long as the plain text. Decoding
 * either takes a header the caller has already checked, with a pointer past it, or looks for the
 * header itself when given null. A buffer without that exact header passes through unchanged, so
 * the same reader serves plain and scrambled files.
 */
#include "ufs/cipher.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/native_root.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

// Goes by the stored length, as decoded data may hold zero bytes. A null block turns into a
// visible text, so it shows up as a mismatch.
std::string text_of(const cipher_text_t& block)
{
    return block ? std::string(cipher_text_data(block.get()), cipher_text_length(block.get())) : "<null>";
}

// Builds the header by hand rather than with cipher_scramble, so tests can also form versions
// other than 1 and cut the header short.
std::string header_bytes(uint16_t version, uint8_t parameter)
{
    std::string out(reinterpret_cast<const char*>(cipher_signature), 3);
    out += char(version & 0xFF);
    out += char(version >> 8);
    out += char(parameter);
    return out;
}

TEST(cipher, scrambled_text_round_trips_for_every_starting_value)
{
    std::string plain;
    // Adding i & 3 to a 15-character pattern makes the text repeat only after 60 characters.
    for (int i = 0; i < 100; ++i)
        plain += char("def build {\n}\r\n"[i % 15] + (i & 3));
    for (int parameter = 0; parameter < 256; ++parameter) {
        std::string scrambled = cipher_scramble(plain, uint8_t(parameter));
        ASSERT_EQ(scrambled.size(), 106u);
        EXPECT_NE(scrambled.substr(6), plain) << parameter;
        cipher_header_t header;
        ASSERT_EQ(cipher_check_header(scrambled.data(), scrambled.size(), &header), 6u);
        EXPECT_EQ(header.mode, CIPHER_MODE_SCRAMBLED);
        EXPECT_EQ(header.parameter, parameter);
        // With a header passed in, pointer and length must cover the payload alone: 106 bytes less
        // the 6 of the header.
        EXPECT_EQ(text_of(cipher_decode(scrambled.data() + 6, 100, &header)), plain);
        // Without a header result the data's own header is found and skipped.
        EXPECT_EQ(text_of(cipher_decode(scrambled.data(), scrambled.size(), nullptr)), plain);
        EXPECT_EQ(cipher_unscramble(scrambled), plain);
    }
}

TEST(cipher, only_the_whole_header_with_version_1_marks_a_scrambled_buffer)
{
    // Version 0x100 is stored as 00 01, which a reader that swapped the two bytes would take for
    // version 1.
    struct {
        std::string bytes;
        uint32_t header_length;
    } cases[] = {
        {header_bytes(1, 7) + "x", 6},
        {header_bytes(1, 7), 6},  // empty payload
        {header_bytes(2, 7) + "x", 0},
        {header_bytes(0x100, 7) + "x", 0},
        {header_bytes(1, 7).substr(0, 5), 0},
        {header_bytes(1, 7).substr(0, 2), 0},
        {"", 0},
        {"plain text", 0},
    };
    for (const auto& c : cases) {
        // Preset to the scrambled mode, so a plain result proves that the check writes the mode
        // even when it finds no header.
        cipher_header_t header{CIPHER_MODE_SCRAMBLED, 99};
        EXPECT_EQ(cipher_check_header(c.bytes.data(), c.bytes.size(), &header), c.header_length) << c.bytes.size();
        EXPECT_EQ(header.mode, c.header_length ? CIPHER_MODE_SCRAMBLED : CIPHER_MODE_PLAIN);
        // Plain buffers come back as they are, scrambled ones lose their header.
        std::string decoded = text_of(cipher_decode(c.bytes.data(), c.bytes.size(), nullptr));
        EXPECT_EQ(decoded.size(), c.bytes.size() - c.header_length);
        if (!c.header_length) {
            EXPECT_EQ(decoded, c.bytes);
        }
    }
}

TEST(cipher, the_key_stream_is_fixed)
{
    // Files scrambled by the data tools must read back in every later build:
    // these bytes may never change.
    EXPECT_EQ(cipher_scramble("abc", 0x5A), header_bytes(1, 0x5A) + "\x88\xF5\xC7");
    const uint8_t first_keys[] = {0x9A, 0x77, 0x2B, 0x97, 0x2B, 0x8A, 0x2C, 0x4E};
    for (uint8_t v = 0; v < 8; ++v)
        EXPECT_EQ(cipher_key_byte(v), first_keys[v]) << int(v);
    // The running value wraps from 255 to 0.
    std::string wrapped = cipher_scramble("xy", 0xFF);
    // Index 6 is the first payload byte and uses key 255; index 7 is the second and must use key
    // 0.
    EXPECT_EQ(uint8_t(wrapped[7]), uint8_t('y' ^ first_keys[0]));
}

class cipher_file_test : public ::testing::Test {
protected:
    test::native_root_t root_;
    test::temp_folder_t folder_;
    test::recording_handler_t log_;
};

TEST_F(cipher_file_test, files_read_as_plain_text_whether_scrambled_or_not)
{
    // Starts with a zero byte and goes above 127, so a length found by looking for a terminator
    // would come out as 0. The starting value 0xF0 makes the key wrap after 16 bytes.
    std::string plain(100, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7);
    struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"scrambled.def", cipher_scramble(plain, 0xF0), plain},
        {"plain.def", plain, plain},
        {"empty.def", "", ""},
        {"version2.def", header_bytes(2, 1) + "abc", header_bytes(2, 1) + "abc"},
    };
    for (const auto& c : cases) {
        folder_.put(c.name, c.bytes);
        // The version 2 row keeps its header as part of the text, nine bytes in all, and the empty
        // file gives an empty block rather than null.
        cipher_text_t block = cipher_read_file((folder_ / c.name).c_str());
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(cipher_text_length(block.get()), c.text.size()) << c.name;
        EXPECT_EQ(text_of(block), c.text) << c.name;
    }
    EXPECT_TRUE(log_.messages.empty());
}

TEST_F(cipher_file_test, a_file_that_cannot_be_read_gives_null_after_its_message)
{
    std::string missing = folder_ / "missing.def";
    EXPECT_EQ(cipher_read_file(missing.c_str()), nullptr);
    EXPECT_TRUE(log_.has("[cipher_read_file] cannot open : " + missing, LOG_ERROR));

    std::unique_ptr<uint8_t[]> buffer;
    // Returns the length read, so failure needs a value no length can have.
    EXPECT_EQ(cipher_read_whole_file(missing.c_str(), buffer), -1);
    folder_.put("four.txt", "four");
    EXPECT_EQ(cipher_read_whole_file((folder_ / "four.txt").c_str(), buffer), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 4), "four");
}

// std::system gives a wait status, not an exit code. A tool that did not exit normally yields -1,
// which matches none of the expected codes.
int run_cipher_tool(const std::string& arguments)
{
    int status = std::system((std::string("'") + VKP_CIPHER_EXE + "' " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(cipher_file_test, the_tool_scrambles_folders_the_reader_turns_back_into_text)
{
    folder_.put("data/autoexec.cfg", "echo hello\n");
    folder_.put("data/def/deep/a.def", "def a {\n}\n");
    folder_.put("data/empty.txt", "");
    folder_.put("out/stale.txt", "left from an earlier build");
    const std::string data = folder_ / "data", out = folder_ / "out";
    ASSERT_EQ(run_cipher_tool("--parameter 0x21 scramble-tree '" + data + "' '" + out + "'"), 0);
    // The tool empties the destination before it fills it, which is why the refusals further down
    // matter.
    EXPECT_FALSE(std::filesystem::exists(out + "/stale.txt"));
    for (const char* name : {"autoexec.cfg", "def/deep/a.def", "empty.txt"}) {
        std::string scrambled = test::read_text_file(out + "/" + name);
        cipher_header_t header;
        // Even the empty file gets its six-byte header.
        ASSERT_EQ(cipher_check_header(scrambled.data(), scrambled.size(), &header), 6u) << name;
        EXPECT_EQ(header.parameter, 0x21);
        EXPECT_EQ(text_of(cipher_read_file((out + "/" + name).c_str())), test::read_text_file(data + "/" + name));
    }

    // Single files both ways; a plain file unscrambles to itself.
    const std::string plain = data + "/autoexec.cfg", once = folder_ / "once", back = folder_ / "back";
    ASSERT_EQ(run_cipher_tool("scramble '" + plain + "' '" + once + "'"), 0);
    // Without --parameter the tool starts from 0x5A.
    EXPECT_EQ(test::read_text_file(once), cipher_scramble("echo hello\n", 0x5A));
    ASSERT_EQ(run_cipher_tool("unscramble '" + once + "' '" + back + "'"), 0);
    EXPECT_EQ(test::read_text_file(back), "echo hello\n");
    ASSERT_EQ(run_cipher_tool("unscramble '" + plain + "' '" + back + "'"), 0);
    EXPECT_EQ(test::read_text_file(back), "echo hello\n");

    // A destination that holds the source is never emptied.
    EXPECT_EQ(run_cipher_tool("scramble-tree '" + data + "' '" + folder_.path() + "/'"), 1);
    EXPECT_EQ(run_cipher_tool("scramble-tree '" + data + "' '" + data + "/inside'"), 1);
    EXPECT_TRUE(std::filesystem::exists(plain));
    // Exit code 2 stands for arguments the tool cannot take and 1 for a job that failed. 256 is
    // the first value too large for the one-byte parameter.
    EXPECT_EQ(run_cipher_tool("--parameter 256 scramble a b"), 2);
    EXPECT_EQ(run_cipher_tool("shuffle a b"), 2);
    EXPECT_EQ(run_cipher_tool("scramble '" + (folder_ / "missing") + "' '" + back + "'"), 1);
}

}  // namespace
}  // namespace zarel
