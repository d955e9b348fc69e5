#include "release/installer_program.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sagewell::release {
namespace {

using app::kBuildFeaturesMaxSize;
using app::kBuildFeaturesPrefix;

// Collects the marks in a stream of bytes given piece by piece; a mark may
// straddle two pieces, so the last bytes of each piece are kept.
class MarkScanner {
 public:
  explicit MarkScanner(std::vector<app::BuildFeatures>& found) : found_(found) {}

  void feed(std::string_view piece) {
    window_.append(piece);
    std::size_t at = 0;
    while ((at = window_.find(kBuildFeaturesPrefix, at)) != std::string::npos) {
      const std::size_t fields = at + kBuildFeaturesPrefix.size();
      const std::size_t end = window_.find('\0', fields);
      if (end == std::string::npos && window_.size() - fields < kBuildFeaturesMaxSize) break;
      const std::size_t size = std::min(end, fields + kBuildFeaturesMaxSize) - fields;
      if (const auto features = app::parse_build_features(window_.substr(fields, size))) {
        add(*features);
      }
      at = fields;
    }
    // Keep what may be the start of a mark.
    const std::size_t keep = kBuildFeaturesPrefix.size() + kBuildFeaturesMaxSize;
    const std::size_t cut = at != std::string::npos ? at
                            : window_.size() > keep ? window_.size() - keep
                                                    : 0;
    window_.erase(0, cut);
  }

 private:
  void add(const app::BuildFeatures& features) {
    const auto same = [&](const app::BuildFeatures& other) {
      return other.version == features.version && other.build_type == features.build_type &&
             other.automation == features.automation && other.devtools == features.devtools &&
             other.updates == features.updates;
    };
    if (std::none_of(found_.begin(), found_.end(), same)) found_.push_back(features);
  }

  std::vector<app::BuildFeatures>& found_;
  std::string window_;
};

// Inflates the gzip stream starting at `data`, feeding the scanner. Returns the
// compressed bytes it took, or 0 when the bytes are not a whole gzip stream.
std::size_t inflate_gzip(std::string_view data, MarkScanner& scanner, std::size_t& budget) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("zlib failed");
  std::string out(1 << 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = out.size() - stream.avail_out;
    if (produced > budget) {
      inflateEnd(&stream);
      throw std::runtime_error("the installer inflates to more than the size limit");
    }
    budget -= produced;
    scanner.feed(std::string_view(out.data(), produced));
  }
  const std::size_t taken = status == Z_STREAM_END ? stream.total_in : 0;
  inflateEnd(&stream);
  return taken;
}

}  // namespace

std::vector<app::BuildFeatures> build_features_in(std::string_view installer,
                                                  std::size_t max_inflated) {
  std::vector<app::BuildFeatures> found;
  MarkScanner plain(found);
  plain.feed(installer);
  constexpr std::string_view kGzipMagic("\x1f\x8b\x08", 3);
  std::size_t budget = max_inflated;
  std::size_t at = 0;
  while ((at = installer.find(kGzipMagic, at)) != std::string_view::npos) {
    MarkScanner inflated(found);
    const std::size_t taken = inflate_gzip(installer.substr(at), inflated, budget);
    at += taken > 0 ? taken : 1;  // a whole stream is not searched again from inside
  }
  return found;
}

}  // namespace sagewell::release
