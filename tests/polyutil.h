// Polygons for the tests of the polygon routines, built in one expression.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "gamelib/graph3.h"

namespace tvtest {

// A polygon of the given corners (vertices[0] on, the rest zero; at most
// MAX_VERTICES), outline colour, closing edge and local origin (lxo, lyo).
inline polygon make_polygon(std::initializer_list<vertex> corners, int colour = 0, int closed = 0, int lxo = 0,
                            int lyo = 0) {
    polygon p{};
    p.b_color = colour;
    p.closed = closed;
    p.lxo = lxo;
    p.lyo = lyo;
    p.num_vertices = static_cast<int>(std::min<size_t>(corners.size(), MAX_VERTICES));
    std::copy_n(corners.begin(), p.num_vertices, p.vertices);
    return p;
}

}   // namespace tvtest
