#pragma once

#include <QString>

// The caption of every box the program shows without a caption of its own.
const QString& ApplicationTitle();

// Derives the title from the product name at start-up.
void SetApplicationTitle();

// Cuts words off the end, at least one, until at most 40 characters remain.
QString DeriveApplicationTitle(const QString& productName);
