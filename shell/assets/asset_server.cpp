/*
 * Resolves a path to a table entry, decompresses it and returns the bytes unchanged or, for HTML,
 * with a policy and nonce made for that one response. Failures come back as values carrying the
 * resolved key.
 */
#include "assets/asset_server.h"

#include <utility>

#include "assets/brotli.h"
#include "assets/cache_policy.h"
#include "assets/content_type.h"
#include "assets/html_document.h"
#include "assets/request_path.h"

namespace sagewell::assets {

AssetServer::AssetServer(AssetTable table, ContentSecurityPolicy policy)
    : table_(table), policy_(std::move(policy)) {}

ServeResult AssetServer::serve(std::string_view request_path) const {
  const ResolvedAsset resolved = resolve_request(table_, request_path);
  if (!resolved.asset) return AssetFailure{"asset not found: " + resolved.key};
  auto bytes = brotli_decompress(resolved.asset->compressed, resolved.asset->size);
  if (!bytes) return AssetFailure{"asset could not be decoded: " + resolved.key};
  const std::string_view type = content_type_for(resolved.key);
  const std::string cache_control(cache_control_for(resolved.key));
  if (!is_html(type)) return AssetResponse{std::move(*bytes), std::string(type), {}, cache_control};

  const std::string nonce = make_nonce();
  // Works on a copy so that nonces of earlier responses do not pile up in the stored policy.
  ContentSecurityPolicy policy = policy_;
  policy.add_source("style-src", "'nonce-" + nonce + "'");
  const std::string text = policy.text();
  // Document and response must carry the same policy text and nonce, or the style element would
  // not match.
  return AssetResponse{apply_policy_to_document(*bytes, text, nonce), std::string(type), text,
                       cache_control};
}

}  // namespace sagewell::assets
