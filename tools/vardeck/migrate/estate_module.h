#pragma once

#include "tools/vardeck/migrate/estate.h"

// The migration is a module of its own, loaded by `vardeck migrate` alone:
// libpq and the crypto, Kerberos and LDAP libraries it brings would cost
// every other command several milliseconds of start-up. What the module
// hands the command, got through its one C symbol.
namespace migrate {

struct EstateModule {
  decltype(&migrateEstate) migrate = nullptr;
  decltype(&printReport) report = nullptr;
};

inline constexpr char kEstateModuleFile[] = "libvardeck_migrate.so";
inline constexpr char kEstateModuleSymbol[] = "vardeck_migrate_estate_module";

}  // namespace migrate
