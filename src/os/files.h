// Opening, checking and closing the tools' files, so that a failed run
// neither writes over its input nor loses an earlier output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelm {

// Opens a file for binary reading; null when it cannot be read, a directory
// included.
std::FILE* open_input(const std::string& name);

// Whether the name designates a folder (directly or through symbolic links).
bool is_folder(const std::string& name);

// Whether an output name designates a device or a FIFO, to be written as
// named, directly: an existing file that is neither a regular file nor a
// folder, or on POSIX systems any name under /dev, whatever its link points
// to (/dev/stdout is a link to whatever standard output is, a regular file
// too).
bool is_device(const std::string& name);

// What an output name already holds, before it is written: whether it
// designates an existing regular file (through symbolic links), and if so
// its first bytes (up to start.size(), count of them read; none when it
// cannot be read), so that a command can refuse to write over a file of
// the other kind.
struct ExistingFile {
    bool regular = false;
    std::size_t size = 0;  // of the whole file
    std::array<std::uint8_t, 4> start{};
    std::size_t count = 0;
};
ExistingFile existing_file(const std::string& name);

// Whether output_name designates an existing file that is input_name itself,
// under any spelling, hard link or symbolic link.
bool is_same_file(const std::string& input_name, const std::string& output_name);

// An output being written. Where the name designates a regular file or
// nothing yet (directly or through symbolic links), the bytes go to a new
// temporary file in the final file's folder, which replaces the final file
// only once complete: an earlier file stays as it was until then, keeps its
// permission bits, and a symbolic link stays a link. Where the folder takes
// no new file but the existing file may be written, the whole output is
// built in a scratch file first and copied over the existing file only once
// complete, so that only a failure of that last copy can harm it. A device
// or a FIFO (is_device) is written directly, and nothing is made beside it.
struct OutputFile {
    std::string name;             // as given: messages name it
    std::FILE* stream = nullptr;  // where the bytes go
    std::string temp_path;        // the temporary file; empty when there is none
    std::string final_path;       // what the temporary file replaces
    bool staged = false;          // stream is a scratch file, to be copied over final_path
};

// Opens name for writing as above; false when it cannot be created. An
// existing file that cannot be opened for writing is refused: its owner
// protected it.
bool open_output(const std::string& name, OutputFile& output);

// Flushes and closes the output, then puts it in place; false when any of
// that failed, which leaves things as discard_output does, except where the
// copy over an existing file failed part way: that file is then emptied, so
// that no partial result looks complete.
bool commit_output(OutputFile& output);

// Closes the output after a failure and removes its temporary or scratch
// file; an earlier file stays as it was.
void discard_output(OutputFile& output);

// Flushes and closes a stream; false when any of it failed.
bool close_stream(std::FILE* stream);

// Reports a failure as the tools do: the one line on standard error; returns
// the exit status, 1.
int fail(const std::string& message);

}  // namespace kelm
