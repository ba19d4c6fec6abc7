#include "forms/browser/browser_layout.h"

#include "data/project_tables.h"
#include "host/forms/dialog_layout.h"

namespace pickmere {
namespace {

using host::dialogButton;
using host::Font;
using host::kArial10;
using host::Kind;
using host::ObjectSpec;
using host::shadowBox;
constexpr Font kArial11Bold{"Arial", 11, true};
constexpr Font kArial12Bold{"Arial", 12, true};

constexpr host::PageSpec kPage{
    .formName = "pickmere",
    .title = "Project Browser",
    .pageName = "thePage",
    .width = 11610,
    .height = 4889,
    .dataModel = "PROJLIST.DB",
    .confirmButton = "fChange",
    .cancelButton = "butCancel",
};

// The frame stands at x 90; its columns give x relative to it and y within
// the record row.
constexpr int kFrameX = 90;
constexpr int kRowHeight = 241;

constexpr ObjectSpec column(std::string_view field, std::string_view header, int pageX, int width) {
  return {.name = field,
          .kind = Kind::Column,
          .parent = "PROJLIST",
          .rect = {pageX - kFrameX, 0, width, kRowHeight},
          .text = header,
          .font = kArial10,
          .bind = field};
}

constexpr host::Twips kCurrentEntry{1710, 270, 3060, 360};
constexpr host::Twips kNewEntry{1710, 810, 3060, 360};

constexpr ObjectSpec kObjects[] = {
    shadowBox(kCurrentEntry),
    shadowBox(kNewEntry),
    // The frame's shadow shows 95 to the right of it and 90 below.
    {.name = {}, .kind = Kind::Box, .rect = {271, 1575, 11144, 2565}, .fill = host::kShadowGrey},
    {.name = "PROJLIST",
     .kind = Kind::TableFrame,
     .rect = {kFrameX, 1440, 11230, 2610},
     .table = "PROJLIST.DB",
     .font = kArial10,
     .fill = host::kWhite,
     .readOnly = true,
     .header = {0, 0, 11230, 390},
     .record = {0, 390, 11230, kRowHeight},
     .showsCurrentRow = true},
    column("Project", "Project", 195, 1890),
    column("ProjectDesc", "Description", 2190, 3061),
    column("ProjDirectory", "Directory", 5356, 1688),
    column("UserName", "Creator", 7149, 1621),
    column("Date", "Date", 8875, 1050),
    column("Time", "Time", 10030, 1185),
    // The current project is shown, never typed: nothing reads it back.
    {.name = "fCurrent",
     .kind = Kind::LabeledField,
     .rect = {180, 180, 4709, 555},
     .text = "Current Project:",
     .font = kArial10,
     .label = {299, 285, 1365, 240},
     .entry = kCurrentEntry,
     .valueFont = kArial12Bold,
     .readOnly = true},
    // Typing is allowed, as the confirm button's message asks for it; a typed
    // name only satisfies that check, the row written is the list's current one.
    {.name = "fNew",
     .kind = Kind::LabeledField,
     .rect = {360, 720, 4500, 540},
     .text = "NEW Project:",
     .font = kArial10,
     .label = {450, 810, 1200, 240},
     .entry = kNewEntry,
     .valueFont = kArial12Bold,
     .maxLength = data::kProjectNameWidth},
    dialogButton("fChange", "Change Project", {180, 4230, 1439, 450}),
    dialogButton("butCancel", "Cancel", {1800, 4230, 1439, 450}),
    {.name = {},
     .kind = Kind::Text,
     .rect = {5056, 915, 3750, 300},
     .text = "DoubleClick to Select NEW Project",
     .font = kArial11Bold},
};

}  // namespace

const host::PageSpec& page() { return kPage; }
std::span<const host::ObjectSpec> objects() { return kObjects; }

}  // namespace pickmere
