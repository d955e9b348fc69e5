/*
 * Checks the packer against a real folder on disk and the source emitter against hand-made
 * entries. Each folder test gets its own tree, removed again afterwards, and unpacks the results
 * to compare them with the bytes it wrote. The emitter tests search the generated text for exact
 * fragments.
 */
#include "asset_packer/pack.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace sagewell::tools {
namespace {

// The recorded original size is the decoder's output capacity, so a size that is too small fails
// the decode. The result is then cut to the length really written.
std::string decompress(const PackedAsset& asset) {
  std::string out(asset.original_size, '\0');
  std::size_t size = out.size();
  const auto result = BrotliDecoderDecompress(
      asset.compressed.size(), reinterpret_cast<const uint8_t*>(asset.compressed.data()), &size,
      reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS) << asset.path;
  out.resize(size);
  return out;
}

class PackDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running at the same time out of each other's folders.
    root_ = std::filesystem::temp_directory_path() /
            ("sagewell-pack-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_ / "assets");
    std::filesystem::create_directories(root_ / ".cache");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
};

TEST_F(PackDirectory, PacksEveryVisibleFileSortedWithAbsolutePaths) {
  // The fixed seed gives the same 4096 noise bytes on each run, a case that hardly compresses and
  // is not text.
  std::string binary(4096, '\0');
  std::mt19937 random(7);
  for (auto& byte : binary) byte = static_cast<char>(random());
  write("index.html", "<!doctype html><title>x</title>");
  write("assets/index.js", "console.log(1)");
  write("assets/logo.png", binary);
  write("empty.txt", "");
  write(".hidden", "skip");
  write(".cache/state", "skip");

  const auto assets = pack_directory(root_);

  std::vector<std::string> paths;
  for (const auto& asset : assets) paths.push_back(asset.path);
  // The indexes used below rely on this order.
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/index.js", "/assets/logo.png", "/empty.txt",
                                             "/index.html"}));
  EXPECT_EQ(decompress(assets[0]), "console.log(1)");
  EXPECT_EQ(decompress(assets[1]), binary);
  EXPECT_EQ(decompress(assets[2]), "");
  EXPECT_EQ(assets[3].original_size, 31u);
}

TEST_F(PackDirectory, MissingFolderIsAnError) {
  EXPECT_THROW(pack_directory(root_ / "absent"), std::runtime_error);
}

TEST(EmitTableSource, EscapesEveryByteThatCannotStandInALiteral) {
  // The null is added as a character because a C string would end there. The digits after it show
  // why escapes need three octal digits: a short \0 followed by 12 would read as \012, a newline.
  const std::string tricky = std::string("a\"b\\c?d\n") + '\0' + "12\x7f\xff";
  const std::string source = emit_table_source({{"/x.bin", tricky, 99}});
  EXPECT_NE(source.find(R"("a\042b\134c\077d\012\00012\177\377")"), std::string::npos) << source;
  // 13 counts the stored bytes, while 99 is the entry's original size passed through unchanged.
  EXPECT_NE(source.find(R"({"/x.bin", {kData0, 13}, 99})"), std::string::npos) << source;
  EXPECT_NE(source.find("AssetTable(kTable, 1)"), std::string::npos);
}

TEST(EmitTableSource, EmptyTableStillCompiles) {
  const std::string source = emit_table_source({});
  EXPECT_NE(source.find("AssetTable(kTable, 0)"), std::string::npos);
}

}  // namespace
}  // namespace sagewell::tools
