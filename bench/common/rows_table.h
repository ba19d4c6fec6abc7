#pragma once

#include <QString>

#include "paradox/table_def.h"

// The keyed table of six fields the command-line and data-tool benchmarks
// fill, the fields bench/command_line/plain_scan.c decodes too.
host::TableDef rowsTable(const QString& name);
