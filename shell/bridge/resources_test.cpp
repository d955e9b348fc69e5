/*
 * Follows two resources of different types through one table, from adding and typed lookup to
 * release, and uses the shared pointer's count to see who still holds the object.
 */
#include "bridge/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace sagewell::bridge {
namespace {

TEST(ResourceTable, IdsAreDistinctAndReleaseDropsTheShellsReference) {
  ResourceTable table;
  auto bytes = std::make_shared<std::string>("installer");
  const auto a = table.add(bytes);
  const auto b = table.add(std::make_shared<int>(3));
  EXPECT_NE(a, b);
  EXPECT_EQ(*table.get<std::string>(a), "installer");
  EXPECT_EQ(table.get<int>(a), nullptr);  // wrong type
  // The two owners are the local variable and the table's entry; the pointer that get returned
  // above was a temporary and is already gone.
  EXPECT_EQ(bytes.use_count(), 2);
  EXPECT_TRUE(table.close(a));
  EXPECT_EQ(bytes.use_count(), 1);
  EXPECT_FALSE(table.close(a));
  EXPECT_EQ(table.get<std::string>(a), nullptr);
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace sagewell::bridge
