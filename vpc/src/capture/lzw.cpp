// GIF's LZW coder (see lzw.h).
#include "lzw.h"

#include <algorithm>
#include <cstring>

namespace vpc {

namespace {

constexpr int MAX_BITS = 12;
constexpr int MAX_CODES = 1 << MAX_BITS;

// Codes packed first bit lowest, in sub-blocks of 255 bytes.
class BitSink {
public:
    explicit BitSink(std::vector<uint8_t>& out) : out_(out) {}
    void put(unsigned code, int bits) {
        acc_ |= static_cast<uint64_t>(code) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            byte(static_cast<uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            filled_ -= 8;
        }
    }
    // Sends the last bits and ends the sub-blocks.
    void finish() {
        if (filled_ > 0) byte(static_cast<uint8_t>(acc_ & 0xFF));
        acc_ = 0;
        filled_ = 0;
        if (in_block_ > 0) close_block();
        out_.push_back(0);
    }
    size_t bytes() const { return out_.size(); }

private:
    void byte(uint8_t b) {
        if (in_block_ == 0) {
            block_at_ = out_.size();
            out_.push_back(0);
        }
        out_.push_back(b);
        if (++in_block_ == 255) close_block();
    }
    void close_block() {
        out_[block_at_] = static_cast<uint8_t>(in_block_);
        in_block_ = 0;
    }

    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int filled_ = 0;
    int in_block_ = 0;
    size_t block_at_ = 0;
};

} // namespace

// The string table: (prefix code, next pixel) to code, open addressing in
// 8,192 slots of one word each (the key above, the code in the low 12 bits),
// small enough to stay in the first-level cache.
//
// Strings of one pixel value repeated (runs) are kept apart, in a list per
// value of the codes of its runs of 2, 3, ... pixels: a run in the picture
// is then followed in one step as far as the list goes, rather than a pixel
// at a time through the hash.
class LzwCoder::StringTable {
public:
    StringTable() { std::memset(slots_, 0xFF, sizeof slots_); }
    // Empties the table: the slots taken one by one when they are few (a
    // small image makes few codes), else all at once.
    void clear() {
        if (taken_.size() < SIZE / 16) {
            for (const uint16_t slot : taken_) slots_[slot] = EMPTY;
        } else {
            std::memset(slots_, 0xFF, sizeof slots_);
        }
        taken_.clear();
        for (int v : run_values_) runs_[v].clear();
        run_values_.clear();
    }
    // Codes of the runs of `v` from 2 pixels on.
    const std::vector<uint16_t>& runs(unsigned v) const { return runs_[v]; }
    void add_run(unsigned v, int code) {
        if (runs_[v].empty()) run_values_.push_back(static_cast<int>(v));
        runs_[v].push_back(static_cast<uint16_t>(code));
    }
    // The code of `key` (20 bits), or -1; `slot` is where it would go.
    int find(uint32_t key, unsigned* slot) const {
        unsigned h = (key * 2654435761u) >> (32 - HASH_BITS);
        for (;;) {
            const uint32_t s = slots_[h];
            if (s == EMPTY) break;
            if ((s >> 12) == key) return static_cast<int>(s & 0xFFF);
            h = (h + 1) & (SIZE - 1);
        }
        *slot = h;
        return -1;
    }
    void add(unsigned slot, uint32_t key, int code) {
        slots_[slot] = key << 12 | static_cast<uint32_t>(code);
        taken_.push_back(static_cast<uint16_t>(slot));
    }

private:
    static constexpr int HASH_BITS = 13;
    static constexpr unsigned SIZE = 1u << HASH_BITS;
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;   // no key is that long
    uint32_t slots_[SIZE];
    std::vector<uint16_t> runs_[256];
    std::vector<int> run_values_;   // the values with runs
    std::vector<uint16_t> taken_;   // the slots filled since the table was emptied
};

LzwCoder::LzwCoder() : table_(std::make_unique<StringTable>()) {}
LzwCoder::~LzwCoder() = default;

bool LzwCoder::encode(const uint16_t* tokens, const uint32_t* lengths, size_t runs, const uint8_t* value,
                      int min_code_size, const std::vector<size_t>& keep, std::vector<uint8_t>& out,
                      std::vector<size_t>* filled, size_t limit) {
    StringTable& table = *table_;
    const int k = std::clamp(min_code_size, 2, 8);
    const unsigned clear = 1u << k;
    const unsigned eoi = clear + 1;
    if (filled) filled->clear();
    out.push_back(static_cast<uint8_t>(k));
    BitSink sink(out);
    int bits = k + 1;
    unsigned next = clear + 2;   // the next code to make, as the decoder counts
    size_t fills = 0;
    size_t clear_at = SIZE_MAX;  // while the full table is kept: the pixel to clear it at
    bool while_it_pays = false;
    // Where the current table began, and when it filled: pixels and bytes.
    size_t table_pixel = 0, table_bytes = out.size();
    double fill_bits_per_pixel = 0;
    size_t window_pixel = 0;
    int window_codes = 0;
    auto restart = [&](size_t at) {
        sink.put(clear, bits);
        table.clear();
        bits = k + 1;
        next = clear + 2;
        clear_at = SIZE_MAX;
        while_it_pays = false;
        table_pixel = at;
        table_bytes = sink.bytes();
    };
    sink.put(clear, bits);
    table.clear();
    // The pixel at hand: run r, `at` pixels into it; pixel i of the image.
    size_t r = 0, at = 0;
    while (r < runs && lengths[r] == 0) ++r;
    if (r == runs) {
        sink.put(eoi, bits);
        sink.finish();
        return out.size() <= limit;
    }
    const auto step = [&](size_t n) {
        at += n;
        while (r < runs && at >= lengths[r]) {
            at -= lengths[r];
            ++r;
        }
    };
    unsigned prefix = value[tokens[r]];
    size_t run = 1;   // the prefix is `run` pixels of its first value (0: it is not a run)
    unsigned run_value = prefix;
    step(1);
    for (size_t i = 1; r < runs;) {
        const uint8_t p = value[tokens[r]];
        const bool extends_run = run > 0 && p == run_value;
        unsigned slot = 0;
        uint32_t key = 0;
        if (extends_run) {
            const std::vector<uint16_t>& codes = table.runs(p);
            if (run - 1 < codes.size()) {
                // As far along the run as the picture and the table go.
                const size_t n = std::min<size_t>(lengths[r] - at, codes.size() - (run - 1));
                run += n;
                prefix = codes[run - 2];
                i += n;
                step(n);
                continue;
            }
        } else {
            key = (prefix << 8) | p;
            const int code = table.find(key, &slot);
            if (code >= 0) {
                prefix = static_cast<unsigned>(code);
                run = 0;
                ++i;
                step(1);
                continue;
            }
        }
        sink.put(prefix, bits);
        if (sink.bytes() > limit) return false;
        prefix = p;
        run = 1;
        run_value = p;
        if (next < static_cast<unsigned>(MAX_CODES)) {
            // The decoder widens its codes once it has counted 2^bits of them.
            if (next >= (1u << bits) && bits < MAX_BITS) ++bits;
            if (extends_run) table.add_run(p, static_cast<int>(next));
            else table.add(slot, key, static_cast<int>(next));
            if (++next < static_cast<unsigned>(MAX_CODES)) {
                ++i;
                step(1);
                continue;
            }
            if (filled) filled->push_back(i);
            const size_t more = fills < keep.size() ? keep[fills] : 0;
            ++fills;
            if (more == 0) {
                restart(i);
            } else if (more == KEEP_WHILE_IT_PAYS) {
                while_it_pays = true;
                fill_bits_per_pixel = 8.0 * static_cast<double>(sink.bytes() - table_bytes) /
                                      static_cast<double>(std::max<size_t>(1, i - table_pixel));
                window_pixel = i;
                window_codes = 0;
            } else {
                clear_at = i + more;
            }
        } else if (while_it_pays) {
            if (++window_codes == WINDOW) {
                const double spent = static_cast<double>(WINDOW * MAX_BITS) / static_cast<double>(i - window_pixel);
                if (spent > fill_bits_per_pixel) {
                    restart(i);
                } else {
                    window_pixel = i;
                    window_codes = 0;
                }
            }
        } else if (i >= clear_at) {
            restart(i);
        }
        ++i;
        step(1);
    }
    sink.put(prefix, bits);
    // The end code: the decoder may have widened after the last code.
    if (next < static_cast<unsigned>(MAX_CODES) && next >= (1u << bits) && bits < MAX_BITS) ++bits;
    sink.put(eoi, bits);
    sink.finish();
    return out.size() <= limit;
}

} // namespace vpc
