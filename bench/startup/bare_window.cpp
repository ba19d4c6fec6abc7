// The baseline of the start-up benchmark: a window of the main window's size
// in a program that links Qt and nothing of Vardeck's.
#include <QApplication>
#include <QWidget>

#include "bench/startup/first_frame.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vardeck"));
  window.setFixedSize(248, 273);
  FirstFrame frame(&window);
  window.show();
  return app.exec();
}
