#pragma once

#include <QString>

#include "paradox/status.h"

// Fills the working directory `directory` with the delivered tables and a
// catalogue of `projects` x `objectsPerProject` rows, every row with its
// kind's picture, and makes the first project current.
host::Status fillCatalogue(const QString& directory, int projects, int objectsPerProject);

// The project that fillCatalogue makes current.
QString currentProjectName();
