#pragma once

#include <QString>

namespace host::dbase {

// The code page a dBASE or FoxPro language driver id (header byte 29)
// names; 0 for none or one of no published list.
int codePageOfLanguageDriver(quint8 id);

// The code page a .CPG file beside the table names ("1251", "ANSI 1252",
// "UTF-8", "88591"); 0 when there is none or it names none known.
int codePageOfCpgFile(const QString& tablePath);

// 65001 when `text` (a table's field names and text fields) holds bytes
// beyond ASCII that all read as UTF-8, as tables written by today's tools
// that name no code page do; else 0.
int codePageOfUtf8Text(const QByteArray& text);

}  // namespace host::dbase
