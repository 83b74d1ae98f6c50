// GIF frames of a recording (see frame_coder.h).
#include "frame_coder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "lzw.h"

namespace vpc {

namespace {

// Numbers of the colours of one rectangle: a small open-addressing table
// that is cleared entry by entry, so that small frames stay cheap.
class ColourTable {
public:
    ColourTable() { std::fill(std::begin(slot_), std::end(slot_), static_cast<int16_t>(-1)); }
    void clear() {
        for (int i = 0; i < n_; ++i) slot_[slot_of_[i]] = -1;
        n_ = 0;
        last_index_ = -1;
    }
    // Number of `c`, added if new; -1 when `limit` colours are taken already.
    int index(uint32_t c, int limit) {
        if (c == last_ && last_index_ >= 0) return last_index_;
        unsigned h = (c * 2654435761u) >> (32 - BITS);
        for (;;) {
            const int s = slot_[h];
            if (s < 0) break;
            if (colours_[s] == c) {
                last_ = c;
                return last_index_ = s;
            }
            h = (h + 1) & (SIZE - 1);
        }
        if (n_ >= limit) return -1;
        slot_[h] = static_cast<int16_t>(n_);
        slot_of_[n_] = static_cast<uint16_t>(h);
        colours_[n_] = c;
        last_ = c;
        return last_index_ = n_++;
    }
    int size() const { return n_; }
    uint32_t colour(int i) const { return colours_[i]; }

private:
    static constexpr int BITS = 10;
    static constexpr unsigned SIZE = 1u << BITS;
    int16_t slot_[SIZE] = {};
    uint16_t slot_of_[256] = {};
    uint32_t colours_[256] = {};
    int n_ = 0;
    uint32_t last_ = 0;
    int last_index_ = -1;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

int bits_for(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

// A way of writing a rectangle has for every pixel the number of its colour
// in the rectangle's own list (ColourTable), or TRANSPARENT.
constexpr uint16_t TRANSPARENT = 256;

// The labels of a way for one colour table: the GIF pixel value of each
// colour number (and of TRANSPARENT).
struct Labels {
    uint8_t of[TRANSPARENT + 1] = {};
    std::vector<uint32_t> colours;   // a local table's colours; empty for the global table
    int transparent = -1;
    int bits = 1;                    // a local table's size, or the code size the global table needs
    std::vector<std::pair<int, uint32_t>> new_entries;   // global entries the frame gives colours to
};

class GlobalTable {
public:
    // Entries left free at the start when the first picture leaves room.
    static constexpr int LOW_FREE = 8;

    // With `growable` off, no colour takes a free entry later (the file's
    // header cannot be written again: a pipe).
    void assign(const std::vector<uint32_t>& colours, int capacity, int first, bool growable) {
        growable_ = growable;
        colour_.assign(static_cast<size_t>(capacity), 0xFF000000u);
        taken_.assign(static_cast<size_t>(capacity), false);
        index_.clear();
        for (size_t i = 0; i < colours.size(); ++i) set(first + static_cast<int>(i), colours[i]);
    }
    int capacity() const { return static_cast<int>(colour_.size()); }
    bool taken(int i) const { return taken_[static_cast<size_t>(i)]; }
    // The lowest entry of `c`, or -1.
    int find(uint32_t c) const {
        const auto it = index_.find(c);
        return it == index_.end() ? -1 : it->second;
    }
    void set(int i, uint32_t c) {
        colour_[static_cast<size_t>(i)] = c;
        taken_[static_cast<size_t>(i)] = true;
        const auto [it, fresh] = index_.try_emplace(c, i);
        if (!fresh && i < it->second) it->second = i;
    }
    const std::vector<uint32_t>& colours() const { return colour_; }

    // Labels for the colours `used` marks (numbers of `table`, and
    // TRANSPARENT) in as few bits as the table allows: colours keep their
    // entries where those lie low enough, the others take free entries, and
    // transparency the lowest entry no colour of the frame has.  False when
    // the table has no room for that.
    bool label(const bool* used, const ColourTable& table, Labels& l) const {
        int colours = 0;
        for (int t = 0; t < table.size(); ++t) colours += used[t];
        const bool transparent = used[TRANSPARENT];
        l.colours.clear();
        int16_t index[256];
        for (int bits = bits_for(colours + transparent); bits <= 8; ++bits) {
            const int limit = std::min(1 << bits, capacity());
            if (colours + transparent > limit) break;
            bool label[256] = {};
            int homeless = 0;
            for (int t = 0; t < table.size(); ++t) {
                if (!used[t]) continue;
                const int i = find(table.colour(t));
                index[t] = static_cast<int16_t>(i >= 0 && i < limit ? i : -1);
                if (index[t] >= 0) label[index[t]] = true;
                else ++homeless;
            }
            l.new_entries.clear();
            for (int t = 0, slot = 0; t < table.size() && homeless > 0 && growable_; ++t) {
                if (!used[t] || index[t] >= 0) continue;
                while (slot < limit && taken(slot)) ++slot;
                if (slot >= limit) break;
                index[t] = static_cast<int16_t>(slot);
                label[slot] = true;
                l.new_entries.emplace_back(slot++, table.colour(t));
                --homeless;
            }
            if (homeless > 0) continue;
            int top = 0;
            for (int t = 0; t < table.size(); ++t)
                if (used[t]) {
                    l.of[t] = static_cast<uint8_t>(index[t]);
                    top = std::max<int>(top, index[t]);
                }
            l.transparent = -1;
            if (transparent) {
                int i = 0;
                while (label[i]) ++i;   // one is free: limit > colours
                l.transparent = i;
                l.of[TRANSPARENT] = static_cast<uint8_t>(i);
                top = std::max(top, i);
            }
            l.bits = bits_for(top + 1);
            return true;
        }
        return false;
    }

private:
    std::vector<uint32_t> colour_;
    std::vector<bool> taken_;
    std::unordered_map<uint32_t, int> index_;
    bool growable_ = true;
};

// The ways a rectangle may be written, by the shortest stretch of unchanged
// pixels they make transparent (OPAQUE: none), in order: the best of them
// for a picture is found by trying the one that won the frame before, then
// its neighbours, on in the direction that pays as long as it pays (the
// size falls and rises once, or nearly, along the list).
constexpr size_t OPAQUE = SIZE_MAX;
constexpr size_t WAYS[] = {6, 10, 20, 30, 40, 50, 60, 80, 100, 120, 160, 240, OPAQUE};
constexpr size_t WAY_COUNT = std::size(WAYS);
// Ways tried on every frame besides the best of the frame before (of WAYS):
// 40, so that a frame unlike the one before need not climb far.
constexpr size_t PROBES[] = {4};

// The two ways a coding may treat a full LZW table: clear it at once, or
// keep it as long as it pays.
const std::vector<size_t> CLEAR_WHEN_FULL;
const std::vector<size_t> KEEP_WHILE_IT_PAYS(64, LzwCoder::KEEP_WHILE_IT_PAYS);

// A way of writing a rectangle as runs of pixels of one number (a colour's,
// or TRANSPARENT), in reading order.
struct Runs {
    std::vector<uint16_t> tokens;
    std::vector<uint32_t> lengths;
    void clear() {
        tokens.clear();
        lengths.clear();
    }
    void add(uint16_t token, uint32_t length) {
        if (!tokens.empty() && tokens.back() == token) {
            lengths.back() += length;
        } else {
            tokens.push_back(token);
            lengths.push_back(length);
        }
    }
    // The runs of `n` pixels given one by one.
    void assign(const uint16_t* pixels, size_t n) {
        clear();
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && pixels[j] == pixels[i]) ++j;
            add(pixels[i], static_cast<uint32_t>(j - i));
            i = j;
        }
    }
};

// A stretch of pixels of one colour number, all changed or all unchanged
// (in reading order), and for unchanged ones the stretch of unchanged pixels
// it lies in: its length, and how long it counts as in the ways that keep
// runs whole (`reach`): 0 for a stretch of one colour that a changed pixel
// of that colour touches (the two make one run), half its length for a
// stretch of one colour within a row, else its length.
struct Segment {
    uint32_t length;
    uint16_t id;
    bool same;
    uint32_t stretch;
    uint32_t reach;
};

// The stretches of a rectangle's pixels (Segment), and the ways of writing
// it that they make.
class Stretches {
public:
    // From the rectangle's colour numbers and which of its pixels are
    // unchanged, `width` pixels a row.
    void build(const std::vector<uint16_t>& ids, const std::vector<uint8_t>& same, size_t width) {
        const size_t n = ids.size();
        segments_.clear();
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && ids[j] == ids[i] && same[j] == same[i]) ++j;
            segments_.push_back(Segment{static_cast<uint32_t>(j - i), ids[i], same[i] != 0, 0, 0});
            i = j;
        }
        // Which lengths and reaches of unchanged stretches there are.
        lengths_[0].clear();
        lengths_[1].clear();
        reach_differs_ = false;
        for (size_t g = 0, at = 0; g < segments_.size();) {
            if (!segments_[g].same) {
                at += segments_[g++].length;
                continue;
            }
            size_t h = g, length = 0;
            while (h < segments_.size() && segments_[h].same) length += segments_[h++].length;
            size_t reach = length;
            if (h == g + 1) {
                const uint16_t id = segments_[g].id;
                if ((g > 0 && segments_[g - 1].id == id) || (h < segments_.size() && segments_[h].id == id)) reach = 0;
                else if (at / width == (at + length - 1) / width) reach = length / 2;
            }
            for (size_t k = g; k < h; ++k) {
                segments_[k].stretch = static_cast<uint32_t>(length);
                segments_[k].reach = static_cast<uint32_t>(reach);
            }
            lengths_[0].push_back(length);
            if (reach > 0) lengths_[1].push_back(reach);
            reach_differs_ |= reach != length;
            at += length;
            g = h;
        }
        std::sort(lengths_[0].begin(), lengths_[0].end());
        std::sort(lengths_[1].begin(), lengths_[1].end());
    }

    // The way that makes unchanged stretches of `from` pixels and more
    // transparent (measured by their reach with `by_reach`), into `way`, the
    // numbers it uses marked in `used`.
    void make_way(size_t from, bool by_reach, Runs& way, bool* used) const {
        way.clear();
        std::fill(used, used + TRANSPARENT + 1, false);
        for (const Segment& g : segments_) {
            const uint16_t t = g.same && (by_reach ? g.reach : g.stretch) >= from ? TRANSPARENT : g.id;
            used[t] = true;
            way.add(t, g.length);
        }
    }

    // Whether the way that makes unchanged stretches of `from` pixels and
    // more transparent is one tried already since forget_tried: ways of two
    // such lengths are the same when no unchanged stretch is as long as the
    // one and shorter than the other.
    bool same_as_tried(size_t from, bool by_reach) {
        const std::vector<size_t>& lengths = lengths_[by_reach];
        for (const size_t t : tried_[by_reach]) {
            const size_t lo = std::min(t, from), hi = std::max(t, from);
            const auto it = std::lower_bound(lengths.begin(), lengths.end(), lo);
            if (it == lengths.end() || *it >= hi) return true;
        }
        tried_[by_reach].push_back(from);
        return false;
    }
    void forget_tried() {
        tried_[0].clear();
        tried_[1].clear();
    }
    // How many different ways were tried.
    size_t tried(bool by_reach) const { return tried_[by_reach].size(); }
    // Whether measuring by reach makes ways of its own.
    bool reach_differs() const { return reach_differs_; }

private:
    std::vector<Segment> segments_;
    std::vector<size_t> lengths_[2];   // of the unchanged stretches, sorted: lengths, reaches
    std::vector<size_t> tried_[2];     // the shortest transparent stretches of the ways tried
    bool reach_differs_ = false;
};

// The GIF image of a rectangle whose pixels are given as tokens and labels.
class ImageCoder {
public:
    // Image descriptor, local table, LZW data of the runs of `way` (rect.w
    // x rect.h pixels) under `l`, into `dst`; false, with `dst` unfinished,
    // once it passes `limit` bytes.  `filled` learns whether the LZW table
    // filled.
    bool encode(const Rect& rect, const Runs& way, const Labels& l, const std::vector<size_t>& keep,
                std::vector<uint8_t>& dst, bool* filled = nullptr, size_t limit = SIZE_MAX) {
        dst.clear();
        const auto word = [&dst](int v) {
            dst.push_back(static_cast<uint8_t>(v & 0xFF));
            dst.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        };
        dst.push_back(0x2C);
        word(rect.x);
        word(rect.y);
        word(rect.w);
        word(rect.h);
        const bool local = !l.colours.empty();
        // Flags: a local table follows, of 2^(n + 1) entries; not interlaced.
        dst.push_back(local ? static_cast<uint8_t>(0x80 | (l.bits - 1)) : 0);
        if (local) {
            for (int i = 0; i < 1 << l.bits; ++i) {
                const uint32_t c = i < static_cast<int>(l.colours.size()) ? l.colours[static_cast<size_t>(i)] : 0;
                dst.push_back(static_cast<uint8_t>(c & 0xFF));
                dst.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
                dst.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
            }
        }
        const bool whole = lzw.encode(way.tokens.data(), way.lengths.data(), way.tokens.size(), l.of,
                                      std::max(2, l.bits), keep, dst, &fills, limit);
        if (filled) *filled = !fills.empty();
        return whole;
    }

private:
    LzwCoder lzw;
    std::vector<size_t> fills;
};

} // namespace

struct FrameCoder::State {
    int width = 0, height = 0;
    std::vector<uint32_t> shown;     // what a decoder shows after the frames written
    GlobalTable global;
    ColourTable table;
    ImageCoder images;
    Rect rect;                       // of the frame being coded
    std::vector<uint16_t> ids;       // the rectangle's pixels as numbers of its colours
    std::vector<uint8_t> same;       // which of them a decoder shows already
    Stretches stretches;             // the rectangle's pixels in stretches
    Runs way, best_way;
    std::vector<uint16_t> pixels;    // a crowded rectangle's way, pixel by pixel
    bool used[TRANSPARENT + 1] = {};   // the numbers `way` uses
    size_t last_way = WAY_COUNT - 1; // the way the last frame was written (of WAYS)
    bool last_by_reach = false;      // and whether it measured stretches by their reach
    std::vector<uint8_t> trial;
    std::vector<uint32_t> crowded;   // a crowded rectangle's colours as shown

    Rect inexact;                    // where `shown` may differ from the last picture (nearest colours)

    // The bounds of the pixels of `pic` that differ from `shown` within
    // `area` (empty when none do).
    Rect changed_rect(const uint32_t* pic, const Rect& area) const {
        int y0 = -1, y1 = -1;
        const size_t row_bytes = static_cast<size_t>(area.w) * 4;
        for (int y = area.y; y < area.y + area.h; ++y) {
            const size_t o = static_cast<size_t>(y) * width + area.x;
            if (std::memcmp(pic + o, shown.data() + o, row_bytes) != 0) {
                if (y0 < 0) y0 = y;
                y1 = y;
            }
        }
        if (y0 < 0) return Rect{};
        int x0 = area.x + area.w, x1 = area.x - 1;
        for (int y = y0; y <= y1; ++y) {
            const uint32_t* a = pic + static_cast<size_t>(y) * width;
            const uint32_t* b = shown.data() + static_cast<size_t>(y) * width;
            int l = area.x;
            while (l < x0 && a[l] == b[l]) ++l;
            if (l < x0) x0 = l;
            int r = area.x + area.w - 1;
            while (r > x1 && a[r] == b[r]) --r;
            if (r > x1) x1 = r;
        }
        return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // Labels for a local table of exactly the colours `way` uses (and a
    // transparent index after them); false when they are more than 256.
    bool label_local(Labels& l) const {
        l.colours.clear();
        l.new_entries.clear();
        for (int t = 0; t < table.size(); ++t)
            if (used[t]) {
                l.of[t] = static_cast<uint8_t>(l.colours.size());
                l.colours.push_back(table.colour(t));
            }
        const bool transparent = used[TRANSPARENT];
        if (l.colours.size() + transparent > 256) return false;
        l.transparent = -1;
        if (transparent) {
            l.transparent = static_cast<int>(l.colours.size());
            l.of[TRANSPARENT] = static_cast<uint8_t>(l.transparent);
            l.colours.push_back(0xFF000000u);
        }
        l.bits = bits_for(static_cast<int>(l.colours.size()));
        return true;
    }

    // Numbers the rectangle's pixels; false when it shows more than 256
    // colours.
    bool number_pixels(const uint32_t* pic, size_t* unchanged) {
        const size_t n = static_cast<size_t>(rect.w) * rect.h;
        ids.resize(n);
        same.resize(n);
        table.clear();
        *unchanged = 0;
        const size_t row_bytes = static_cast<size_t>(rect.w) * 4;
        for (int y = 0; y < rect.h; ++y) {
            const size_t o = static_cast<size_t>(y + rect.y) * width + rect.x;
            const size_t i = static_cast<size_t>(y) * rect.w;
            if (y > 0 && std::memcmp(pic + o, pic + o - width, row_bytes) == 0) {
                // A row like the one above (a picture scaled up repeats its
                // rows): the same numbers, and the same unchanged pixels
                // where what is shown repeats too.
                std::memcpy(&ids[i], &ids[i - rect.w], static_cast<size_t>(rect.w) * sizeof ids[0]);
                if (std::memcmp(shown.data() + o, shown.data() + o - width, row_bytes) == 0) {
                    std::memcpy(&same[i], &same[i - rect.w], static_cast<size_t>(rect.w));
                    for (int x = 0; x < rect.w; ++x) *unchanged += same[i + x];
                } else {
                    for (int x = 0; x < rect.w; ++x) {
                        same[i + x] = pic[o + x] == shown[o + x];
                        *unchanged += same[i + x];
                    }
                }
                continue;
            }
            for (int x = 0; x < rect.w; ++x) {
                const int id = table.index(pic[o + x], 256);
                if (id < 0) return false;
                ids[i + x] = static_cast<uint16_t>(id);
                same[i + x] = pic[o + x] == shown[o + x];
                *unchanged += same[i + x];
            }
        }
        stretches.build(ids, same, static_cast<size_t>(rect.w));
        return true;
    }

    // The smallest of the ways for the rectangle; false when none fits the
    // tables (more than 256 colours).  The way that won last time is tried
    // first (its size makes the others give up early), and the probes, then
    // the ways on either side of the best and on as long as they win, for
    // each measure of the stretches; a way that comes out the same as one
    // tried (no unchanged stretch tells them apart) is passed over.
    bool smallest(const uint32_t* pic, Image& image) {
        size_t unchanged = 0;
        if (!number_pixels(pic, &unchanged)) return false;
        Labels chosen, l, local;
        bool have = false, filled = false;
        size_t winner = last_way;
        bool by_reach_won = last_by_reach;
        auto consider = [&](Labels& lab, size_t w) {
            bool f = false;
            const size_t limit = have ? image.bytes.size() - 1 : SIZE_MAX;
            if (!images.encode(rect, way, lab, CLEAR_WHEN_FULL, trial, &f, limit)) return false;
            std::swap(image.bytes, trial);
            std::swap(chosen, lab);
            have = true;
            filled = f;
            winner = w;
            best_way = way;
            return true;
        };
        // Whether way `w` is smaller than all before it (false too when it is
        // the same as one tried).
        auto attempt = [&](size_t w, bool by_reach) {
            if (stretches.same_as_tried(WAYS[w], by_reach)) return false;
            stretches.make_way(WAYS[w], by_reach, way, used);
            // With as few bits as a local table needs, the global table
            // costs less (it adds nothing to the frame).
            const bool has_local = label_local(local);
            const bool has_global = global.label(used, table, l);
            const bool global_wins = has_global && std::max(l.bits, 2) <= std::max(local.bits, 2);
            bool won = has_global && consider(l, w);
            if (has_local && !global_wins) won = consider(local, w) || won;
            if (won) by_reach_won = by_reach;
            return won;
        };
        stretches.forget_tried();
        for (const bool by_reach : {last_by_reach, !last_by_reach}) {
            if (by_reach && !stretches.reach_differs()) continue;
            // The best way so far and the probes, then on from the best of
            // them one way, then the other, while each step wins or gives a
            // way tried already.
            attempt(have ? winner : std::min(last_way, WAY_COUNT - 1), by_reach);
            for (const size_t probe : PROBES) attempt(probe, by_reach);
            const size_t start = winner;
            for (const int dir : {-1, 1}) {
                for (size_t w = start;;) {
                    if ((dir < 0 && w == 0) || (dir > 0 && w + 1 == WAY_COUNT)) break;
                    w = dir < 0 ? w - 1 : w + 1;
                    const size_t before = stretches.tried(by_reach);
                    if (!attempt(w, by_reach) && stretches.tried(by_reach) != before) break;
                }
            }
        }
        if (!have) return false;
        last_way = winner;
        last_by_reach = by_reach_won;
        // A table that filled may be worth keeping.
        if (filled &&
            images.encode(rect, best_way, chosen, KEEP_WHILE_IT_PAYS, trial, nullptr, image.bytes.size() - 1))
            std::swap(image.bytes, trial);
        image.transparent = chosen.transparent;
        image.new_entries = chosen.new_entries;
        crowded.clear();
        return true;
    }

    // A rectangle of more than 256 colours, in a local table: the changed
    // pixels' colours with the others transparent, or, when that leaves no
    // index free, every pixel opaque, its 256 most frequent colours exactly
    // and the others by their nearest.
    void crowded_image(const uint32_t* pic, Image& image) {
        const size_t n = static_cast<size_t>(rect.w) * rect.h;
        auto at = [&](size_t i) {
            return pic[static_cast<size_t>(i / rect.w + rect.y) * width + i % rect.w + rect.x];
        };
        auto shown_at = [&](size_t i) {
            return shown[static_cast<size_t>(i / rect.w + rect.y) * width + i % rect.w + rect.x];
        };
        Labels l;
        std::vector<uint16_t>& way = pixels;
        way.resize(n);
        table.clear();
        crowded.clear();
        bool fits = true;
        for (size_t i = 0; i < n && fits; ++i)
            if (at(i) != shown_at(i) && table.index(at(i), 255) < 0) fits = false;
        if (fits) {
            for (size_t i = 0; i < n; ++i)
                way[i] = at(i) == shown_at(i) ? TRANSPARENT : static_cast<uint16_t>(table.index(at(i), 255));
            for (int t = 0; t < table.size(); ++t) {
                l.of[t] = static_cast<uint8_t>(t);
                l.colours.push_back(table.colour(t));
            }
            l.transparent = table.size();
            l.of[TRANSPARENT] = static_cast<uint8_t>(l.transparent);
            l.colours.push_back(0xFF000000u);
        } else {
            std::unordered_map<uint32_t, int> count;
            for (size_t i = 0; i < n; ++i) ++count[at(i)];
            std::vector<std::pair<int, uint32_t>> by_count;
            for (const auto& [c, k] : count) by_count.emplace_back(-k, c);
            std::sort(by_count.begin(), by_count.end());
            for (size_t i = 0; i < by_count.size() && i < 256; ++i) l.colours.push_back(by_count[i].second);
            std::unordered_map<uint32_t, int> nearest;
            for (const auto& [c, k] : count) {
                int best = 0;
                long best_d = -1;
                for (int i = 0; i < static_cast<int>(l.colours.size()); ++i) {
                    const uint32_t o = l.colours[static_cast<size_t>(i)];
                    const long dr = static_cast<long>(c & 0xFF) - static_cast<long>(o & 0xFF);
                    const long dg = static_cast<long>((c >> 8) & 0xFF) - static_cast<long>((o >> 8) & 0xFF);
                    const long db = static_cast<long>((c >> 16) & 0xFF) - static_cast<long>((o >> 16) & 0xFF);
                    const long d = dr * dr + dg * dg + db * db;
                    if (best_d < 0 || d < best_d) best_d = d, best = i;
                }
                nearest[c] = best;
            }
            for (size_t i = 0; i < n; ++i) way[i] = static_cast<uint16_t>(nearest[at(i)]);
            crowded.resize(n);
            for (size_t i = 0; i < n; ++i) crowded[i] = l.colours[way[i]];
            // The global table serves when it holds all of them.
            int top = 0;
            for (size_t i = 0; i < l.colours.size() && top >= 0; ++i) {
                const int g = global.find(l.colours[i]);
                l.of[i] = static_cast<uint8_t>(g);
                top = g < 0 ? -1 : std::max(top, g);
            }
            if (top >= 0) {
                l.colours.clear();
                l.bits = bits_for(top + 1);
            } else {
                for (size_t i = 0; i < l.colours.size(); ++i) l.of[i] = static_cast<uint8_t>(i);
            }
        }
        if (!l.colours.empty()) l.bits = bits_for(static_cast<int>(l.colours.size()));
        bool filled = false;
        best_way.assign(way.data(), n);
        images.encode(rect, best_way, l, CLEAR_WHEN_FULL, image.bytes, &filled);
        if (filled && images.encode(rect, best_way, l, KEEP_WHILE_IT_PAYS, trial, nullptr, image.bytes.size() - 1))
            std::swap(image.bytes, trial);
        image.transparent = l.transparent;
        image.new_entries.clear();
    }
};

FrameCoder::FrameCoder() : st_(std::make_unique<State>()) {}
FrameCoder::~FrameCoder() = default;

std::vector<uint32_t> FrameCoder::start(const uint32_t* first, int width, int height, bool growable) {
    State& s = *st_;
    s.width = width;
    s.height = height;
    const size_t n = static_cast<size_t>(width) * height;
    s.shown.assign(n, 0);   // no colour of a picture
    s.inexact = Rect{};
    s.last_way = WAY_COUNT - 1;
    s.last_by_reach = false;
    // The first picture's colours, the most frequent first (the 256 most
    // frequent if it has more), with as many entries again free.
    std::unordered_map<uint32_t, std::pair<int, size_t>> seen;   // colour: -count, first place
    for (size_t i = 0; i < n; ++i) --seen.try_emplace(first[i], 0, i).first->second.first;
    std::vector<std::pair<std::pair<int, size_t>, uint32_t>> order;
    for (const auto& [c, key] : seen) order.emplace_back(key, c);
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < order.size() && i < 256; ++i) colours.push_back(order[i].second);
    const int count = static_cast<int>(colours.size());
    const int entries = 1 << bits_for(std::min(256, std::max(2, 2 * count)));
    const int low = entries - count >= 2 * GlobalTable::LOW_FREE ? GlobalTable::LOW_FREE : 0;
    s.global.assign(colours, entries, low, growable);
    return s.global.colours();
}

void FrameCoder::code(const uint32_t* pic, Image& image, const Area* changed) {
    State& s = *st_;
    Rect area{0, 0, s.width, s.height};
    if (changed) {
        // The area given, and where colours were taken from their nearest.
        const int x0 = std::max(0, changed->x), y0 = std::max(0, changed->y);
        const int x1 = std::min(s.width, changed->x + changed->w), y1 = std::min(s.height, changed->y + changed->h);
        area = x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
        const Rect& n = s.inexact;
        if (n.w > 0 && area.w > 0) {
            const int ax1 = std::max(area.x + area.w, n.x + n.w), ay1 = std::max(area.y + area.h, n.y + n.h);
            area.x = std::min(area.x, n.x);
            area.y = std::min(area.y, n.y);
            area.w = ax1 - area.x;
            area.h = ay1 - area.y;
        } else if (n.w > 0) {
            area = n;
        }
    }
    s.rect = area.w > 0 ? s.changed_rect(pic, area) : Rect{};
    if (s.rect.w == 0) {
        // One transparent pixel.
        s.rect = Rect{0, 0, 1, 1};
        Labels l;
        l.transparent = 0;
        s.way.clear();
        s.way.add(TRANSPARENT, 1);
        s.images.encode(s.rect, s.way, l, CLEAR_WHEN_FULL, image.bytes);
        image.transparent = 0;
        image.new_entries.clear();
        s.rect = Rect{};
        s.crowded.clear();
        return;
    }
    if (!s.smallest(pic, image)) s.crowded_image(pic, image);
    s.inexact = s.crowded.empty() ? Rect{} : s.rect;
    // What a decoder shows once it is written: the picture, or where colours
    // had to be taken from their nearest, those (so that a later frame puts
    // the true ones there as soon as its table has room).
    for (const auto& [entry, colour] : image.new_entries) s.global.set(entry, colour);
    const Rect& r = s.rect;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint32_t* dst = s.shown.data() + static_cast<size_t>(y) * s.width + r.x;
        if (s.crowded.empty()) {
            std::memcpy(dst, pic + static_cast<size_t>(y) * s.width + r.x, static_cast<size_t>(r.w) * 4);
        } else {
            std::memcpy(dst, s.crowded.data() + static_cast<size_t>(y - r.y) * r.w, static_cast<size_t>(r.w) * 4);
        }
    }
}

} // namespace vpc
