// hello_ship: shows the first line of its data file, greeting.txt, found
// with vpc::data_path wherever the program is installed, until Esc.
//
// Keys: Esc quits.
#include <cstdio>
#include <cstring>
#include <string>

#include <gamelib/graph1.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>
#include <vpc/files.h>
#ifdef __EMSCRIPTEN__
#include <vpc/browser.h>
#else
#include <vpc/headless.h>
#include <vpc/window.h>
#endif

// The same game routine is handed to whichever runner fits: the browser under Emscripten,
// otherwise a script given on the command line or a window, and its result feeds the exit status.
int hello_ship() {
    char line[41] = "";
    std::FILE* f = std::fopen(vpc::data_path("greeting.txt").c_str(), "r");
    if (!f) {
        std::printf("greeting.txt: not found\n");
        return 1;
    }
    // An empty file is no error: the line becomes blank and the screen still waits for Esc.
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    // Cuts at the first CR or LF, so "Hi\r\n" ends at index 2; with neither, this just rewrites
    // the terminator.
    line[std::strcspn(line, "\r\n")] = 0;
    setvmode(0x13);
    blit_string(8, 8, 15, line, 0);
    while (get_scan_code() != SCAN_ESC) wait_for_vsync();
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    (void)argc, (void)argv;
    return vpc::run_in_browser(hello_ship);
#else
    // Any other arguments fall through to the window.
    if (argc == 3 && !std::strcmp(argv[1], "--script")) {
        std::string message;
        const int status = vpc::run_script(hello_ship, argv[2], &message);
        if (!message.empty()) std::fprintf(stderr, "hello_ship: %s\n", message.c_str());
        return status;
    }
    vpc::WindowOptions options;
    options.title = "hello_ship";
    std::string error;
    const int status = vpc::run_in_window(hello_ship, options, &error);
    if (status < 0) std::fprintf(stderr, "hello_ship: %s\n", error.c_str());
    // A negative status is the runner's own failure, reported as 1; the game's 0 or 1 passes
    // unchanged.
    return status < 0 ? 1 : status;
#endif
}
