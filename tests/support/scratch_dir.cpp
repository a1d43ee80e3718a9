/*
 * Makes a uniquely named folder, fills it on request and removes it with the object.
 */
#include "support/scratch_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "transfer/disk/file_names.h"

namespace vrbolan::testing {

ScratchDir::ScratchDir() {
    // Two folders made within one clock tick still differ by this number, also when threads make
    // them at once.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::path(TempDirPath()) /
            ("vrbolan-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // With an error code a failed removal is passed over instead of thrown, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::MakeFile(const std::u16string& name, std::uintmax_t size) const {
    const std::filesystem::path file = path_ / std::filesystem::path(name);
    {
        std::ofstream out(file, std::ios::binary);
        if (!out) {
            throw std::runtime_error("cannot create " + file.string());
        }
    }
    // The stream is closed by now, so the file is resized with no handle of ours open; added bytes
    // read as zeros.
    std::filesystem::resize_file(file, size);
    return file;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vrbolan::testing
