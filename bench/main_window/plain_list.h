#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>

#include "bench/engine/raw_objects.h"
#include "bench/main_window/paint_count.h"

// The plain thing a program of its own would do on a category click: a bare
// Qt window of the main window's size, two push buttons and a list of the
// main list's size; a click on a button runs the raw range query of its
// category and shows the rows' names in the list. Nothing of ours but the
// raw query, which is plain SQLite.
class PlainList {
 public:
  // Over the OBJTBL.DB at `path`, the list `listSize` within a window of
  // `windowSize`, showing `rows` rows of `project`.
  PlainList(const QString& path, const QString& project, QSize windowSize, QRect listRect,
            int rows);
  // A press and release on the button of `kind` ("Forms" or "Tables"), timed
  // to the list's paint, in ms; negative when the list did not show `rows`
  // rows or did not paint once.
  double click(int kind);

 private:
  RawRange m_raw;
  QString m_project;
  int m_rows;
  QWidget m_window;
  QPushButton* m_buttons[2];
  QListWidget* m_list;
  std::unique_ptr<PaintCount> m_painted;
  int m_shown = 0;
};
