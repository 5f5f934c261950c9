// The set-up of the listing readers' fuzz targets: a temporary folder mounted as the drive with
// \MAILOUT\H and the host directory C:\GT\, the memory console with the main window, and the
// stand-in archivers, which print whatever listing the target put down for them.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/folder_cache.h"
#include "platform/memory_console.h"
#include "run/run_records.h"
#include "tests/fuzz/fuzz_support.h"
#include "textwin/markup_printer.h"
#include "textwin/text_window.h"

class ListingFuzzArea {
 public:
  ListingFuzzArea() {
    root_ = mountScratchDrive("qf_listing_fuzz");
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "/drive/MAILOUT/H");
    fs::create_directories(root_ + "/drive/GT");
    fs::create_directories(root_ + "/programs");
    fs::create_directories(root_ + "/listings");
    for (const char* name : {"pkunzip", "pkxarc"}) {
      if (symlink(QF_FUZZ_ARCHIVER, (root_ + "/programs/" + name).c_str()) != 0) abort();
    }
    setenv("QF_FUZZ_LISTINGS", (root_ + "/listings").c_str(), 1);
    platform::setProgramFolder(root_ + "/programs");
    platform::mountDrive(root_ + "/drive");  // the drive is a folder below the scratch folder
    platform::installConsole(std::make_unique<platform::MemoryConsole>());
    resetRunRecords();
    runState.hostDirectory = "C:\\GT\\";
    runOptions.logMode = 0;
    WindowScrollMode = 1;
    WindowCreate(runState.mainWindow, 1, 1, 80, 21, 0, 15, BORDER_SINGLE, SHADOW_NONE);
  }

  // What the stand-in for `program` (pkunzip, pkxarc) prints next.
  void listing(const char* program, const std::string& text) const {
    std::ofstream(root_ + "/listings/" + program, std::ios::binary) << text;
  }
  // A file on the drive, by its host path under the drive root.
  void driveFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream(root_ + "/drive/" + relative, std::ios::binary) << bytes;
    platform::forgetAllListings();
  }
  std::string readDriveFile(const std::string& relative) const {
    std::ifstream in(root_ + "/drive/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool driveFileExists(const std::string& relative) const {
    return std::filesystem::exists(root_ + "/drive/" + relative);
  }

 private:
  std::string root_;
};
