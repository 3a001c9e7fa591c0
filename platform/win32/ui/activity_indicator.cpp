/*
 * Animates the wait sign. Advance turns a millisecond clock into a phase within a 1600 ms turn,
 * and its first call fixes the start time. Paint fills the area with the background and draws five
 * dots on a circle. Each dot trails the one before it by 0.07 turn, and its position is eased so
 * it slows at the top. Advance must run before Paint for the dots to move.
 */
#include "platform/win32/ui/activity_indicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/win32/ui/ui_support.h"

namespace qav::platform::win32 {

namespace {

constexpr std::uint64_t kTurnMs = 1600;
constexpr int kDots = 5;
/// How far each dot trails the one before it, in turns.
constexpr double kTrail = 0.07;
constexpr COLORREF kDotColour = RGB(0, 94, 184);

} // namespace

void TGravityDots::Advance(std::uint64_t tickMs) {
    if (!m_started) {
        m_start = tickMs;
        m_started = true;
    }
    // Example: a start of 1000 and a tick of 2800 give (1800 % 1600) / 1600 = 0.125 of a turn.
    m_phase = static_cast<double>((tickMs - m_start) % kTurnMs) / static_cast<double>(kTurnMs);
}

void TGravityDots::Paint(HDC dc, const RECT& area, COLORREF background, UINT dpi) const {
    HBRUSH back = ::CreateSolidBrush(background);
    ::FillRect(dc, &area, back);
    ::DeleteObject(back);

    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const double centreX = area.left + width / 2.0;
    const double centreY = area.top + height / 2.0;
    // The dot grows with the smaller side of the area. At 96 DPI a 65 px side gives 4 * 65 / 65 =
    // 4, a 130 px side gives 8, and the result is never below 2.
    const int dotRadius = std::max(2, ScaleForDpi(4, dpi) * std::min(width, height) / ScaleForDpi(65, dpi));
    // Keeps each whole dot inside the area, with one pixel to spare.
    const double radius = std::min(width, height) / 2.0 - dotRadius - 1;

    HBRUSH dot = ::CreateSolidBrush(kDotColour);
    const HGDIOBJ oldBrush = ::SelectObject(dc, dot);
    // With the null pen the ellipses are filled but have no outline.
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    constexpr double kTwoPi = 2 * std::numbers::pi;
    for (int i = 0; i < kDots; ++i) {
        double t = m_phase - i * kTrail;
        // Wraps t into 0 to below 1. Example: phase 0.1 for dot 3 gives 0.1 - 0.21 = -0.11, which
        // becomes 0.89.
        t -= std::floor(t);
        // Slow at the top of the circle, fast at the bottom.
        const double eased = t - 0.8 * std::sin(kTwoPi * t) / kTwoPi;
        // The angle starts at -pi/2, which is the top because screen y grows downward. The eased
        // speed is 1 - 0.8 cos(2 pi t): 0.2 at the top and 1.8 at the bottom. Since eased(0) = 0
        // and eased(1) = 1, each turn joins the next without a jump.
        const double angle = -std::numbers::pi / 2 + kTwoPi * eased;
        const int x = static_cast<int>(std::lround(centreX + radius * std::cos(angle)));
        const int y = static_cast<int>(std::lround(centreY + radius * std::sin(angle)));
        ::Ellipse(dc, x - dotRadius, y - dotRadius, x + dotRadius + 1, y + dotRadius + 1);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(dot);
}

} // namespace qav::platform::win32
