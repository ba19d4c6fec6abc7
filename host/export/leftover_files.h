#pragma once

#include <QString>
#include <QStringList>

namespace host {

// Temporary files and folders beside an output carry a fixed prefix and
// the process id of their writer, so that what a killed run left behind is
// told from what a running one is still writing.
//
// The name for a temporary `what` of this process: ".vardeck-part-PID-what".
QString leftoverName(const QString& what);

// Removes from `folder` the temporary files and folders named so whose
// process is gone; answers their paths. What cannot be removed stays and is
// not answered.
QStringList removeLeftovers(const QString& folder);

}  // namespace host
