#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariant>

#include "paradox/status.h"
#include "paradox/table_def.h"

class QWidget;

namespace host {

// How a viewer shows one value: a memo's or formatted memo's text, a
// picture when the bytes are an image, else the bytes in hex with their length.
struct ShownValue {
  enum class Kind { Text, Picture, Hex };
  Kind kind = Kind::Hex;
  QString text;      // Text and Hex
  QImage picture;    // Picture
  QByteArray bytes;  // the value as stored, what Save writes
  QString note;      // what the view leaves out, e.g. that formatting is dropped
};

// `codePage` is the one the table's text is read in.
ShownValue shownValue(const FieldDef& field, const QVariant& value, int codePage);

// The one-line text a grid shows for a formatted memo: its text, the
// formatting dropped; empty when it has none.
QString formattedMemoLine(const QVariant& value, int codePage);

// Writes `bytes` to `path` whole or not at all.
Status saveValue(const QByteArray& bytes, const QString& path);

// The bytes of the file at `path`, refused when it holds more than `most`.
Result<QByteArray> loadValue(const QString& path, qint64 most);

// Shows one value whole in a window of its own, with a button that saves it
// to a file. Answers the window (which deletes itself when closed), or null
// for a NULL value.
QWidget* showValueViewer(const QString& title, const FieldDef& field, const QVariant& value,
                         QWidget* beside, int codePage = 0);

}  // namespace host
