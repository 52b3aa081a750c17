/*
 * Streams samples to a WAV file through one libsndfile handle, kept in file_ from a successful
 * Open, through the Write calls, until Close. Built without libsndfile, the same methods just fail
 * with a message.
 */
#include "tools/sound/wav_write.h"

#if defined(FLIC_HAVE_SNDFILE)
#include <sndfile.h>
#endif

#if defined(FLIC_HAVE_SNDFILE)

WavWriter::~WavWriter() {
    // Reached with a handle only when Close was not called; the result of closing is dropped here.
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

bool WavWriter::Open(const std::string& path, uint32_t rate, std::string* error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    // One channel of one-byte samples makes samples, frames and bytes equal: 100 samples are 100
    // raw bytes in Write.
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = std::string("cannot write WAV: ") + sf_strerror(nullptr);
        return false;
    }
    file_ = file;
    return true;
}

bool WavWriter::Write(const uint8_t* samples, size_t count, std::string* error) {
    auto* file = static_cast<SNDFILE*>(file_);
    // 8-bit unsigned samples are the file's own bytes.
    const sf_count_t wrote = sf_write_raw(file, samples, static_cast<sf_count_t>(count));
    if (wrote != static_cast<sf_count_t>(count)) {
        *error = std::string("cannot write WAV: ") + sf_strerror(file);
        return false;
    }
    return true;
}

bool WavWriter::Close(std::string* error) {
    auto* file = static_cast<SNDFILE*>(file_);
    // Cleared before closing, so that even after a failed close the destructor does not close the
    // handle again.
    file_ = nullptr;
    if (sf_close(file) != 0) {
        *error = "cannot finish the WAV file";
        return false;
    }
    return true;
}

#else

// file_ stays null in this build, leaving nothing to release.
WavWriter::~WavWriter() = default;

bool WavWriter::Open(const std::string&, uint32_t, std::string* error) {
    *error = "this flic was built without libsndfile, which writes WAV files";
    return false;
}

bool WavWriter::Write(const uint8_t*, size_t, std::string* error) {
    *error = "no WAV writer";
    return false;
}

bool WavWriter::Close(std::string* error) {
    *error = "no WAV writer";
    return false;
}

#endif
