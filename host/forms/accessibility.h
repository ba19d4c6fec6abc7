#pragma once

namespace host {

struct FormImpl;

// What a screen reader reads of a built form (Qt's accessibility bridge):
// boxes of one group are radio buttons named by their text, checked while
// sunken, inside one grouping; pictures are graphics named by what they
// show; entries are named by their labels; table frames are tables whose
// cells are the rows shown, the current row selected.
void describeForAccessibility(FormImpl& form);

}  // namespace host
