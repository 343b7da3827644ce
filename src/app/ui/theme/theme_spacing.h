#pragma once

// The spacing steps of the layout grid: gaps, paddings and margins are one of these.
namespace Spacing {

inline constexpr int xxs = 2;
inline constexpr int xs = 4;
inline constexpr int sm = 8;
inline constexpr int md = 12;
inline constexpr int lg = 16;
inline constexpr int xl = 20;
inline constexpr int xxl = 24;
inline constexpr int xxxl = 32;

} // namespace Spacing
