/// \file
/// The sound card's settings from the environment variable "BLASTER".
///
/// The variable holds fields separated by spaces, each a letter and its
/// value, such as "A220 I5 D1 H5": "A" is the I/O base address in
/// hexadecimal, "I" the interrupt, "D" the 8-bit and "H" the 16-bit DMA
/// channel, in decimal.  Letters in either case.  The library makes no
/// sound; these routines only read the settings for a program that needs
/// them.
///
/// Example: share/doc/tintorvanel/demo/demo.cpp (show_blaster) shows what `detect_settings` finds.
#pragma once

/// Reads "BLASTER" into the four outputs (16-bit values) and tells whether
/// the base address, interrupt and 8-bit DMA channel were all there.
///
/// The text is turned to upper case and each letter is looked up with
/// `get_setting`, in the order A, I, D, H.  With no variable, or a text too
/// long for the working copy (128 characters or more), all four outputs are
/// 0 and the result is 0.  A missing "A", "I" or "D" sets that output to 0
/// and leaves the later ones unwritten; a missing "H" sets `dma16` to 0 and
/// the result is still 1.
/// \param baseio the I/O base address ("A220" gives 544, 220h)
/// \param irq the interrupt number
/// \param dma the 8-bit DMA channel
/// \param dma16 the 16-bit DMA channel
/// \return 1 when the variable exists and "A", "I" and "D" were all found,
///         0 otherwise
/// \see get_setting
int detect_settings(int* baseio, int* irq, int* dma, int* dma16);

/// Finds the field of one letter in a settings text and converts its value.
///
/// Looks for the first `id` anywhere in `str` (not only at the start of a
/// field: a "D" among the hexadecimal digits of the "A" value is found) and
/// converts what follows it, up to the next space, with a 32-bit
/// `dos::strtoul` of base 0: "0x" is put in front when `hex` is not 0; a
/// leading 0 reads as octal ("I010" gives 8); values above FFFFFFFFh
/// saturate there, a minus sign negates modulo 2^32.  A letter with no digits
/// after it gives 0 and counts as found.  Only the first 127 characters of
/// `str` are looked at.
/// \param str the text (not changed)
/// \param id the field letter, case-sensitive
/// \param hex not 0: the value is hexadecimal without a prefix
/// \param value receives the low 16 bits of the value (as a signed 16-bit
///        number), or 0 when `id` does not occur
/// \return 1 when `id` occurs, 0 when it does not
int get_setting(char* str, char id, int hex, int* value);
