// The LZW coding of a GIF image's pixels: the minimum code size byte, the
// codes packed first bit lowest into sub-blocks of up to 255 bytes, and the
// empty block that ends them.
//
// Codes start one bit wider than the minimum code size and widen as the
// table grows, to at most 12 bits (4,096 codes).  What happens when the
// table is full is the coder's choice, and every choice is valid GIF: send
// a clear code and start a new table at once (what giflib's coder always
// does), or go on with the full table for a while, for pictures whose next
// stretch repeats what the table has learned, and clear it later.  The
// coder is told, for each time the table fills, how many more pixels to
// code with it; it reports where the table filled, so that a caller can try
// other choices and keep the shortest coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vpc {

class LzwCoder {
public:
    LzwCoder();
    ~LzwCoder();
    LzwCoder(const LzwCoder&) = delete;
    LzwCoder& operator=(const LzwCoder&) = delete;

    // A full table is kept for keep[i] more pixels after the i-th time it
    // fills (counted from 0; none past the end of `keep`), or, for
    // KEEP_WHILE_IT_PAYS, as long as each stretch of WINDOW codes costs no
    // more bits a pixel than filling the table did (a new table would do
    // about that well).
    static constexpr size_t KEEP_WHILE_IT_PAYS = SIZE_MAX;
    static constexpr int WINDOW = 64;

    // Appends the coded pixels to `out`: `runs` runs of pixels, run r being
    // `lengths[r]` pixels of value `value[tokens[r]]` (each value below
    // 2^min_code_size; tokens that differ have different values);
    // `min_code_size` is 2 to 8.  `filled`, when given, receives the pixel
    // at which the table filled each time.  A coding that would make `out`
    // longer than `limit` bytes is given up half-way (a trial that cannot
    // beat one made before): false, and `out` holds no whole coding then.
    bool encode(const uint16_t* tokens, const uint32_t* lengths, size_t runs, const uint8_t* value,
                int min_code_size, const std::vector<size_t>& keep, std::vector<uint8_t>& out,
                std::vector<size_t>* filled = nullptr, size_t limit = SIZE_MAX);

private:
    class StringTable;
    std::unique_ptr<StringTable> table_;
};

} // namespace vpc
