// Finding the program's build mark inside installers, and reading it.
#include "release/installer_program.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace sagewell::release {
namespace {

// Adding 16 to the window bits makes zlib write a gzip header and trailer, the form the search
// recognises by its first bytes.
std::string gzip(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer holds the worst case, so one Z_FINISH call can complete the stream; any status but
  // Z_STREAM_END is an error.
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The closing null ends the fields for the scanner, so text placed after the mark is not read as
// part of it.
std::string mark(const std::string& fields) {
  return std::string(app::kBuildFeaturesPrefix) + fields + std::string(1, '\0');
}

const std::string kShipped = "version=1.2.0;type=Release;automation=off;devtools=off;updates=on";
const std::string kTest = "version=1.2.0;type=Debug;automation=on;devtools=on;updates=off";

TEST(BuildFeatures, ParsesOnlyWholeMarks) {
  const auto shipped = app::parse_build_features(kShipped);
  ASSERT_TRUE(shipped);
  EXPECT_EQ(shipped->version, "1.2.0");
  EXPECT_TRUE(app::release_refusals(*shipped).empty());
  const auto test = app::parse_build_features(kTest);
  ASSERT_TRUE(test);
  EXPECT_EQ(app::release_refusals(*test).size(), 4u);  // automation, devtools, Debug, no updates
  // In order: no fields, missing fields, a value that is neither on nor off, a repeated version in
  // place of updates, an unknown extra field, and an empty version.
  for (const char* bad : {"", "version=1.2.0", "version=1.2.0;type=Release;automation=maybe;"
                          "devtools=off;updates=on",
                          "version=1.2.0;version=1.3.0;type=Release;automation=off;devtools=off",
                          "version=1.2.0;type=Release;automation=off;devtools=off;updates=on;x=1",
                          "version=;type=Release;automation=off;devtools=off;updates=on"}) {
    EXPECT_FALSE(app::parse_build_features(bad)) << bad;
  }
}

TEST(InstallerProgram, FindsTheMarkPlainOrInsideGzipStreams) {
  // With 300000 bytes in front, the mark lies in the fifth 64 KiB piece of inflated output, so the
  // scanner must carry on past the first pieces.
  const std::string program = std::string(300000, 'p') + mark(kShipped) + std::string(5000, 'q');
  const struct {
    const char* name;
    std::string installer;
    std::size_t builds;
  } cases[] = {
      {"plain", "#!/bin/sh\n" + program, 1},
      {"gzip payload after a script", "#!/bin/sh\nexit 0\n" + gzip(program), 1},
      {"a package's two archives", "!<arch>\n" + gzip("control") + gzip(program), 1},
      {"no program", "#!/bin/sh\n" + gzip(std::string(100000, 'x')), 0},
      // A prefix without whole fields (as the parser's own text in a program) is no mark.
      {"a bare prefix", gzip(std::string(app::kBuildFeaturesPrefix) + "%s\n" + program), 1},
      {"two builds", gzip(program) + gzip(mark(kTest)), 2},
  };
  // The counts are of distinct builds: the last case gives 2 because its marks differ in their
  // fields, while equal marks would count once.
  for (const auto& c : cases) {
    EXPECT_EQ(build_features_in(c.installer).size(), c.builds) << c.name;
  }
}

// The marks start at bytes 65526, 65506 and 65541. The first two are split after 10 and 30 bytes,
// and the third begins just inside the second piece.
TEST(InstallerProgram, AMarkAcrossTheScannersPiecesIsFound) {
  // Inflated output arrives in 64 KiB pieces: put the mark across a boundary.
  for (const std::size_t before : {65536 - 10, 65536 - 30, 65536 + 5}) {
    const auto found = build_features_in(gzip(std::string(before, 'a') + mark(kTest)));
    // The assertion must stop the test here, since front() on an empty vector is undefined.
    ASSERT_EQ(found.size(), 1u) << before;
    EXPECT_TRUE(found.front().automation);
  }
}

TEST(InstallerProgram, AGzipBombStopsTheSearch) {
  // The limit counts inflated bytes, not the small compressed size. 8 MiB of zeros uses up a 1 MiB
  // budget after 16 pieces of 64 KiB and throws on the next, but fits within 16 MiB.
  const std::string bomb = gzip(std::string(8 << 20, '\0'));
  EXPECT_THROW(build_features_in(bomb, 1 << 20), std::runtime_error);
  EXPECT_NO_THROW(build_features_in(bomb, 16 << 20));
}

}  // namespace
}  // namespace sagewell::release
