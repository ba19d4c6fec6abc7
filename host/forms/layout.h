#pragma once

#include <optional>
#include <string_view>

namespace host {

// Measures on a form are twips, 1/1440 inch: 15 twips are one pixel at 96 dpi.
struct Twips {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline constexpr Rgb kPageGrey{192, 192, 192};
inline constexpr Rgb kShadowGrey{128, 128, 128};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// An empty family is the host's default field font.
struct Font {
  std::string_view family = "Arial";
  int points = 10;
  bool bold = false;
};
inline constexpr Font kDefaultFieldFont{"", 0, false};

enum class Kind {
  Box,           // a rectangle: fill, frame; may contain pictures
  Button,        // a push button with a caption
  Text,          // a text object
  Picture,       // an image shown pixel for pixel
  LabeledField,  // a label and a white entry area with a black outline
  TableFrame,    // rows of a table, with columns
  Column,        // one field of a table frame's record row
};

// The frame of a box. The numbers of the two 3-D styles are the runtime's.
enum class Frame { None = 0, Line = 1, Sunken = 10, Raised = 11 };

enum class Align { Left, Center };

// One object of a form's layout. A form's layout is an array of these in
// back-to-front order (the first is drawn first). `rect` is relative to the
// parent's top-left corner; objects without a parent stand on the page.
struct ObjectSpec {
  std::string_view name;  // empty for objects that code never addresses
  Kind kind = Kind::Box;
  std::string_view parent = {};
  Twips rect;
  // Button: caption. Text: its text. LabeledField: the label. Column: its
  // header text.
  std::string_view text = {};
  std::string_view table = {};  // TableFrame: the table it shows (e.g. "OBJTBL.DB")
  Font font = {};
  std::optional<Rgb> fill = {};  // none: transparent
  Frame frame = Frame::None;
  Rgb ink = kBlack;  // text and line colour
  Align align = Align::Left;
  bool visible = true;
  const char* const* xpm = nullptr;  // Picture: the image, as XPM data
  // LabeledField: the label and the entry area, at page positions as the
  // design gives them (the group is `rect`).
  Twips label = {};
  Twips entry = {};
  Font valueFont = kDefaultFieldFont;  // LabeledField and Column values
  int maxLength = 0;                   // LabeledField: most characters; 0 no limit
  bool readOnly = false;
  // LabeledField and Column: the field of the form's data model (or of the
  // frame's table) that the object is bound to; empty for an unbound field.
  std::string_view bind = {};
  // TableFrame: the header band (h == 0: no header) and the record row that
  // repeats down the frame, both relative to the frame.
  Twips header = {};
  Twips record = {};
  // TableFrame: shows no rows until code gives it its first range, so a
  // frame that its form always ranges as it opens never counts its whole
  // table (a catalogue of millions of rows) for nothing.
  bool rangedOnOpen = false;
  // TableFrame: the current row is drawn highlighted, also while the frame
  // does not have the focus (it always is while it has).
  bool showsCurrentRow = false;
  // Box: one of the boxes that the form makes act as radio buttons (the
  // group's name, e.g. "Categories"); a screen reader hears each by its
  // `text`, checked while sunken.
  std::string_view group = {};
};

}  // namespace host
