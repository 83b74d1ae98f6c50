// A game that runs in a window only: it draws, reads back what it drew and
// ends with status 0 when the pixels are right, 3 when not.
#include <cstdio>
#include <string>

#include "gamelib/graph1.h"
#include "vpc/window.h"

int main() {
    std::string error;
    int status = vpc::run_in_window(
        [] {
            setvmode(0x13);
            put_pixel(10, 20, 42);
            vline(30, 40, 50, 7);
            bool ok = static_cast<unsigned char>(get_pixel(10, 20)) == 42 &&
                      static_cast<unsigned char>(get_pixel(50, 35)) == 7 && get_pixel(11, 20) == 0;
            setvmode(0x03);
            return ok ? 0 : 3;
        },
        vpc::WindowOptions{}, &error);
    if (status < 0) std::fprintf(stderr, "window_game: %s\n", error.c_str());
    return status;
}
