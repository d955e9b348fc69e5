// Answers requests of the internal origin from the asset table.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "assets/asset_table.h"
#include "assets/csp.h"

namespace sagewell::assets {

struct AssetResponse {
  std::string body;
  std::string content_type;
  std::string policy;  // the policy sent with an HTML document; empty otherwise
  std::string cache_control;
};

struct AssetFailure {
  std::string message;
};

using ServeResult = std::variant<AssetResponse, AssetFailure>;

class AssetServer {
 public:
  // `policy` already carries the hashes of the scripts the shell injects.
  AssetServer(AssetTable table, ContentSecurityPolicy policy);

  // HTML documents get the policy with a fresh style nonce each time.
  ServeResult serve(std::string_view request_path) const;

 private:
  AssetTable table_;
  ContentSecurityPolicy policy_;
};

}  // namespace sagewell::assets
