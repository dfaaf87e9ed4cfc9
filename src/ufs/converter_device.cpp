/*
 * Brings converted files up to date as a side effect of lookups and never supplies a file itself:
 * opening always yields null and stat always false. Both calls go through convert, which compares
 * the converted file's time with those of the sources named in its dependency file, and runs the
 * external converter when the result is missing or older. A per-thread flag stops lookups made
 * during that check from starting another conversion.
 */
#include "ufs/converter_device.h"

#include "platform/child_process.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/path.h"
#include "ufs/uberfs_device.h"

namespace zarel {

namespace {

// Where the mount table puts things: converted files and archives, the
// dependency folder, the source folders.
constexpr uberfs_device_t::priority_range_t converted_range{0, 199};
constexpr uberfs_device_t::priority_range_t dependency_range{-1, 1};
constexpr uberfs_device_t::priority_range_t source_range{400, 499};

// The check stats through the root device; were the converter mounted inside
// one of those ranges it would be asked again from within itself.
thread_local bool converting = false;

}  // namespace

bool read_dependency_file(const char* path, std::vector<std::string>& out)
{
    uberfs_device_t* root = fs_uberfs_device();
    if (!root)
        return false;
    std::string dependency_path = std::string(path) + ".dep";
    std::unique_ptr<file_t> file = root->open_read_ranged(dependency_path.c_str(), dependency_range);
    if (!file)
        return false;
    std::unique_ptr<std::vector<std::string>> lines = read_text_lines(file.get());
    if (!lines) {
        log_error("Error reading dependency file '%s'.", dependency_path.c_str());
        return false;
    }
    for (const std::string& line : *lines) {
        // Only the text before the first space counts; a line without a space is taken whole. An
        // empty line, or one that starts with a space, fails the file, and names gathered before
        // it stay in out.
        std::string word = line.substr(0, line.find(' '));
        if (word.empty()) {
            log_error("Error processing dependency file '%s'.", dependency_path.c_str());
            return false;
        }
        out.push_back(std::move(word));
    }
    return true;
}

bool check_converted_resource(const char* path)
{
    uberfs_device_t* root = fs_uberfs_device();
    if (!root)
        return false;
    fs_stat_t converted;
    // True means a conversion is needed. The range limits the search to converted files, so a
    // source under the same path is not mistaken for the result.
    if (!root->stat_ranged(path, &converted, converted_range))
        return true;
    std::vector<std::string> dependencies;
    if (!read_dependency_file(path, dependencies))
        return true;
    for (const std::string& dependency : dependencies) {
        fs_stat_t source;
        // Equal times count as up to date: with a converted time of 100, a source at 100 passes
        // and one at 101 forces a conversion. A source that cannot be found forces one too.
        if (!root->stat_ranged(dependency.c_str(), &source, source_range) || source.time > converted.time)
            return true;
    }
    return false;
}

void converter_device_t::convert(const char* path, bool report_failure)
{
    // Only paths of this namespace reach the converter's command line.
    if (converting || path[0] != '/' || !fs_path_stays_inside(path))
        return;
    // Set only after the early return above, so a nested call leaves without clearing the flag of
    // the call it came from.
    converting = true;
    if (child_program_exists(converter_.c_str()) && check_converted_resource(path)) {
        int code = run_child_process({converter_, "-quiet", path});
        if (code != 0 && report_failure)
            log_error("Failed to convert the file '%s' (error %d).", path, code);
    }
    converting = false;
}

std::unique_ptr<file_t> converter_device_t::open_read(const char* path)
{
    convert(path, true);
    return nullptr;
}

bool converter_device_t::stat(const char* path, fs_stat_t* out)
{
    // A failed conversion stays silent here and is reported only when the file is opened.
    convert(path, false);
    return false;
}

}  // namespace zarel
