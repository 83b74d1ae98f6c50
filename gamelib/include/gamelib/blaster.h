// Sound-card settings from the environment variable "BLASTER": fields
// separated by spaces, each a letter and its value, e.g. "A220 I5 D1 H5".
// "A" is the I/O base address in hexadecimal, "I" the interrupt, "D" the
// 8-bit and "H" the 16-bit DMA channel, in decimal.  Letters in either case.
#pragma once

// Reads "BLASTER" into the four outputs (16-bit values).  Returns 1 when the
// variable exists and "A", "I" and "D" were all found, 0 otherwise.  With no
// variable, or a text too long for the working copy (128 characters or more),
// all four outputs are 0 and the result is 0.  A missing "A", "I" or "D" sets
// that output to 0 and leaves the later ones unwritten.
int detect_settings(int* baseio, int* irq, int* dma, int* dma16);

// Looks for the first `id` anywhere in `str` and converts what follows it, up
// to the next space, with a 32-bit strtoul of base 0 ("0x" put in front when
// `hex` is not 0; a leading 0 reads as octal; values above FFFFFFFFh saturate
// there, a minus sign negates modulo 2^32).  Stores the low 16 bits at `value` and
// returns 1; stores 0 and returns 0 when `id` does not occur.  Only the first
// 127 characters of `str` are looked at.
int get_setting(char* str, char id, int hex, int* value);
