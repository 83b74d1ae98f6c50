// The program's three pictures and its desktop icon, drawn with the library
// on the virtual PC, and the one palette they share.
//
// Every routine here resets the virtual machine and switches it to mode 13h
// before it draws, so the result never depends on what ran before: the same
// call gives the same bytes every time.
#pragma once

#include <cstdint>
#include <vector>

namespace tvtools {

enum pic_id { PIC_TITLE = 0, PIC_MENU = 1, PIC_EYES = 2 };
constexpr int PIC_COUNT = 3;

// "TNTitle.pcx", "menu.pcx", "eyes.pcx".
const char* pic_file_name(pic_id id);

// The shared palette: 256 entries of red, green, blue.  pics_palette6 gives
// the VGA's 6-bit components (0..63), pics_palette8 the 8-bit ones that the
// PCX files hold (pal6_to_8 of each).
void pics_palette6(uint8_t* palette6);
void pics_palette8(uint8_t* palette8);

// Draws picture `id` and returns its PIC_PIXELS palette indices and its
// 768-byte 8-bit palette.
void make_picture(pic_id id, uint8_t* pixels, uint8_t* palette8);

// The desktop icon, `size` x `size` RGBA pixels (size 48 or 64).
void make_icon(int size, std::vector<uint8_t>* rgba);

// Screen positions the pictures are designed around (what the program draws
// on top of them).
constexpr int MENU_BAR_ROWS = 36;
constexpr uint8_t CANVAS_COLOR = 15;

} // namespace tvtools
