// A cube root and a sine that give the same bits on every machine the project builds for.
//
// The C libraries' std::cbrt and std::sin are accurate to about one unit in the last place,
// but which last bit they give is each library's own: glibc (the tools) and musl (the browser
// page's wasm module) differ on many inputs. Those last bits decide between two remaps now
// and then (CIELAB distances) and round a resampled pixel the other way, so the page's file
// would not be imgcom's. These are written with additions, multiplications, divisions and
// exact scalings by powers of two only, which IEEE 754 fixes to the bit everywhere.
#pragma once

namespace lumacoil::photo {

// The cube root of t, for t > 0 (within two units in the last place).
[[nodiscard]] double cubeRoot(double t);

// sin(x) for |x| <= 4 pi (within a few units in the last place): the Lanczos kernel's range.
[[nodiscard]] double sineNearZero(double x);

}  // namespace lumacoil::photo
