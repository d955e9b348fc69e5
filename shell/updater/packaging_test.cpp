/*
 * Checks that stamping changes the kind inside the one real mark of an image and nothing else,
 * that images with no mark or two marks and unknown kinds are refused, and that only a "user" copy
 * may update itself.
 */
#include "updater/packaging.h"

#include <gtest/gtest.h>

namespace sagewell::updater {
namespace {

std::string image_with_mark(std::string_view kind) {
  std::string mark(kPackagingMarkPrefix);
  mark += kind;
  mark.resize(kPackagingMarkSize, '\0');
  // The prefix alone, as a constant text elsewhere in the program, is no mark.
  return "code" + std::string(kPackagingMarkPrefix) + std::string(1, '\0') + "more" + mark + "tail";
}

TEST(Packaging, StampsTheKindIntoTheMark) {
  auto image = image_with_mark("none");
  // "deb" is shorter than "none": without clearing the old kind first, the mark would read "debe".
  stamp_packaging_kind(image, "deb");
  EXPECT_EQ(image, image_with_mark("deb"));
  stamp_packaging_kind(image, "user");
  EXPECT_EQ(image, image_with_mark("user"));
}

TEST(Packaging, RefusesImagesWithoutOneMarkAndUnknownKinds) {
  std::string none = "no mark here";
  EXPECT_THROW(stamp_packaging_kind(none, "user"), std::runtime_error);
  // Two valid marks leave it open which one the program reads, so stamping throws instead of
  // choosing.
  auto twice = image_with_mark("none") + image_with_mark("none");
  EXPECT_THROW(stamp_packaging_kind(twice, "user"), std::runtime_error);
  auto image = image_with_mark("none");
  EXPECT_THROW(stamp_packaging_kind(image, "msi"), std::runtime_error);
}

TEST(Packaging, OnlyThePerUserInstallationUpdatesItself) {
  EXPECT_EQ(packaging_kind(), "none");  // the test program is not packaged
  EXPECT_FALSE(not_installable_reason("user"));
  EXPECT_NE(not_installable_reason("deb")->find("system package manager"), std::string::npos);
  EXPECT_TRUE(not_installable_reason("none"));
}

}  // namespace
}  // namespace sagewell::updater
