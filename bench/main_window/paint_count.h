#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

// Counts the paints a widget receives.
struct PaintCount : QObject {
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  // Turns the event loop until a paint after the `before`th has arrived;
  // false when none came within a second.
  bool waitPast(int before) {
    QElapsedTimer waited;
    waited.start();
    while (count == before && waited.elapsed() < 1000) QApplication::processEvents();
    QApplication::processEvents();  // whatever else the turn paints
    return count > before;
  }
  int count = 0;
};
