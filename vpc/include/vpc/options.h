/// \file
/// The command line every program on the virtual PC shares: the editor, the
/// demo, the gallery's examples and a program of one's own take the same
/// options, in the same forms, with the same ranges, messages and exit
/// statuses (`parse_options`), and are started the same way (`launch`).
///
/// The options (each that takes a value takes it as `--scale 4` or
/// `--scale=4`):
///
///   --scale N              window size N x (320 x 240), N from 1 to 8
///                          (default 3)
///   --fullscreen           start in fullscreen
///   --capture 4:3|raw      F12's screenshots and F10's recordings at the
///                          monitor's 4:3 (640 x 480, the default) or the
///                          screen's own pixels
///   --console              the program's console text on standard error too
///   --record-script FILE   write the window session's input as a script
///   --headless             run without a window, in virtual time (needs
///                          --script)
///   --script FILE          the input of a headless run (implies --headless)
///   --script-help          the script commands and the key names
///   --check                check the options (and the script, or that there
///                          is a display) and exit
///   --help, -h             the help
///   --version              the name and the version
///
/// A bad option ends the program with status 2 and one message form,
/// "NAME: WHAT IS WRONG" and "Try 'COMMAND --help'.", on standard error; an
/// option that is none but a slip away from one is answered "did you mean
/// --scale?".  The parser is CLI11's (from the system, used inside the
/// library only: a program of one's own needs only this header).
///
/// Example: examples/launch.h starts every example with `vpc::launch`; the
/// editor (editor/main.cpp) and the demo (demo/main.cpp) do the same.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vpc/capture.h"

namespace vpc {

/// The sound card's settings, as the BLASTER variable gives them, that a
/// program gets when the user gives none: the card at I/O base 220h, its
/// interrupt 5, its 8-bit DMA channel 1 (the machine's card sits there).
inline constexpr const char* default_blaster = "A220 I5 D1";

/// Sets BLASTER to `default_blaster` unless the environment already has it
/// (an empty BLASTER, the user's "no card", is kept as it is).  `launch` and
/// `run_in_browser` call it (the page's address may give BLASTER first).
/// It is in the core library: every build links it.
void use_default_blaster();

/// The smallest `--scale`: a window of 320 x 240.
inline constexpr int min_scale = 1;
/// The largest `--scale`: a window of 2560 x 1920.
inline constexpr int max_scale = 8;
/// The `--scale` when none is given: a window of 960 x 720.
inline constexpr int default_scale = 3;

/// What a program's command line is about, for its messages and help.
struct ProgramInfo {
    /// The program's name: it starts every message ("NAME: ..."), names its
    /// captures ("NAME-0001.png") and is the first word of --version.
    std::string name;
    /// The window's title; empty: the name.
    std::string title;
    /// What the program is, a paragraph of --help after the usage lines.
    std::string summary;
    /// More of --help after the options (keys in the window, files read).
    std::string notes;
    /// --version's second word; empty: the library's version
    /// (`library_version`).
    std::string version;
    /// Whether a headless run shows the program's console text on standard
    /// error without --console (the examples do: headless there is no screen
    /// to read it on).
    bool echo_console_headless = false;
};

/// What the options chose.
struct LaunchOptions {
    int scale = default_scale;   ///< --scale, from `min_scale` to `max_scale`
    bool fullscreen = false;     ///< --fullscreen
    CaptureShape capture = CaptureShape::Monitor;   ///< --capture
    bool console = false;        ///< --console
    std::string record_script;   ///< --record-script FILE, empty: none
    bool headless = false;       ///< --headless, or --script given
    std::string script;          ///< --script FILE, empty: none
    bool check = false;          ///< --check
};

/// What `parse_options` found.
struct ParsedOptions {
    LaunchOptions options;   ///< the options, when `exit_status` is -1
    /// -1: run the program; otherwise exit at once with this status: 0 after
    /// --help, --version or --script-help (their text in `output`), 2 for a
    /// bad option (its message in `error`).
    int exit_status = -1;
    std::string output;   ///< for standard output
    std::string error;    ///< for standard error, each line ended by a newline
};

/// Reads a command line.  Nothing is opened or written: a --record-script
/// file is checked for being writable (its folder exists and may be
/// written), a --script file is not read (`launch` reads it).
/// \param info the program's name and help
/// \param args the arguments, args[0] the command as typed (the messages'
///        "Try 'COMMAND --help'")
/// \return the options, or the status to exit with and what to print
ParsedOptions parse_options(const ProgramInfo& info, const std::vector<std::string>& args);

/// The --help text of a program: usage lines, the summary, the options, the
/// notes.
/// \param info the program's name (in the usage lines), summary and notes
/// \return the text, each line ended by a newline
std::string options_help(const ProgramInfo& info);

/// The names of every option `parse_options` takes, in the order --help
/// lists them.
/// \return the long names with their "--" ("--scale", ..., "--version")
std::vector<std::string> option_names();

/// The option nearest to a word that is none: the same one in another case,
/// or one whose name is at most a third of its letters away (a letter added,
/// dropped, changed or two swapped); empty when none is that near.
/// \param word the word as typed, with its dashes ("--sacle")
/// \return the option's long name ("--scale"), or empty
std::string nearest_option(const std::string& word);

/// The library's version.
/// \return the version, such as "0.8.0", in static storage
const char* library_version();

/// Runs a program as its command line asks, and returns the status to exit
/// with: the options read (`parse_options`; help, version and bad options
/// answered and ended here), then headless with the script (checked only,
/// under --check), or in a window (`run_in_window`; under --check only
/// whether a display is there).  Without a display it says how to run the
/// program headless or under xvfb-run, with the options as typed
/// (`no_display_message`), and returns 1.  BLASTER is set first
/// (`use_default_blaster`).
/// \param info the program's name, title and help
/// \param argc, argv the program's arguments as `main` has them
/// \param program the program: returns its exit status
/// \return 0-255: the program's status, 2 for a bad option or script, 1 when
///         no window can be opened
int launch(const ProgramInfo& info, int argc, char** argv, const std::function<int()>& program);

} // namespace vpc
