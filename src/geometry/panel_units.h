// Display pixels and panel units.
//
// A display of w x h pixels is addressed in pixels (X, Y), y down, or in
// panel units (x, y), y down too: the panel's centre at 0 and its width
// spanning 2, the same scale on both axes,
//   x = (X - w/2) 2/w,   y = (Y - h/2) 2/w.
// The way back is written X = (x + 1) w/2, Y = (w y + h)/2; the calibration's
// results depend on these exact sequences of operations, so every caller
// goes through the two helpers below. They are templated on the scalar type
// so that the solver's derivative number runs through the same formulas.
#pragma once

#include <cstdint>

namespace tessel {

template <typename T>
void panelFromDisplayPixel(const T& X, const T& Y, int32_t width, int32_t height, T& x, T& y) {
  const T w(static_cast<double>(width));
  const T h(static_cast<double>(height));
  x = (X - w / T(2.0)) * T(2.0) / w;
  y = (Y - h / T(2.0)) * T(2.0) / w;
}

template <typename T>
void displayPixelFromPanel(const T& x, const T& y, int32_t width, int32_t height, T& X, T& Y) {
  const T w(static_cast<double>(width));
  const T h(static_cast<double>(height));
  X = (x + T(1.0)) * w / T(2.0);
  Y = (w * y + h) / T(2.0);
}

}  // namespace tessel
