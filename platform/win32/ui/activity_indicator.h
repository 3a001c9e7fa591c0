#pragma once

// The moving sign of a wait window: a few dots circling like weights, slow over the top and fast
// through the bottom (gravity dots).

#include <windows.h>

#include <cstdint>

namespace qav::platform::win32 {

class TGravityDots {
public:
    /// Moves the dots to where they are at `tickMs` (a millisecond clock).
    void Advance(std::uint64_t tickMs);

    /// Draws the dots into `area` of `dc` over a background of `background`.
    void Paint(HDC dc, const RECT& area, COLORREF background, UINT dpi) const;

    /// The fraction of a turn the sign has moved, 0 to below 1.
    double Phase() const { return m_phase; }

private:
    std::uint64_t m_start = 0;
    bool m_started = false;
    double m_phase = 0;
};

} // namespace qav::platform::win32
