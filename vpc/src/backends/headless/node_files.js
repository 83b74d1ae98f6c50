// For programs run under node with the host's files (NODERAWFS), as a
// program's headless tests are: fsync reaches the file's own descriptor.
// (Emscripten's own fd_sync looks for a mounted file system, which such
// files have none of, and fails.)
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS'],
  fd_sync: function(fd) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.nfd !== undefined) require('fs').fsyncSync(stream.nfd);
      return 0;
    } catch (e) {
      return 29;   // EIO
    }
  },
});
