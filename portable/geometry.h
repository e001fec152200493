#pragma once
// Arithmetic of placing and scaling the form: where a centred window goes, and how a
// definition made at one screen density is fitted to another.
#include <functional>

namespace forms {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero, as Windows' MulDiv
// does; -1 when c is 0 or the result does not fit.
int mulDiv(int a, int b, int c);

// Top-left corner of a window of the given outer size centred on the screen; never
// negative, so a window larger than the screen keeps its caption reachable.
Point centredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

// Load-time scaling of a form stored at designPixelsPerInch whose font "0" measured
// designTextHeight pixels there.
struct LoadScaling {
  int formFontHeight;    // the form's font height, fitted to the screen
  int textHeight;        // the "0" height measured with that font
  int designTextHeight;  // the "0" height when the definition was made
  // Children's bounds and own fonts scale by textHeight / designTextHeight when they differ.
  bool scaleChildren;

  int scaleLength(int length) const;
  // A child's own font height, through its size in points as the class library keeps it.
  int scaleFontHeight(int fontHeight, int screenPixelsPerInch) const;
};

// measureTextHeight gets the form's fitted font height and returns the pixel height of
// "0" drawn with it on the form's window.
LoadScaling computeLoadScaling(int screenPixelsPerInch, int designPixelsPerInch,
                               int designTextHeight, int formFontHeight,
                               const std::function<int(int fontHeight)>& measureTextHeight);

}  // namespace forms
