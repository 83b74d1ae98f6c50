// The data files a program ships with, found from where its executable is.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <vpc/files.h>

namespace vpc {
namespace {

bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

} // namespace

std::string data_path(const std::string& name) {
    if (name.empty()) return name;
    const std::filesystem::path rel(name);
    if (rel.is_absolute()) return name;
    if (const char* dir = std::getenv("TV_DATA_DIR"); dir && *dir) {
        const std::filesystem::path p = std::filesystem::path(dir) / rel;
        if (is_file(p)) return p.string();
    }
#ifdef __EMSCRIPTEN__
    // The page's files are preloaded at the root of its file system.
    const std::filesystem::path root = std::filesystem::path("/") / rel;
    if (is_file(root)) return root.string();
#else
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path dir = exe.parent_path();
        if (is_file(dir / rel)) return (dir / rel).string();
        const std::filesystem::path shared = dir.parent_path() / "share" / exe.filename() / rel;
        if (is_file(shared)) return shared.string();
    }
#endif
    return name;
}

} // namespace vpc
