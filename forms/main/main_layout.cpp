#include "forms/main/main_layout.h"

#include "forms/main/pictures/dForm.xpm"
#include "forms/main/pictures/dMacro.xpm"
#include "forms/main/pictures/dModule.xpm"
#include "forms/main/pictures/dQuery.xpm"
#include "forms/main/pictures/dReport.xpm"
#include "forms/main/pictures/dTable.xpm"
#include "forms/main/pictures/uForm.xpm"
#include "forms/main/pictures/uMacro.xpm"
#include "forms/main/pictures/uModule.xpm"
#include "forms/main/pictures/uQuery.xpm"
#include "forms/main/pictures/uReport.xpm"
#include "forms/main/pictures/uTable.xpm"

namespace mainform {

using host::Align;
using host::Frame;
using host::Kind;
using host::ObjectSpec;

namespace {

constexpr host::Font kBold{"Arial", 10, true};

constexpr host::PageSpec kPage{
    .formName = "brimlow",
    .formObject = "AccessForm",
    .title = "Vardeck",
    .pageName = "thePage",
    .width = 3718,
    .height = 4094,
    .colour = host::kPageGrey,
};

constexpr ObjectSpec button(std::string_view name, int x, std::string_view caption) {
  return {.name = name,
          .kind = Kind::Button,
          .rect = {x, 120, 1080, 420},
          .text = caption,
          .font = kBold,
          .align = Align::Center};
}

// The six boxes act as one group of radio buttons, each named by its category.
constexpr ObjectSpec categoryBox(std::string_view name, std::string_view category, int y,
                                 bool selected) {
  return {.name = name,
          .kind = Kind::Box,
          .rect = {142, y, 510, 495},
          .text = category,
          .frame = selected ? Frame::Sunken : Frame::Raised,
          .group = "Categories"};
}

// Pictures are placed within their box.
constexpr ObjectSpec picture(std::string_view name, std::string_view box, host::Twips rect,
                             bool visible, const char* const* xpm) {
  return {.name = name,
          .kind = Kind::Picture,
          .parent = box,
          .rect = rect,
          .visible = visible,
          .xpm = xpm};
}

constexpr host::Twips kUp{30, 15, 435, 435};
constexpr host::Twips kDownTable{45, 15, 450, 450};
constexpr host::Twips kDown{45, 30, 450, 450};

const ObjectSpec kLayout[] = {
    {.name = {}, .kind = Kind::Box, .rect = {817, 892, 2685, 2985}, .frame = Frame::Line},
    {.name = "OBJTBL",
     .kind = Kind::TableFrame,
     .rect = {840, 877, 2672, 3029},
     .table = "OBJTBL.DB",
     .font = kBold,
     .fill = host::kWhite,
     .header = {},
     .record = {0, 75, 2672, 246},
     .rangedOnOpen = true},
    {.name = "ObjPic",
     .kind = Kind::Column,
     .parent = "OBJTBL",
     .rect = {105, 0, 421, 245},
     // Column titles for screen readers: the list draws no headings.
     .text = "Kind",
     .fill = host::kWhite,
     .readOnly = true,
     .bind = "ObjPic"},
    {.name = "ObjName",
     .kind = Kind::Column,
     .parent = "OBJTBL",
     .rect = {631, 0, 2011, 245},
     .text = "Name",
     .valueFont = host::kDefaultFieldFont,
     .readOnly = true,
     .bind = "ObjName"},
    button("butNew", 150, "New"),
    button("butOpen", 1305, "Open"),
    button("butDesign", 2460, "Design"),
    {.name = "textCurrent",
     .kind = Kind::Text,
     .rect = {1020, 585, 1350, 255},
     .text = "Tables",
     .font = kBold,
     .align = Align::Center},
    categoryBox("butTable", "Tables", 900, true),
    picture("uTable", "butTable", kUp, false, uTable_xpm),
    picture("dTable", "butTable", kDownTable, true, dTable_xpm),
    categoryBox("butQuery", "Queries", 1395, false),
    picture("uQuery", "butQuery", kUp, true, uQuery_xpm),
    picture("dQuery", "butQuery", kDown, false, dQuery_xpm),
    categoryBox("butReport", "Reports", 2385, false),
    picture("uReport", "butReport", kUp, true, uReport_xpm),
    picture("dReport", "butReport", kDown, false, dReport_xpm),
    categoryBox("butForm", "Forms", 1890, false),
    picture("uForm", "butForm", kUp, true, uForm_xpm),
    picture("dForm", "butForm", kDown, false, dForm_xpm),
    categoryBox("butModule", "Modules", 3375, false),
    picture("uModule", "butModule", kUp, true, uModule_xpm),
    picture("dModule", "butModule", kDown, false, dModule_xpm),
    categoryBox("butMacro", "Macros", 2880, false),
    picture("uMacro", "butMacro", kUp, true, uMacro_xpm),
    picture("dMacro", "butMacro", kDown, false, dMacro_xpm),
};

constexpr Category kCategories[] = {
    {"butTable", "uTable", "dTable", "Tables", "Table"},
    {"butQuery", "uQuery", "dQuery", "Queries", "Query"},
    {"butForm", "uForm", "dForm", "Forms", "Form"},
    {"butReport", "uReport", "dReport", "Reports", "Report"},
    {"butMacro", "uMacro", "dMacro", "Macros", "Macro"},
    {"butModule", "uModule", "dModule", "Modules", "Module"},
};

}  // namespace

const host::PageSpec& mainPage() { return kPage; }
std::span<const ObjectSpec> mainLayout() { return kLayout; }
std::span<const Category> categories() { return kCategories; }

}  // namespace mainform
