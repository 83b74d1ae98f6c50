// The demo's native front end: in a window, or headless with a script, with
// the options every program on the virtual PC takes (vpc/options.h).
#include <filesystem>

#include "demo.h"
#include "vpc/options.h"

int main(int argc, char** argv) {
    // The tune: made beside the demo in a build, installed in
    // <prefix>/share/tintorvanel beside <prefix>/bin.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const std::filesystem::path& tune :
             {exe.parent_path() / "tune.imf", exe.parent_path().parent_path() / "share" / "tintorvanel" / "tune.imf"}) {
            if (std::filesystem::is_regular_file(tune, ec)) {
                demo::tune_file = tune.string();
                break;
            }
        }
    }
    vpc::ProgramInfo info;
    info.name = "tintorvanel-demo";
    info.title = "Tintorvanel library demo";
    info.summary = "A walk through the Tintorvanel game and graphics library, one screen\n"
                   "at a time (see docs/demo.md).";
    info.notes = "In the demo: a key goes on to the next screen, Backspace goes back one,\n"
                 "Esc leaves; on the title, 1 to 9 go straight to the screens it lists.";
    return vpc::launch(info, argc, argv, demo::run);
}
