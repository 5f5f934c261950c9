// The screen steps of the run's start-up: the "Please Standby" box shown while a work directory
// left by an interrupted run is removed, and the frame of main and status window.
#pragma once

// Creates runState.mainWindow as the "Please Standby" box with its four lines and shows it.
// The caller frees it (WindowFree) when the tidying is done.
void showStandbyBox();

// Frees the standby box if it still stands, then creates, titles and shows the main window
// (rows 1-21) and creates and shows the empty status window (rows 22-25).
void drawScreenFrame();
