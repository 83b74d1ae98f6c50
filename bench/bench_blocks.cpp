// Block routines through the far-pointer layer against plain memset and
// memcpy of the same bytes between host arrays.
//
//   block_fill_screen      fill_screen          vs memset of 64,000 bytes
//   block_fill_screen_asm  fill_screen_asm      vs memset of 64,000 bytes
//   block_pcx_show         PCX_show_buffer      vs memcpy of 64,000 bytes
//   block_fill_db          fill_DB              vs memset of 64,000 bytes
//   block_fill_db_asm      fill_DB_asm          vs memset of 64,000 bytes
//   block_bitmap_put       opaque bitmap_put of a 180 x 180 bitmap to the
//                          screen vs 180 row memcpys of 180 bytes, rows 320 apart
//   block_copy_near        far_memcpy of 60,000 bytes to 16 bytes above them in
//                          one block vs memcpy of 60,000 bytes
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gamelib/graph2.h"
#include "gamelib/graph4.h"
#include "gamelib/graph6.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

namespace {

constexpr int SCREEN_BYTES = 64000;
constexpr int BITMAP_SIDE = 180;   // 32,400 pixels: near the largest block a bitmap may have

// Host memory for the references, page-aligned so that no copy meets the
// slow case of the host's string move (destination 1..63 bytes past the
// source modulo 4 KiB).
struct HostBlock {
    unsigned char* p;
    explicit HostBlock(size_t n) : p(static_cast<unsigned char*>(std::aligned_alloc(4096, n))) { std::memset(p, 0, n); }
    ~HostBlock() { std::free(p); }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
};

void mode_13h() {
    vpc::reset();
    vpc::set_console_echo(false);
    setvmode(0x13);
}

// --- fills ------------------------------------------------------------------------------
void BM_block_fill_screen_ours(benchmark::State& state) {
    mode_13h();
    int c = 0;
    for (auto _ : state) {
        fill_screen(static_cast<char>(c++));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}

void BM_block_fill_screen_asm_ours(benchmark::State& state) {
    mode_13h();
    int c = 0;
    for (auto _ : state) {
        fill_screen_asm(static_cast<unsigned char>(c++));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}

void BM_block_fill_db_ours(benchmark::State& state) {
    mode_13h();
    if (!create_DB(200)) {
        state.SkipWithError("create_DB failed");
        return;
    }
    int c = 0;
    for (auto _ : state) {
        fill_DB(c++);
        benchmark::ClobberMemory();
    }
    delete_DB();
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}

void BM_block_fill_db_asm_ours(benchmark::State& state) {
    mode_13h();
    if (!create_DB(200)) {
        state.SkipWithError("create_DB failed");
        return;
    }
    int c = 0;
    for (auto _ : state) {
        fill_DB_asm(c++);
        benchmark::ClobberMemory();
    }
    delete_DB();
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}

// The reference for every fill: memset of the same 64,000 bytes of a 64 KiB
// host block.
void memset_ref(benchmark::State& state) {
    HostBlock block(65536);
    int c = 0;
    for (auto _ : state) {
        std::memset(block.p, c++ & 0xFF, SCREEN_BYTES);
        benchmark::DoNotOptimize(block.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}
void BM_block_fill_screen_ref(benchmark::State& state) { memset_ref(state); }
void BM_block_fill_screen_asm_ref(benchmark::State& state) { memset_ref(state); }
void BM_block_fill_db_ref(benchmark::State& state) { memset_ref(state); }
void BM_block_fill_db_asm_ref(benchmark::State& state) { memset_ref(state); }

// --- copies -----------------------------------------------------------------------------
void BM_block_pcx_show_ours(benchmark::State& state) {
    mode_13h();
    pcx_picture pic{};
    PCX_init(&pic);
    for (long i = 0; i < SCREEN_BYTES; ++i) pic.buffer[i] = static_cast<char>(i * 7);
    for (auto _ : state) {
        PCX_show_buffer(&pic);
        benchmark::ClobberMemory();
    }
    PCX_delete(&pic);
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}

void BM_block_pcx_show_ref(benchmark::State& state) {
    HostBlock src(65536), dst(4 * 65536);
    for (int i = 0; i < SCREEN_BYTES; ++i) src.p[i] = static_cast<unsigned char>(i * 7);
    for (auto _ : state) {
        std::memcpy(dst.p, src.p, SCREEN_BYTES);
        benchmark::DoNotOptimize(dst.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_BYTES);
}

void BM_block_bitmap_put_ours(benchmark::State& state) {
    mode_13h();
    bitmap bm{};
    bm.x = 70;
    bm.y = 10;
    bm.width = BITMAP_SIDE;
    bm.height = BITMAP_SIDE;
    if (!bitmap_allocate(&bm, BITMAP_SIDE, BITMAP_SIDE)) {
        state.SkipWithError("bitmap_allocate failed");
        return;
    }
    for (long i = 0; i < BITMAP_SIDE * BITMAP_SIDE; ++i) bm.buffer[i] = static_cast<unsigned char>(i * 13);
    for (auto _ : state) {
        bitmap_put(&bm, video_buffer, 0);
        benchmark::ClobberMemory();
    }
    bitmap_delete(&bm);
    state.SetBytesProcessed(state.iterations() * BITMAP_SIDE * BITMAP_SIDE);
}

void BM_block_bitmap_put_ref(benchmark::State& state) {
    HostBlock src(65536), dst(4 * 65536);
    for (int i = 0; i < BITMAP_SIDE * BITMAP_SIDE; ++i) src.p[i] = static_cast<unsigned char>(i * 13);
    // The width is the bitmap's, known only when the program runs: a call of
    // the library's memcpy per row, as far_memcpy makes.
    size_t width = BITMAP_SIDE;
    benchmark::DoNotOptimize(width);
    for (auto _ : state) {
        unsigned char* d = dst.p + 10 * 320 + 70;
        const unsigned char* s = src.p;
        for (int r = 0; r < BITMAP_SIDE; ++r) {
            std::memcpy(d, s, width);
            d += 320;
            s += width;
        }
        benchmark::DoNotOptimize(dst.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BITMAP_SIDE * BITMAP_SIDE);
}

// --- a copy to 16 bytes above its source -------------------------------------------------
// far_memcpy inside one far-heap block, 60,000 bytes moved up by 16 (host
// addresses 16 apart: the string move's slow case).  Checked once against
// memmove, then timed against memcpy of the same bytes between page-aligned
// host blocks.
constexpr int NEAR_BYTES = 60000;
constexpr int NEAR_STEP = 16;

bool near_copy_correct() {
    vpc::far_ptr<unsigned char> blk = dos::farmalloc(65536);
    if (!blk) return false;
    std::vector<unsigned char> want(65536);
    bool ok = true;
    for (int up = 0; up < 2 && ok; ++up) {
        for (long i = 0; i < 65536; ++i) want[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 31 + (i >> 8));
        for (long i = 0; i < 65536; ++i) blk[i] = want[static_cast<size_t>(i)];
        // Up by 16, then down by 16: both orders of the pieces.
        const int to = up ? NEAR_STEP : 0, from = up ? 0 : NEAR_STEP;
        std::memmove(want.data() + to, want.data() + from, NEAR_BYTES);
        vpc::far_memcpy(blk + to, blk + from, NEAR_BYTES);
        for (long i = 0; i < 65536 && ok; ++i) ok = blk[i] == want[static_cast<size_t>(i)];
    }
    dos::farfree(blk);
    return ok;
}

void BM_block_copy_near_ours(benchmark::State& state) {
    mode_13h();
    if (!near_copy_correct()) {
        state.SkipWithError("far_memcpy to 16 bytes above its source gave the wrong bytes");
        return;
    }
    vpc::far_ptr<unsigned char> blk = dos::farmalloc(65536);
    for (auto _ : state) {
        vpc::far_memcpy(blk + NEAR_STEP, blk, NEAR_BYTES);
        benchmark::ClobberMemory();
    }
    dos::farfree(blk);
    state.SetBytesProcessed(state.iterations() * NEAR_BYTES);
}

void BM_block_copy_near_ref(benchmark::State& state) {
    HostBlock src(65536), dst(65536);
    for (int i = 0; i < NEAR_BYTES; ++i) src.p[i] = static_cast<unsigned char>(i * 31);
    for (auto _ : state) {
        std::memcpy(dst.p, src.p, NEAR_BYTES);
        benchmark::DoNotOptimize(dst.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * NEAR_BYTES);
}

} // namespace

BENCHMARK(BM_block_fill_screen_ours);
BENCHMARK(BM_block_fill_screen_ref);
BENCHMARK(BM_block_fill_screen_asm_ours);
BENCHMARK(BM_block_fill_screen_asm_ref);
BENCHMARK(BM_block_pcx_show_ours);
BENCHMARK(BM_block_pcx_show_ref);
BENCHMARK(BM_block_fill_db_ours);
BENCHMARK(BM_block_fill_db_ref);
BENCHMARK(BM_block_fill_db_asm_ours);
BENCHMARK(BM_block_fill_db_asm_ref);
BENCHMARK(BM_block_bitmap_put_ours);
BENCHMARK(BM_block_bitmap_put_ref);
BENCHMARK(BM_block_copy_near_ours);
BENCHMARK(BM_block_copy_near_ref);
