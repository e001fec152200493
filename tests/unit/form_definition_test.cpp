#include "portable/form_definition.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace forms {
namespace {

#ifdef NOTICE_SOURCE_DIR
const std::filesystem::path kSourceDir = NOTICE_SOURCE_DIR;
#else
// The build passes absolute file names, so the tree is found from this file's own.
const std::filesystem::path kSourceDir =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
#endif

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The icon's bytes as the build writes them into the definition: lines of 64 digits.
std::string hexLines(std::string_view bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
    if (i % 32 == 31 || i + 1 == bytes.size()) out += '\n';
  }
  return out;
}

std::string realDefinition(const std::string& iconBytes) {
  std::string text = readFile(kSourceDir / "resources" / "form1.def.in");
  const std::string marker = "@NOTICE_ICON_HEX@";
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, marker.size(), hexLines(iconBytes));
  return text;
}

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

TEST(FormDefinition, IconFileHoldsTwo32x32ImagesOf16And2Colours) {
  const std::string icon = readFile(kSourceDir / "resources" / "notice.ico");
  ASSERT_EQ(icon.size(), 1086u);
  EXPECT_EQ(littleEndian(icon, 0, 2), 0u);
  EXPECT_EQ(littleEndian(icon, 2, 2), 1u);
  ASSERT_EQ(littleEndian(icon, 4, 2), 2u);
  struct Image {
    std::uint32_t colours, bits, size, offset;
  };
  const Image expected[] = {{16, 4, 744, 38}, {2, 1, 304, 782}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(littleEndian(icon, entry, 1), 32u);
    EXPECT_EQ(littleEndian(icon, entry + 1, 1), 32u);
    EXPECT_EQ(littleEndian(icon, entry + 2, 1), expected[i].colours);
    EXPECT_EQ(littleEndian(icon, entry + 6, 2), expected[i].bits);
    EXPECT_EQ(littleEndian(icon, entry + 8, 4), expected[i].size);
    EXPECT_EQ(littleEndian(icon, entry + 12, 4), expected[i].offset);
    const std::size_t header = expected[i].offset;
    EXPECT_EQ(littleEndian(icon, header, 4), 40u);
    EXPECT_EQ(littleEndian(icon, header + 4, 4), 32u);
    EXPECT_EQ(littleEndian(icon, header + 8, 4), 64u);  // colour bits and mask together
    EXPECT_EQ(littleEndian(icon, header + 14, 2), expected[i].bits);
  }
}

TEST(FormDefinition, RealDefinitionGivesTheStoredValues) {
  const std::string icon = readFile(kSourceDir / "resources" / "notice.ico");
  const FormSpec form = readFormDefinition(realDefinition(icon));

  EXPECT_EQ(form.name, "Form1");
  EXPECT_EQ(form.className, "TForm1");
  EXPECT_EQ(form.bounds.left, 160);
  EXPECT_EQ(form.bounds.top, 129);
  EXPECT_EQ(form.bounds.width, 696);
  EXPECT_EQ(form.bounds.height, 480);
  EXPECT_EQ(form.caption, u"A l'attention de l'utilisateur");
  EXPECT_EQ(form.font.charset, Charset::Default);
  EXPECT_EQ(form.font.color, SystemColor::WindowText);
  EXPECT_EQ(form.font.height, -13);
  EXPECT_EQ(form.font.name, u"MS Sans Serif");
  EXPECT_FALSE(form.font.bold || form.font.italic || form.font.underline || form.font.strikeOut);
  EXPECT_EQ(form.iconData, std::vector<std::uint8_t>(icon.begin(), icon.end()));
  EXPECT_EQ(form.position, Position::ScreenCenter);
  EXPECT_EQ(form.onActivate, "FormActivate");
  EXPECT_EQ(form.pixelsPerInch, 120);
  EXPECT_EQ(form.textHeight, 16);
  // Not stored, so the class library's default.
  EXPECT_EQ(form.windowState, WindowState::Normal);

  ASSERT_EQ(form.memos.size(), 1u);
  const MemoSpec& memo = form.memos[0];
  EXPECT_EQ(memo.name, "Memo1");
  EXPECT_EQ(memo.bounds.left, 0);
  EXPECT_EQ(memo.bounds.top, 0);
  EXPECT_EQ(memo.bounds.width, 688);
  EXPECT_EQ(memo.bounds.height, 455);
  EXPECT_EQ(memo.align, Align::Client);
  EXPECT_EQ(memo.font.charset, Charset::Ansi);
  EXPECT_EQ(memo.font.color, SystemColor::WindowText);
  EXPECT_EQ(memo.font.height, -13);
  EXPECT_EQ(memo.font.name, u"MS Sans Serif");
  EXPECT_FALSE(memo.font.bold || memo.font.italic || memo.font.underline || memo.font.strikeOut);
  EXPECT_FALSE(memo.parentFont);
  EXPECT_TRUE(memo.readOnly);
  EXPECT_EQ(memo.scrollBars, ScrollBars::Both);
  EXPECT_EQ(memo.tabOrder, 0);
  EXPECT_EQ(memo.onClick, "Memo1Click");
  EXPECT_TRUE(memo.tabStop);
  EXPECT_TRUE(memo.wordWrap);
  EXPECT_EQ(memo.maxLength, 0);
  EXPECT_EQ(memo.color, SystemColor::Window);

  EXPECT_NO_THROW(checkHandlers(form, {"FormActivate", "Memo1Click"}));
}

// One property line in the form or in its memo, and what it must give.
struct ValueCase {
  const char* form;
  const char* memo;
  std::function<void(const FormSpec&, const MemoSpec&)> check;
};

const ValueCase kValueCases[] = {
    {"Left = -2147483648", "", [](auto& f, auto&) { EXPECT_EQ(f.bounds.left, -2147483647 - 1); }},
    {"Top = 2147483647", "", [](auto& f, auto&) { EXPECT_EQ(f.bounds.top, 2147483647); }},
    {"Caption = 'Été ''à'' 𝄞'", "",
     [](auto& f, auto&) { EXPECT_EQ(f.caption, u"Été 'à' \U0001D11E"); }},
    {"Caption = ''", "", [](auto& f, auto&) { EXPECT_EQ(f.caption, u""); }},
    {"Font.Charset = OEM_CHARSET", "",
     [](auto& f, auto&) { EXPECT_EQ(static_cast<int>(f.font.charset), 255); }},
    {"Font.Charset = SYMBOL_CHARSET", "",
     [](auto& f, auto&) { EXPECT_EQ(static_cast<int>(f.font.charset), 2); }},
    {"Font.Style = [fsBold, fsStrikeOut]", "",
     [](auto& f, auto&) {
       EXPECT_TRUE(f.font.bold && f.font.strikeOut);
       EXPECT_FALSE(f.font.italic || f.font.underline);
     }},
    {"Font.Style = [\n fsItalic,\n fsUnderline\n ]", "",
     [](auto& f, auto&) { EXPECT_TRUE(f.font.italic && f.font.underline && !f.font.bold); }},
    // The one border and colour a form has may be said, and change nothing.
    {"BorderStyle = bsSizeable\n Color = clBtnFace", "", [](auto&, auto&) {}},
    {"WindowState = wsMaximized", "",
     [](auto& f, auto&) { EXPECT_EQ(f.windowState, WindowState::Maximized); }},
    {"Icon.Data = {0 00001 0001\n00\t2020000001000400 0100000016000000 FF}", "",
     [](auto& f, auto&) {
       ASSERT_EQ(f.iconData.size(), 23u);
       EXPECT_EQ(f.iconData[2], 1);
       EXPECT_EQ(f.iconData[22], 0xFF);
     }},
    {"", "ScrollBars = ssVertical",
     [](auto&, auto& m) { EXPECT_EQ(m.scrollBars, ScrollBars::Vertical); }},
    {"", "WantTabs = False\n WordWrap = False\n MaxLength = 7\n TabStop = False",
     [](auto&, auto& m) {
       EXPECT_FALSE(m.wordWrap);
       EXPECT_EQ(m.maxLength, 7);
       EXPECT_FALSE(m.tabStop);
     }},
    // Following the form's font: the last word counts, and the memo gets the form's font.
    {"Font.Height = -20", "",
     [](auto&, auto& m) {
       EXPECT_TRUE(m.parentFont);
       EXPECT_EQ(m.font.height, -20);
     }},
    {"Font.Height = -20", "Font.Name = 'Arial'",
     [](auto&, auto& m) {
       EXPECT_FALSE(m.parentFont);
       EXPECT_EQ(m.font.height, -11);
       EXPECT_EQ(m.font.name, u"Arial");
     }},
    {"Font.Height = -20", "Font.Name = 'Arial'\n ParentFont = True",
     [](auto&, auto& m) {
       EXPECT_TRUE(m.parentFont);
       EXPECT_EQ(m.font.height, -20);
       EXPECT_EQ(m.font.name, u"MS Sans Serif");
     }},
    {"", "ParentFont = True\n Font.Style = [fsBold]",
     [](auto&, auto& m) { EXPECT_FALSE(m.parentFont); }},
    // The memo paints its text in its font's colour, its own or the form's.
    {"Font.Color = clWindow", "",
     [](auto& f, auto& m) {
       EXPECT_EQ(f.font.color, SystemColor::Window);
       EXPECT_TRUE(m.parentFont);
       EXPECT_EQ(m.font.color, SystemColor::Window);
     }},
    {"", "Font.Color = clBtnFace",
     [](auto& f, auto& m) {
       EXPECT_EQ(f.font.color, SystemColor::WindowText);
       EXPECT_FALSE(m.parentFont);
       EXPECT_EQ(m.font.color, SystemColor::BtnFace);
     }},
    // The first and last character of each length of UTF-8, and those beside the
    // surrogates: strict decoding must not refuse them.
    {"Caption = '\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
     "\xF4\x8F\xBF\xBF'",
     "",
     [](auto& f, auto&) {
       EXPECT_EQ(f.caption, u"\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF");
     }},
};

TEST(FormDefinition, ReadsEachKindOfValue) {
  for (const ValueCase& c : kValueCases) {
    const std::string text = std::string("object Form1: TForm1\n ") + c.form +
                             "\n object Memo1: TMemo\n " + c.memo + "\n end\nend\n";
    SCOPED_TRACE(text);
    const FormSpec form = readFormDefinition(text);
    ASSERT_EQ(form.memos.size(), 1u);
    c.check(form, form.memos[0]);
  }
}

TEST(FormDefinition, TakesWindowsLineEndsByteOrderMarkCommentsAndSeveralMemos) {
  const FormSpec form = readFormDefinition(
      "\xEF\xBB\xBF// notice\r\nobject Form1: TForm1 // the window\r\n"
      "  Caption = 'a // b'\r\n  object Memo1: TMemo\r\n  end\r\n"
      "  object Memo2: TMemo\r\n    TabOrder = 1\r\n  end\r\nend\r\n\r\n");
  EXPECT_EQ(form.caption, u"a // b");
  ASSERT_EQ(form.memos.size(), 2u);
  EXPECT_EQ(form.memos[1].name, "Memo2");
  EXPECT_EQ(form.memos[1].tabOrder, 1);
}

struct BrokenCase {
  const char* text;
  int line;
  const char* says;
};

const BrokenCase kBrokenCases[] = {
    {"", 1, "« object » attendu"},
    {"object Form1: TForm1\n  Foo = 1\nend", 2, "propriété inconnue « Foo »"},
    {"object Form1: TForm1\n  ReadOnly = True\nend", 2, "propriété inconnue « ReadOnly »"},
    {"object Form1: TForm1\n  object Memo1: TMemo\n    Caption = 'x'\n  end\nend", 3,
     "propriété inconnue « Caption »"},
    {"object Form1: TForm1\n  object Memo1: TMemo\n    WantReturns = True\n  end\nend", 3,
     "propriété inconnue « WantReturns »"},
    // A value that the class layer would ignore: a form is always sizeable and painted in
    // the button face colour, and a text box leaves Tab to move the focus.
    {"object Form1: TForm1\n  BorderStyle = bsSingle\nend", 2,
     "« BorderStyle » ne peut valoir que « bsSizeable »"},
    {"object Form1: TForm1\n  BorderStyle = bsNone\nend", 2,
     "« BorderStyle » ne peut valoir que « bsSizeable »"},
    {"object Form1: TForm1\n  BorderStyle = 2\nend", 2, "« BorderStyle » attend un identificateur"},
    {"object Form1: TForm1\n  Color = clWindow\nend", 2,
     "« Color » ne peut valoir que « clBtnFace »"},
    {"object Form1: TForm1\n  Color = clRed\nend", 2, "identificateur inconnu « clRed »"},
    {"object Form1: TForm1\n  object Memo1: TMemo\n    WantTabs = True\n  end\nend", 3,
     "« WantTabs » ne peut valoir que « False »"},
    {"object Form1: TForm1\n  object Memo1: TMemo\n    WantTabs = 0\n  end\nend", 3,
     "« WantTabs » attend True ou False"},
    {"object Form1: Form1\nend", 1, "classe de fiche incorrecte « Form1 »"},
    {"object Form1: TForm1\n\n  object Button1: TButton\n  end\nend", 3,
     "classe inconnue « TButton »"},
    {"object Form1: TForm1\n  Position = poDefault\nend", 2,
     "identificateur inconnu « poDefault »"},
    {"object Form1: TForm1\n  Position = alClient\nend", 2, "identificateur inconnu « alClient »"},
    {"object Form1: TForm1\n  Font.Style = [fsBold, fsWide]\nend", 2,
     "identificateur inconnu « fsWide »"},
    {"object Form1: TForm1\n  Font.Color = clRed\nend", 2, "identificateur inconnu « clRed »"},
    {"object Form1: TForm1\n object Memo1: TMemo\n  Font.Color = 255\n end\nend", 3,
     "« Font.Color » attend un identificateur"},
    {"object Form1: TForm1\n  Left = '160'\nend", 2, "« Left » attend un nombre entier"},
    {"object Form1: TForm1\n  Caption = 12\nend", 2, "« Caption » attend une chaîne"},
    {"object Form1: TForm1\n  Font.Style = fsBold\nend", 2, "« Font.Style » attend un ensemble"},
    {"object Form1: TForm1\n  OnActivate = 'FormActivate'\nend", 2,
     "« OnActivate » attend un nom de méthode"},
    {"object Form1: TForm1\n  Icon.Data = 0\nend", 2, "« Icon.Data » attend des données binaires"},
    {"object Form1: TForm1\n object Memo1: TMemo\n  ReadOnly = 1\n end\nend", 3,
     "« ReadOnly » attend True ou False"},
    {"object Form1: TForm1\n object Memo1: TMemo\n  ReadOnly = true\n end\nend", 3,
     "« ReadOnly » attend True ou False"},
    {"object Form1: TForm1\n  Left = 2147483648\nend", 2, "nombre trop grand"},
    {"object Form1: TForm1\n  Top = -2147483649\nend", 2, "nombre trop grand"},
    {"object Form1: TForm1\n  Top = 99999999999999999999999\nend", 2, "nombre trop grand"},
    {"object Form1: TForm1\n  Top = -\nend", 2, "chiffre attendu après « - »"},
    {"object Form1: TForm1\n  Width = -1\nend", 2, "« Width » ne peut pas être négatif"},
    {"object Form1: TForm1\n  PixelsPerInch = 0\nend", 2, "« PixelsPerInch » doit être positif"},
    {"object Form1: TForm1\n object Memo1: TMemo\n  MaxLength = -1\n end\nend", 3,
     "« MaxLength » ne peut pas être négatif"},
    {"object Form1: TForm1\n  Font.Name = ''\nend", 2, "« Font.Name » doit compter"},
    {"object Form1: TForm1\n  Font.Name = '12345678901234567890123456789012'\nend", 2,
     "« Font.Name » doit compter"},
    {"object Form1: TForm1\n  Icon.Data = {000}\nend", 2, "nombre impair de chiffres"},
    {"object Form1: TForm1\n  Icon.Data = {\n0000\n01x0\n}\nend", 4,
     "caractère inattendu « x » dans des données binaires"},
    {"object Form1: TForm1\n  Icon.Data = {000001\n", 2, "données binaires non terminées"},
    {"object Form1: TForm1\n  Icon.Data = {}\nend", 2, "ne contient pas une icône"},
    {"object Form1: TForm1\n  Icon.Data = {000002000100 2020000001000400 0100000016000000 00}\nend",
     2, "ne contient pas une icône"},
    {"object Form1: TForm1\n  Icon.Data = {000001000200 2020000001000400 0100000016000000 00}\nend",
     2, "répertoire d'icône tronqué"},
    {"object Form1: TForm1\n  Icon.Data = {000001000100 2020000001000400 0200000016000000 00}\nend",
     2, "image d'icône hors des données"},
    {"object Form1: TForm1\n  Icon.Data = {000001000100 2020000001000400 01000000FFFFFFFF 00}\nend",
     2, "image d'icône hors des données"},
    {"object Form1: TForm1\n  Icon.Data = "
     "{\n0000010001002020000001000400\n0100000016000000\n00\n}\n"
     "  Foo = 1\nend",
     7, "propriété inconnue « Foo »"},
    {"object Form1: TForm1\n  Left = 1\n", 2, "fin du texte atteinte, « end » attendu"},
    {"object Form1: TForm1\n  object Memo1: TMemo\n  end", 3, "« end » attendu"},
    {"object Form1: TForm1\nend\nend", 3, "texte après le « end » final"},
    {"object Form1: TForm1\nend\n\nobject Form2: TForm2\nend", 4, "texte après le « end » final"},
    {"object Form1: TForm1\n  Caption = 'A l''attention\nend", 2, "chaîne non terminée"},
    {"object Form1: TForm1\n  Caption = '\xC3('\nend", 2, "texte UTF-8 incorrect"},
    {"object Form1: TForm1\n  Caption = '\xC0\xAF'\nend", 2, "texte UTF-8 incorrect"},
    {"object Form1: TForm1\n  Caption = '\xED\xA0\x80'\nend", 2, "texte UTF-8 incorrect"},
    {"object Form1: TForm1\n  Caption = '\xF4\x90\x80\x80'\nend", 2, "texte UTF-8 incorrect"},
    {"object Form1: TForm1\n  Caption = '\xE2\x82'\nend", 2, "texte UTF-8 incorrect"},
    {"object Form1: TForm1\n  Cap\xC3\xA9tion = 'x'\nend", 2, "caractère inattendu (octet 0xC3)"},
    {"object Form1: TForm1\n  Left = 1;\nend", 2, "caractère inattendu « ; »"},
    {"object Form1: TForm1\n object Memo1: TMemo\n end\n object memo1: TMemo\n end\nend", 4,
     "nom « memo1 » déjà utilisé"},
    {"object Form1: TForm1\n object Form1: TMemo\n end\nend", 2, "nom « Form1 » déjà utilisé"},
    {"object Form1: TForm1\n  Left = 1\n  Top = 2\n  Left = 3\nend", 4,
     "propriété « Left » déjà définie"},
    {"object Form1: TForm1\n object Memo1: TMemo\n  object Memo2: TMemo\n  end\n end\nend", 3,
     "objet imbriqué trop profondément"},
    {"object Form1: TForm1\n  Left = 1 Top = 2\nend", 2,
     "« Top » inattendu, fin de ligne attendue"},
    {"object Form1: TForm1\n  Icon.Data = {\n000001000100 2020000001000400 0100000016000000 00} "
     "Left = 1\n"
     "end",
     3, "« Left » inattendu, fin de ligne attendue"},
    {"object Form1: TForm1 end", 1, "« end » inattendu, fin de ligne attendue"},
    {"object Form1: TForm1\n  Left 1\nend", 2, "« 1 » inattendu, « = » attendu après « Left »"},
    {"object Form1: TForm1\n  Left =\nend", 2, "valeur de « Left » attendue"},
    {"object Form1: TForm1\n  Left = :\nend", 2, "« : » inattendu, valeur de « Left » attendue"},
    {"object Form1: TForm1\n  Font.Style = [fsBold fsItalic]\nend", 2, "« , » ou « ] » attendu"},
    {"object Form1: TForm1\n  Font.Style = [fsBold,]\nend", 2, "identificateur attendu"},
    {"object Form1: TForm1\n  Font.Style = [fsBold, fsBold]\nend", 2, "figure deux fois"},
    {"object Form1: TForm1\n  Position = po.ScreenCenter\nend", 2, "valeur de « Position »"},
    {"object Form1 TForm1\nend", 1, "« : » attendu"},
    {"object 'Form1': TForm1\nend", 1, "chaîne inattendue, nom d'objet attendu"},
    {"\n\n  = 1\n", 3, "« = » inattendu, « object » attendu"},
};

void expectRefused(const std::string& text, int line, std::string_view says) {
  SCOPED_TRACE(text);
  try {
    readFormDefinition(text);
    ADD_FAILURE() << "read without error";
  } catch (const EFormDefinitionError& error) {
    const std::string message = error.what();
    EXPECT_EQ(
        message.rfind("Définition de fiche incorrecte, ligne " + std::to_string(line) + " : ", 0),
        0u)
        << message;
    EXPECT_NE(message.find(says), std::string::npos) << message;
  }
}

TEST(FormDefinition, BrokenDefinitionsNameTheirLine) {
  for (const BrokenCase& c : kBrokenCases) expectRefused(c.text, c.line, c.says);
}

// Overlong forms would let a definition spell a character in ways no check looks for;
// strings hold strict UTF-8 only, whichever property they are for. Each sequence is tried
// before the closing quote and before an ASCII character.
TEST(FormDefinition, StringsThatAreNotStrictUtf8NameTheirLine) {
  const char* const kMalformed[] = {
      "\xC0\xAF",              // overlong '/', two bytes
      "\xC1\xBF",              // overlong U+007F
      "\xE0\x80\xAF",          // overlong '/', three bytes
      "\xE0\x9F\xBF",          // overlong U+07FF
      "\xF0\x80\x80\xAF",      // overlong '/', four bytes
      "\xF0\x8F\xBF\xBF",      // overlong U+FFFF
      "\xED\xA0\x80",          // first surrogate
      "\xED\xBF\xBF",          // last surrogate
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xF8\x88\x80\x80\x80",  // five bytes
      "\xFF",                  // never in UTF-8
      "\x80",                  // continuation without a lead
      "\xC3\xA9\xA9",          // one continuation too many
      "\xE2\x82",              // cut short
      "\xF0\x9F\x98",          // cut short
  };
  for (const std::string malformed : kMalformed) {
    expectRefused("object Form1: TForm1\n  Caption = 'a" + malformed + "'\nend", 2,
                  "texte UTF-8 incorrect dans une chaîne");
    expectRefused(
        "object Form1: TForm1\n object Memo1: TMemo\n  Font.Name = '" + malformed + "b'\n end\nend",
        3, "texte UTF-8 incorrect dans une chaîne");
  }
}

TEST(FormDefinition, HostileTextGivesAnErrorNotACrash) {
  const std::string deepSet = "object F: TF\n Font.Style = " + std::string(100000, '[') + "\nend";
  const std::string longName = "object F: TF\n " + std::string(100000, 'A') + " = 1\nend";
  const std::string manyObjects = [] {
    std::string text = "object F: TF\n";
    for (int i = 0; i < 10000; ++i) text += " object M: TMemo\n";
    return text;
  }();
  for (const std::string* text : {&deepSet, &longName, &manyObjects}) {
    try {
      readFormDefinition(*text);
      ADD_FAILURE() << "read without error";
    } catch (const EFormDefinitionError& error) {
      // A name of any length is cut short in what the user reads.
      EXPECT_LT(std::string_view(error.what()).size(), 200u) << error.what();
    }
  }
}

TEST(FormHandlers, AcceptPublishedMethodsAndNameTheFirstMissingOne) {
  const std::vector<std::string_view> published = {"FormActivate", "Memo1Click"};
  FormSpec form;
  form.name = "Form1";
  form.className = "TForm1";
  form.onActivate = "FormActivate";
  form.memos.resize(2);
  form.memos[0].name = "Memo1";
  form.memos[0].onClick = "Memo1Click";
  form.memos[1].name = "Memo2";  // no handler: nothing to check
  EXPECT_NO_THROW(checkHandlers(form, published));

  struct Case {
    std::string onActivate, onClick;
    const char* says;
  };
  const Case cases[] = {
      {"FormShow", "Memo1Click",
       "Form1.OnActivate désigne la méthode « FormShow », absente de TForm1"},
      {"FormActivate", "Memo1DblClick", "Memo1.OnClick désigne la méthode « Memo1DblClick »"},
      {"formactivate", "Memo1Click", "« formactivate »"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    form.onActivate = c.onActivate;
    form.memos[0].onClick = c.onClick;
    try {
      checkHandlers(form, published);
      ADD_FAILURE() << "accepted";
    } catch (const EFormDefinitionError& error) {
      EXPECT_NE(std::string_view(error.what()).find(c.says), std::string_view::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace forms
