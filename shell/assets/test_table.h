// A small asset table for tests, compressed at run time like the packer does.
#pragma once

#include <brotli/encode.h>

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace sagewell::assets::testing {

class TestTable {
 public:
  TestTable(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [path, bytes] : files) {
      // Sized for the worst case, so the one-shot encoder has room for its whole output.
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // Holds the buffer's capacity going in and the compressed length coming out, which is why
      // the string is cut to it afterwards.
      std::size_t size = out.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      paths_.push_back(path);
      compressed_.push_back(std::move(out));
      // The views must refer to the strings kept in the deques, so both are stored first. The last
      // field is the length before compression.
      entries_.push_back({paths_.back(), compressed_.back(), bytes.size()});
    }
    // Puts the entries in ascending path order, whatever order the caller listed them in.
    std::sort(entries_.begin(), entries_.end(),
              [](const Asset& a, const Asset& b) { return a.path < b.path; });
  }

  AssetTable table() const { return entries_; }

 private:
  std::deque<std::string> paths_;  // stable addresses for the views in entries_
  std::deque<std::string> compressed_;
  std::vector<Asset> entries_;
};

}  // namespace sagewell::assets::testing
