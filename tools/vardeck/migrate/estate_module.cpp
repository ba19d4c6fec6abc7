#include "tools/vardeck/migrate/estate_module.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const migrate::EstateModule* vardeck_migrate_estate_module() {
  static const migrate::EstateModule module{&migrate::migrateEstate, &migrate::printReport};
  return &module;
}
