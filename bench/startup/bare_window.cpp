// The baseline of the start-up benchmark: a window of the main window's size
// in a program that links Qt and nothing of Vardeck's; with the argument
// "text", a window that shows one line of text as well, so the cost of
// loading fonts, which any window with text pays, is in the baseline too.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

#include "bench/startup/first_frame.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vardeck"));
  window.setFixedSize(248, 273);
  if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
    auto* label = new QLabel(QStringLiteral("Tables"), &window);
    label->setFont(QFont(QStringLiteral("Arial"), 8));
    label->move(60, 60);
  }
  FirstFrame frame(&window);
  window.show();
  return app.exec();
}
