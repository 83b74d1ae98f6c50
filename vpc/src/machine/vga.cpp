// The VGA: video memory, sequencer, graphics and CRT controllers, the DAC,
// input status 1, and the video BIOS (interrupt 10h).
//
// Video memory is four 64 KiB planes stored interleaved: plane p, byte o is
// mem[o * 4 + p].  With chain-4 on (mode 13h) the CPU's byte a lands in plane
// a & 3 at plane byte a >> 2, which is mem[a]: the window is linear memory and
// is accessed directly.  With chain-4 off (mode Z) a CPU write of byte a goes
// to mem[a * 4 + p] for each plane p enabled in the map mask (with one plane
// enabled the window writes there directly, with a stride of 4), and a read
// comes from the plane that the graphics controller's read map select names.
// The display scans mem linearly in both cases: pixel (x, y) of a 320-pixel
// row is mem[start + y * 320 + x], which is the planar layout of mode Z too.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace vpc {

uint8_t VideoSegment::io_read(uint16_t off) { return vga->cpu_read(off); }
void Segment::io_write(uint16_t off, uint8_t v) {
    if (vga) vga->cpu_write(off, v);
}

Vga::Vga() {
    for (int mask = 0; mask < 16; ++mask) {
        const int plane = single_plane(static_cast<uint8_t>(mask));
        plane_base[mask] = plane >= 0 ? mem.get() + plane : nullptr;
    }
}

void Vga::update_window() {
    VideoSegment& s = m().video;
    if (chain4()) {
        s.rd = mem.get();
        s.wr = (seq[2] & 0x0F) == 0x0F ? mem.get() : nullptr;
        s.wr4 = nullptr;
    } else {
        // Reads come from the plane the read map select names; writes with
        // one plane enabled go straight to that plane's bytes, every fourth
        // byte of the interleaved memory from the plane's own.
        s.rd = nullptr;
        s.wr = nullptr;
        s.wr4 = plane_base[seq[2] & 0x0F];
    }
}

uint8_t Vga::cpu_read(uint16_t off) const {
    if (chain4()) return mem[off];
    return mem[static_cast<uint32_t>(off) * 4 + (gc[4] & 3)];
}

void Vga::cpu_write(uint16_t off, uint8_t v) {
    const uint8_t mask = seq[2] & 0x0F;
    if (chain4()) {
        if (mask & (1u << (off & 3))) mem[off] = v;
        return;
    }
    // Single bytes with one plane enabled take the segment's strided base;
    // block stores, and every other mask, come here.
    uint8_t* const base = mem.get() + static_cast<uint32_t>(off) * 4;
    for (int p = 0; p < 4; ++p)
        if (mask & (1u << p)) base[p] = v;
}

void Vga::load_default_palette() {
    static const uint8_t ega[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) std::memcpy(dac[i], ega[i], 3);
    for (int i = 0; i < 16; ++i) dac[16 + i][0] = dac[16 + i][1] = dac[16 + i][2] = grey[i];
    // Nine blocks of a 24-step hue wheel: three intensities, each at three
    // saturations.  (lo, hi) give the component range of a block.
    static const uint8_t blocks[9][2] = {{0, 63},  {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                         {20, 28}, {0, 16},  {8, 16},  {11, 16}};
    // The wheel as steps 0..4 between lo and hi, red, green, blue.
    static const uint8_t wheel[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    for (int b = 0; b < 9; ++b) {
        const int lo = blocks[b][0], hi = blocks[b][1];
        for (int h = 0; h < 24; ++h)
            for (int c = 0; c < 3; ++c)
                dac[32 + b * 24 + h][c] = static_cast<uint8_t>(lo + ((hi - lo) * wheel[h][c] + 2) / 4);
    }
    for (int i = 248; i < 256; ++i) dac[i][0] = dac[i][1] = dac[i][2] = 0;
}

void Vga::set_mode(uint8_t al) {
    const bool keep = (al & 0x80) != 0;
    const int md = al & 0x7F;
    std::memset(seq, 0, sizeof seq);
    std::memset(gc, 0, sizeof gc);
    std::memset(crtc, 0, sizeof crtc);
    seq[0] = 0x03;
    gc[8] = 0xFF;
    // The registers each mode sets; every other mode is shown as the
    // 80 x 25 colour text screen.
    struct ModeRegisters {
        uint8_t seq1, seq2, seq4, gc5, gc6, crtc09, crtc13, crtc14, crtc17;
    };
    static constexpr ModeRegisters MODE_13H{0x01, 0x0F, 0x0E, 0x40, 0x05, 0x41, 0x28, 0x40, 0xA3};
    static constexpr ModeRegisters TEXT_MODE{0x00, 0x03, 0x02, 0x10, 0x0E, 0x4F, 0x28, 0x1F, 0xA3};
    const ModeRegisters& r = md == 0x13 ? MODE_13H : TEXT_MODE;
    seq[1] = r.seq1;
    seq[2] = r.seq2;
    seq[4] = r.seq4;
    gc[5] = r.gc5;
    gc[6] = r.gc6;
    crtc[0x09] = r.crtc09;
    crtc[0x13] = r.crtc13;
    crtc[0x14] = r.crtc14;
    crtc[0x17] = r.crtc17;
    if (keep) {
        // Memory as it was.
    } else if (md == 0x13) {
        std::memset(mem.get(), 0, MEM);
    } else {
        uint8_t* t = m().text.mem;
        for (int i = 0; i < 80 * 25; ++i) {
            t[i * 2] = ' ';
            t[i * 2 + 1] = 0x07;
        }
    }
    mode = md;
    pixel_mask = 0xFF;
    dac_write_index = dac_read_index = 0;
    dac_write_comp = dac_read_comp = 0;
    load_default_palette();
    update_window();
    Console& con = m().con;
    console_cursor_moved();
    con.col = con.row = 0;
    m().lowmem[0x449] = static_cast<uint8_t>(md);
}

void Vga::set_sequencer(uint8_t v) {
    const int i = seq_index & 7;
    if (i == 2) {
        set_map_mask(v);
        return;
    }
    seq[i] = v;
    // The memory mode and the map mask change how the CPU window is reached.
    if (i == 4) update_window();
}

uint8_t Vga::port_read(uint16_t port) {
    switch (port) {
    case 0x3C4: return seq_index;
    case 0x3C5: return seq[seq_index & 7];
    case 0x3CE: return gc_index;
    case 0x3CF: return gc[gc_index & 15];
    case 0x3D4: return crtc_index;
    case 0x3D5: return crtc[crtc_index & 31];
    case 0x3C6: return pixel_mask;
    case 0x3C7: return dac_state;
    case 0x3C8: return dac_write_index;
    case 0x3C9: {
        const uint8_t v = dac[dac_read_index][dac_read_comp];
        if (++dac_read_comp == 3) {
            dac_read_comp = 0;
            ++dac_read_index;
        }
        return v;
    }
    case 0x3CC: return 0x63;
    case 0x3DA: {
        poll();
        Machine& mc = m();
        mc.clock_read = true;
        note_read(READ_RETRACE);
        const int64_t t = mc.now();
        const int64_t f = frames_at(t);
        if (f > mc.last_frame_seen) {
            mc.last_frame_seen = f;
            return 0x09;
        }
        if (f >= 1 && t - frame_time(f) < RETRACE_PULSE_NS) return 0x09;
        return 0x00;
    }
    default: return 0xFF;
    }
}

void Vga::port_write(uint16_t port, uint8_t v) {
    switch (port) {
    case 0x3C4: seq_index = v; break;
    case 0x3C5: set_sequencer(v); break;
    case 0x3CE: gc_index = v; break;
    case 0x3CF: gc[gc_index & 15] = v; break;
    case 0x3D4: crtc_index = v; break;
    case 0x3D5: crtc[crtc_index & 31] = v; break;
    case 0x3C6: pixel_mask = v; break;
    case 0x3C7:
        dac_read_index = v;
        dac_read_comp = 0;
        dac_state = 3;
        break;
    case 0x3C8:
        dac_write_index = v;
        dac_write_comp = 0;
        dac_state = 0;
        break;
    case 0x3C9:
        // Components keep 6 bits, as the DAC's registers do.
        dac_pending[dac_write_comp] = v & 0x3F;
        if (++dac_write_comp == 3) {
            std::memcpy(dac[dac_write_index], dac_pending, 3);
            dac_write_comp = 0;
            ++dac_write_index;
        }
        break;
    default: break;
    }
}

// Video BIOS.
int vga_int10(dos::REGS& r) {
    Machine& mc = m();
    Vga& v = mc.vga;
    switch (r.h.ah) {
    case 0x00: v.set_mode(r.h.al); break;
    case 0x02:
        console_cursor_moved();
        mc.con.row = std::min<int>(r.h.dh, 24);
        mc.con.col = std::min<int>(r.h.dl, v.mode == 0x13 ? 39 : 79);
        break;
    case 0x03:
        r.h.dh = static_cast<uint8_t>(mc.con.row);
        r.h.dl = static_cast<uint8_t>(mc.con.col);
        break;
    case 0x0C:
        // Write a pixel: AL the colour at column CX, row DX of page BH (the
        // one page there is).  In mode 13h only; the byte goes through the
        // window as a CPU write, so an unchained VGA takes it by its map mask.
        if (v.mode == 0x13 && r.x.cx < 320 && r.x.dx < 200)
            mc.video.write8(static_cast<uint16_t>(r.x.dx * 320 + r.x.cx), r.h.al);
        break;
    case 0x0D:
        // Read a pixel into AL (0 outside the screen or in text mode).
        r.h.al = (v.mode == 0x13 && r.x.cx < 320 && r.x.dx < 200)
                     ? mc.video.read8(static_cast<uint16_t>(r.x.dx * 320 + r.x.cx))
                     : 0;
        break;
    case 0x0E: console_put(static_cast<char>(r.h.al)); break;
    case 0x0F:
        r.h.al = static_cast<uint8_t>(v.mode);
        r.h.ah = v.mode == 0x13 ? 40 : 80;
        r.h.bh = 0;
        break;
    case 0x10:
        if (!v.present) break;
        if (r.h.al == 0x10) {
            v.dac[r.h.bl][0] = r.h.dh & 0x3F;
            v.dac[r.h.bl][1] = r.h.ch & 0x3F;
            v.dac[r.h.bl][2] = r.h.cl & 0x3F;
        } else if (r.h.al == 0x15) {
            r.h.dh = v.dac[r.h.bl][0];
            r.h.ch = v.dac[r.h.bl][1];
            r.h.cl = v.dac[r.h.bl][2];
        } else if (r.h.al == 0x1A) {
            r.x.bx = 0x0000;   // paging mode 0, page 0
        }
        break;
    default: break;
    }
    return r.x.ax;
}

// --- public views for tests and backends ----------------------------------------------
void set_vga_present(bool present) { m().vga.present = present; }
bool vga_present() { return m().vga.present; }
int video_mode() { return m().vga.mode; }
const uint8_t* vga_memory() { return m().vga.mem.get(); }
uint8_t vga_map_mask() { return m().vga.seq[2]; }
bool vga_chain4() { return m().vga.chain4(); }
uint8_t vga_crtc(int index) { return m().vga.crtc[index & 31]; }
uint8_t vga_sequencer(int index) { return m().vga.seq[index & 7]; }
uint8_t vga_graphics(int index) { return m().vga.gc[index & 15]; }
void dac_read(int index, uint8_t rgb[3]) { std::memcpy(rgb, m().vga.dac[index & 255], 3); }
void dac_write(int index, const uint8_t rgb[3]) {
    for (int c = 0; c < 3; ++c) m().vga.dac[index & 255][c] = rgb[c] & 0x3F;
}
uint8_t dac_pixel_mask() { return m().vga.pixel_mask; }

} // namespace vpc

namespace vpc {

namespace {

// The VGA's registers on the bus, 3C0h-3DFh.  They are no safe point (the
// input status register's read is a poll, which is one), and are reached by
// plain functions: palette and register writes in a drawing loop cost no
// more than the write.  A word written to the sequencer's index sets index
// and data at once, as mode Z sets its map mask for every pixel, by a short
// path of its own.
uint8_t vga_in(uint16_t port) { return m().vga.port_read(port); }
void vga_out(uint16_t port, uint8_t v) { m().vga.port_write(port, v); }
void vga_out_word(uint16_t port, uint16_t value) {
    Vga& v = m().vga;
    if (port != 0x3C4) {
        v.port_write(port, static_cast<uint8_t>(value));
        m().bus.out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
        return;
    }
    const uint8_t index = static_cast<uint8_t>(value);
    v.seq_index = index;
    if (index == 0x02) v.set_map_mask(static_cast<uint8_t>(value >> 8));
    else v.set_sequencer(static_cast<uint8_t>(value >> 8));
}

class VgaPorts final : public Device {
public:
    VgaPorts() : Device("VGA") { m().bus.map(this, 0x3C0, 0x3DF, 0, PortDirect{vga_in, vga_out, vga_out_word}); }
    void reset() override {
        Vga& v = m().vga;
        v.present = true;
        v.set_mode(0x03);
    }
    uint8_t in(uint16_t port) override { return vga_in(port); }
    void out(uint16_t port, uint8_t v) override { vga_out(port, v); }
    void out_word(uint16_t port, uint16_t value) override { vga_out_word(port, value); }
};

} // namespace

std::unique_ptr<Device> make_vga() { return std::make_unique<VgaPorts>(); }

} // namespace vpc
