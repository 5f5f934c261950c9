// Ties the run to the host BBS: its directory (GTPATH) and this system's net/node (SCHEDULE.BBS).
#pragma once

void loadHostDirectory();  // stops the run with exit code 4 when GTPATH is not set
void loadOwnAddress();     // stops the run with exit code 2 when the net or node cannot be found
