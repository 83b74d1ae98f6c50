/// \file
/// FM music from a file, played on the FM chip (YM3812 at 388h) by AdPlug's
/// players.
///
/// `music_start` hands the file to AdPlug (`CAdPlug::factory`), which picks
/// the player that reads it: IMF and WLF (id Software's), RAD, HSC, D00,
/// DRO, VGM, A2M, CMF, SA2, S3M, AMD, LDS and the other formats AdPlug
/// knows (in a web page, see music_start).  The player writes the chip's
/// registers through ports 388h (index) and 389h (data) with the status
/// reads a program of the era waited with (6 after the index, 35 after the
/// data), and is called at the rate it asks for (`getrefresh`, asked again
/// after every call) from the timer routine of gamelib/timer.h, so the
/// BIOS's tick keeps the time of day while music plays.  Rates below 18.2 Hz
/// are made of several periods of the timer.  The timer is the music's while
/// it plays: a program with a timer routine of its own does not play music
/// at the same time.
///
/// Example: share/doc/tintorvanel/examples/music_player/ (the library's tune, tune.imf, or a file
/// named on its command line).
#pragma once

/// Loads a music file and starts playing it.
///
/// Music already playing is stopped first.  The chip is reset (every
/// register from 01h to F5h written 0) by the player's load, and its first
/// step is played at once; the following ones come from the timer's
/// interrupt.  Looping is as `music_loop` last set it.  In a web page the
/// formats are those whose players the page's library was compiled with
/// (all of AdPlug's: see docs/architecture.md).
/// \param path the file's path on the host (in a web page: in its files,
///        such as "/pictures/tune.imf"); the player is chosen by the file's
///        contents and its extension (a headerless IMF file must end in .imf
///        or .wlf, which also gives its rate: 560 or 700 Hz)
/// \return 1 when a player read the file and it plays, 0 when none could
///         (no such file, or a format AdPlug does not read): nothing plays
/// \see music_stop, music_playing
int music_start(const char* path);

/// Stops the music: every channel keyed off (B0h-B8h and the drums of BDh
/// written 0, the operators' release at its fastest so the notes die away
/// within a few milliseconds), the timer routine removed (channel 0 back to
/// 65,536, 08h to the handler before it) and the player freed.  Nothing
/// happens when no music plays.
void music_stop(void);

/// Whether the music starts over when it ends.
///
/// Takes effect at once, for the music playing and for the next.  Without
/// looping the music stops (as `music_stop` does) at the step where its
/// player reports the end.  With it the player goes on from its start (each
/// format's player knows where its music starts over).  Off until set.
/// \param on not 0: loop; 0: play once
void music_loop(int on);

/// Whether the music loops.
/// \return 1 when `music_loop` last set looping on, 0 otherwise
int music_looping(void);

/// Whether music plays.
/// \return 1 from a successful `music_start` until `music_stop` or, when not
///         looping, the music's end; 0 otherwise
int music_playing(void);
