#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/output_stream.h"

namespace vrbolan {

// A file opened for writing that other programs may read but not write: a
// regular file or a device (a fifo or anything else that could keep the
// open or a write waiting is refused: FileError).
// Writes go straight to the system in the pieces they come in (the callers
// write large pieces); failures throw FileError with the system's code.
class FileStream : public OutputStream {
  public:
    enum class Mode {
        kCreate,        // a new empty file, replacing one of that name
        kOpenExisting,  // the file must exist; position 0
        kOpenOrCreate,  // position 0
    };

    FileStream(const std::u16string& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void Write(const char* data, std::size_t size) override;
    // Keeps every other run of the program from writing the file while this
    // stream is open: FileHeldError when another one holds it already. On
    // Windows the share mode does it (the second open fails the same way).
    void HoldForThisRun();
    bool IsRegular() const;
    // Writes at `offset` without moving the position; several threads may
    // write apart parts of the file at once.
    void WriteAt(std::int64_t offset, const char* data, std::size_t size);
    // Lets the file have holes: a write far beyond its end then does not make
    // the file system write zeros up to it first. Where the file system
    // cannot, the file stays as it is.
    void AllowHoles();
    std::int64_t Size() const;
    std::int64_t Position() const;
    void SeekToEnd();
    // Cuts the file to its first `length` bytes and goes to its end.
    void TruncateTo(std::int64_t length);
    // Returns when what was written is on the disk, not only in the
    // system's cache (with the file's size; other metadata may follow later).
    void Flush();
    // Asks the system to start writing what was written to the disk, and
    // returns without waiting for it: a later Flush has less left to do.
    // Promises nothing; where the system has no such request, nothing.
    void StartWriteBack();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vrbolan
