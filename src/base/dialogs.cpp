#include "base/dialogs.h"

Dialogs::~Dialogs() = default;
