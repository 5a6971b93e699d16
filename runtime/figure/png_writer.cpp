/*
 * Encodes a bitmap as PNG through the Windows Imaging Component. writePng() wraps the pixels,
 * opens the file as a stream, sets up an encoder with one frame, then writes and commits. Each
 * step needs the objects made by the steps before it, and the first failure stops the chain with
 * its reason in error. ComScope and ComPtr undo on every return what was acquired.
 */
#include "png_writer.h"

#include <objbase.h>
#include <wincodec.h>

namespace figure {
namespace {

// COM for this thread for the length of one write, unless the thread had
// it already in another mode, which serves as well.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        // Each successful initialisation, including S_FALSE for a thread already initialised,
        // needs its own CoUninitialize. RPC_E_CHANGED_MODE took no reference, so it must not be
        // balanced.
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    // A copy would uninitialise COM a second time.
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

template <class T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        // Still null when the step that should have filled it failed or was never reached.
        if (p_)
            p_->Release();
    }
    // A copy would release the same reference twice.
    ComPtr(const ComPtr &) = delete;
    ComPtr &operator=(const ComPtr &) = delete;
    // For a creating call to fill. A pointer already held is not released, so use it once per
    // object.
    T **out() { return &p_; }
    T *operator->() const { return p_; }
    T *get() const { return p_; }

private:
    T *p_ = nullptr;
};

// True means failure, so that calls can be chained with ||. On success error is left as it was.
bool failed(HRESULT hr, const char *step, std::string &error)
{
    if (SUCCEEDED(hr))
        return false;
    error = step;
    return true;
}

}  // namespace

bool writePng(const DibSection &image, const std::wstring &path, std::string &error)
{
    // Must stay ahead of the pointers: locals are destroyed in reverse order, so the interfaces
    // are released before COM is shut down.
    ComScope com;
    if (!com.usable()) {
        error = "the imaging components are not available";
        return false;
    }
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    const UINT stride = image.stride(), bytes = stride * image.height();
    // A variable because SetPixelFormat takes it in and out and may put another format in it.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    // The cast only suits the parameter type of CreateBitmapFromMemory; the pixels are read, not
    // changed.
    auto *pixels = reinterpret_cast<BYTE *>(const_cast<uint32_t *>(image.pixels()));
    // The order matters: the frame is initialised before its size and format are set, and
    // committed before the encoder, whose commit finishes the file.
    if (failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void **>(factory.out())),
               "the imaging components are not available", error) ||
        failed(factory->CreateBitmapFromMemory(image.width(), image.height(), GUID_WICPixelFormat32bppBGR,
                                               stride, bytes, pixels, bitmap.out()),
               "cannot prepare the picture", error) ||
        failed(factory->CreateStream(stream.out()), "cannot open the file", error) ||
        failed(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "cannot open the file", error) ||
        failed(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()), "no PNG encoder", error) ||
        failed(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "cannot write the file", error) ||
        failed(encoder->CreateNewFrame(frame.out(), options.out()), "cannot write the file", error) ||
        failed(frame->Initialize(options.get()), "cannot write the file", error) ||
        failed(frame->SetSize(image.width(), image.height()), "cannot write the file", error) ||
        failed(frame->SetPixelFormat(&format), "cannot write the file", error) ||
        failed(frame->WriteSource(bitmap.get(), nullptr), "cannot write the file", error) ||
        failed(frame->Commit(), "cannot write the file", error) ||
        failed(encoder->Commit(), "cannot write the file", error))
        return false;
    return true;
}

}  // namespace figure
