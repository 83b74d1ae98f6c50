// A program that uses the game library alone (its own backend would run
// it): it links nothing of the window, headless sessions or captures.
#include "gamelib/graph1.h"

int main(int argc, char**) {
    if (argc > 1) put_pixel(1, 2, 3);
    return 0;
}
