// COM for the Windows Imaging Component's users (picture decoding, the GIF encoder): a reference
// released when it goes, and COM initialised for as long as a scope lasts.
#pragma once

#include <windows.h>

#include <objbase.h>

namespace platform {

// Releases a COM interface when it goes.
template <typename T> class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

// COM on this thread for as long as the scope lasts, in a single-threaded apartment: the one
// choice for every WIC user, since the thread may be the window's, whose shell dialogs need that
// apartment. A thread already in the other model keeps it; WIC's objects work in either.
class ComScope {
  public:
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT hr_;
};

} // namespace platform
