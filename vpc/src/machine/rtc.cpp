// The real-time clock and its CMOS memory (an MC146818), at 70h (the
// register's index; bit 7 masks the NMI and is kept apart) and 71h (the
// register's data).  Its time of day and date are the machine's one time of
// day (vpc::time_of_day, what dos::time gives), in UTC:
//
//   00h seconds  02h minutes  04h hours  06h day of the week (1 = Sunday)
//   07h day of the month  08h month  09h year in the century  32h century
//   01h 03h 05h  the alarm's seconds, minutes, hours (kept, never ring)
//   0Ah status A: bit 7 update in progress (the 244 us before each whole
//       second of the machine's clock), bits 6-0 the divider and rate (26h)
//   0Bh status B: bit 2 binary (else BCD), bit 1 24-hour (else 12-hour,
//       bit 7 of the hours for PM); the interrupt enables are kept, and no
//       interrupt is raised (the machine has no second interrupt controller)
//   0Ch status C: the interrupt flags, 0; reading clears them
//   0Dh status D: bit 7, the battery is good
//   the rest  CMOS memory, kept as written (the base memory, 640 KiB, at
//             15h-16h)
//
// Writing a time or date register sets the clock: the time of day is then
// read with the difference from the machine's time kept, until reset.
#include <ctime>

#include "internal.h"

namespace vpc {

namespace {

constexpr int64_t UPDATE_NS = 244000;

uint8_t to_bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }
int from_bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

class RealTimeClock final : public Device {
public:
    RealTimeClock() : Device("real-time clock") { m().bus.map(this, 0x70, 0x71, PORT_SAFE_POINT); }

    void reset() override {
        for (uint8_t& b : cmos_) b = 0;
        cmos_[0x0A] = 0x26;
        cmos_[0x0B] = 0x02;
        cmos_[0x0D] = 0x80;
        cmos_[0x15] = 0x80;   // 640 KiB of base memory
        cmos_[0x16] = 0x02;
        index_ = 0;
        offset_ = 0;
    }

    uint8_t in(uint16_t port) override {
        if (port == 0x70) return index_;
        return read(index_);
    }

    void out(uint16_t port, uint8_t v) override {
        if (port == 0x70) {
            index_ = v & 0x7F;
            return;
        }
        write(index_, v);
    }

private:
    int64_t seconds() const { return time_of_day() + offset_; }

    static std::tm fields(int64_t t) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        return tm;
    }

    bool binary() const { return (cmos_[0x0B] & 0x04) != 0; }
    uint8_t encode(int v) const { return binary() ? static_cast<uint8_t>(v) : to_bcd(v); }
    int decode(uint8_t v) const { return binary() ? v : from_bcd(v); }

    uint8_t encode_hours(int h) const {
        if (cmos_[0x0B] & 0x02) return encode(h);
        const int twelve = h % 12 == 0 ? 12 : h % 12;
        return static_cast<uint8_t>(encode(twelve) | (h >= 12 ? 0x80 : 0));
    }
    int decode_hours(uint8_t v) const {
        if (cmos_[0x0B] & 0x02) return decode(v);
        const int h = decode(v & 0x7F) % 12;
        return (v & 0x80) ? h + 12 : h;
    }

    uint8_t read(uint8_t r) {
        const std::tm tm = fields(seconds());
        switch (r) {
        case 0x00: return encode(tm.tm_sec);
        case 0x02: return encode(tm.tm_min);
        case 0x04: return encode_hours(tm.tm_hour);
        case 0x06: return encode(tm.tm_wday + 1);
        case 0x07: return encode(tm.tm_mday);
        case 0x08: return encode(tm.tm_mon + 1);
        case 0x09: return encode((tm.tm_year + 1900) % 100);
        case 0x32: return encode((tm.tm_year + 1900) / 100);
        case 0x0A: {
            const bool updating = now() % NS_PER_SECOND >= NS_PER_SECOND - UPDATE_NS;
            return static_cast<uint8_t>((cmos_[0x0A] & 0x7F) | (updating ? 0x80 : 0));
        }
        case 0x0C: return 0x00;
        case 0x0D: return 0x80;
        default: return cmos_[r & 0x7F];
        }
    }

    void write(uint8_t r, uint8_t v) {
        std::tm tm = fields(seconds());
        switch (r) {
        case 0x00: tm.tm_sec = decode(v); break;
        case 0x02: tm.tm_min = decode(v); break;
        case 0x04: tm.tm_hour = decode_hours(v); break;
        case 0x07: tm.tm_mday = decode(v); break;
        case 0x08: tm.tm_mon = decode(v) - 1; break;
        case 0x09: tm.tm_year = (tm.tm_year + 1900) / 100 * 100 + decode(v) - 1900; break;
        case 0x32: tm.tm_year = decode(v) * 100 + (tm.tm_year + 1900) % 100 - 1900; break;
        case 0x0A: cmos_[0x0A] = v & 0x7F; return;   // the update bit is the clock's
        case 0x0C: case 0x0D: return;                 // read only
        case 0x06: return;                            // follows the date
        default: cmos_[r & 0x7F] = v; return;
        }
        offset_ += static_cast<int64_t>(timegm(&tm)) - seconds();
    }

    uint8_t cmos_[128] = {};
    uint8_t index_ = 0;
    int64_t offset_ = 0;   // seconds set by the program, from the time of day
};

} // namespace

std::unique_ptr<Device> make_real_time_clock() { return std::make_unique<RealTimeClock>(); }

} // namespace vpc
