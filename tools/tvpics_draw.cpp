// The three pictures of the paint program and its icon.  Everything is drawn
// on the virtual PC in mode 13h with the library's own routines, then read
// back from video memory and the colour registers.
#include "tvpics_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>

#include "gamelib/graph1.h"
#include "gamelib/graph3.h"
#include "pcxwrite.h"
#include "vpc/machine.h"

namespace tvtools {

namespace {

// --- palette ------------------------------------------------------------------

// The BIOS default palette ends in eight entries of black (248..255).  The
// pictures take 248..254 for a night-sky ramp; 255 stays black.
constexpr int SKY_FIRST = 248;
constexpr int SKY_STEPS = 7;
const uint8_t sky_ramp[SKY_STEPS][3] = {
    {2, 2, 9}, {4, 3, 13}, {6, 4, 17}, {9, 5, 21}, {12, 6, 25}, {16, 7, 29}, {21, 9, 33}};

// Colours of the default palette the pictures use by number.
enum : uint8_t {
    BLACK = 0,
    NAVY = 1,
    GREEN = 2,
    BROWN = 6,
    GREY = 7,
    DARK_GREY = 8,
    LIGHT_BLUE = 9,
    YELLOW_PALE = 14,
    WHITE = 15,
    INK = 16,          // black that is not the transparent colour 0
    GREY_3 = 19,       // grey ramp 16..31
    GREY_10 = 26,
    GREY_12 = 28,
    GREY_13 = 29,
    GREY_14 = 30,
    BLUE = 32,
    MAGENTA = 36,
    RED = 40,
    RED_ORANGE = 41,
    ORANGE = 42,
    AMBER = 43,
    YELLOW = 44,
    GREEN_BRIGHT = 48,
    CYAN = 52,
    SKY_BLUE = 53,
    AZURE = 54,
    LABEL_BLUE = 55,   // the title label's colour
    PASTEL_YELLOW = 68,
    PALE_YELLOW = 92,
    DEEP_BLUE = 104,   // the darker wheel: (0, 0, 28)
    DARK_RED = 112,    // (28, 0, 0)
    DARK_BROWN = 113,  // (28, 7, 0)
    DARK_AMBER = 115,  // (28, 21, 0)
    DARK_GREEN = 120,  // (0, 28, 0)
    DARK_AZURE = 127,  // (0, 7, 28)
    PINK = 61,         // (63, 31, 55)
    ROSE = 62,         // (63, 31, 47)
    SALMON = 64,       // (63, 31, 31)
    DARK_MAGENTA = 108,   // (28, 0, 28)
    WOOD = 114,        // (28, 14, 0)
};

void load_palette()
{
    for (int i = 0; i < SKY_STEPS; ++i) {
        RGB_color c = {sky_ramp[i][0], sky_ramp[i][1], sky_ramp[i][2]};
        set_palette_register(SKY_FIRST + i, &c);
    }
}

void start_machine()
{
    vpc::reset();
    setvmode(0x13);
    load_palette();
}

void read_palette6(uint8_t* palette6)
{
    for (int i = 0; i < 256; ++i) vpc::dac_read(i, palette6 + i * 3);
}

// --- small drawing helpers ----------------------------------------------------------

bool on_screen(int x, int y)
{
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

void pset(int x, int y, uint8_t c)
{
    if (on_screen(x, y)) put_pixel(x, y, c);
}

uint8_t pget(int x, int y)
{
    return static_cast<uint8_t>(get_pixel(x, y));
}

void box(int x1, int y1, int x2, int y2, uint8_t c)
{
    draw_rectangle(x1, y1, x2, y2, c);
}

// Frame with `tl` on the top and left edges and `br` on the bottom and right.
void bevel(int x1, int y1, int x2, int y2, uint8_t tl, uint8_t br)
{
    hline(x1, x2, y1, tl);
    vline(y1, y2, x1, tl);
    hline(x1, x2, y2, br);
    vline(y1 + 1, y2, x2, br);
}

// A raised button exactly covering x1..x2, y1..y2.
void button(int x1, int y1, int x2, int y2, uint8_t face)
{
    box(x1, y1, x2, y2, face);
    bevel(x1, y1, x2, y2, WHITE, DARK_GREY);
}

// A sunken frame around x1..x2, y1..y2 (the frame itself lies outside).
void sunken(int x1, int y1, int x2, int y2)
{
    bevel(x1 - 1, y1 - 1, x2 + 1, y2 + 1, DARK_GREY, WHITE);
}

// 4 x 4 ordered dither threshold, 0..15.
int bayer(int x, int y)
{
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return m[y & 3][x & 3];
}

// Colour of a ramp of `n` entries at position t (0..1), dithered at (x, y).
uint8_t ramp_at(const uint8_t* ramp, int n, double t, int x, int y)
{
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const double f = t * (n - 1);
    int i = static_cast<int>(f);
    if (i >= n - 1) return ramp[n - 1];
    const int frac16 = static_cast<int>((f - i) * 16.0);
    if (frac16 > bayer(x, y)) ++i;
    return ramp[i];
}

// Pixel art: one string per row, each character a colour from `keys`
// (pairs of character and colour); '.' leaves the pixel alone.
struct art_key {
    char ch;
    uint8_t color;
};

void pixel_art(int x0, int y0, const char* const* rows, int nrows, const art_key* keys,
               int nkeys)
{
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; rows[r][c]; ++c) {
            const char ch = rows[r][c];
            if (ch == '.') continue;
            for (int k = 0; k < nkeys; ++k)
                if (keys[k].ch == ch) {
                    pset(x0 + c, y0 + r, keys[k].color);
                    break;
                }
        }
}

void filled_circle(double cx, double cy, double r, uint8_t c)
{
    for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y) {
        const double dy = y + 0.5 - cy;
        if (dy * dy > r * r) continue;
        const double half = std::sqrt(r * r - dy * dy);
        int x1 = static_cast<int>(std::lround(cx - half));
        int x2 = static_cast<int>(std::lround(cx + half)) - 1;
        if (y < 0 || y >= SCREEN_HEIGHT) continue;
        if (x1 < 0) x1 = 0;
        if (x2 > SCREEN_WIDTH - 1) x2 = SCREEN_WIDTH - 1;
        if (x1 <= x2) hline(x1, x2, y, c);
    }
}

// A deterministic little random generator for the stars.
struct lcg {
    uint32_t s;
    int next(int n)
    {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
    }
};

// --- big letters ------------------------------------------------------------------

// A one-bit picture.
struct bits {
    int w = 0, h = 0;
    std::vector<uint8_t> b;
    int at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : b[y * w + x]; }
};

// The text in the ROM font, glyphs set closely (each one's empty columns
// trimmed, one column of space between them).
bits text_bits(const char* s)
{
    bits out;
    out.h = 8;
    std::vector<std::vector<uint8_t>> cols;
    for (const char* p = s; *p; ++p) {
        const int code = *p & 0x7F;
        int first = 8, last = -1;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (rom_char_set[code * 8 + r] & (0x80 >> c)) {
                    if (c < first) first = c;
                    if (c > last) last = c;
                }
        if (last < 0) first = 0, last = 2;   // a space
        if (!cols.empty()) cols.emplace_back(8, 0);
        for (int c = first; c <= last; ++c) {
            std::vector<uint8_t> col(8, 0);
            for (int r = 0; r < 8; ++r) col[r] = (rom_char_set[code * 8 + r] & (0x80 >> c)) ? 1 : 0;
            cols.push_back(col);
        }
    }
    out.w = static_cast<int>(cols.size());
    out.b.assign(out.w * out.h, 0);
    for (int x = 0; x < out.w; ++x)
        for (int y = 0; y < 8; ++y) out.b[y * out.w + x] = cols[x][y];
    return out;
}

// Doubles a one-bit picture and rounds its corners (the EPX rule).
bits smooth2x(const bits& in)
{
    bits out;
    out.w = in.w * 2;
    out.h = in.h * 2;
    out.b.assign(out.w * out.h, 0);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const int p = in.at(x, y);
            const int a = in.at(x, y - 1), b = in.at(x + 1, y), c = in.at(x - 1, y),
                      d = in.at(x, y + 1);
            int q1 = p, q2 = p, q3 = p, q4 = p;
            if (c == a && c != d && a != b) q1 = a;
            if (a == b && a != c && b != d) q2 = b;
            if (d == c && d != b && c != a) q3 = c;
            if (b == d && b != a && d != c) q4 = d;
            out.b[(2 * y) * out.w + 2 * x] = static_cast<uint8_t>(q1);
            out.b[(2 * y) * out.w + 2 * x + 1] = static_cast<uint8_t>(q2);
            out.b[(2 * y + 1) * out.w + 2 * x] = static_cast<uint8_t>(q3);
            out.b[(2 * y + 1) * out.w + 2 * x + 1] = static_cast<uint8_t>(q4);
        }
    return out;
}

// Enlarges a one-bit picture `n` times, pixel by pixel.
bits scale_bits(const bits& in, int n)
{
    bits out;
    out.w = in.w * n;
    out.h = in.h * n;
    out.b.assign(out.w * out.h, 0);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.b[y * out.w + x] = static_cast<uint8_t>(in.at(x / n, y / n));
    return out;
}

struct letter_style {
    const uint8_t* ramp;   // face colours from top to bottom
    int ramp_len;
    int face_top, face_bottom;   // rows of the picture the ramp spans
    uint8_t outline;
    uint8_t depth_color;
    int depth;   // extrusion towards the lower right
};

// Draws the one-bit picture with its top-left at (x0, y0): first the
// extrusion, then a one-pixel outline, then the face.
void draw_bits(const bits& g, int x0, int y0, const letter_style& st)
{
    for (int d = st.depth; d >= 1; --d)
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (g.at(x, y)) pset(x0 + x + d, y0 + y + d, st.depth_color);
    for (int y = -1; y <= g.h; ++y)
        for (int x = -1; x <= g.w; ++x) {
            if (g.at(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = g.at(x + dx, y + dy) != 0;
            if (near) pset(x0 + x, y0 + y, st.outline);
        }
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.at(x, y)) {
                const double t = static_cast<double>(y - st.face_top) /
                                 static_cast<double>(st.face_bottom - st.face_top);
                pset(x0 + x, y0 + y, ramp_at(st.ramp, st.ramp_len, t, x0 + x, y0 + y));
            }
}

// --- title picture ------------------------------------------------------------------

const uint8_t sky_entries[SKY_STEPS] = {248, 249, 250, 251, 252, 253, 254};
const uint8_t fire_ramp[] = {PALE_YELLOW, PASTEL_YELLOW, YELLOW, AMBER, ORANGE, RED_ORANGE, RED};
const uint8_t rainbow[] = {RED, ORANGE, YELLOW, GREEN_BRIGHT, CYAN, AZURE, BLUE, MAGENTA};

void sky(int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const double t = static_cast<double>(y - y1) / static_cast<double>(y2 - y1);
            put_pixel(x, y, ramp_at(sky_entries, SKY_STEPS, t, x, y));
        }
}

bool is_sky(uint8_t c)
{
    return c >= SKY_FIRST && c < SKY_FIRST + SKY_STEPS;
}

void stars(int count, int x1, int y1, int x2, int y2, uint32_t seed)
{
    lcg r{seed};
    for (int i = 0; i < count; ++i) {
        const int x = x1 + r.next(x2 - x1 + 1), y = y1 + r.next(y2 - y1 + 1);
        const int kind = r.next(10);
        if (!is_sky(pget(x, y))) continue;
        // keep the sky plain where the program writes "Press Any Key"
        if (x >= 146 && x <= 257 && y >= 176 && y <= 191) continue;
        if (kind < 6) {
            pset(x, y, kind < 3 ? GREY_10 : GREY_13);
        } else if (kind < 9) {
            pset(x, y, kind == 8 ? PASTEL_YELLOW : WHITE);
        } else {
            // a sparkle
            pset(x, y, WHITE);
            for (int d = 1; d <= 2; ++d) {
                const uint8_t c = d == 1 ? GREY_13 : GREY_3 + 4;
                if (is_sky(pget(x - d, y))) pset(x - d, y, c);
                if (is_sky(pget(x + d, y))) pset(x + d, y, c);
                if (is_sky(pget(x, y - d))) pset(x, y - d, c);
                if (is_sky(pget(x, y + d))) pset(x, y + d, c);
            }
        }
    }
}

// A rainbow brush stroke from x1 to x2: a sharp dry-brush start on the
// left, full width in the middle, a rounded end on the right, along a
// gentle arc.
void swoosh(int x1, int x2, double y_mid, double rise, double band)
{
    const int n = static_cast<int>(sizeof rainbow);
    lcg r{4242u};
    for (int x = x1; x <= x2; ++x) {
        const double u = static_cast<double>(x - x1) / (x2 - x1);   // 0..1 along the stroke
        double w = std::pow(u / 0.35, 0.7);
        if (u > 0.35) w = 1.0;
        if (u > 0.9) w = std::sqrt(std::max(0.0, 1.0 - std::pow((u - 0.9) / 0.1, 2)));
        const double thick = band * w;
        const double centre = y_mid - rise * std::sin(u * std::numbers::pi) + rise * 0.6 * u;
        const double top = centre - thick * n / 2.0;
        for (int s = 0; s < n; ++s) {
            const int ya = static_cast<int>(std::lround(top + s * thick));
            const int yb = static_cast<int>(std::lround(top + (s + 1) * thick)) - 1;
            for (int y = ya; y <= yb; ++y) {
                // dry brush: the thin start lets the sky through here and there
                if (u < 0.3 && r.next(100) < static_cast<int>((0.3 - u) * 160)) continue;
                pset(x, y, rainbow[s]);
            }
        }
        // bristle streaks: a few darker hairlines along the stroke
        if (thick >= 2.0)
            for (int s = 1; s < n; s += 3) {
                const int y = static_cast<int>(std::lround(top + s * thick + thick * 0.5));
                if ((x / 9 + s) % 4 == 0) pset(x, y, rainbow[s - 1]);
            }
    }
}

// A painter's palette board with paint blobs, and a brush across it.
void painters_palette(int cx, int cy)
{
    // the board: an ellipse of wood with a thumb hole
    for (int y = -16; y <= 16; ++y)
        for (int x = -30; x <= 30; ++x) {
            const double e = (x * x) / (30.0 * 30.0) + (y * y) / (16.0 * 16.0);
            if (e > 1.0) continue;
            uint8_t c = e > 0.82 ? DARK_BROWN : BROWN;
            if (e <= 0.7) c = ((x + y * 3) % 11 == 0) ? BROWN : WOOD;   // wood grain
            pset(cx + x, cy + y, c);
        }
    // the thumb hole and the notch show the sky behind
    for (int y = -4; y <= 4; ++y)
        for (int x = -5; x <= 5; ++x)
            if (x * x / 25.0 + y * y / 16.0 <= 1.0) {
                const int px = cx + 14 + x, py = cy + 5 + y;
                pset(px, py, ramp_at(sky_entries, SKY_STEPS, py / 199.0, px, py));
            }
    // paint blobs
    const struct {
        int dx, dy;
        uint8_t c, shade;
    } blobs[] = {{-20, -5, RED, DARK_RED},           {-10, -10, YELLOW, AMBER},
                 {2, -11, GREEN_BRIGHT, DARK_GREEN}, {14, -8, AZURE, DARK_AZURE},
                 {-19, 6, WHITE, GREY_12},           {-7, 3, MAGENTA, DARK_MAGENTA},
                 {22, 2, ORANGE, RED_ORANGE}};
    for (const auto& b : blobs) {
        filled_circle(cx + b.dx + 0.5, cy + b.dy + 0.5, 4.2, b.shade);
        filled_circle(cx + b.dx, cy + b.dy, 3.6, b.c);
        pset(cx + b.dx - 1, cy + b.dy - 2, WHITE);
    }
    // the brush, lying across the board: its tip up to the right of the
    // blobs, the handle running down to the lower right
    const double tx = cx + 24, ty = cy - 17, ex = cx + 52, ey = cy + 20;
    const double len = std::hypot(ex - tx, ey - ty);
    for (int i = 0; i <= static_cast<int>(len); ++i) {
        const double t = i / len;
        const int x = static_cast<int>(std::lround(tx + (ex - tx) * t));
        const int y = static_cast<int>(std::lround(ty + (ey - ty) * t));
        uint8_t light, base, shade;
        int half;
        if (t < 0.08) {   // wet tip
            light = AZURE, base = AZURE, shade = DARK_AZURE, half = 0;
        } else if (t < 0.22) {   // bristles
            light = BROWN, base = DARK_BROWN, shade = DARK_BROWN, half = 1;
        } else if (t < 0.34) {   // ferrule
            light = WHITE, base = GREY_13, shade = GREY_10, half = 1;
        } else {   // handle
            light = SALMON, base = RED, shade = DARK_RED, half = t > 0.92 ? 0 : 1;
        }
        pset(x - half, y, light);
        pset(x, y, base);
        pset(x + half, y, shade);
        if (half) pset(x + half + 1, y, INK);
    }
}

void draw_title()
{
    sky(0, 0, 319, 199);
    stars(260, 0, 0, 319, 199, 1987u);

    swoosh(16, 304, 100.0, 9.0, 3.0);

    // "Tintorvanel": the ROM font doubled twice with rounded corners.
    const bits name = smooth2x(smooth2x(text_bits("Tintorvanel")));
    const int x0 = (SCREEN_WIDTH - name.w) / 2 - 2;
    const int y0 = 42;
    const letter_style st = {fire_ramp, static_cast<int>(sizeof fire_ramp), 0, 27, INK, DARK_RED, 3};
    draw_bits(name, x0, y0, st);

    const char* sub = "a paint program for the VGA";
    blit_string((SCREEN_WIDTH - 8 * static_cast<int>(std::strlen(sub))) / 2 + 1, 131, INK, sub, 1);
    blit_string((SCREEN_WIDTH - 8 * static_cast<int>(std::strlen(sub))) / 2, 130, PALE_YELLOW, sub, 1);

    painters_palette(62, 172);

    // Version, small and quiet, at the top right.
    blit_string(272, 6, GREY_10, "v0.80", 1);
}

// --- menu picture ------------------------------------------------------------------

const char* const about_art[] = {
    "..bbbbbb..",
    ".bbbwwbbb.",
    "bbbbwwbbbb",
    "bbbbbbbbbb",
    "bbbwwwbbbb",
    "bbbbwwbbbb",
    "bbbbwwbbbb",
    "bbbbwwbbbb",
    ".bbwwwwbb.",
    "..bbbbbb..",
};

const char* const page_art[] = {
    "kkkkkkk...",
    "kwwwwwkk..",
    "kwwwwwkwk.",
    "kwwwwwkkkk",
    "kwwwwwwwwk",
    "kwwwwwwwwk",
    "kwwwwwwwwk",
    "kwwwwwwwwk",
    "kwwwwwwwwk",
    "kkkkkkkkkk",
};

const char* const floppy_art[] = {
    "kkkkkkkkkk.",
    "kmmssksmmmk",
    "kmmssksmmmk",
    "kmmssssmmmk",
    "kmmmmmmmmmk",
    "kmwwwwwwwmk",
    "kmwlllllwmk",
    "kmwwwwwwwmk",
    "kkkkkkkkkkk",
};

const char* const folder_art[] = {
    ".kkkk........",
    "kyyyyk.......",
    "kyyyyykkkkkk.",
    "kyykkkkkkkkkk",
    "kykaaaaaaaaak",
    "kykaaaaaaaak.",
    "kkaaaaaaaaak.",
    "kkaaaaaaaak..",
    "kkkkkkkkkkk..",
};

// An eraser lying aslant, its top-right corner at (x, y): a pink body over
// a blue band, seven rows high.
void eraser(int x, int y)
{
    for (int r = 0; r < 7; ++r) {
        const int x2 = x - r, x1 = x2 - 6;
        const uint8_t fill = r < 4 ? PINK : SKY_BLUE;
        if (r == 0 || r == 6) {
            hline(x1, x2, y + r, INK);
            continue;
        }
        hline(x1 + 1, x2 - 1, y + r, fill);
        pset(x1, y + r, INK);
        pset(x2, y + r, INK);
    }
    // a light edge along the top of the body
    hline(x - 6, x - 2, y + 1, ROSE);
}

// A 3 x 5 font for the key hints of the menu bar: capitals, digits and a few
// signs, each glyph three columns of five rows.
struct mini_glyph {
    char ch;
    const char* rows[5];
};

const mini_glyph mini_font[] = {
    {'A', {"###", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {"###", "#..", "#..", "#..", "###"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'H', {"#.#", "#.#", "###", "#.#", "#.#"}}, {'I', {"###", ".#.", ".#.", ".#.", "###"}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'O', {"###", "#.#", "#.#", "#.#", "###"}}, {'P', {"###", "#.#", "###", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "#.#", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {"###", "#..", "###", "..#", "###"}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "#.#", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}}, {'G', {"###", "#..", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}}, {'2', {"##.", "..#", ".#.", "#..", "###"}},
    {'3', {"##.", "..#", ".#.", "..#", "##."}}, {'<', {"..#", ".#.", "#..", ".#.", "..#"}},
    {'>', {"#..", ".#.", "..#", ".#.", "#.."}}, {'-', {"...", "...", "###", "...", "..."}},
    {':', {"...", ".#.", "...", ".#.", "..."}}, {',', {"...", "...", "...", ".#.", "#.."}},
};

// Draws `s` in the 3 x 5 font, four pixels a character; returns the width.
int mini_text(int x, int y, const char* s, uint8_t c)
{
    int cx = x;
    for (const char* p = s; *p; ++p) {
        if (*p == ' ') {
            cx += 3;
            continue;
        }
        for (const mini_glyph& g : mini_font)
            if (g.ch == *p) {
                for (int r = 0; r < 5; ++r)
                    for (int k = 0; k < 3; ++k)
                        if (g.rows[r][k] == '#') pset(cx + k, y + r, c);
                break;
            }
        cx += 4;
    }
    return cx - x;
}

// A filled arrow in a button of the strip window: pointing left (dir -1)
// or right (dir 1), spanning x1..x2 of rows y1..y2.
void arrow_button(int x1, int y1, int x2, int y2, int dir)
{
    button(x1, y1, x2, y2, GREY);
    const int cy = (y1 + y2) / 2;
    const int head = 5;
    const int left = x1 + 5, right = x2 - 5;
    for (int i = 0; i < head; ++i) {
        // head: a triangle 2*i+1 high at distance i from its tip
        const int x = dir < 0 ? left + i : right - i;
        const int h = i > 3 ? 3 : i;
        vline(cy - h, cy + h, x, NAVY);
    }
    const int sx1 = dir < 0 ? left + head : left, sx2 = dir < 0 ? right : right - head;
    box(sx1, cy - 1, sx2, cy + 1, NAVY);
    // a light edge on top of the shaft and head
    hline(sx1, sx2, cy - 2, LIGHT_BLUE);
}

void draw_menu()
{
    // the canvas: what a cleared canvas shows
    box(0, MENU_BAR_ROWS, 319, 199, CANVAS_COLOR);

    // the bar: a grey panel with a light top edge and a dark bottom
    box(0, 0, 319, MENU_BAR_ROWS - 1, GREY);
    hline(0, 319, 0, WHITE);
    hline(0, 319, 33, GREY_10);
    hline(0, 319, 34, DARK_GREY);
    hline(0, 319, 35, INK);

    // about: an "i" on a blue badge, x 2..23, y 2..13
    button(2, 2, 23, 13, GREY);
    const art_key about_keys[] = {{'b', NAVY}, {'w', WHITE}};
    pixel_art(8, 3, about_art, 10, about_keys, 2);

    // clear: a blank page and an eraser, x 28..53, y 2..13
    button(28, 2, 53, 13, GREY);
    const art_key page_keys[] = {{'w', WHITE}, {'k', DARK_GREY}};
    pixel_art(31, 3, page_art, 10, page_keys, 2);
    eraser(50, 5);

    // colour wells: a dark slot behind the two outlines the program draws
    sunken(61, 1, 86, 13);
    box(61, 1, 86, 13, GREY_10);
    box(72, 2, 75, 12, GREY_10);

    // the strip window x 95..218, y 0..8, in a dark frame
    vline(0, 9, 94, DARK_GREY);
    vline(0, 9, 219, WHITE);
    hline(94, 219, 9, WHITE);
    hline(94, 218, 9, DARK_GREY);
    box(95, 0, 218, 8, BLACK);

    // scroll arrows under the strip
    arrow_button(124, 15, 153, 23, -1);
    arrow_button(161, 15, 189, 23, 1);

    // title label and file-name prompt: a black box 13 cells wide at (8, 16)
    sunken(8, 16, 112, 23);
    box(8, 16, 112, 23, BLACK);

    // coordinate readout: 15 cells from (198, 20)
    sunken(198, 20, 317, 27);
    box(198, 20, 317, 27, BLACK);

    // save: a floppy disk, x 225..248, y 5..15
    button(225, 5, 248, 15, GREY);
    const art_key floppy_keys[] = {{'k', INK}, {'m', DEEP_BLUE}, {'s', GREY_13}, {'w', WHITE},
                                   {'l', LIGHT_BLUE}};
    pixel_art(231, 6, floppy_art, 9, floppy_keys, 5);

    // load: an open folder, x 257..279, y 5..15
    button(257, 5, 279, 15, GREY);
    const art_key folder_keys[] = {{'k', DARK_BROWN}, {'y', AMBER}, {'a', YELLOW_PALE}};
    pixel_art(262, 6, folder_art, 9, folder_keys, 3);

    // a small painter's logo at the right end of the bar
    filled_circle(302, 8, 6.5, DARK_BROWN);
    filled_circle(302, 8, 5.6, WOOD);
    filled_circle(304.5, 10.5, 1.6, GREY);
    pset(299, 5, RED);
    pset(300, 5, RED);
    pset(302, 4, YELLOW);
    pset(303, 4, YELLOW);
    pset(305, 6, GREEN_BRIGHT);
    pset(306, 6, GREEN_BRIGHT);
    pset(298, 8, AZURE);
    pset(298, 9, AZURE);

    // key hints along the bottom of the bar
    const char* hints[] = {"1 2 3 BRUSH", "< > SCROLL", "C CLEAR", "Q QUIT"};
    int x = 8;
    for (const char* h : hints) {
        x += mini_text(x, 27, h, DARK_GREY) + 9;
        if (h != hints[3]) pset(x - 6, 29, GREY_10);
    }
}

// --- eyes picture ------------------------------------------------------------------

// The eyeball: 'k' its rim, 'w' white, 's' the shade under the lid, 'g'
// the shade at the lower rim; '.' lies outside and stays colour 0.
const char* const eyeball[16] = {
    ".....kkkkkk.....",
    "...kksssssskk...",
    "..kssswwwwsssk..",
    ".ksswwwwwwwwssk.",
    ".kswwwwwwwwwwsk.",
    "kswwwwwwwwwwwwsk",
    "kwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwk",
    ".kwwwwwwwwwwwwk.",
    ".kgwwwwwwwwwwgk.",
    "..kggwwwwwwggk..",
    "...kkggggggkk...",
    ".....kkkkkk.....",
};

// One 16 x 16 eye frame at cell origin (x0, y0), the iris moved by (gx, gy)
// from the centre.
void eye_frame(int x0, int y0, double gx, double gy)
{
    const double c = 7.5;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const char e = eyeball[y][x];
            uint8_t col = BLACK;
            if (e == 'k') col = INK;
            if (e == 'w' || e == 's' || e == 'g') {
                col = e == 'w' ? WHITE : (e == 's' ? GREY_13 : GREY_14);
                const double ix = x - c - gx, iy = y - c - gy;
                const double i2 = ix * ix + iy * iy;
                if (i2 <= 3.6 * 3.6) col = i2 > 2.6 * 2.6 ? DARK_AZURE : AZURE;
                if (i2 <= 1.6 * 1.6) col = INK;
            }
            put_pixel(x0 + x, y0 + y, col);
        }
    // the glint, up and left of the pupil
    const int hx = static_cast<int>(std::lround(c + gx - 1.5));
    const int hy = static_cast<int>(std::lround(c + gy - 1.5));
    put_pixel(x0 + hx, y0 + hy, WHITE);
}

void draw_eyes()
{
    fill_screen(static_cast<char>(GREY_3));
    // the cell grid: columns 0, 17, 34, 51 and rows 0, 17
    for (int k = 0; k < 4; ++k) vline(0, 17, k * 17, DARK_GREY);
    hline(0, 51, 0, DARK_GREY);
    hline(0, 51, 17, DARK_GREY);
    // the frames: looking left, up, right
    const double look[3][2] = {{-3.0, 0.5}, {0.0, -2.5}, {3.0, 0.5}};
    for (int f = 0; f < 3; ++f) {
        box(17 * f + 1, 1, 17 * f + 16, 16, BLACK);
        eye_frame(17 * f + 1, 1, look[f][0], look[f][1]);
    }
    // a larger view of the frames for anyone who opens the picture
    blit_string(8, 40, GREY_12, "eyes: left, up, right", 1);
    for (int f = 0; f < 3; ++f) {
        const int ox = 8 + f * 72, oy = 56;
        box(ox - 1, oy - 1, ox + 64, oy + 64, DARK_GREY);
        box(ox, oy, ox + 63, oy + 63, GREY_10);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t c = pget(17 * f + 1 + x, 1 + y);
                if (c != BLACK) box(ox + x * 4, oy + y * 4, ox + x * 4 + 3, oy + y * 4 + 3, c);
            }
    }
    blit_string(8, 132, GREY_10, "colour 0 is transparent", 1);
}

// --- icon ----------------------------------------------------------------------------

void draw_icon(int size)
{
    // a tile of night sky with a big "T" and a rainbow stroke
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            put_pixel(x, y, ramp_at(sky_entries, SKY_STEPS, static_cast<double>(y) / (size - 1), x, y));
    stars(size / 3, 2, 2, size - 3, size / 2, 7u);
    const double s = size / 64.0;
    swoosh(static_cast<int>(3 * s), static_cast<int>(size - 4 * s), 47 * s, 3.0 * s, size >= 64 ? 1.5 : 1.0);
    // the letter's rows 0..6 (row 7 of the glyph is empty)
    bits t = text_bits("T");
    t.h = 7;
    t.b.resize(t.w * t.h);
    const bits g = size >= 64 ? scale_bits(smooth2x(t), 3) : smooth2x(smooth2x(t));
    const int gx = (size - g.w) / 2 - 1, gy = (size - g.h) / 2 - 2;
    const letter_style st = {fire_ramp, static_cast<int>(sizeof fire_ramp), 0, g.h - 1, INK, DARK_RED,
                             size >= 64 ? 3 : 2};
    draw_bits(g, gx, gy, st);
}

} // namespace

const char* pic_file_name(pic_id id)
{
    switch (id) {
    case PIC_TITLE: return "TNTitle.pcx";
    case PIC_MENU: return "menu.pcx";
    case PIC_EYES: return "eyes.pcx";
    }
    return "";
}

void pics_palette6(uint8_t* palette6)
{
    start_machine();
    read_palette6(palette6);
}

void pics_palette8(uint8_t* palette8)
{
    uint8_t p6[768];
    pics_palette6(p6);
    for (int i = 0; i < 768; ++i) palette8[i] = pal6_to_8(p6[i]);
}

void make_picture(pic_id id, uint8_t* pixels, uint8_t* palette8)
{
    start_machine();
    switch (id) {
    case PIC_TITLE: draw_title(); break;
    case PIC_MENU: draw_menu(); break;
    case PIC_EYES: draw_eyes(); break;
    }
    std::memcpy(pixels, vpc::vga_memory(), PIC_PIXELS);
    uint8_t p6[768];
    read_palette6(p6);
    for (int i = 0; i < 768; ++i) palette8[i] = pal6_to_8(p6[i]);
}

void make_icon(int size, std::vector<uint8_t>* rgba)
{
    if (size != 48) size = 64;
    start_machine();
    draw_icon(size);
    uint8_t p6[768];
    read_palette6(p6);
    const uint8_t* mem = vpc::vga_memory();
    rgba->assign(static_cast<size_t>(size) * size * 4, 0);
    // rounded corners: pixels outside a corner radius are transparent
    const double r = size / 8.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double cx = x < r ? r : (x > size - 1 - r ? size - 1 - r : x);
            const double cy = y < r ? r : (y > size - 1 - r ? size - 1 - r : y);
            const double d = std::hypot(x - cx, y - cy);
            if (d > r + 0.5) continue;
            const uint8_t c = mem[y * SCREEN_WIDTH + x];
            uint8_t* p = &(*rgba)[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = pal6_to_8(p6[c * 3]);
            p[1] = pal6_to_8(p6[c * 3 + 1]);
            p[2] = pal6_to_8(p6[c * 3 + 2]);
            p[3] = d > r - 0.5 ? 128 : 255;
        }
}

} // namespace tvtools
