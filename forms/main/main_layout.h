#pragma once

#include <span>
#include <string_view>

#include "host/forms/form.h"
#include "host/forms/layout.h"

// The main window's page and its objects, in the order they are drawn.
namespace mainform {

const host::PageSpec& mainPage();
std::span<const host::ObjectSpec> mainLayout();

// One category box: the box, its up and down pictures and the object kind
// the list shows while it is selected.
struct Category {
  std::string_view box;
  std::string_view up;
  std::string_view down;
  std::string_view type;
  std::string_view word;  // the word its pictures show
};

// From the top of the column to the bottom.
std::span<const Category> categories();

}  // namespace mainform
