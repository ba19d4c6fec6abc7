// Posts rows to a table one at a time until killed, saying after each post
// that it is made: "posted N".
#include <QCoreApplication>
#include <cstdio>

#include "host/tables/paradox/paradox_post.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int first = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  for (int id = first; id < first + count; ++id) {
    host::paradox::RowChange change;
    change.kind = host::paradox::RowChange::Kind::Insert;
    change.values = {id, QStringLiteral("row %1").arg(id),
                     QString(QStringLiteral("memo %1 ").arg(id)).repeated(30)};
    const host::Status posted = host::paradox::postChange(path, {}, change);
    if (!posted) {
      std::fprintf(stderr, "%s\n", qPrintable(posted.message()));
      return 1;
    }
    std::printf("posted %d\n", id);
    std::fflush(stdout);
  }
  return 0;
}
