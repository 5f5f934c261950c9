/*
 * Reads four bag names over preset values of 7 and 8; reading stops at the first character that is
 * no digit, so "B00001X2.0X1" gives net 0, node 1.
 */
#include "bags/bag_destination.h"

#include <gtest/gtest.h>

#include "run/run_records.h"

namespace {

TEST(BagDestination, FieldsWithoutDigitsKeepThePreviousValue) {
  struct Row {
    const char* name;
    int net, node;
  } rows[] = {{"B0000300.010", 10, 300}, {"B00001X2.0X1", 0, 1}, {"BXXXXXXX.XXX", 7, 8}, {"B1", 7, 8}};
  for (const Row& row : rows) {
    runState.destinationNet = 7;
    runState.destinationNode = 8;
    readDestination(row.name);
    EXPECT_EQ(runState.destinationNet, row.net) << row.name;
    EXPECT_EQ(runState.destinationNode, row.node) << row.name;
  }
}

}  // namespace
