/*
** notification.h - GoogleTest's Notification over a Win32 event.
**
** The cross compilers' win32 thread model has no std::mutex, which is all
** that GoogleTest's own Notification needs; this one stands in for it and
** is force-included into every GoogleTest translation unit.
*/
#ifndef TESTS_GOOGLETEST_NOTIFICATION_H
#define TESTS_GOOGLETEST_NOTIFICATION_H

#ifdef __cplusplus
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification &) = delete;
    Notification &operator=(const Notification &) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

} // namespace internal
} // namespace testing
#endif

#endif
