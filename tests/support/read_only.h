#pragma once

#include <QString>

// Makes a file or directory refuse writes until destroyed, for root too: its
// write bits go, and where they do not bind (root) it is made immutable.
class ReadOnlyPath {
 public:
  explicit ReadOnlyPath(const QString& path);
  ~ReadOnlyPath();
  ReadOnlyPath(const ReadOnlyPath&) = delete;
  ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

  // Whether writes are refused now; when not (no right to make a file
  // immutable), a test skips, saying so.
  bool held() const;

 private:
  QString m_path;
  unsigned m_mode = 0;
  bool m_immutable = false;
};
