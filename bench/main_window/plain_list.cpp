#include "bench/main_window/plain_list.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

namespace {

const QString kKinds[] = {QStringLiteral("Forms"), QStringLiteral("Tables")};

}  // namespace

PlainList::PlainList(const QString& path, const QString& project, QSize windowSize, QRect listRect,
                     int rows)
    : m_raw(path), m_project(project), m_rows(rows) {
  m_window.setFixedSize(windowSize);
  m_list = new QListWidget(&m_window);
  m_list->setGeometry(listRect);
  for (int kind = 0; kind < 2; ++kind) {
    m_buttons[kind] = new QPushButton(kKinds[kind], &m_window);
    m_buttons[kind]->setGeometry(4 + kind * 80, 4, 72, 28);
    QObject::connect(m_buttons[kind], &QPushButton::clicked, [this, kind] {
      QStringList names;
      names.reserve(m_rows);
      m_shown = m_raw.read(m_project, kKinds[kind], m_rows, &names);
      m_list->clear();
      m_list->addItems(names);
    });
  }
  m_painted = std::make_unique<PaintCount>(m_list->viewport());
  m_window.show();
  (void)QTest::qWaitForWindowExposed(&m_window);
  for (int seen = -1; seen != m_painted->count;) {
    seen = m_painted->count;
    QTest::qWait(20);
  }
}

double PlainList::click(int kind) {
  QElapsedTimer timer;
  timer.start();
  const int before = m_painted->count;
  m_shown = 0;
  QTest::mouseClick(m_buttons[kind], Qt::LeftButton);
  if (!m_painted->waitPast(before)) return -1;
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  return m_shown == m_rows && m_list->count() == m_rows && m_painted->count == before + 1 ? ms : -1;
}
