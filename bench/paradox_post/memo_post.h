#pragma once

// One post giving a row of a keyed table with a memo field a memo of 10 KB,
// against writing what that changes alone: the row's data block and the
// memo's three blocks of the .MB, each file made durable. The table has
// `rows` rows, every hundredth one's memo in the .MB; the post is to `row`.
// Answers the program's exit code.
int memoPostBench(int rows, int pairs, int row);
