#include "tests/support/dialog_session.h"

#include <gtest/gtest.h>

#include <QTest>

#include "host/forms/open_forms.h"

void DialogSession::open(const QString& name) {
  auto opened = host::openForm(name);
  EXPECT_TRUE(opened) << opened.status().message().toStdString();
  if (opened) form = opened.value();
}

QLineEdit* DialogSession::entry(std::string_view field) const {
  QWidget* widget = form->object(field).widget();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit;
  return widget ? widget->findChild<QLineEdit*>() : nullptr;
}

void DialogSession::press(std::string_view button) {
  QWidget* widget = form->object(button).widget();
  ASSERT_NE(widget, nullptr) << button;
  QTest::mouseClick(widget, Qt::LeftButton);
}

void DialogSession::closeDialog() {
  if (form) {
    EXPECT_TRUE(form->unknownNames().isEmpty())
        << "handlers asked for " << form->unknownNames().join(", ").toStdString();
    host::closeForm(form);
  }
  form = nullptr;
}
