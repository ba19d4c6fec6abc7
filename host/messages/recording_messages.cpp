#include "host/messages/recording_messages.h"

namespace host {
namespace {

QString takeFirst(QStringList& queue, const QString& otherwise) {
  return queue.isEmpty() ? otherwise : queue.takeFirst();
}

}  // namespace

RecordingMessages::RecordingMessages() : m_previous(installedMessageService()) {
  installMessageService(this);
}

RecordingMessages::~RecordingMessages() {
  if (installedMessageService() == this) installMessageService(m_previous);
}

QStringList RecordingMessages::texts(const QString& kind) const {
  QStringList found;
  for (const Shown& one : shown) {
    if (one.kind == kind) found << one.text;
  }
  return found;
}

void RecordingMessages::stop(const QString& title, const QString& text) {
  shown.append({QStringLiteral("stop"), title, text});
}

void RecordingMessages::information(const QString& title, const QString& text) {
  shown.append({QStringLiteral("information"), title, text});
}

QString RecordingMessages::question(const QString& title, const QString& text) {
  shown.append({QStringLiteral("question"), title, text});
  return takeFirst(answers, QStringLiteral("No"));
}

void RecordingMessages::status(const QString& text) {
  shown.append({QStringLiteral("status"), QString(), text});
}

QString RecordingMessages::popupMenu(const QList<MenuItem>& items, const QPoint&) {
  QStringList lines;
  for (const MenuItem& item : items)
    lines << (item.kind == MenuItem::Kind::Separator ? QStringLiteral("-") : item.text);
  shown.append({QStringLiteral("menu"), QString(), lines.join(u'\n')});
  return takeFirst(menuChoices, QString());
}

QString RecordingMessages::password(const QString& title, const QString& text) {
  shown.append({QStringLiteral("password"), title, text});
  return takeFirst(passwords, QString());
}

std::optional<QString> RecordingMessages::value(const QString& title, const QString& text) {
  shown.append({QStringLiteral("value"), title, text});
  if (values.isEmpty()) return std::nullopt;
  return values.takeFirst();
}

}  // namespace host
