/*
 * Lets tests check a drawn figure by its pixels: a TempFile supplies a path, the code under test
 * writes a PNG there, readPng decodes it into a Picture, and closeColor compares single pixels
 * with some tolerance. The file is deleted both before and after use, so a successful read means
 * that it was written in between.
 */
#include "png_probe.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdlib>

namespace engtest {

bool readPng(const std::wstring &path, Picture &picture)
{
    // A thread that already has COM in another mode makes this fail, yet COM is still usable, so
    // reading goes on and only a successful call is balanced at the end.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory *factory = nullptr;
    IWICBitmapDecoder *decoder = nullptr;
    IWICBitmapFrameDecode *frame = nullptr;
    IWICFormatConverter *converter = nullptr;
    GUID container{};
    UINT w = 0, h = 0;
    // The chain stops at the first failure and leaves the later pointers null, which the release
    // loop relies on. The container check refuses other image formats that the decoder could read.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void **>(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetContainerFormat(&container)) && container == GUID_ContainerFormatPng &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
              SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                              nullptr, 0, WICBitmapPaletteTypeCustom));
    if (ok) {
        picture.width = w;
        picture.height = h;
        picture.pixels.assign(size_t(w) * h, 0);
        // Four bytes per pixel in the order blue, green, red, unused read as 0x00RRGGBB on a
        // little-endian machine.
        ok = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, w * h * 4,
                                             reinterpret_cast<BYTE *>(picture.pixels.data())));
    }
    for (IUnknown *p : {static_cast<IUnknown *>(converter), static_cast<IUnknown *>(frame),
                        static_cast<IUnknown *>(decoder), static_cast<IUnknown *>(factory)})
        if (p)
            p->Release();
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

TempFile::TempFile(const std::wstring &stem)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    static int counter = 0;
    // The process id keeps parallel test programs apart, and the counter keeps files within one
    // program apart.
    path_ = std::wstring(folder) + stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L".png";
    DeleteFileW(path_.c_str());
}

TempFile::~TempFile() { DeleteFileW(path_.c_str()); }

std::string TempFile::ansi() const
{
    // A length of -1 includes the terminating null in n, which is cut off again below.
    const int n = WideCharToMultiByte(CP_ACP, 0, path_.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, path_.c_str(), -1, text.data(), n, nullptr, nullptr);
    text.resize(n - 1);
    return text;
}

bool closeColor(uint32_t a, uint32_t b, int tolerance)
{
    // The top byte is ignored.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

}  // namespace engtest
