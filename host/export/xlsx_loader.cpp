// XLSX targets come from a module beside the host library, loaded the first
// time one is asked for: libxlsxwriter, and the zip and crypto libraries it
// pulls in, stay out of the program's start-up.
#include <dlfcn.h>

#include <QFileInfo>
#include <QLibrary>

#include "host/export/export_targets.h"
#include "host/export/xlsx_module.h"

namespace host::exporting {

namespace {

// The folder the host library was loaded from, found from one of its own
// functions, so the build tree and an install find the module alike.
QString hostLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&makeXlsxTarget), &info) == 0 || !info.dli_fname)
    return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// The module's maker, or why there is none.
struct Loaded {
  XlsxTargetMaker maker = nullptr;
  Status failure;
};

Loaded loadMaker() {
  const QString path = hostLibraryFolder() + QLatin1Char('/') + QLatin1String(kXlsxModuleFile);
  if (!QFileInfo(path).isFile())
    return {nullptr,
            Status::error(Status::Code::Unsupported,
                          QStringLiteral("XLSX export is not available: %1 is missing").arg(path))};
  // Stays loaded when `module` goes (Qt unloads only on unload()): the
  // targets' code lives there.
  QLibrary module(path);
  module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  auto getMaker = reinterpret_cast<XlsxTargetMaker (*)()>(module.resolve(kXlsxMakerSymbol));
  XlsxTargetMaker maker = getMaker ? getMaker() : nullptr;
  if (!maker)
    return {nullptr,
            Status::error(
                Status::Code::Unsupported,
                QStringLiteral("XLSX export is not available: %1").arg(module.errorString()))};
  return {maker, Status::ok()};
}

}  // namespace

Result<std::unique_ptr<ExportTarget>> makeXlsxTarget(const QString& destination,
                                                     const OutputRules& rules) {
  static const Loaded loaded = loadMaker();
  if (!loaded.maker) return loaded.failure;
  return loaded.maker(destination, rules);
}

}  // namespace host::exporting
