// The handler that runs at every termination of the run.
#pragma once

void exitSummary();
