// Test support for the sysop reports: the run's test area with a host message base laid out in
// it: GT.CNF naming C:\GT\MSGS, a SYSOP.BBS, a MESSAGE.CTL whose last record has a given number,
// and an empty GTMSGS folder.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_test_area.h"

class MessageBaseArea : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    drive->write("GT/GT.CNF", "BB=C:\\GT\\\r\nSM=C:\\GT\\MSGS\r\n");
    drive->write("GT/SYSOP.BBS", "Line one\r\nLine two\r\nJoan Ames\r\nLine four\r\n");
    drive->folder("GT/MSGS/GTMSGS");
    drive->write("GT/MSGS/MESSAGE.CTL", controlRecord(1) + controlRecord(2));
  }

  // A 128-byte control record numbered `number`, its other bytes `fill`.
  static std::string controlRecord(uint16_t number, char fill = '\0') {
    std::string r(128, fill);
    r[0] = 0;
    r[1] = static_cast<char>(number & 0xFF);
    r[2] = static_cast<char>(number >> 8);
    return r;
  }
  std::string controlFile() { return drive->read("GT/MSGS/MESSAGE.CTL"); }
  std::string lastRecord() {
    std::string ctl = controlFile();
    return ctl.size() < 128 ? std::string() : ctl.substr(ctl.size() - 128);
  }
  static unsigned numberOf(const std::string& record) {
    return static_cast<uint8_t>(record[1]) | static_cast<uint8_t>(record[2]) << 8;
  }
  // A text field of a record, up to its terminator or the end of the field.
  static std::string field(const std::string& record, size_t at, size_t size) {
    std::string f = record.substr(at, size);
    return f.substr(0, f.find('\0'));
  }
  std::string messageFile(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "GT/MSGS/GTMSGS/%05d.MES", number);
    return drive->read(name);
  }
};
