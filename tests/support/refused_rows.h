#pragma once

#include <QString>

// Makes the table `tableFile` of the working directory refuse, from now on,
// every new row for which the SQL `condition` on NEW holds, with the reason
// "refused here": as a full disk or a damaged file would refuse a row part
// way through a long write. Any step that fails fails the test.
void refuseRowsWhere(const QString& tableFile, const QString& condition);
// Takes refuseRowsWhere's refusal away again.
void acceptEveryRow(const QString& tableFile);
