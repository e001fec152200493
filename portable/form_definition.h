#pragma once
// Reads a stored form definition: the text that says which windows a form has and how
// they look. Window-free; the Windows layer turns the result into windows.
//
// The format, one item a line, indented freely, UTF-8:
//   object Form1: TForm1          starts an object (name, then class)
//     Left = 160                  integer (may be negative)
//     Caption = 'A l''attention'  string in single quotes, '' for a quote
//     Font.Style = []             set of identifiers: [fsBold, fsItalic]
//     Position = poScreenCenter   identifier
//     ReadOnly = True             True or False
//     Icon.Data = {0000 0100 ...} binary, hex digits, may run over several lines
//     object Memo1: TMemo         nested child
//     end
//   end
// "//" starts a comment that runs to the end of the line.
// Names and identifiers keep their case; each property is given at most once per object;
// an item (object line, property, end) never shares a line with the next one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "portable/exception.h"

namespace forms {

// A definition that cannot be read: bad syntax, an unknown property, class or handler,
// a value of the wrong kind or out of range. The message (French) names the line.
class EFormDefinitionError : public Exception {
 public:
  using Exception::Exception;
  const char* className() const noexcept override { return "EFormDefinitionError"; }
};

// Windows' own charset numbers, so the Windows layer can pass them on as they are.
enum class Charset : std::uint8_t { Ansi = 0, Default = 1, Symbol = 2, Oem = 255 };
enum class SystemColor : std::uint8_t { WindowText, Window, BtnFace };
enum class Position : std::uint8_t { Designed, ScreenCenter };
enum class Align : std::uint8_t { None, Client };
enum class ScrollBars : std::uint8_t { None, Horizontal, Vertical, Both };
enum class WindowState : std::uint8_t { Normal, Minimized, Maximized };

struct FontSpec {
  Charset charset = Charset::Default;
  SystemColor color = SystemColor::WindowText;
  int height = -11;
  std::u16string name = u"MS Sans Serif";
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Defaults are the class library's: what a definition does not store.
struct MemoSpec {
  std::string name;  // "Memo1"
  Bounds bounds{0, 0, 185, 89};
  Align align = Align::None;
  FontSpec font;
  // Any Font.* property clears it and a ParentFont written later sets it again: the last
  // word counts. While it is true, font holds a copy of the form's font.
  bool parentFont = true;
  bool readOnly = false;
  ScrollBars scrollBars = ScrollBars::None;
  int tabOrder = 0;
  bool tabStop = true;
  bool wordWrap = true;
  // No WantReturns: nothing in the program would act on it (the text box is read-only and
  // no dialog navigation takes Enter from it), so a definition giving it is refused rather
  // than obeyed in appearance only. WantTabs likewise, but for its one value the text box
  // has: False, the Tab key left to move the focus.
  int maxLength = 0;
  SystemColor color = SystemColor::Window;
  std::string onClick;  // handler name, empty when none
};

struct FormSpec {
  std::string name;       // "Form1"
  std::string className;  // "TForm1"
  Bounds bounds{0, 0, 320, 240};
  std::u16string caption;
  FontSpec font;
  std::vector<std::uint8_t> iconData;  // an .ico file image, empty when none
  Position position = Position::Designed;
  // No BorderStyle or Color: a form is always sizeable and painted in the button face
  // colour, so a definition may say bsSizeable and clBtnFace, and nothing else.
  WindowState windowState = WindowState::Normal;
  std::string onActivate;  // handler name, empty when none
  int pixelsPerInch = 96;
  int textHeight = 13;
  std::vector<MemoSpec> memos;  // children, in the order stored
};

// Parses a definition whose top object is a form (any class name beginning with T,
// derived from TForm) with TMemo children. Throws EFormDefinitionError.
FormSpec readFormDefinition(std::string_view text);

// Checks that every handler the definition names is one of the form's published
// methods. Throws EFormDefinitionError naming the first missing one.
void checkHandlers(const FormSpec& form, const std::vector<std::string_view>& publishedMethods);

}  // namespace forms
