/*
 * Connects libsndfile to named files, to bytes in memory and to stdio streams. For the last two,
 * libsndfile calls back into the small functions below, with the address of the SoundReader or
 * SoundWriter as its user data, so that struct must stay where it is from opening to closing.
 * Reading gives whole frames and looks for an error only when none came. When writing, a short
 * write to the stream sets failed, which stays set and makes write_frames and close_sound_writer
 * report failure.
 */
#include "sound/sound_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace kelm {

namespace {

// libsndfile's virtual I/O over bytes in memory, read only.
sf_count_t memory_length(void* user) {
    return static_cast<sf_count_t>(static_cast<SoundReader*>(user)->size);
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* reader = static_cast<SoundReader*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<sf_count_t>(reader->position);
    } else if (whence == SEEK_END) {
        base = static_cast<sf_count_t>(reader->size);
    }
    // With 100 bytes, an offset of -10 from the end gives 90. The end itself, 100, is a valid
    // position; 101 or -1 is refused and leaves the position as it was.
    const sf_count_t target = base + offset;
    if (target < 0 || target > static_cast<sf_count_t>(reader->size)) {
        return -1;
    }
    reader->position = static_cast<std::size_t>(target);
    return target;
}

sf_count_t memory_read(void* destination, sf_count_t count, void* user) {
    auto* reader = static_cast<SoundReader*>(user);
    // Cannot wrap, as memory_seek and this function keep position at most at size. Near the end
    // fewer bytes are given than asked for, at the end 0, and a negative count reads nothing.
    const std::size_t left = reader->size - reader->position;
    const std::size_t taken =
        std::min(left, static_cast<std::size_t>(std::max<sf_count_t>(count, 0)));
    std::memcpy(destination, reader->bytes + reader->position, taken);
    reader->position += taken;
    return static_cast<sf_count_t>(taken);
}

sf_count_t memory_write(const void* /*source*/, sf_count_t /*count*/, void* /*user*/) {
    return 0;
}

sf_count_t memory_tell(void* user) {
    return static_cast<sf_count_t>(static_cast<SoundReader*>(user)->position);
}

// And over a stdio stream, for writing.
sf_count_t stream_length(void* user) {
    std::FILE* stream = static_cast<SoundWriter*>(user)->stream;
    // The length is found by going to the end, so the position is noted first and restored
    // afterwards: libsndfile goes on writing from where it was.
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return length;
}

sf_count_t stream_seek(sf_count_t offset, int whence, void* user) {
    std::FILE* stream = static_cast<SoundWriter*>(user)->stream;
    if (std::fseek(stream, static_cast<long>(offset), whence) != 0) {
        return -1;
    }
    // fseek returns only success or failure, while libsndfile expects the new position.
    return std::ftell(stream);
}

sf_count_t stream_read(void* destination, sf_count_t count, void* user) {
    std::FILE* stream = static_cast<SoundWriter*>(user)->stream;
    return static_cast<sf_count_t>(
        std::fread(destination, 1, static_cast<std::size_t>(count), stream));
}

sf_count_t stream_write(const void* source, sf_count_t count, void* user) {
    auto* writer = static_cast<SoundWriter*>(user);
    const std::size_t written =
        std::fwrite(source, 1, static_cast<std::size_t>(count), writer->stream);
    // Kept in the writer because libsndfile also writes on its own account, such as the header
    // while closing, where no caller sees the count.
    if (written != static_cast<std::size_t>(count)) {
        writer->failed = true;
    }
    return static_cast<sf_count_t>(written);
}

sf_count_t stream_tell(void* user) {
    return std::ftell(static_cast<SoundWriter*>(user)->stream);
}

// The order is that of SF_VIRTUAL_IO's members: length, seek, read, write, tell. Length and tell
// have the same type, so swapping them would still compile.
SF_VIRTUAL_IO memory_io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};
SF_VIRTUAL_IO stream_io = {stream_length, stream_seek, stream_read, stream_write, stream_tell};

std::string lower_extension(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/tape" has no extension, while
    // "a.b/tape.WAV" gives ".wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        // The cast to unsigned char matters for bytes of UTF-8 names, which may be negative as
        // char, and tolower is undefined for those.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

}  // namespace

bool open_sound(const std::string& name, SoundReader& reader) {
    // Clears info as well, whose format libsndfile wants to be 0 when it opens a file for reading.
    // A handle still open would be lost here, so close it first.
    reader = SoundReader{};
#ifdef _WIN32
    // The wide open takes any name in every libsndfile (older ones read a
    // narrow name in the ANSI code page).
    reader.file = sf_wchar_open(std::filesystem::u8path(name).c_str(), SFM_READ, &reader.info);
#else
    reader.file = sf_open(name.c_str(), SFM_READ, &reader.info);
#endif
    return reader.file != nullptr;
}

bool open_sound_bytes(const std::uint8_t* bytes, std::size_t size, SoundReader& reader) {
    reader = SoundReader{};
    // Set before the open, which already reads the header through the callbacks. The bytes are not
    // copied and must outlive the reader.
    reader.bytes = bytes;
    reader.size = size;
    reader.file = sf_open_virtual(&memory_io, SFM_READ, &reader.info, &reader);
    return reader.file != nullptr;
}

std::size_t read_frames(SoundReader& reader, float* buffer, std::size_t frames, bool& error) {
    // Counts frames, not samples: with two channels, 1000 frames fill 2000 floats.
    const sf_count_t got = sf_readf_float(reader.file, buffer, static_cast<sf_count_t>(frames));
    if (got <= 0) {
        // No frames may mean the end or a failure, and only sf_error tells them apart. When frames
        // came, error is left as the caller set it.
        error = sf_error(reader.file) != SF_ERR_NO_ERROR;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

bool sound_is_16_bit(const SoundReader& reader) {
    // The format packs the container and the sample encoding into one number, so each is masked
    // out before comparing: a WAV of 24-bit PCM passes the first test and fails the second.
    const int major = reader.info.format & SF_FORMAT_TYPEMASK;
    const int minor = reader.info.format & SF_FORMAT_SUBMASK;
    // (The containers whose 16-bit samples libsndfile's plain PCM code
    // reads; a codec's, such as FLAC's, may scale them otherwise.)
    const bool plain = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ||
                       major == SF_FORMAT_AIFF || major == SF_FORMAT_W64 || major == SF_FORMAT_RF64;
    return reader.file != nullptr && plain && minor == SF_FORMAT_PCM_16;
}

std::size_t read_frames_16(SoundReader& reader, std::int16_t* buffer, std::size_t frames,
                           bool& error) {
    // libsndfile converts other encodings to 16 bits here, so the samples are the stored ones only
    // where sound_is_16_bit holds.
    const sf_count_t got = sf_readf_short(reader.file, buffer, static_cast<sf_count_t>(frames));
    if (got <= 0) {
        error = sf_error(reader.file) != SF_ERR_NO_ERROR;
        return 0;
    }
    return static_cast<std::size_t>(got);
}

void close_sound(SoundReader& reader) {
    if (reader.file != nullptr) {
        sf_close(reader.file);
        // Makes a second close do nothing.
        reader.file = nullptr;
    }
}

int sound_format_for(const std::string& name) {
    const std::string extension = lower_extension(name);
    if (extension == ".wav") {
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    }
    if (extension == ".flac") {
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    }
    if (extension == ".aif" || extension == ".aiff") {
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    }
    return 0;
}

bool open_sound_writer(std::FILE* stream, int format, int rate, int channels, SoundWriter& writer) {
    writer = SoundWriter{};
    // Set before the open, since the callbacks need the stream as soon as libsndfile uses them.
    writer.stream = stream;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    writer.file = sf_open_virtual(&stream_io, SFM_WRITE, &info, &writer);
    return writer.file != nullptr;
}

bool write_frames(SoundWriter& writer, const float* buffer, std::size_t frames) {
    const auto count = static_cast<sf_count_t>(frames);
    // failed is tested too, so a short write in an earlier call also fails this one.
    return sf_writef_float(writer.file, buffer, count) == count && !writer.failed;
}

bool close_sound_writer(SoundWriter& writer) {
    // Closing comes before the test of failed, because sf_close still writes through stream_write
    // and may set it.
    const bool closed = sf_close(writer.file) == 0;
    writer.file = nullptr;
    return closed && !writer.failed;
}

}  // namespace kelm
