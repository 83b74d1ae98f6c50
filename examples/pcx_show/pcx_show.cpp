// pcx_show: PCX pictures loaded and shown, and what a missing file does.
//
// PCX_init reserves a picture's block (64,001 bytes of the far heap);
// PCX_load decodes a 320 x 200 file into it and, with its last argument 1,
// loads the file's palette into the colour registers; PCX_show_buffer copies
// the block to the screen; PCX_delete frees it.  Keys 1, 2 and 3 show the
// editor's three pictures.  M asks PCX_load for a file that is not there:
// the library then prints "Couldn't find file!", waits for a key and ends
// the program with exit status 1.  PCX_load never returns from a failure,
// so a program that must go on checks that the file opens first.
//
// Keys: 1, 2, 3 show a picture, M loads a missing one, Esc quits.
#include <gamelib/graph2.h>
#include <gamelib/graph4.h>
#include <gamelib/graph5.h>
#include <gamelib/keys.h>

#include "../launch.h"

static void show(pcx_picture* pic, const char* name) {
    PCX_load(example_picture(name).c_str(), pic, 1);
    PCX_show_buffer(pic);
}

static int pcx_show() {
    setvmode(0x13);
    pcx_picture pic;
    PCX_init(&pic);
    show(&pic, "TNTitle.pcx");
    for (;;) {
        wait_for_vsync();
        const unsigned char key = get_scan_code();
        if (key == SCAN_ESC) break;
        if (key == SCAN_1) show(&pic, "TNTitle.pcx");
        if (key == SCAN_2) show(&pic, "menu.pcx");
        if (key == SCAN_3) show(&pic, "eyes.pcx");
        if (key == SCAN_M) {
            fill_screen(0);
            blit_string(8, 100, 15, "PCX_load(\"missing.pcx\") ...", 0);
            show(&pic, "missing.pcx");   // prints, waits for a key, ends the program
        }
    }
    PCX_delete(&pic);
    setvmode(3);
    return 0;
}

int main(int argc, char** argv) { return launch(argc, argv, "pcx_show", pcx_show); }
