#pragma once
// A multipart/form-data body read as it arrives: the parser is fed pieces of any size and reports
// the start of each part and its bytes, holding at most one part head and one boundary's worth of
// data at a time.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.h"

namespace sagewell {

// The boundary of a "multipart/form-data; boundary=..." content type, or nothing.
std::optional<std::string> multipart_boundary(std::string_view content_type);

class MultipartParser {
 public:
  using PartStart = std::function<bool(const UploadPart&)>;
  using PartData = std::function<bool(std::string_view)>;

  explicit MultipartParser(std::string boundary);

  // Reads the next piece. False once the body is malformed or a callback returned false; the
  // parser then takes nothing more.
  bool feed(std::string_view piece, const PartStart& on_part, const PartData& on_data);
  // The closing boundary has been read.
  bool finished() const { return state_ == State::done; }

 private:
  enum class State { preamble, after_boundary, head, data, done, failed };

  bool fail();
  bool read_head(std::string_view head, const PartStart& on_part);

  std::string delimiter_;  // "\r\n--" + boundary
  std::string pending_;    // bytes not yet consumed
  State state_ = State::preamble;
};

}  // namespace sagewell
