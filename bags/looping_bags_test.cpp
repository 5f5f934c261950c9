/*
 * Checks that the run-wide looping bag list keeps its order, can be used again after clearing and
 * releases a long chain. The tests share that one global list, so they leave it empty for whatever
 * runs next.
 */
#include "bags/looping_bags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const LoopingBagEntry* e = loopingBagList.first.get(); e; e = e->next.get())
    out.push_back(e->name);
  return out;
}

TEST(LoopingBagList, EntriesKeepTheOrderTheyWereAppendedIn) {
  clearLoopingBagList();
  EXPECT_EQ(loopingBagList.newest, nullptr);
  appendLoopingEntry();
  EXPECT_EQ(loopingBagList.newest, loopingBagList.first.get());
  EXPECT_EQ(loopingBagList.newest->name, "");
  loopingBagList.newest->name = "B0001201.010";
  appendLoopingEntry();
  loopingBagList.newest->name = "G0001300.010";
  appendLoopingEntry();
  EXPECT_EQ(names(), (std::vector<std::string>{"B0001201.010", "G0001300.010", ""}));
  EXPECT_EQ(loopingBagList.newest->next, nullptr);

  clearLoopingBagList();
  EXPECT_EQ(loopingBagList.first, nullptr);
  EXPECT_EQ(loopingBagList.newest, nullptr);
  appendLoopingEntry();  // usable again after clearing
  EXPECT_EQ(names().size(), 1u);
  clearLoopingBagList();
}

TEST(LoopingBagList, ClearingALongListDoesNotRecurse) {
  // Released by its head alone, such a chain would nest a destructor call for every entry and
  // could exhaust the stack.
  for (int i = 0; i < 200000; ++i) appendLoopingEntry();
  clearLoopingBagList();
  EXPECT_TRUE(names().empty());
}

}  // namespace
