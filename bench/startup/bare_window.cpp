// The baseline of the start-up benchmark: a window of the main window's size
// in a program that links Qt and nothing of Vardeck's; with the argument
// "text", a window that shows as much text as the main window's first frame
// (its three buttons' and its heading's words in bold, a list's twelve
// names), so the cost of loading fonts and drawing glyphs, which any window
// with text pays, is in the baseline too.
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <cstring>

#include "bench/startup/first_frame.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vardeck"));
  window.setFixedSize(248, 273);
  if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
    auto* heading = new QLabel(QStringLiteral("New  Open  Design  Tables"), &window);
    QFont bold(QStringLiteral("Arial"), 8);
    bold.setBold(true);
    heading->setFont(bold);
    heading->move(10, 10);
    QStringList names;
    for (int i = 0; i < 12; ++i) names << QStringLiteral("OBJ%1.DB").arg(i * 5, 5, 10, QChar('0'));
    auto* list = new QLabel(names.join(QLatin1Char('\n')), &window);
    list->setFont(QFont(QStringLiteral("Arial"), 8));
    list->move(95, 60);
  }
  FirstFrame frame(&window);
  window.show();
  return app.exec();
}
