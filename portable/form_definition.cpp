#include "portable/form_definition.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "portable/utf.h"

// The reader never recurses: a form holds memos and a memo holds nothing, so knowing which
// memo is being read is all the nesting there is, and hostile text cannot exhaust the
// stack however deep it tries to go.
// Keywords, property names and identifiers are matched with their case, as written;
// object names are unique without regard to case, since the class layer finds a child
// by name the way the class library does.

namespace forms {
namespace {

// What the user reads must stay readable even when a hostile definition holds a name of
// a megabyte.
constexpr std::size_t kShownLimit = 64;

std::u16string shown(std::string_view ascii) {
  if (ascii.size() <= kShownLimit) return fromAscii(ascii);
  return fromAscii(ascii.substr(0, kShownLimit)) + u"…";
}

std::u16string quoted(std::string_view ascii) { return u"« " + shown(ascii) + u" »"; }

[[noreturn]] void fail(std::size_t line, std::u16string_view what) {
  std::u16string message = u"Définition de fiche incorrecte, ligne ";
  message += fromAscii(std::to_string(line));
  message += u" : ";
  message += what;
  throw EFormDefinitionError(std::move(message));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNamePart(char c) { return isNameStart(c) || isDigit(c); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::u16string describeCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x20 && byte < 0x7F) return u"caractère inattendu « " + fromAscii({&c, 1}) + u" »";
  constexpr std::string_view digits = "0123456789ABCDEF";
  const char hex[] = {'0', 'x', digits[byte >> 4], digits[byte & 0xF]};
  return u"caractère inattendu (octet " + fromAscii({hex, sizeof hex}) + u")";
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. Returns false on
// the first fault.
bool decodeUtf8(std::string_view bytes, std::u16string& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1Fu;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0Fu;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07u;
      smallest = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    i += length;
  }
  return true;
}

enum class TokenKind { Name, Integer, String, Binary, Symbol, EndOfText };

struct Token {
  TokenKind kind = TokenKind::EndOfText;
  std::size_t line = 1;
  std::string_view text;  // source characters of a name, a number or a symbol
  int integer = 0;
  std::u16string string;
  std::vector<std::uint8_t> bytes;
};

// "« x » inattendu", with the agreement French wants for what is not a name.
std::u16string unexpected(const Token& token) {
  switch (token.kind) {
    case TokenKind::Name:
    case TokenKind::Integer:
    case TokenKind::Symbol:
      return quoted(token.text) + u" inattendu";
    case TokenKind::String:
      return u"chaîne inattendue";
    case TokenKind::Binary:
      return u"données binaires inattendues";
    case TokenKind::EndOfText:
      break;
  }
  return u"fin du texte inattendue";
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {
    // Editors on Windows like to start a UTF-8 file with a byte order mark.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  Token next() {
    skipBlanks();
    Token token;
    token.line = line_;
    if (pos_ >= text_.size()) {
      token.kind = TokenKind::EndOfText;
      // A final line break ends the last line; it does not open a new one.
      if (line_ > 1 && text_.back() == '\n') token.line = line_ - 1;
      return token;
    }
    const char c = text_[pos_];
    if (isNameStart(c)) return readName(std::move(token));
    if (isDigit(c) || c == '-') return readInteger(std::move(token));
    if (c == '\'') return readString(std::move(token));
    if (c == '{') return readBinary(std::move(token));
    if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',') {
      token.kind = TokenKind::Symbol;
      token.text = text_.substr(pos_++, 1);
      return token;
    }
    fail(line_, describeCharacter(c));
  }

  // The line the reader has reached: where the last token ended.
  std::size_t line() const { return line_; }

 private:
  void skipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // A dotted name ("Font.Style") is one token: a property path is not an expression.
  Token readName(Token token) {
    const std::size_t start = pos_;
    while (true) {
      while (pos_ < text_.size() && isNamePart(text_[pos_])) ++pos_;
      if (pos_ + 1 < text_.size() && text_[pos_] == '.' && isNameStart(text_[pos_ + 1])) {
        ++pos_;
      } else {
        break;
      }
    }
    token.kind = TokenKind::Name;
    token.text = text_.substr(start, pos_ - start);
    return token;
  }

  Token readInteger(Token token) {
    const std::size_t start = pos_;
    const bool negative = pos_ < text_.size() && text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) fail(line_, u"chiffre attendu après « - »");
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    token.kind = TokenKind::Integer;
    token.text = text_.substr(start, pos_ - start);

    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1u : 0u);
    std::uint64_t magnitude = 0;
    for (const char digit : token.text.substr(negative ? 1 : 0)) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
      if (magnitude > limit) fail(line_, u"nombre trop grand " + quoted(token.text));
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    token.integer = static_cast<int>(negative ? -value : value);
    return token;
  }

  // Single quotes, '' for a quote; a string never runs over a line break.
  Token readString(Token token) {
    std::string raw;
    ++pos_;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
        fail(token.line, u"chaîne non terminée");
      }
      const char c = text_[pos_++];
      if (c == '\'') {
        if (pos_ < text_.size() && text_[pos_] == '\'') {
          ++pos_;
        } else {
          break;
        }
      }
      raw += c;
    }
    if (!decodeUtf8(raw, token.string)) fail(token.line, u"texte UTF-8 incorrect dans une chaîne");
    token.kind = TokenKind::String;
    return token;
  }

  // Hex digits with any white space between them, even inside a byte: the build splits
  // the icon's digits into lines without caring where a byte ends.
  Token readBinary(Token token) {
    ++pos_;
    int high = -1;
    while (true) {
      if (pos_ >= text_.size()) fail(token.line, u"données binaires non terminées, « } » attendu");
      const char c = text_[pos_];
      if (c == '}') {
        ++pos_;
        break;
      }
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        const int nibble = hexValue(c);
        if (nibble < 0) fail(line_, describeCharacter(c) + u" dans des données binaires");
        if (high < 0) {
          high = nibble;
        } else {
          token.bytes.push_back(static_cast<std::uint8_t>(high * 16 + nibble));
          high = -1;
        }
      }
      ++pos_;
    }
    if (high >= 0) fail(token.line, u"nombre impair de chiffres hexadécimaux");
    token.kind = TokenKind::Binary;
    return token;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

// A property's value as written, before the property says which kind it wants.
struct Value {
  enum class Kind { Integer, String, Identifier, Set, Binary };
  Kind kind = Kind::Integer;
  Token token;
  std::vector<Token> elements;  // of a set
};

int integerOf(std::string_view property, const Value& value) {
  if (value.kind != Value::Kind::Integer) {
    fail(value.token.line, quoted(property) + u" attend un nombre entier");
  }
  return value.token.integer;
}

int nonNegativeOf(std::string_view property, const Value& value) {
  const int n = integerOf(property, value);
  if (n < 0) fail(value.token.line, quoted(property) + u" ne peut pas être négatif");
  return n;
}

int positiveOf(std::string_view property, const Value& value) {
  const int n = integerOf(property, value);
  if (n <= 0) fail(value.token.line, quoted(property) + u" doit être positif");
  return n;
}

std::u16string stringOf(std::string_view property, const Value& value) {
  if (value.kind != Value::Kind::String) {
    fail(value.token.line, quoted(property) + u" attend une chaîne");
  }
  return value.token.string;
}

bool booleanOf(std::string_view property, const Value& value) {
  if (value.kind == Value::Kind::Identifier) {
    if (value.token.text == "True") return true;
    if (value.token.text == "False") return false;
  }
  fail(value.token.line, quoted(property) + u" attend True ou False");
}

std::string handlerOf(std::string_view property, const Value& value) {
  if (value.kind != Value::Kind::Identifier) {
    fail(value.token.line, quoted(property) + u" attend un nom de méthode");
  }
  return std::string(value.token.text);
}

template <typename E>
using NameTable = std::pair<std::string_view, E>;

template <typename E, std::size_t N>
E lookUp(std::size_t line, std::string_view property, std::string_view name,
         const std::array<NameTable<E>, N>& table) {
  for (const auto& [known, meaning] : table) {
    if (known == name) return meaning;
  }
  fail(line, u"identificateur inconnu " + quoted(name) + u" pour " + quoted(property));
}

template <typename E, std::size_t N>
E enumOf(std::string_view property, const Value& value, const std::array<NameTable<E>, N>& table) {
  if (value.kind != Value::Kind::Identifier) {
    fail(value.token.line, quoted(property) + u" attend un identificateur");
  }
  return lookUp(value.token.line, property, value.token.text, table);
}

constexpr std::array<NameTable<Charset>, 4> kCharsets{{{"DEFAULT_CHARSET", Charset::Default},
                                                       {"ANSI_CHARSET", Charset::Ansi},
                                                       {"SYMBOL_CHARSET", Charset::Symbol},
                                                       {"OEM_CHARSET", Charset::Oem}}};
constexpr std::array<NameTable<SystemColor>, 3> kColors{{{"clWindowText", SystemColor::WindowText},
                                                         {"clWindow", SystemColor::Window},
                                                         {"clBtnFace", SystemColor::BtnFace}}};
constexpr std::array<NameTable<Position>, 2> kPositions{
    {{"poDesigned", Position::Designed}, {"poScreenCenter", Position::ScreenCenter}}};
constexpr std::array<NameTable<WindowState>, 3> kWindowStates{
    {{"wsNormal", WindowState::Normal},
     {"wsMinimized", WindowState::Minimized},
     {"wsMaximized", WindowState::Maximized}}};
constexpr std::array<NameTable<Align>, 2> kAligns{
    {{"alNone", Align::None}, {"alClient", Align::Client}}};
constexpr std::array<NameTable<ScrollBars>, 4> kScrollBars{
    {{"ssNone", ScrollBars::None},
     {"ssHorizontal", ScrollBars::Horizontal},
     {"ssVertical", ScrollBars::Vertical},
     {"ssBoth", ScrollBars::Both}}};

enum class FontStyle { Bold, Italic, Underline, StrikeOut };
constexpr std::array<NameTable<FontStyle>, 4> kFontStyles{{{"fsBold", FontStyle::Bold},
                                                           {"fsItalic", FontStyle::Italic},
                                                           {"fsUnderline", FontStyle::Underline},
                                                           {"fsStrikeOut", FontStyle::StrikeOut}}};

// LOGFONT holds a face name of 31 characters; a longer one would silently become another
// font.
constexpr std::size_t kLongestFontName = 31;

void applyFontStyle(std::string_view property, const Value& value, FontSpec& font) {
  if (value.kind != Value::Kind::Set)
    fail(value.token.line, quoted(property) + u" attend un ensemble");
  font.bold = font.italic = font.underline = font.strikeOut = false;
  for (const Token& element : value.elements) {
    bool* flag = nullptr;
    switch (lookUp(element.line, property, element.text, kFontStyles)) {
      case FontStyle::Bold:
        flag = &font.bold;
        break;
      case FontStyle::Italic:
        flag = &font.italic;
        break;
      case FontStyle::Underline:
        flag = &font.underline;
        break;
      case FontStyle::StrikeOut:
        flag = &font.strikeOut;
        break;
    }
    if (*flag) fail(element.line, quoted(element.text) + u" figure deux fois dans l'ensemble");
    *flag = true;
  }
}

// Checks the header and the directory of an .ico image, so that the Windows layer never
// walks past the end of the data, whatever the definition holds.
void checkIcon(std::size_t line, const std::vector<std::uint8_t>& data) {
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(data[at] | (data[at + 1] << 8));
  };
  const auto dword = [&](std::size_t at) { return word(at) | (word(at + 2) << 16); };
  constexpr std::size_t kHeaderSize = 6;
  constexpr std::size_t kEntrySize = 16;
  if (data.size() < kHeaderSize || word(0) != 0 || word(2) != 1 || word(4) == 0) {
    fail(line, u"« Icon.Data » ne contient pas une icône");
  }
  const std::size_t directoryEnd = kHeaderSize + kEntrySize * word(4);
  if (directoryEnd > data.size()) fail(line, u"« Icon.Data » : répertoire d'icône tronqué");
  for (std::size_t entry = kHeaderSize; entry < directoryEnd; entry += kEntrySize) {
    const std::uint64_t size = dword(entry + 8);
    const std::uint64_t offset = dword(entry + 12);
    if (size == 0 || offset < directoryEnd || offset + size > data.size()) {
      fail(line, u"« Icon.Data » : image d'icône hors des données");
    }
  }
}

bool applyBounds(std::string_view property, const Value& value, Bounds& bounds) {
  if (property == "Left") {
    bounds.left = integerOf(property, value);
  } else if (property == "Top") {
    bounds.top = integerOf(property, value);
  } else if (property == "Width") {
    bounds.width = nonNegativeOf(property, value);
  } else if (property == "Height") {
    bounds.height = nonNegativeOf(property, value);
  } else {
    return false;
  }
  return true;
}

bool applyFont(std::string_view property, const Value& value, FontSpec& font) {
  if (property == "Font.Charset") {
    font.charset = enumOf(property, value, kCharsets);
  } else if (property == "Font.Color") {
    font.color = enumOf(property, value, kColors);
  } else if (property == "Font.Height") {
    font.height = integerOf(property, value);
  } else if (property == "Font.Name") {
    font.name = stringOf(property, value);
    if (font.name.empty() || font.name.size() > kLongestFontName) {
      fail(value.token.line, u"« Font.Name » doit compter de 1 à 31 caractères");
    }
  } else if (property == "Font.Style") {
    applyFontStyle(property, value, font);
  } else {
    return false;
  }
  return true;
}

// A property that the class layer does one way only: the definition may say that way,
// and any other value is refused rather than read and then ignored.
void requireOnly(std::string_view property, const Value& value, bool isTheOne,
                 std::string_view theOne) {
  if (!isTheOne)
    fail(value.token.line, quoted(property) + u" ne peut valoir que " + quoted(theOne));
}

[[noreturn]] void unknownProperty(std::size_t line, std::string_view property) {
  fail(line, u"propriété inconnue " + quoted(property));
}

void applyFormProperty(std::size_t line, std::string_view property, Value& value, FormSpec& form) {
  if (applyBounds(property, value, form.bounds) || applyFont(property, value, form.font)) return;
  if (property == "Caption") {
    form.caption = stringOf(property, value);
  } else if (property == "Color") {
    requireOnly(property, value, enumOf(property, value, kColors) == SystemColor::BtnFace,
                "clBtnFace");
  } else if (property == "Icon.Data") {
    if (value.kind != Value::Kind::Binary) {
      fail(value.token.line, u"« Icon.Data » attend des données binaires");
    }
    checkIcon(value.token.line, value.token.bytes);
    form.iconData = std::move(value.token.bytes);
  } else if (property == "Position") {
    form.position = enumOf(property, value, kPositions);
  } else if (property == "BorderStyle") {
    if (value.kind != Value::Kind::Identifier) {
      fail(value.token.line, quoted(property) + u" attend un identificateur");
    }
    requireOnly(property, value, value.token.text == "bsSizeable", "bsSizeable");
  } else if (property == "WindowState") {
    form.windowState = enumOf(property, value, kWindowStates);
  } else if (property == "OnActivate") {
    form.onActivate = handlerOf(property, value);
  } else if (property == "PixelsPerInch") {
    form.pixelsPerInch = positiveOf(property, value);
  } else if (property == "TextHeight") {
    form.textHeight = positiveOf(property, value);
  } else {
    unknownProperty(line, property);
  }
}

// The class library's rule: giving a control a font of its own ends its following the
// parent's, while a ParentFont written later has the last word.
void applyMemoProperty(std::size_t line, std::string_view property, const Value& value,
                       MemoSpec& memo) {
  if (applyBounds(property, value, memo.bounds)) return;
  if (applyFont(property, value, memo.font)) {
    memo.parentFont = false;
    return;
  }
  if (property == "Align") {
    memo.align = enumOf(property, value, kAligns);
  } else if (property == "ParentFont") {
    memo.parentFont = booleanOf(property, value);
  } else if (property == "ReadOnly") {
    memo.readOnly = booleanOf(property, value);
  } else if (property == "ScrollBars") {
    memo.scrollBars = enumOf(property, value, kScrollBars);
  } else if (property == "TabOrder") {
    memo.tabOrder = nonNegativeOf(property, value);
  } else if (property == "TabStop") {
    memo.tabStop = booleanOf(property, value);
  } else if (property == "WordWrap") {
    memo.wordWrap = booleanOf(property, value);
  } else if (property == "WantTabs") {
    requireOnly(property, value, !booleanOf(property, value), "False");
  } else if (property == "MaxLength") {
    memo.maxLength = nonNegativeOf(property, value);
  } else if (property == "Color") {
    memo.color = enumOf(property, value, kColors);
  } else if (property == "OnClick") {
    memo.onClick = handlerOf(property, value);
  } else {
    unknownProperty(line, property);
  }
}

bool sameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  FormSpec read() {
    FormSpec form;
    const Token first = take();
    if (!isKeyword(first, "object")) {
      fail(first.line, unexpected(first) + u", « object » attendu");
    }
    Header top = readHeader();
    if (top.className.size() < 2 || top.className[0] != 'T') {
      fail(first.line, u"classe de fiche incorrecte " + quoted(top.className) +
                           u", un nom de classe commence par T");
    }
    form.name = std::move(top.name);
    form.className = std::move(top.className);
    previousItemEnd_ = lastTokenEnd_;

    // Properties already given, per object: a definition says each thing once.
    std::vector<std::string_view> formProperties;
    std::vector<std::string_view> memoProperties;
    MemoSpec* memo = nullptr;  // the child being read, null while in the form
    while (true) {
      const Token token = take();
      if (token.kind == TokenKind::EndOfText) {
        fail(token.line, u"fin du texte atteinte, « end » attendu");
      }
      if (token.line == previousItemEnd_) {
        fail(token.line, unexpected(token) + u", fin de ligne attendue");
      }

      if (isKeyword(token, "end")) {
        if (memo == nullptr) break;
        memo = nullptr;
      } else if (isKeyword(token, "object")) {
        if (memo != nullptr) fail(token.line, u"objet imbriqué trop profondément");
        const Header header = readHeader();
        const std::string& name = header.name;
        const std::string& className = header.className;
        if (className != "TMemo") fail(token.line, u"classe inconnue " + quoted(className));
        if (sameName(name, form.name) ||
            std::ranges::any_of(
                form.memos, [&](const MemoSpec& other) { return sameName(name, other.name); })) {
          fail(token.line, u"nom " + quoted(name) + u" déjà utilisé");
        }
        memo = &form.memos.emplace_back();
        memo->name = name;
        memoProperties.clear();
      } else if (token.kind == TokenKind::Name) {
        Value value = readValue(token.text);
        auto& seen = memo != nullptr ? memoProperties : formProperties;
        if (std::ranges::find(seen, token.text) != seen.end()) {
          fail(token.line, u"propriété " + quoted(token.text) + u" déjà définie");
        }
        seen.push_back(token.text);
        if (memo != nullptr) {
          applyMemoProperty(token.line, token.text, value, *memo);
        } else {
          applyFormProperty(token.line, token.text, value, form);
        }
      } else {
        fail(token.line, unexpected(token) + u", nom de propriété, « object » ou « end » attendu");
      }
      previousItemEnd_ = lastTokenEnd_;
    }

    const Token after = lexer_.next();
    if (after.kind != TokenKind::EndOfText) fail(after.line, u"texte après le « end » final");

    for (MemoSpec& child : form.memos) {
      if (child.parentFont) child.font = form.font;
    }
    return form;
  }

 private:
  static bool isKeyword(const Token& token, std::string_view keyword) {
    return token.kind == TokenKind::Name && token.text == keyword;
  }

  // Remembers where each token ends (binary data runs over lines), so that the next item
  // can be made to start on a line of its own.
  Token take() {
    Token token = lexer_.next();
    lastTokenEnd_ = lexer_.line();
    return token;
  }

  std::string_view takeIdentifier(std::u16string_view expected) {
    const Token token = take();
    if (token.kind != TokenKind::Name || token.text.find('.') != std::string_view::npos) {
      fail(token.line, unexpected(token) + u", " + std::u16string(expected) + u" attendu");
    }
    return token.text;
  }

  // Returns the line of the symbol.
  std::size_t takeSymbol(char symbol, std::u16string_view after) {
    const Token token = take();
    if (token.kind != TokenKind::Symbol || token.text[0] != symbol) {
      fail(token.line, unexpected(token) + u", « " + fromAscii({&symbol, 1}) +
                           u" » attendu après " + std::u16string(after));
    }
    return token.line;
  }

  struct Header {
    std::string name;
    std::string className;
  };

  // "Name: Class" after the keyword object.
  Header readHeader() {
    const std::string_view name = takeIdentifier(u"nom d'objet");
    takeSymbol(':', quoted(name));
    const std::string_view className = takeIdentifier(u"nom de classe");
    return {std::string(name), std::string(className)};
  }

  Value readValue(std::string_view property) {
    const std::size_t line = takeSymbol('=', quoted(property));
    Value value;
    value.token = take();
    // Without this, a forgotten value would take the next line's first word for itself.
    if (value.token.line != line) fail(line, u"valeur de " + quoted(property) + u" attendue");
    switch (value.token.kind) {
      case TokenKind::Integer:
        value.kind = Value::Kind::Integer;
        return value;
      case TokenKind::String:
        value.kind = Value::Kind::String;
        return value;
      case TokenKind::Binary:
        value.kind = Value::Kind::Binary;
        return value;
      case TokenKind::Name:
        if (value.token.text.find('.') != std::string_view::npos) break;
        value.kind = Value::Kind::Identifier;
        return value;
      case TokenKind::Symbol:
        if (value.token.text != "[") break;
        value.kind = Value::Kind::Set;
        readSetElements(value.elements);
        return value;
      case TokenKind::EndOfText:
        break;
    }
    fail(value.token.line,
         unexpected(value.token) + u", valeur de " + quoted(property) + u" attendue");
  }

  // [a, b, c] or []; the closing bracket's line ends the item.
  void readSetElements(std::vector<Token>& elements) {
    Token token = take();
    if (token.kind == TokenKind::Symbol && token.text == "]") return;
    while (true) {
      if (token.kind != TokenKind::Name || token.text.find('.') != std::string_view::npos) {
        fail(token.line, unexpected(token) + u", identificateur attendu dans l'ensemble");
      }
      elements.push_back(std::move(token));
      const Token separator = take();
      if (separator.kind == TokenKind::Symbol && separator.text == "]") return;
      if (separator.kind != TokenKind::Symbol || separator.text != ",") {
        fail(separator.line, unexpected(separator) + u", « , » ou « ] » attendu");
      }
      token = take();
    }
  }

  Lexer lexer_;
  std::size_t lastTokenEnd_ = 0;
  std::size_t previousItemEnd_ = 0;
};

}  // namespace

FormSpec readFormDefinition(std::string_view text) { return Parser(text).read(); }

void checkHandlers(const FormSpec& form, const std::vector<std::string_view>& publishedMethods) {
  const auto check = [&](std::string_view owner, std::string_view event,
                         const std::string& handler) {
    if (handler.empty() || std::ranges::find(publishedMethods, handler) != publishedMethods.end()) {
      return;
    }
    throw EFormDefinitionError(u"Définition de fiche incorrecte : " + shown(owner) + u"." +
                               fromAscii(event) + u" désigne la méthode " + quoted(handler) +
                               u", absente de " + shown(form.className));
  };
  check(form.name, "OnActivate", form.onActivate);
  for (const MemoSpec& memo : form.memos) check(memo.name, "OnClick", memo.onClick);
}

}  // namespace forms
