#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The baseline of the table window: the plain reads a program that knows
// the file format makes for one screen of a Paradox table, with pread and
// nothing else: the header and its field list, then the data blocks that
// hold the screen's rows, found from the header's first or last block by
// the blocks' links, and the screen's rows decoded into plain values.
// Answers how many rows it decoded, or -1 when the file did not read.
long rawFirstScreen(const QString& path, int rows);
long rawLastScreen(const QString& path, int rows);
// The same rows' values as text, for a plain grid to paint: the first
// screen or (`last`) the last; empty when the file did not read.
std::vector<QStringList> rawScreenTexts(const QString& path, int rows, bool last);
