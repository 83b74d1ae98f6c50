/// \file
/// The host's own files: written so that a failure never costs the file they
/// replace, and never waiting for ever on a pipe.  A whole file at once
/// (`replace_host_file`, `read_host_file`), the pieces for writers that write
/// a file in steps (a GIF recording), and the words for their errors.
///
/// A name is followed through its symbolic links to the file it stands for.
///   - A regular file (or a name not there yet) gets a new file beside it,
///     created as any new file is (0666 less the umask), which is renamed
///     over the name only once written and on the disk.  An existing file
///     must be one the user may open for writing (else that error, and
///     nothing changes); its permission bits, owner and group carry over as
///     far as the system allows (see FileReplacement::commit).
///   - A pipe (FIFO) or a character device (a terminal, /dev/null) is
///     written as it is: there is no file to lose, and a device node must
///     never be renamed over or removed.  A pipe is opened without waiting:
///     one that no program reads gives ENXIO at once.
///   - A directory gives EISDIR; anything else (a socket, a block device)
///     EINVAL.
/// Nothing that was there before is ever removed: on any failure only the
/// new file of one's own goes again.
///
/// These routines know nothing of the machine: a file written here is not
/// reported to the machine's file hook, and the backend's storage is not
/// asked to keep it.  The program's own saves and loads (`dos::replace_file`,
/// `dos::read_file`) are built on them and add both; the PNG, GIF and WAV
/// captures and the converters use them directly.
#pragma once

#include <cstddef>
#include <string>

namespace vpc {

/// A file being written in place of the one a name stands for (see the
/// top of this header): written in steps, then made the file under the name
/// in one rename by `commit`.
class FileReplacement {
public:
    FileReplacement() = default;
    /// Abandons the new file (see `abandon`), unless committed and closed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    /// Opens what a name stands for, as above, for writing from its start.
    /// \param name the file's name
    /// \return 0, or the errno value of the step that failed (nothing
    ///         changed then)
    int open(const std::string& name);
    /// The descriptor to write to.
    /// \return the descriptor; -1 when not open
    int fd() const { return fd_; }
    /// Whether the name is a pipe or a device: written sequentially, never
    /// renamed, no seeking back.
    /// \return true for a pipe or device
    bool direct() const { return direct_; }
    /// The file the name stands for (the end of its links).
    /// \return its path
    const std::string& target() const { return target_; }

    /// Makes what is written so far the file under the name: the replaced
    /// file's owner and group (kept where the system allows: root, or a group
    /// of the user's own) and then its permission bits (set-user-ID only
    /// where the owner could be kept, set-group-ID only with the group; set
    /// last, after every write, since a write or a change of owner clears
    /// them), then to the disk, renamed over the name, and the directory to
    /// the disk.  With `keep_open` the descriptor stays open for more writes
    /// to the renamed file; otherwise it is closed.  For a pipe or device
    /// this only closes (unless `keep_open`).  On failure the new file is
    /// removed and the name left as it was.
    /// \param keep_open keep the descriptor open for more writes
    /// \return 0, or an errno value
    int commit(bool keep_open = false);
    /// Closes the descriptor.
    /// \return 0, or the errno value of a failed close
    int close();
    /// Closes, and removes the new file where it was not yet renamed.
    void abandon();

private:
    int fd_ = -1;
    bool direct_ = false;
    bool renamed_ = false;
    bool existed_ = false;
    unsigned old_mode_ = 0;
    unsigned old_uid_ = 0, old_gid_ = 0;
    std::string target_;
    std::string temp_;
};

/// Writes every byte to a descriptor, going on after partial writes and
/// interruptions.  A pipe whose reader has gone gives EPIPE (without the
/// signal that would end the process).
/// \param fd the descriptor
/// \param data the bytes
/// \param size number of bytes
/// \return 0, or an errno value
int write_all(int fd, const void* data, size_t size);

/// Writes `size` bytes of `data` as the whole new content of the file a name
/// stands for, as described at the top of this header: a regular file (or a
/// name not there yet) gets a new file beside it, renamed over it once
/// written and on the disk; a pipe or character device is written as it is
/// (a pipe nothing reads gives ENXIO at once).  On any failure what was under
/// the name stays as it was and no file of one's own is left behind.
/// \param name the file's name; an empty one gives ENOENT
/// \param data the bytes
/// \param size number of bytes (0 makes an empty file)
/// \param renamed where not null, receives true when a new file was renamed
///        over the name, false for a pipe or device and on any failure
/// \return 0 when done, otherwise the errno value of the step that failed
///         (EISDIR for a directory, EINVAL for a socket or block device, the
///         open's error for a file the user may not write)
int replace_host_file(const std::string& name, const void* data, size_t size, bool* renamed = nullptr);

/// Reads the start of a file, never waiting on a pipe that nobody writes: a
/// pipe with a writer gives what is written, waiting for it as any read does.
/// \param name the file's name; an empty one gives ENOENT
/// \param data receives the bytes
/// \param size the most bytes to read (fewer where the file is shorter)
/// \param got receives the number of bytes read (on a failure, those read
///        before it)
/// \return 0, or the errno value of the open or the read that failed: ENXIO
///         at once for a pipe that no program writes to, EISDIR for a
///         directory
int read_host_file(const std::string& name, void* data, size_t size, size_t* got);

/// The words for an error of the routines above (and of `dos::replace_file`
/// and `dos::read_file`, built on them) in a message: the system's
/// (strerror), except ENXIO, which from these routines means that no program
/// has the other end of a pipe open.
/// \param err the errno value
/// \param writing true for a write: ENXIO is "nothing reads from this pipe",
///        otherwise "nothing writes to this pipe"
/// \return the words
std::string file_error_text(int err, bool writing);

/// Where a data file that the program ships with is, wherever the program
/// was installed: a picture, a sound, a level.  Gives the first of these
/// that exists (and is not a directory):
///   1. in the folder that the environment variable TV_DATA_DIR names, when
///      it is set and not empty (for trying other data without reinstalling);
///   2. beside the program's executable (a build folder:
///      `tintorvanel_ship` copies the data there);
///   3. in `<prefix>/share/<program>/`, `<prefix>` being the folder above the
///      executable's and `<program>` the executable's file name (where
///      `tintorvanel_ship` installs it, in its package or any prefix);
///   4. in the current directory;
/// and in the page, `/NAME` (where `tintorvanel_ship` preloads the data), then
/// the current directory.  The window and headless runs look the same way,
/// so a program finds its data in a window, in its tests and on its page.
/// Symbolic links to the executable are followed first (a program started
/// through a link in another folder still finds its data).
/// \param name the file's name, relative (`"level1.pcx"`, `"sounds/hit.wav"`);
///        an absolute name is given back as it is
/// \return the path to open; when the file is nowhere, `name` itself, so
///         that the program's open fails and it says so as it would for any
///         missing file
std::string data_path(const std::string& name);

/// The host file a DOS program's file name stands for, as DOS would find it:
/// backslashes are separators, and each part of the name that is not there
/// as written is looked up in its folder without regard to case, then as a
/// short 8.3 name: the one the folder's long name has as DOS makes it (the
/// first six letters of the name with spaces, dots and the characters 8.3
/// names cannot hold left out, "~N" with N counting the names that share
/// those six letters and the extension's first three in sorted order, and
/// the extension's first three), or else, when exactly one entry fits, a
/// short name whose letters before "~" all come in order in that entry's
/// name and whose extension begins the entry's ("DISTEA~1.BMP" for
/// "distance_table.bmp").
/// \param name the name as the program wrote it ("GFXLIB.H",
///        "DATA\\LEVEL1.DAT", "DISTEA~1.BMP"); relative names are looked up
///        from the current folder
/// \return the path of the existing file or folder it stands for; when no
///         such file exists but its folder does, that folder's path with
///         the last part as written (a file the program creates keeps the
///         name it gave, in the folder DOS would find); when a folder is
///         missing too, the name with its separators made '/'
std::string dos_file_name(const std::string& name);

} // namespace vpc
