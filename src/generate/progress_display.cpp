/*
 * Gives the ProgressDisplay interface its out-of-line virtual destructor.
 */
#include "generate/progress_display.h"

ProgressDisplay::~ProgressDisplay() = default;
