// Posts rows to a table one at a time until killed, saying after each post
// that it is made: "posted N". With "rename" after the count, each row
// (whose id is its place in the table) is then renamed "done N", and every
// third row has a memo long enough for the .MB, so that posts change its
// blocks as well as the table's.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "paradox/paradox_post.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int first = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  const bool rename = argc > 4 && std::strcmp(argv[4], "rename") == 0;
  auto post = [&](const host::paradox::RowChange& change) {
    const host::Status posted = host::paradox::postChange(path, {}, change);
    if (!posted) std::fprintf(stderr, "%s\n", qPrintable(posted.message()));
    return bool(posted);
  };
  for (int id = first; id < first + count; ++id) {
    host::paradox::RowChange change;
    change.kind = host::paradox::RowChange::Kind::Insert;
    const QString memo = !rename || id % 3 == 0
                             ? QString(QStringLiteral("memo %1 ").arg(id)).repeated(30)
                             : QStringLiteral("m");
    change.values = {id, QStringLiteral("row %1").arg(id), memo};
    if (!post(change)) return 1;
    if (rename) {
      change.kind = host::paradox::RowChange::Kind::Update;
      change.row = id;
      change.values = {id, QStringLiteral("done %1").arg(id), memo};
      if (!post(change)) return 1;
    }
    std::printf("posted %d\n", id);
    std::fflush(stdout);
  }
  return 0;
}
