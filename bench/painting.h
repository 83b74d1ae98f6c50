// Ten seconds of painting in the editor, driven as a test drives it: the
// pointer moves every display frame along loops over the canvas with the
// left button held, a colour is picked from the strip every 2.5 s and the
// brush size changes.  The session hands control back and forth with its
// caller at every frame, which is what the headless painting figures and the
// GIF of a painting session measure.
#pragma once

#include <cmath>
#include <string>

#include "vpc/headless.h"
#include "vpc/machine.h"

// Leaves the title picture and waits for the editor's frame loop; false if
// it never came.
inline bool enter_editor(vpc::Session& s) {
    s.run_frames(5);
    s.type("2");   // leaves the title; the medium brush is the default anyway
    if (!s.run_until([] { return vpc::mouse_pointer_shown(); }, 70 * 10)) return false;
    s.mouse_move(160, 120);
    s.run_frames(10);
    return true;
}

constexpr int PAINT_FRAMES = 701;   // 10 s of display frames

inline void paint_ten_seconds(vpc::Session& s) {
    for (int f = 0; f < PAINT_FRAMES; ++f) {
        const int phase = f % 175;
        if (phase == 0) {
            s.mouse_up(0);
            s.mouse_move(100 + (f / 175) * 30, 3);   // a colour from the strip
            s.run_frames(2);
            s.mouse_down(0);
            s.run_frames(2);
            s.mouse_up(0);
            s.type(std::string(1, static_cast<char>('1' + (f / 175) % 3)));
            f += 4;
            continue;
        }
        const double a = phase * 2 * 3.14159265 / 170;
        s.mouse_move(160 + static_cast<int>(110 * std::cos(a) * std::sin(a * 0.5 + f / 175)),
                     118 + static_cast<int>(70 * std::sin(a)));
        if (phase == 3) s.mouse_down(0);
        s.run_frames(1);
    }
    s.mouse_up(0);
    s.run_frames(1);
}
