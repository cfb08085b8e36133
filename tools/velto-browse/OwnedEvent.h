// An unnamed event, closed with its owner.
#pragma once

#include <windows.h>

class OwnedEvent {
public:
    explicit OwnedEvent(bool manualReset = false)
        : h_(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr))
    {
    }
    ~OwnedEvent()
    {
        if (h_ != nullptr)
            CloseHandle(h_);
    }
    OwnedEvent(const OwnedEvent&) = delete;
    OwnedEvent& operator=(const OwnedEvent&) = delete;
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};
