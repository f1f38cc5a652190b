/*
 * Gives the RunInputs interface its out-of-line virtual destructor.
 */
#include "generate/run_inputs.h"

RunInputs::~RunInputs() = default;
