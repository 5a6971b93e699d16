// Reading a PNG file back through the imaging components, to look at
// what a figure drew.
#ifndef TARVEK_TESTS_ENG_PNG_PROBE_H
#define TARVEK_TESTS_ENG_PNG_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

namespace engtest {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
    uint32_t at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

// False when the file is missing or is no readable PNG.
bool readPng(const std::wstring &path, Picture &picture);

// A fresh file name in the temporary folder; the file is removed when the
// object goes.
class TempFile {
public:
    explicit TempFile(const std::wstring &stem);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::wstring &path() const { return path_; }
    // The same path as ANSI text, for commands sent to an engine.
    std::string ansi() const;

private:
    std::wstring path_;
};

// Whether a colour is within tolerance of another in every channel.
bool closeColor(uint32_t a, uint32_t b, int tolerance = 40);

}  // namespace engtest

#endif
