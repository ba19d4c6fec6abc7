#pragma once

#include <QString>

namespace host::dbase {

// The code page a dBASE or FoxPro language driver id (header byte 29)
// names; 0 for none or one of no published list.
int codePageOfLanguageDriver(quint8 id);

// The code page a .CPG file beside the table names ("1251", "ANSI 1252",
// "UTF-8", "88591"); 0 when there is none or it names none known.
int codePageOfCpgFile(const QString& tablePath);

}  // namespace host::dbase
