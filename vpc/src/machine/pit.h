// What the 8254 interval timer (pit.cpp) and the PC speaker with port 61h
// (speaker.cpp) share: the speaker sounds the timer's channel 2 and drives
// its gate; the timer tells the speaker when channel 2 is reprogrammed.
#pragma once

#include <cstdint>

namespace vpc {

// The timer's input clock, in hertz.
constexpr int64_t PIT_HZ = 1193182;

// The timer's own moment: inside an interrupt handler the moment its
// interrupt came (the service holds the devices there), otherwise now.
int64_t pit_clock();

// Channel `ch`'s output (OUT) at `t`.
bool pit_output(int ch, int64_t t);
// How long channel `ch`'s output is high in [a, b), in units of
// 1 / PIT_HZ ns (nanoseconds times PIT_HZ), so that the square wave's
// edges, which fall between nanoseconds, are counted exactly.
int64_t pit_high_time(int ch, int64_t a, int64_t b);
// Whether channel `ch` makes a wave of its own (a periodic mode, its count
// written, its gate up).
bool pit_periodic(int ch);
// The refresh flip-flop (bit 4 of port 61h): toggled at each reload of
// channel 1.
bool pit_refresh(int64_t t);
// Sets channel `ch`'s gate at `t` (channel 2's is bit 0 of port 61h).
void pit_set_gate(int ch, bool gate, int64_t t);
// Makes channel `ch`'s next change of output (or reload) after `t` an edge
// of the clock: a program reading it sleeps no further.
void pit_peek_edge(int ch, int64_t t);
// Channel 2's output changes its course at `t` (a control word or a count
// written): the speaker makes its sound up to `t` first, then looks again.
void speaker_channel2_changing(int64_t t);
void speaker_channel2_changed(int64_t t);
// An edge of the clock at `t` (INT64_MAX: none), so that a sleep stops
// there: dos::delay's end.
void pit_wake_at(int64_t t);

} // namespace vpc
