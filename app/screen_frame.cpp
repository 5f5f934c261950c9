/*
 * Draws the start-up screens through one shared record, runState.mainWindow: the standby box is
 * built in it first, and the main window later takes its place, with the status window below.
 */
#include "app/screen_frame.h"

#include "platform/console.h"
#include "run/run_records.h"
#include "textwin/markup_printer.h"
#include "textwin/text_window.h"

void showStandbyBox() {
  TextWindow& box = runState.mainWindow;
  // Rows 9 to 14 include the border, so window rows 1 to 4 land on screen rows 10 to 13.
  WindowCreate(box, 20, 9, 60, 14, 4, 15, BORDER_DOUBLE, SHADOW_GREY);
  WindowPrint(box, PLACE_CENTRE, 1, 4, 15, "Please Standby");
  WindowPrint(box, PLACE_CENTRE, 2, 4, 14, "Last Execution Must Have Failed");
  WindowPrint(box, PLACE_CENTRE, 3, 4, 14, "Tidying Up Work Directories");
  WindowPrint(box, PLACE_CENTRE, 4, 4, 14, "And Preparing For This Run");
  WindowShow(box);
  // The box stands while the work folders are removed, which may take long.
  platform::console().flush();
}

void drawScreenFrame() {
  if (WindowExists(runState.mainWindow)) WindowFree(runState.mainWindow);
  WindowCreate(runState.mainWindow, 1, 1, 80, 21, 0, 15, BORDER_SINGLE, SHADOW_NONE);
  runState.mainWindow.echoesLines = true;
  // Row 0 is the top border line; the // codes take up no columns.
  WindowPrint(runState.mainWindow, PLACE_CENTRE, 0, 0, 11, "//W[ //RQuill//Bfen //W1.5 ]");
  WindowShow(runState.mainWindow);
  WindowCreate(runState.statusWindow, 14, 22, 66, 25, 1, 15, BORDER_SINGLE, SHADOW_NONE);
  WindowShow(runState.statusWindow);
}
