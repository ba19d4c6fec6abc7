// A text object repainted with a text it showed before copies the pixels it
// drew then: what shows must be what a plain label draws, whatever text it
// takes and whatever lies under it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "host/forms/object_widgets.h"

namespace {

// A window painting one colour, the ground under its label.
class Ground : public QWidget {
 public:
  explicit Ground(QLabel* label) : m_label(label) {
    setFixedSize(120, 40);
    label->setParent(this);
    label->setGeometry(10, 10, 90, 17);
    label->setTextFormat(Qt::PlainText);
    label->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    label->setAlignment(Qt::AlignCenter);
  }
  // The window's pixels once it shows `text` on `colour`, as its backing
  // store holds them.
  QImage shows(const QString& text, const QColor& colour) {
    m_colour = colour;
    m_label->setText(text);
    repaint();
    return QGuiApplication::primaryScreen()->grabWindow(winId()).toImage();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

 private:
  QLabel* m_label;
  QColor m_colour;
};

TEST(WidgetPixels, ATextObjectShowsWhatAPlainLabelDrawsEachTime) {
  Ground kept(new host::TextWidget(QString(), nullptr));
  Ground plain(new QLabel);
  kept.show();
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  const QColor grey(192, 192, 192), yellow(255, 255, 0);
  const struct {
    const char* text;
    QColor ground;
  } turns[] = {{"Tables", grey}, {"Forms", grey},    {"Tables", grey},
               {"Forms", grey},  {"Tables", yellow}, {"Tables", grey}};
  QImage first;
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.text);
    const QImage shown = kept.shows(QString::fromLatin1(turn.text), turn.ground);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, plain.shows(QString::fromLatin1(turn.text), turn.ground));
    if (first.isNull()) first = shown;
  }
  // The turns differ on screen, so a copy of the wrong pixels would show.
  EXPECT_NE(kept.shows(QStringLiteral("Forms"), grey), first);
}

}  // namespace
