/// \file
/// A routine of the program's own run by the interval timer at a rate it
/// chooses, the time of day kept.
///
/// `install_timer` hooks interrupt 08h and sets the 8254's channel 0 (ports
/// 40h and 43h, mode 3) to count 1,193,182 / hz clocks between interrupts.
/// At each interrupt the routine is called; the handler then adds the
/// period's clocks to a running sum and, each time 65,536 of them have gone
/// by (one period of the BIOS's rate, 18.2 Hz), calls the handler that was
/// installed before, which counts the BIOS's tick and ends the interrupt;
/// otherwise it ends the interrupt itself (20h to port 20h).  So the tick
/// counter at 0040:006C keeps the time of day at any rate.  `remove_timer`
/// puts the divisor (65,536) and the old handler back.  One routine at a
/// time.
///
/// The routine runs as an interrupt handler: briefly, without waiting for
/// time to pass.  It may call `set_timer_divisor` (the next period is the new
/// one) and `remove_timer`.
///
/// Example: share/doc/tintorvanel/examples/timer_fast/ (a counter and a bar advanced at 70 Hz).
#pragma once

/// The 8254's input clock, in Hz: a divisor of d gives 1,193,182 / d
/// interrupts a second.
constexpr long TIMER_CLOCK_HZ = 1193182L;

/// Starts calling `routine` at `hz` times a second from the timer's interrupt.
///
/// The divisor is 1,193,182 / hz rounded to the nearest whole number.  A
/// routine already installed is removed first.
/// \param hz the rate in interrupts a second, 19 to 1,193,182 (below 19 the
///        divisor would pass the chip's 65,536)
/// \param routine the routine to call, not null
/// \return 1 when installed, 0 (nothing changed) for a rate out of range or a
///         null routine
/// \see install_timer_divisor, remove_timer
int install_timer(long hz, void (*routine)(void));

/// Starts calling `routine` every `divisor` clocks of the 1,193,182 Hz timer.
/// \param divisor the clocks between calls, 1 to 65,536 (65,536 is the
///        BIOS's own rate, 18.2 Hz)
/// \param routine the routine to call, not null
/// \return 1 when installed, 0 (nothing changed) for a divisor out of range
///         or a null routine
/// \see install_timer
int install_timer_divisor(long divisor, void (*routine)(void));

/// Changes the installed routine's period.
///
/// The new count is written to channel 0 at once, so the next period starts
/// now: called from the routine, periods follow each other exactly.  From the
/// main program the part of the period under way is not counted toward the
/// BIOS's tick.  Writes nothing when the divisor is the one in force.
/// \param divisor the clocks between calls, 1 to 65,536; others are ignored,
///        as is a call with no routine installed
void set_timer_divisor(long divisor);

/// The installed routine's period.
/// \return the divisor in clocks of 1,193,182 Hz, 1 to 65,536; 0 when no
///         routine is installed
long timer_divisor(void);

/// How many times the installed routine has been called.
/// \return the calls since `install_timer` (or `install_timer_divisor`),
///         modulo 2^32; 0 after `remove_timer`
unsigned long timer_calls(void);

/// Stops the routine: channel 0 back to 65,536 (written as 0) and the
/// handler of 08h found at install put back.  Nothing happens when no routine
/// is installed.  Called from the routine itself, that call is its last, and
/// the interrupt under way still ends as the others.
void remove_timer(void);
