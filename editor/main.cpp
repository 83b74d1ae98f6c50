// The tintorvanel executable: the paint program on the virtual PC, shown in a
// desktop window or driven headless by a script.  The paint program has no
// settings of its own (as on the original machine); the options, those every
// program on the virtual PC takes (vpc/options.h), choose how it is shown
// and driven.
#include <filesystem>

#include "editor/editor.h"
#include "vpc/options.h"

int main(int argc, char** argv) {
    // The pictures used for any the current directory lacks: installed, in
    // <prefix>/share/tintorvanel beside <prefix>/bin; in a build, in
    // pictures/ at the top of the build (build/editor/tintorvanel and
    // build/pictures).
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path top = exe.parent_path().parent_path();
        for (const std::filesystem::path& data : {top / "share" / "tintorvanel", top / "pictures"}) {
            if (std::filesystem::is_regular_file(data / "TNTitle.pcx", ec)) {
                picture_dir = data.string();
                break;
            }
        }
    }

    vpc::ProgramInfo info;
    info.name = "tintorvanel";
    info.title = "Tintorvanel";
    info.summary = "Tintorvanel, a paint program for a mode 13h VGA PC.  It reads TNTitle.pcx,\n"
                   "menu.pcx and eyes.pcx from the current directory.";
    info.notes = "In the window: F11 or Alt+Enter toggles fullscreen, F12 saves a screenshot\n"
                 "as tintorvanel-NNNN.png in the current directory, F10 starts and stops\n"
                 "recording an animated GIF, tintorvanel-NNNN.gif (both 640 x 480 unless\n"
                 "--capture raw).";
    return vpc::launch(info, argc, argv, tintorvanel_main);
}
