// WAV files of 8-bit unsigned samples, one channel, written with libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates `path` for samples at `rate` a second. False with `error` set (also when this
    // build has no libsndfile).
    bool Open(const std::string& path, uint32_t rate, std::string* error);
    bool Write(const uint8_t* samples, size_t count, std::string* error);
    // Completes the header; false with `error` set.
    bool Close(std::string* error);

  private:
    void* file_ = nullptr;  // SNDFILE*
};
