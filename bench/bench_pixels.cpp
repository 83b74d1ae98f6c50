// Pixel routines against a plain loop over a host array doing the same
// stores.  Each benchmark reports "px", the pixels one iteration writes (or,
// for transparent routines, looks at), so that the report can give
// nanoseconds per pixel.
//
//   pixel_put_pixel      put_pixel at 4,096 scattered points
//   pixel_bline          bline: 64 lines between scattered end points
//   pixel_draw_sprite    draw_sprite of a 16 x 16 frame (a disc, colour 0
//                        around it) at 64 places
//   pixel_blit_string    blit_string of a 40-character line, opaque
//   pixel_write_pixel_z  write_pixel_z at 4,096 scattered points of 320 x 400
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gamelib/graph1.h"
#include "gamelib/graph2.h"
#include "gamelib/graph3.h"
#include "vpc/machine.h"

namespace {

// Both sides of each pair loop over this same count, so the px figure and the amount of work stay
// equal between them.
constexpr int POINTS = 4096;
constexpr int LINES = 64;
constexpr int SPRITES = 64;
// 40 characters of 8 pixels make 320, exactly one screen row, so no glyph runs past the right
// edge.
const char* const TEXT = "X: 123  Y: 045   Tintorvanel  0123456789";

struct Point {
    int x, y;
};

// A linear congruential generator modulo 2^32: the same seed gives the same points, which is how a
// routine and its reference get identical work. The low 8 bits are dropped because they repeat
// with a short period. With seed 1 the first step gives 1015568748, shifted to 3967065, and modulo
// 320 that is x = 25. w and h must not be zero.
std::vector<Point> scattered(int n, int w, int h, uint32_t seed) {
    std::vector<Point> v(static_cast<size_t>(n));
    for (auto& p : v) {
        seed = seed * 1664525u + 1013904223u;
        p.x = static_cast<int>((seed >> 8) % static_cast<uint32_t>(w));
        seed = seed * 1664525u + 1013904223u;
        p.y = static_cast<int>((seed >> 8) % static_cast<uint32_t>(h));
    }
    return v;
}

// The reset comes first so that each benchmark starts from a fresh machine, whatever ran before
// it.
void mode_13h() {
    vpc::reset();
    vpc::set_console_echo(false);
    setvmode(0x13);
}

// A host array the size of the video memory, for the references.
std::vector<uint8_t> host_screen() { return std::vector<uint8_t>(4 * 65536); }

// --- put_pixel -----------------------------------------------------------------------------
void BM_pixel_put_pixel_ours(benchmark::State& state) {
    mode_13h();
    const auto pts = scattered(POINTS, 320, 200, 1);
    unsigned char c = 0;
    for (auto _ : state) {
        for (const Point& p : pts) put_pixel(p.x, p.y, c);
        // A new colour each pass, wrapping from 255 to 0, so successive passes do not store
        // identical bytes.
        ++c;
        benchmark::ClobberMemory();
    }
    state.counters["px"] = POINTS;
}

void BM_pixel_put_pixel_ref(benchmark::State& state) {
    auto screen = host_screen();
    uint8_t* s = screen.data();
    const auto pts = scattered(POINTS, 320, 200, 1);
    unsigned char c = 0;
    for (auto _ : state) {
        // The largest offset is 199 * 320 + 319 = 63999, so the 16-bit cast alters nothing for
        // these points.
        for (const Point& p : pts) s[static_cast<uint16_t>(p.y * 320 + p.x)] = c;
        ++c;
        // Letting the pointer escape makes the array visible to ClobberMemory; without it the
        // compiler could drop the stores.
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = POINTS;
}

// --- bline ------------------------------------------------------------------------------------
// The same walk as bline, straight on a host array.
long ref_line(uint8_t* s, int xo, int yo, int x1, int y1, uint8_t color) {
    // The offset is kept in 16 bits, so each step wraps modulo 65536 as an offset within a 64 KB
    // segment does.
    uint16_t at = static_cast<uint16_t>(yo * 320 + xo);
    long dx = x1 - xo, dy = y1 - yo;
    int x_inc = 1, y_inc = 320;
    // The comma makes both assignments depend on the test: the direction goes into the increment
    // and dx becomes a magnitude.
    if (dx < 0) x_inc = -1, dx = -dx;
    if (dy < 0) y_inc = -320, dy = -dy;
    long error = 0;
    // x is the major axis only when strictly longer; equal lengths, and a single point, take the
    // loop below.
    if (dx > dy) {
        for (long i = 0; i <= dx; ++i) {
            s[at] = color;
            error += dy;
            if (error > dx) {
                error -= dx;
                at = static_cast<uint16_t>(at + y_inc);
            }
            at = static_cast<uint16_t>(at + x_inc);
        }
        return dx + 1;
    }
    // Here x steps as soon as the error is positive, not when it passes the major length as above.
    // For dx = 2, dy = 4 the points are (0,0), (1,1), (1,2), (2,3), (2,4). A vertical line keeps
    // the error at 0 and never moves sideways.
    for (long i = 0; i <= dy; ++i) {
        s[at] = color;
        error += dx;
        if (error > 0) {
            error -= dy;
            at = static_cast<uint16_t>(at + x_inc);
        }
        at = static_cast<uint16_t>(at + y_inc);
    }
    return dy + 1;
}

// Consecutive points pair up as line ends, and a line writes its longer extent plus one pixels,
// the count ref_line returns. From (10,20) to (50,30) that is 40 + 1 = 41. The i + 1 test copes
// with an empty list and ignores an odd last point.
long line_pixels(const std::vector<Point>& ends) {
    long n = 0;
    for (size_t i = 0; i + 1 < ends.size(); i += 2) {
        const long dx = std::labs(static_cast<long>(ends[i + 1].x - ends[i].x));
        const long dy = std::labs(static_cast<long>(ends[i + 1].y - ends[i].y));
        n += (dx > dy ? dx : dy) + 1;
    }
    return n;
}

void BM_pixel_bline_ours(benchmark::State& state) {
    mode_13h();
    // Two points per line, with the seed the reference also uses.
    const auto ends = scattered(2 * LINES, 320, 200, 2);
    unsigned char c = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < ends.size(); i += 2) bline(ends[i].x, ends[i].y, ends[i + 1].x, ends[i + 1].y, c);
        ++c;
        benchmark::ClobberMemory();
    }
    state.counters["px"] = static_cast<double>(line_pixels(ends));
}

void BM_pixel_bline_ref(benchmark::State& state) {
    auto screen = host_screen();
    uint8_t* s = screen.data();
    const auto ends = scattered(2 * LINES, 320, 200, 2);
    unsigned char c = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < ends.size(); i += 2)
            benchmark::DoNotOptimize(ref_line(s, ends[i].x, ends[i].y, ends[i + 1].x, ends[i + 1].y, c));
        ++c;
        benchmark::ClobberMemory();
    }
    state.counters["px"] = static_cast<double>(line_pixels(ends));
}

// --- draw_sprite -------------------------------------------------------------------------------
// The frame: a disc of colours 1..255 with colour 0 around it.
uint8_t disc_pixel(int x, int y) {
    // Doubling the coordinates keeps the centre, 7.5, in integers, so the radius becomes 15. (0,0)
    // gives 225 + 225 = 450, outside, hence 0; (7,7) gives 2, inside, and colour 1 + 119 % 255 =
    // 120. The 1 + keeps every disc pixel from being the transparent 0.
    const int dx = 2 * x - 15, dy = 2 * y - 15;
    return dx * dx + dy * dy <= 15 * 15 ? static_cast<uint8_t>(1 + (x * 16 + y) % 255) : 0;
}

void BM_pixel_draw_sprite_ours(benchmark::State& state) {
    mode_13h();
    pcx_picture pic{};
    // Must precede the loop below, which writes through pic.buffer.
    PCX_init(&pic);
    // Cell (0, 0) of the picture starts at (1, 1), inside its frame lines.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pic.buffer[(y + 1) * 320 + x + 1] = static_cast<char>(disc_pixel(x, y));
    sprite sp{};
    sprite_init(&sp, 0, 0, 0, 0, 0, 0);
    PCX_grab_bitmap(&pic, &sp, 0, 0, 0);
    sp.curr_frame = 0;
    // x stays at or below 303 and y at or below 183, so the whole 16 x 16 frame lies on the
    // screen.
    const auto places = scattered(SPRITES, 320 - 16, 200 - 16, 3);
    for (auto _ : state) {
        for (const Point& p : places) {
            sp.x = p.x;
            sp.y = p.y;
            draw_sprite(&sp);
        }
        benchmark::ClobberMemory();
    }
    sprite_delete(&sp);
    PCX_delete(&pic);
    // 64 * 256 = 16384 counts the skipped colour 0 pixels too, since each must be tested.
    state.counters["px"] = SPRITES * 256;
}

void BM_pixel_draw_sprite_ref(benchmark::State& state) {
    auto screen = host_screen();
    uint8_t* s = screen.data();
    std::vector<uint8_t> frame(257);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) frame[y * 16 + x] = disc_pixel(x, y);
    const uint8_t* f = frame.data();
    const auto places = scattered(SPRITES, 320 - 16, 200 - 16, 3);
    for (auto _ : state) {
        for (const Point& p : places) {
            uint16_t at = static_cast<uint16_t>(p.y * 320 + p.x);
            for (int r = 0; r < 16; ++r) {
                for (int c = 0; c < 16; ++c) {
                    const uint8_t px = f[r * 16 + c];
                    // Colour 0 leaves the screen byte as it was; this test per pixel is the cost
                    // being compared.
                    if (px) s[static_cast<uint16_t>(at + c)] = px;
                }
                at = static_cast<uint16_t>(at + 320);
            }
        }
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = SPRITES * 256;
}

// --- blit_string --------------------------------------------------------------------------------
int text_length() {
    int n = 0;
    while (TEXT[n]) ++n;
    return n;
}

void BM_pixel_blit_string_ours(benchmark::State& state) {
    mode_13h();
    int y = 0;
    for (auto _ : state) {
        blit_string(0, y, 57, TEXT, 0);
        // y runs through 0, 8, ... 184 and back to 0, so the lowest row touched is 191.
        y = (y + 8) % 192;
        benchmark::ClobberMemory();
    }
    // 40 characters of 8 x 8 pixels, 2560 in all; background pixels count because they are written
    // as well.
    state.counters["px"] = text_length() * 64;
}

void BM_pixel_blit_string_ref(benchmark::State& state) {
    mode_13h();
    // The font as the ROM holds it, copied once to the host.
    std::vector<uint8_t> font(128 * 8);
    // Copying before the timed loop keeps access to rom_char_set out of the reference's figure.
    for (long i = 0; i < 128 * 8; ++i) font[static_cast<size_t>(i)] = rom_char_set[i];
    auto screen = host_screen();
    uint8_t* s = screen.data();
    const uint8_t* g0 = font.data();
    int y = 0;
    for (auto _ : state) {
        for (int i = 0; TEXT[i]; ++i) {
            // The mask keeps the index within the 128 glyphs copied, even where char is signed.
            // 'X' is 88, so its 8 rows start at byte 704.
            const uint8_t* g = g0 + (TEXT[i] & 0x7F) * 8;
            uint16_t at = static_cast<uint16_t>(y * 320 + i * 8);
            for (int row = 0; row < 8; ++row) {
                const uint8_t bits = g[row];
                // The top bit is the leftmost pixel, and clear bits store 0, which makes the text
                // opaque.
                for (int col = 0; col < 8; ++col)
                    s[static_cast<uint16_t>(at + col)] = (bits & (0x80 >> col)) ? 57 : 0;
                at = static_cast<uint16_t>(at + 320);
            }
        }
        y = (y + 8) % 192;
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = text_length() * 64;
}

// --- write_pixel_z ---------------------------------------------------------------------------------
void BM_pixel_write_pixel_z_ours(benchmark::State& state) {
    vpc::reset();
    vpc::set_console_echo(false);
    set_mode_z();
    // 400 rows instead of 200, and the seed shared with the reference.
    const auto pts = scattered(POINTS, 320, 400, 4);
    int c = 0;
    for (auto _ : state) {
        for (const Point& p : pts) write_pixel_z(p.x, p.y, c);
        ++c;
        benchmark::ClobberMemory();
    }
    state.counters["px"] = POINTS;
}

// The same store into planar memory held as four interleaved planes: plane
// x & 3, byte y * 80 + x / 4.
void BM_pixel_write_pixel_z_ref(benchmark::State& state) {
    auto planes = host_screen();
    uint8_t* m = planes.data();
    const auto pts = scattered(POINTS, 320, 400, 4);
    unsigned char c = 0;
    for (auto _ : state) {
        for (const Point& p : pts) {
            // For (5,2) the offset is 2 * 80 + 1 = 161 and the plane 1, giving index 161 * 4 + 1 =
            // 645, the same as 2 * 320 + 5. The largest index, 127999, is well inside the array.
            const uint16_t off = static_cast<uint16_t>(p.y * 80 + (p.x >> 2));
            m[static_cast<uint32_t>(off) * 4 + (p.x & 3)] = c;
        }
        ++c;
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    state.counters["px"] = POINTS;
}

} // namespace

// Each routine is registered next to its reference and in the same unit, so the report lists the
// two times together.
BENCHMARK(BM_pixel_put_pixel_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_put_pixel_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_bline_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_bline_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_draw_sprite_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_draw_sprite_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_blit_string_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_blit_string_ref)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_write_pixel_z_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pixel_write_pixel_z_ref)->Unit(benchmark::kMicrosecond);
