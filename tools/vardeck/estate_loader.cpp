#include "tools/vardeck/estate_loader.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <QLibrary>

#include "host/export/export_target.h"

namespace cli {

namespace {

// The folder Vardeck's libraries were loaded from, found from one of their
// functions, so the build tree and an install find the module alike.
QString libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&host::exporting::parseFormat), &info) == 0 ||
      !info.dli_fname)
    return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

host::Result<const migrate::EstateModule*> load() {
  const QString path =
      libraryFolder() + QLatin1Char('/') + QLatin1String(migrate::kEstateModuleFile);
  auto unavailable = [](const QString& why) {
    return host::Status::error(host::Status::Code::Unsupported,
                               QStringLiteral("Migration is not available: %1").arg(why));
  };
  if (!QFileInfo(path).isFile()) return unavailable(QStringLiteral("%1 is missing").arg(path));
  // Stays loaded when `module` goes (Qt unloads only on unload()).
  QLibrary module(path);
  using Getter = const migrate::EstateModule* (*)();
  auto get = reinterpret_cast<Getter>(module.resolve(migrate::kEstateModuleSymbol));
  const migrate::EstateModule* estate = get ? get() : nullptr;
  if (!estate || !estate->migrate || !estate->report) return unavailable(module.errorString());
  return estate;
}

}  // namespace

host::Result<const migrate::EstateModule*> loadEstateModule() {
  static const host::Result<const migrate::EstateModule*> loaded = load();
  return loaded;
}

}  // namespace cli
